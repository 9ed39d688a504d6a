/*
 * Reads an extended property's owner ids, name and value, treating an unexpected number of
 * variable values as an unnamed property and not as a failure.
 */
#include "engine/system_rows/extended_property_row_2005.h"

#include "engine/system_rows/catalog_walk.h"

namespace mq {

Status DecodeExtendedPropertyRow2005(ByteView record, ExtendedPropertyRow2005* out) {
  if (record.U16(2).value_or(0) != kExtendedPropertyRowFixedEnd) return Status::NotFound("not an extended-property row");
  ByteReader rd(record, 4);
  out->cls = rd.U8();
  out->majorId = rd.I32();
  out->minorId = rd.I32();
  if (!rd.ok()) return Status::Corrupt("extended-property row shorter than its fixed part");
  const size_t vars = VariableColumnCount(record);
  out->named = vars == 1 || vars == 2;
  out->name = out->named ? VariableColumnName(record, 0) : std::string();
  auto value = vars == 2 ? VariableColumn(record, 1) : std::nullopt;
  // A missing second value and an empty one both end as an empty view, so callers cannot tell them
  // apart.
  out->value = value ? value->bytes : ByteView();
  return Status::Ok();
}

}  // namespace mq
