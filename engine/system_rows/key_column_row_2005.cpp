/*
 * Turns one key-column record into its fields, testing the fixed end first so that a row of
 * another layout gives NotFound before out is touched.
 */
#include "engine/system_rows/key_column_row_2005.h"

namespace mq {

Status DecodeKeyColumnRow2005(ByteView record, KeyColumnRow2005* out) {
  if (record.U8(2).value_or(0) != kKeyColumnRowFixedEnd2005) return Status::NotFound("not a key-column row");
  ByteReader rd(record, 4);
  out->cls = rd.U8();
  out->constraintId = rd.I32();
  rd.Seek(13);
  out->tableId = rd.I32();
  out->columnId = rd.U16();
  if (!rd.ok()) return Status::Corrupt("key-column row shorter than its fixed part");
  return Status::Ok();
}

}  // namespace mq
