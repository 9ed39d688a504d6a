// Extended-property row of a 2005-or-later catalog (system table 49). Offsets from the
// record start, integers little-endian:
//   2 fixed end (16 bits, 13), 4 class (1 object or column, 2 parameter, 3 schema,
//   6 type, 7 index), 5 major id (the object), 9 minor id (column, parameter or index).
// Variable values: the name (UTF-16LE), then the value as a stored sql_variant, absent
// or empty for a NULL value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint16_t kExtendedPropertyRowFixedEnd = 13;

struct ExtendedPropertyRow2005 {
  uint8_t cls = 0;
  int32_t majorId = 0;
  int32_t minorId = 0;
  // A row of one or two variable values names its property; a row of more names none.
  bool named = false;
  std::string name;
  ByteView value;  // a view into the record; empty for a NULL value
};

// NotFound when the fixed end is not an extended-property row's; Corrupt when the fixed
// fields do not fit.
Status DecodeExtendedPropertyRow2005(ByteView record, ExtendedPropertyRow2005* out);

}  // namespace mq
