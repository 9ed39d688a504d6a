// Stored sql_variant values: base type byte, version byte, the base type's properties,
// then the value. Decoded in one place; the row decoders write the value as a typed
// T-SQL literal (a convert expression that restores both the value and its base
// type), the extended-property reader keeps its text.
#pragma once

#include <cstdint>
#include <string>

#include "values/sql_names.h"
#include "platform/byte_view.h"

namespace mq {

struct SqlVariantValue {
  uint8_t baseType = 0;
  bool known = false;      // a base type this system writes
  std::string text;        // the value: number, amount, date-time, characters, 0x-hex
  std::u16string units;    // nchar, nvarchar: the stored UTF-16 units up to the first U+0000
  uint16_t maxLength = 0;  // character and binary types: the declared length in bytes
  uint8_t precision = 0;   // decimal, numeric
  uint8_t scale = 0;       // decimal, numeric, time, datetime2, datetimeoffset
  size_t dataLength = 0;   // bytes of the value after the properties
};

// Decodes one stored value. Bytes the value lacks count as zeros, so a cut value still
// gives a text; an empty view gives an unknown value.
SqlVariantValue DecodeSqlVariant(ByteView value);

// Literal of one stored sql_variant value. Empty for a base type without a literal.
std::string FormatSqlVariantLiteral(ByteView value);

}  // namespace mq
