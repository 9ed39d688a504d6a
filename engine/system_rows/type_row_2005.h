// Type row of a 2005-or-later catalog (system table 50), one per built-in or user-
// defined type. Offsets from the record start, integers little-endian:
//   2 fixed end (16 bits, 49), 4 type id (32 bits; its second byte is 0 for a built-in
//   type), 8 schema id (32 bits), 12 base system type id, 13 length (16 bits),
//   15 precision, 16 scale, 21 status (bit 0 NOT NULL), 41 bound default object id,
//   45 bound rule object id; the name (UTF-16LE) is the first variable value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint16_t kTypeRowFixedEnd2005 = 49;

struct TypeRow2005 {
  uint32_t typeId = 0;
  uint32_t schemaId = 0;
  uint8_t baseTypeId = 0;
  uint16_t length = 0;
  uint8_t precision = 0, scale = 0;
  uint8_t status = 0;
  uint32_t defaultId = 0, ruleId = 0;
  std::string name;

  bool IsBuiltIn() const { return ((typeId >> 8) & 0xFF) == 0; }
};

// NotFound when the fixed end is not a type row's; Corrupt when the fixed fields do not
// fit.
Status DecodeTypeRow2005(ByteView record, TypeRow2005* out);

}  // namespace mq
