/*
 * Decodes principal and schema records independently of each other, reading the fixed fields in
 * sequence from offset 4 and then the first variable value as the name.
 */
#include "engine/system_rows/principal_schema_rows_2005.h"

#include "engine/system_rows/catalog_walk.h"

namespace mq {

Status DecodePrincipalRow2005(ByteView record, PrincipalRow2005* out) {
  if (record.U8(2).value_or(0) != kPrincipalRowFixedEnd) return Status::NotFound("not a principal row");
  ByteReader rd(record, 4);
  out->principalId = rd.U32();
  out->typeWord = rd.U16();
  if (!rd.ok()) return Status::Corrupt("principal row shorter than its fixed part");
  out->name = VariableColumnName(record, 0);
  return Status::Ok();
}

Status DecodeSchemaRow2005(ByteView record, SchemaRow2005* out) {
  // No fixed end is tested here, so another object's row decodes too; IsSchema() on the result
  // tells them apart.
  ByteReader rd(record, 4);
  out->cls = rd.U8();
  out->schemaId = rd.U32();
  out->zero = rd.U16();
  if (!rd.ok()) return Status::Corrupt("schema row shorter than its fixed part");
  out->name = VariableColumnName(record, 0);
  return Status::Ok();
}

}  // namespace mq
