/*
 * Reads a 2005-or-later column row, fixed fields first and variable values after. Identity values
 * are not decoded here: the row keeps only their offset, so whoever reads them needs the same
 * record.
 */
#include "engine/system_rows/column_row_2005.h"

#include "engine/system_rows/catalog_walk.h"

namespace mq {

Status DecodeColumnRow2005(ByteView record, ColumnRow2005* out) {
  if (record.U8(2).value_or(0) != kColumnRowFixedEnd2005) return Status::NotFound("not a column row");
  auto owner = record.I32(4);
  if (!owner) return Status::NotFound("column row without its owner");
  out->objectId = *owner;
  ByteReader rd(record, 8);
  out->ordinal = rd.U16();
  out->columnId = rd.U32();
  out->systemTypeId = rd.U8();
  out->userTypeId = rd.U32();
  out->storedLength = rd.U16();
  out->precision = rd.U8();
  out->scale = rd.U8();
  out->collation = rd.U32();
  out->status = rd.U32();
  rd.Seek(31);
  out->length = rd.U16();
  rd.Seek(37);
  out->defaultId = rd.I32();
  out->ruleId = rd.I32();
  // One check covers every read from offset 8 on. A Corrupt row leaves name and identityStart as
  // the caller passed them.
  if (!rd.ok()) return Status::Corrupt("column row of object " + std::to_string(*owner) + " cut short");
  out->name = VariableColumnName(record, 0);
  auto identity = VariableColumn(record, 1);
  out->identityStart = identity ? std::optional<size_t>(identity->start) : std::nullopt;
  return Status::Ok();
}

}  // namespace mq
