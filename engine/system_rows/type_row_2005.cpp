/*
 * Decodes one type row of a 2005-or-later catalog, using the fixed end to recognise the row before
 * it reads a field.
 */
#include "engine/system_rows/type_row_2005.h"

#include "engine/system_rows/catalog_walk.h"

namespace mq {

Status DecodeTypeRow2005(ByteView record, TypeRow2005* out) {
  // A record too short to hold a fixed end counts as 0 here and is NotFound, not Corrupt.
  if (record.U16(2).value_or(0) != kTypeRowFixedEnd2005) return Status::NotFound("not a type row");
  ByteReader rd(record, 4);
  out->typeId = rd.U32();
  out->schemaId = rd.U32();
  out->baseTypeId = rd.U8();
  out->length = rd.U16();
  out->precision = rd.U8();
  out->scale = rd.U8();
  rd.Seek(21);
  out->status = rd.U8();
  rd.Seek(41);
  out->defaultId = rd.U32();
  out->ruleId = rd.U32();
  if (!rd.ok()) return Status::Corrupt("type row shorter than its fixed part");
  out->name = VariableColumnName(record, 0);
  return Status::Ok();
}

}  // namespace mq
