// Type row of a 7.0/2000 catalog (system table 4), one per built-in or user-defined
// type. Offsets from the record start, integers little-endian:
//   2 fixed end (28; 24 on 7.0), 4 base system type id (4..7 the type key), 5 status
//   (bit 0 NOT NULL), 6 user type id (16 bits: below 256 built in, 256 sysname, from 257
//   user-defined), 8 length, 10 precision, 11 scale, 12 bound default object id,
//   16 bound rule object id, 20 owner, 24 collation id (2000 only); the column count
//   (12, or 11 on 7.0) sits at the fixed end. The name is the row's variable value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

struct TypeRow2000 {
  uint32_t typeKey = 0;
  uint8_t baseTypeId = 0;
  uint8_t status = 0;
  uint16_t userTypeId = 0;
  uint16_t length = 0;
  uint8_t precision = 0, scale = 0;
  uint32_t defaultId = 0, ruleId = 0;
  std::string name;

  bool IsUserDefined() const { return userTypeId > 256; }
};

// Corrupt when the fixed part does not reach past the bound rule or runs past the row.
// A name that cannot be placed is left empty.
Status DecodeTypeRow2000(ByteView record, TypeRow2000* out);

}  // namespace mq
