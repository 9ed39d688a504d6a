// FixedVarRecord: the plain (uncompressed) row format, read from the page buffer.
//   0 u8  status byte A (0x10, 0x30, 0x50, 0x70, 0x32, 0x72 are rows we decode)
//   1 u8  status byte B
//   2 u16 F, end of the fixed part (fixed-length values lie in 4 .. F-1)
//   F u16 n, the number of columns the row holds
//   F+2   null bitmap, ceil(n/8) bytes (at least 1), bit k set = column k is NULL
//   then  u16 V and V end-offset words (low 13 bits: end of value i from the row start,
//         bit 15: the value is a complex value, a pointer structure to large-value data)
//   then  the variable values back to back.
// Empty variable values at the end of a row are left out of the end-offset array: a
// row may hold fewer end offsets than the table has variable-length columns.
// Every offset is bounded by the page: a field past the page end rejects the row, a
// variable value whose end lies past the page is marked damaged instead of read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

inline bool IsPlainRowStatus(uint8_t statusA) {
  return statusA == 0x10 || statusA == 0x30 || statusA == 0x50 || statusA == 0x70 || statusA == 0x32 ||
         statusA == 0x72;
}

// What a record that is not decoded as a row is: a record kind that has its place on a
// data page (a forwarding stub, a deleted row still on the page), or damage.
enum class RecordKind : uint8_t { kRow, kNotARow, kDamaged };
RecordKind ClassifyRecordStatus(uint8_t statusA);
// A forwarding stub stands for a heap's row moved to another page: on a table whose rows
// a clustered index holds (clustered) there is none, and the record is damaged. kind:
// the status byte's own.
RecordKind ClassifyOnTable(RecordKind kind, uint8_t statusA, bool clustered);

struct VarValue {
  uint32_t start = 0;    // offset from the row's first byte
  uint32_t length = 0;   // bytes (0 for an empty value)
  uint8_t flags = 0;     // top four bits of the end-offset word
  bool damaged = false;  // its end lies past the page: no bytes
  bool complex() const { return (flags & 0x8) != 0; }
};

struct FixedVarRecord {
  ByteView row;           // from the row's first byte to the end of the page
  uint8_t statusA = 0;
  uint16_t fixedEnd = 0;  // F
  uint16_t columnCount = 0;  // n
  ByteView nullBitmap;
  uint16_t varCount = 0;  // V as stored (0 when not read)
  std::vector<VarValue> vars;
  // The row's variable section was read whole (or the row has none): a variable index
  // beyond vars is a value left out because it is empty. False when V is implausible
  // or the section runs past the page, where nothing is known of the later values.
  bool varsWhole = false;

  // Null flag of bitmap position k; positions at or past n are never NULL here (the
  // column is absent from the row instead).
  bool IsNull(size_t k) const {
    if (k >= columnCount) return false;
    auto b = nullBitmap.U8(k / 8);
    return b && ((*b >> (k % 8)) & 1);
  }
  // The fixed-length value at leaf offset off: present when it lies below F and inside
  // the page (a value that would cross F is cut to it).
  std::optional<ByteView> Fixed(size_t off, size_t len) const;
  // The bytes of variable value i, or nullopt when i is not in the row or damaged.
  std::optional<ByteView> Var(size_t i) const;
};

// What a row holds for one column; every decoder of this row format decides it here.
enum class ColumnState : uint8_t {
  kPresent,  // the value is stored in the row
  kNull,     // the null bitmap marks it NULL
  kEmpty,    // a variable-length value left out at the row's end: an empty value
  kAbsent,   // the row was written before the column was added (or the section is lost)
  // The row and its column's row disagree. kOutsideFixedPart: a fixed value of a row
  // that holds the column lies (in part) past the row's fixed part, which holds every
  // fixed value of its columns: the value is not in the row. kPlaceHeld: a column whose
  // position is past the row's columns, as if added after it, while the row holds a
  // value at its variable place, or (a row that counts its columns) its bytes inside the
  // row's fixed part, which a column added later never finds (its place follows every
  // place the older rows hold): the value is the column's.
  kOutsideFixedPart,
  kPlaceHeld,
};

// A row holds the columns at positions below its column count, positions counted as in
// the null bitmap (0-based); a column at a later position was added after the row was
// written. The catalog's column ordinal cannot tell it: 2005-or-later catalogs hold 0
// there for every column. A negative position (none known) is not judged. The plain,
// sparse and compressed rows all decide it here.
inline bool AddedAfterRow(int position, size_t columnCount) {
  return position >= 0 && size_t(position) >= columnCount;
}

// bitmapPosition: the column's null-bitmap position (negative: none). variable: its
// leaf offset is a variable index (leaf, 1-based), else a fixed offset of length bytes.
ColumnState ColumnStateIn(const FixedVarRecord& r, int bitmapPosition, bool variable, uint16_t leaf,
                          size_t length);

// Decodes the row at recordOffset of page. readVariable: the table has variable-length
// columns (otherwise V is never read, as for a table without them).
Status DecodeFixedVarRecord(ByteView page, size_t recordOffset, bool readVariable, FixedVarRecord* out);

// Reads the end-offset array of count words at arrayStart of row and the values after
// it into out->vars (values back to back; a value whose end lies past the page is
// damaged; an end below the running start gives an empty value).
void ReadVariableValues(ByteView row, size_t arrayStart, uint16_t count, FixedVarRecord* out);

// Leaf offset of a variable-index column normalised to the 1-based index of its value
// among the row's variable values (0: not stored in the row).
uint16_t NormaliseVariableLeafOffset(uint16_t w);

}  // namespace mq
