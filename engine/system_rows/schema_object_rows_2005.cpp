/*
 * Decodes sequence and synonym rows, where a sequence's type byte has to be read before its
 * values, since it decides the width at which ReadSequenceValue finds each of the four numbers in
 * the variable value.
 */
#include "engine/system_rows/schema_object_rows_2005.h"

#include "engine/system_rows/catalog_walk.h"
#include "values/code_page.h"

namespace mq {
namespace {

// Value k (0 start, 1 increment, 2 minimum, 3 maximum) of a values area of type.
SequenceValue2005 ReadSequenceValue(ByteView area, uint8_t type, int k) {
  SequenceValue2005 v;
  switch (type) {
    case 127: v.value = area.I64(4 + 8 * k).value_or(0); break;
    case 56: v.value = area.I32(4 + 4 * k).value_or(0); break;
    case 52: v.value = area.I16(4 + 2 * k).value_or(0); break;
    case 48: v.value = area.U8(4 + k).value_or(0); break;
    case 106: case 108: {
      // For k = 1 the value starts at 24, with its sign at 27, its low half at 28 and its high
      // half at 36. The check covers the 12 bytes that the two unchecked reads need; a high half
      // that is cut off becomes 0.
      size_t base = 4 + 20 * size_t(k);
      if (!area.Contains(base, 12)) break;
      v.negative = *area.U8(base + 3) == 0;
      v.high = area.U64(base + 12).value_or(0);
      v.value = int64_t(*area.U64(base + 4));
      break;
    }
    default: break;
  }
  return v;
}

}  // namespace

Status DecodeSequenceRow2005(ByteView record, SequenceRow2005* out) {
  const auto type = record.U8(13), precision = record.U8(14), scale = record.U8(15);
  out->systemTypeId = type.value_or(0);
  out->precision = precision.value_or(0);
  out->scale = scale.value_or(0);
  const ByteView area = OnlyVariableValue(record);
  for (int k = 0; k < 4; ++k) out->values[size_t(k)] = ReadSequenceValue(area, out->systemTypeId, k);
  if (!type || !precision || !scale) return Status::Corrupt("sequence row shorter than its fixed part");
  return Status::Ok();
}

std::string SynonymBaseObject2005(ByteView record) { return Utf16LeToUtf8(OnlyVariableValue(record).From(8)); }

}  // namespace mq
