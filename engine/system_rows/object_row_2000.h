// Object row of a 7.0/2000 catalog (system table 1). Offsets from the record start:
//   0 status byte A, 2 fixed end (0x2A), 4 object id, 8 type code (two ASCII
//   characters), 14 16-bit value (defaults), 16 32-bit status (its bytes 17 and 19 are
//   used alone), 28 parent object id, 42 column count, then the variable part whose
//   first value is the name (UTF-16LE).
#pragma once

#include <cstdint>
#include <string>

#include "engine/page/object_type_code.h"
#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint8_t kObjectRowFixedEnd2000 = 0x2A;

struct ObjectRow2000 {
  int32_t objectId = 0;
  char type[2] = {0, 0};
  ObjectRowKind kind = ObjectRowKind::kUnlisted;  // of the type code
  bool typeCodeUnknown = false;  // the row failed on its type code, none an object has
  uint16_t property = 0;      // offset 14
  uint32_t status = 0;        // offset 16
  uint8_t statusByte17 = 0;
  uint8_t statusByte19 = 0;
  int32_t parentId = 0;       // offset 28
  std::string name;
  ByteView nameUnits;         // the name as stored (UTF-16LE)
};

// NotFound when the fixed end is not an object row's and the row holds no object's type
// and name where an object row holds them (the row is not one); Corrupt when it does (the
// fixed end is damaged), when the fixed fields do not fit, the type code is unknown, or
// the name is empty or cannot be placed.
Status DecodeObjectRow2000(ByteView record, ObjectRow2000* out);

}  // namespace mq
