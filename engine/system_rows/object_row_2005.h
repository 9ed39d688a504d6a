// Object row of a 2005-or-later catalog (system table 34). Offsets from the record
// start, integers little-endian:
//   2 fixed end (0x2C; 0x30 on 2012 rows), 4 object id, 8 schema id (32 bits, its low
//   16 used), 13 status (32 bits; its bytes at 14, 15 and 16 are also used alone),
//   17 type code (two ASCII characters, "U " a user table), 19 parent object id,
//   24 property (32 bits); the name (UTF-16LE) is the first variable value.
#pragma once

#include <cstdint>
#include <string>

#include "engine/page/object_type_code.h"
#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

inline constexpr uint8_t kObjectRowFixedEnd2005 = 0x2C;
inline constexpr uint8_t kObjectRowFixedEnd2012 = 0x30;

struct ObjectRow2005 {
  int32_t objectId = 0;
  uint16_t schemaId = 0;
  uint32_t status = 0;
  char type[2] = {0, 0};
  ObjectRowKind kind = ObjectRowKind::kUnlisted;  // of the type code
  bool typeCodeUnknown = false;  // the row failed on its type code, none an object has
  int32_t parentId = 0;
  uint32_t property = 0;
  std::string name;
  ByteView nameUnits;  // the name as stored (UTF-16LE)

  uint8_t StatusByte14() const { return uint8_t(status >> 8); }
  uint8_t StatusByte15() const { return uint8_t(status >> 16); }
  uint8_t StatusByte16() const { return uint8_t(status >> 24); }
};

// NotFound when the fixed end is not an object row's and the row holds no object's type
// and name where an object row holds them; Corrupt when it does (the fixed end is
// damaged), when the fixed fields do not fit, the type code is unknown, or the name is
// empty or cannot be placed.
Status DecodeObjectRow2005(ByteView record, ObjectRow2005* out);

}  // namespace mq
