// Index row of a 7.0/2000 catalog (system table 2; index id 0 is a table's heap, 1 its
// clustered index). Offsets from the record start: 2 fixed end (0x52), 4 table object
// id, 8 index status (its low 16 bits select the kind of row), 18 index id, 28 key
// count, 36 used-page count, 44 row count (8 bytes; kept loosely by the server), 62 fill factor, 68 first IAM page id, 72 its file id. The
// variable values are the key list and the name. Key entries start at 112 and are
// 32 bytes apart (7.0: 104 and 24); each holds the column id at 0 and key flags at 14.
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
  bool IsKeyColumn() const { return flags % 4 == 0; }
  bool IsDescending() const { return flags == 4; }
};

struct IndexRow2000 {
  int32_t objectId = 0;
  uint32_t status = 0;
  uint16_t indexId = 0;
  uint16_t keyCount = 0;
  uint32_t usedPages = 0;
  int64_t rowCount = 0;
  uint8_t fillFactor = 0;
  uint32_t firstIamPage = 0;
  uint16_t firstIamFile = 0;
  std::string name;
  // Key entries in stored order, only those that lie wholly inside the key list.
  std::vector<IndexKeyEntry2000> keys;

  uint16_t S() const { return uint16_t(status); }
  uint8_t StatusByte8() const { return uint8_t(status); }
  uint8_t StatusByte9() const { return uint8_t(status >> 8); }
  uint8_t StatusByte11() const { return uint8_t(status >> 24); }
  bool IsPrimaryKey() const { return (S() & 0x0F0F) == 0x0802; }
  bool IsIndex() const;
  bool IsUniqueConstraint() const { return S() == 0x1002 || S() == 0x5012; }
};

// NotFound when the fixed end is not an index row's; Corrupt when the fixed fields do
// not fit. sql70 selects the 7.0 key-entry layout.
Status DecodeIndexRow2000(ByteView record, bool sql70, IndexRow2000* out);

}  // namespace mq
