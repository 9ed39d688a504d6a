// Index row of a 7.0/2000 catalog (system table 2; index id 0 is a table's heap, 1 its
// clustered index). Offsets from the record start: 2 fixed end (0x52), 4 table object
// id, 8 index status (its low 16 bits select the kind of row), 18 index id, 28 key
// count, 36 used-page count, 44 row count (8 bytes; kept loosely by the server), 62 fill factor, 68 first IAM page id, 72 its file id. The
// variable values are the key list, the name and the statistics blob. The key list holds
// one 32-byte entry a key (7.0: 24 bytes); the entries' column ids stand at record offset
// 112 and after (7.0: 104), each with its key flags 14 bytes on. A 2000 entry opens with
// its column's type as the column row gives it: 0 its type id, 4 its length (2 bytes),
// then the collation; the column id follows at entry offset 16. Also read: 12 first page
// id and 16 its file id (a heap's first data page, an index's first leaf page), 20 root
// page id (0: the index holds no page).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint8_t kIndexRowFixedEnd2000 = 0x52;

struct IndexKeyEntry2000 {
  uint16_t columnId = 0;
  uint16_t flags = 0;
  // The column's type id and length the entry describes (2000 layout only; 0: not read).
  uint8_t type = 0;
  uint16_t length = 0;
  bool IsKeyColumn() const { return flags % 4 == 0; }
  bool IsDescending() const { return flags == 4; }
};

struct IndexRow2000 {
  int32_t objectId = 0;
  uint32_t status = 0;
  uint32_t firstPage = 0;
  uint16_t firstFile = 0;
  uint16_t indexId = 0;
  uint32_t rootPage = 0;
  uint16_t keyCount = 0;
  uint32_t usedPages = 0;
  int64_t rowCount = 0;
  uint8_t fillFactor = 0;
  uint32_t firstIamPage = 0;
  uint16_t firstIamFile = 0;
  std::string name;
  // Key entries in stored order, only those that lie wholly inside the key list.
  std::vector<IndexKeyEntry2000> keys;
  // Record offset of the key list's end (0: the row holds no variable part).
  size_t keyListEnd = 0;
  // The name as stored (UTF-16LE), before its first NUL is taken for its end.
  ByteView nameUnits;

  uint16_t S() const { return uint16_t(status); }
  uint8_t StatusByte8() const { return uint8_t(status); }
  uint8_t StatusByte9() const { return uint8_t(status >> 8); }
  uint8_t StatusByte11() const { return uint8_t(status >> 24); }
  bool IsPrimaryKey() const { return (S() & 0x0F0F) == 0x0802; }
  bool IsIndex() const;
  bool IsUniqueConstraint() const { return S() == 0x1002 || S() == 0x5012; }
  // An index or statistics row, not the heap's (id 0) nor the large values' (255).
  bool IsKeyedIndexId() const { return indexId >= 1 && indexId <= 254; }
  // A row the save makes a definition of: a primary key, an index or a unique constraint.
  bool IsDefinition() const {
    return IsPrimaryKey() || (IsKeyedIndexId() && (IsIndex() || IsUniqueConstraint() || HasKeyConstraintBits()));
  }
  // "primary key", "index" or "unique constraint" (a definition's kind), else "index".
  const char* Kind() const;
  // The status bits of an index that enforces a PRIMARY KEY (2048) or UNIQUE (4096)
  // constraint.
  bool HasKeyConstraintBits() const { return (status & 0x1800) != 0; }
};

// NotFound when the fixed end is not an index row's (the fixed fields are read all the
// same, where the record holds them); Corrupt when the fixed fields do not fit. sql70
// selects the 7.0 key-entry layout.
Status DecodeIndexRow2000(ByteView record, bool sql70, IndexRow2000* out);

// What does not hold in an index row as decoded (row) from record: its layout (a fixed
// part ending elsewhere than 82, more than the three variable values, offsets that run
// back or past the row, a name of an odd number of bytes); a row of an index or
// statistics (index id 1 to 254) with no key, which every index has, or whose key list
// does not hold the key entries its key count gives; a row of the heap (0) or the large
// values (255) with a key or the status bits of a constraint's index, which neither has;
// the status of a PRIMARY KEY's or UNIQUE constraint's index that is not unique, enforces
// both, or has a duplicate option (only CREATE INDEX sets one); a user object's index whose
// first key entry's flags are neither 0 (ascending) nor 4 (descending), an entry of which
// holds a flag past the three an entry has (1 and 2 the row locator's, 4 descending), lists
// a key column after the row locator's entries, or, clustered and unique, has a row
// locator; a fill factor past 100; no name, or a name holding U+0000, U+FFFF or a lone
// surrogate, which no name holds. Empty when the row holds together.
std::string IndexRowFault2000(ByteView record, const IndexRow2000& row, bool sql70);

// What does not hold in the row locator of a table's nonclustered index or statistics row
// (row, index id 2 to 254), the entries after its key columns, against the row of the
// table's data (dataRow, index id 0 or 1): on a heap it is one entry (the row id); on a
// clustered table it is the clustered key's columns in their order, and the uniquifier
// where that key is not unique. Empty when they agree.
std::string RowLocatorFault2000(const IndexRow2000& row, const IndexRow2000& dataRow);

}  // namespace mq
