// The rows of the definition-text table (system table 60; its row header is decoded in
// engine/catalog_read/definition_text.h) that describe a sequence or a synonym. Offsets from the
// record start:
// Sequence row: 13 system type id of its values, 14 precision, 15 scale; the first
//   variable value holds, from its byte 4 on, the start, increment, minimum and
//   maximum, each of the type's width (tinyint 1, smallint 2, int 4, bigint 8 bytes,
//   little-endian), or for decimal and numeric 20 bytes each, whose byte 3 is the sign
//   (0 negative) and bytes 4 to 19 the magnitude.
// Synonym row: the first variable value is a sql_variant whose text, from its byte 8
//   on, is the base object's name (UTF-16LE).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

struct SequenceValue2005 {
  int64_t value = 0;   // integer types: the value; decimal: the magnitude's low 64 bits
  uint64_t high = 0;   // decimal: the magnitude's high 64 bits
  bool negative = false;  // decimal only; an integer carries its own sign
};

struct SequenceRow2005 {
  uint8_t systemTypeId = 0, precision = 0, scale = 0;
  // Start, increment, minimum, maximum; 0 where the row holds no such value.
  std::array<SequenceValue2005, 4> values;
};
// Corrupt when the type fields do not fit: those read as 0 and the rest is still
// decoded, so that a damaged row still lists its sequence. A values area that is
// missing or too short gives 0 for what it does not hold.
Status DecodeSequenceRow2005(ByteView record, SequenceRow2005* out);

// The base object's name of a synonym row; empty when the row holds none.
std::string SynonymBaseObject2005(ByteView record);

}  // namespace mq
