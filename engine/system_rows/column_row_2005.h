// Column row of a 2005-or-later catalog (system table 41): a column of a table or view,
// or a parameter of a routine. Offsets from the record start, integers little-endian:
//   2 fixed end (0x2D), 4 owning object id, 8 ordinal (16 bits), 10 column id (32 bits,
//   its low 16 used), 14 system type id, 15 user type id (32 bits), 19 stored length
//   (0xFFFF for a (max) type), 21 precision, 22 scale, 23 collation id, 27 status
//   (32 bits: 0x01 NOT NULL, 0x08 ROWGUIDCOL, 0x10 computed, 0x20 FILESTREAM,
//   0x40 persisted, 0x1000000 sparse, 0x2000000 column set; its byte at 29 is set for an
//   identity NOT FOR REPLICATION), 31 length, 37 default object id, 41 rule object id.
// Variable values: the name (UTF-16LE), then, for an identity column, its identity
// bytes: values of the column's length L each, the first passed over, then the
// increment and the seed; for decimal and numeric 20-byte entries, each a length byte
// and, from its byte 3, the value (columns_2005.cpp turns them into texts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint8_t kColumnRowFixedEnd2005 = 0x2D;
// The variable values a column row may hold: its name and its identity bytes.
constexpr size_t kColumnRowVarColumns2005 = 2;

struct ColumnRow2005 {
  int32_t objectId = 0;
  uint16_t ordinal = 0;
  uint32_t columnId = 0;
  uint8_t systemTypeId = 0;
  uint32_t userTypeId = 0;
  uint16_t storedLength = 0;
  uint8_t precision = 0, scale = 0;
  uint32_t collation = 0;
  uint32_t status = 0;
  uint16_t length = 0;
  int32_t defaultId = 0, ruleId = 0;
  std::string name;
  // Record offset of the identity bytes; nullopt for a column without them.
  std::optional<size_t> identityStart;
};

// NotFound when the fixed end is not a column row's or the row ends before its owning
// object id (it is nobody's column); Corrupt when the other fixed fields do not fit, with
// objectId set.
Status DecodeColumnRow2005(ByteView record, ColumnRow2005* out);

}  // namespace mq
