// Key-column row of a 2005-or-later catalog (system table 74): one column of a foreign
// key, on its referencing or its referenced side. Offsets from the record start,
// integers little-endian:
//   2 fixed end (25), 4 class (28 a referencing column, 29 a referenced one),
//   5 constraint object id, 13 table object id, 17 column id (16 bits).
#pragma once

#include <cstdint>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint8_t kKeyColumnRowFixedEnd2005 = 25;

struct KeyColumnRow2005 {
  uint8_t cls = 0;
  int32_t constraintId = 0;
  int32_t tableId = 0;
  uint16_t columnId = 0;

  bool IsReferencing() const { return cls == 28; }
  bool IsReferenced() const { return cls == 29; }
};

// NotFound when the fixed end is not a key-column row's; Corrupt when the fixed fields
// do not fit.
Status DecodeKeyColumnRow2005(ByteView record, KeyColumnRow2005* out);

}  // namespace mq
