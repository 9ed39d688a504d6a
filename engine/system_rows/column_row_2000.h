// Column row of a 7.0/2000 catalog (system table 3). Two layouts, told apart by the
// fixed end: 0x2E (2000) and 0x26 (7.0, no collation). Offsets from the record start:
//   4 owning object id, 8 system type id (8..11 the type key), 9 column status,
//   10 user type id, 12 declared length, 14 precision, 15 scale, 16 column id,
//   18 leaf offset, 20 bit position, 22 column flags (16 bits), 24 default object id,
//   28 rule object id, 34 ordinal, 38 collation id (2000 layout only); the column
//   count sits at the fixed end. Variable values: the name, then (identity columns)
//   the identity bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint8_t kColumnRowFixedEnd2000 = 0x2E;
constexpr uint8_t kColumnRowFixedEnd70 = 0x26;
// The variable values a column row may hold: its name and its identity bytes.
constexpr size_t kColumnRowVarColumns2000 = 2;

struct ColumnRow2000 {
  bool layout70 = false;
  int32_t objectId = 0;
  uint8_t systemTypeId = 0;
  uint32_t typeKey = 0;
  uint8_t columnStatus = 0;
  uint8_t userTypeId = 0;
  uint16_t maxLength = 0;
  uint8_t precision = 0, scale = 0;
  uint16_t columnId = 0;
  uint16_t leafOffset = 0;
  uint8_t nullBit = 0;
  uint16_t flags = 0;         // offset 22, 16 bits
  int32_t defaultId = 0, ruleId = 0;
  uint16_t ordinal = 0;
  uint32_t collationId = 0;   // 0 on the 7.0 layout
  std::string name;
  uint16_t varCount = 0;
  ByteView identityBytes;     // the second variable value (from the end of the name)
  bool identityBytesPresent = false;

  bool IsIdentity() const { return varCount == 2; }
  // Column flag 4 marks a computed column, which has no storage in the records.
  bool IsComputed() const { return (flags & 4) != 0; }
};

// NotFound when the fixed end is neither layout's; Corrupt when the fixed fields or
// the variable part do not fit.
Status DecodeColumnRow2000(ByteView record, ColumnRow2000* out);

// Identity increment and seed texts from the identity bytes. Decimal and numeric
// values are decimal texts of the column's precision and scale; other types are the
// two integer values of the column's length that follow one skipped value.
// Leaves both texts empty when the length is 9 or more or the bytes are cut short.
void DecodeIdentityTexts2000(const ColumnRow2000& row, std::string* increment, std::string* seed);

}  // namespace mq
