// The principal and schema rows of a 2005-or-later catalog: the names every table is
// qualified with and the schema and role writers send. Offsets from the record start,
// integers little-endian; each name (UTF-16LE) is the row's first variable value.
// Principal row (system table 27), fixed end 29:
//   4 principal id (32 bits, its low 16 used), 8 type letter ('S' SQL user, 'A'
//   application role, 'R' role ...) and the byte after it.
// Schema row (system table 64, the rows on its clustered-index pages):
//   4 class (0x1F and 0x20 are other objects' rows), 5 schema id (32 bits, its low 16
//   used), 9 16 bits that are 0 in a schema's row.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint8_t kPrincipalRowFixedEnd = 29;

struct PrincipalRow2005 {
  uint32_t principalId = 0;
  uint16_t typeWord = 0;  // the type letter, the byte after it above
  std::string name;

  char TypeLetter() const { return char(typeWord & 0xFF); }
};
// NotFound when the fixed end is not a principal row's; Corrupt when the fixed fields
// do not fit.
Status DecodePrincipalRow2005(ByteView record, PrincipalRow2005* out);

struct SchemaRow2005 {
  uint8_t cls = 0;
  uint32_t schemaId = 0;
  uint16_t zero = 0;
  std::string name;

  bool IsSchema() const { return cls != 0x1F && cls != 0x20 && zero == 0; }
};
// Corrupt when the fixed fields do not fit.
Status DecodeSchemaRow2005(ByteView record, SchemaRow2005* out);

}  // namespace mq
