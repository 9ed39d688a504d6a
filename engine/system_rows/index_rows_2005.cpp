/*
 * Decodes index and index-column records by seeking to fixed offsets and testing the reader once
 * after the last read, so a Corrupt result can leave out partly filled.
 */
#include "engine/system_rows/index_rows_2005.h"

#include "engine/system_rows/catalog_walk.h"

namespace mq {

Status DecodeIndexRow2005(ByteView record, IndexRow2005* out) {
  ByteReader rd(record, 4);
  out->objectId = rd.I32();
  out->indexId = rd.U32();
  out->status = rd.U8();
  out->status2 = rd.U8();
  rd.Seek(20);
  out->fillFactor = rd.U8();
  out->type = rd.U8();
  out->kind = rd.U8();
  if (!rd.ok()) return Status::Corrupt("index row shorter than its fixed part");
  out->name = VariableColumnName(record, 0);
  // The row's own fixed end: only its variable part is judged here.
  out->layoutFault = SystemRowLayoutFault(record, {record.U16(2).value_or(0)}, SIZE_MAX);
  // Ok even when layoutFault is set: a damaged variable part does not fail the decode, so a caller
  // that cares must look at that field.
  return Status::Ok();
}

Status DecodeIndexColumnRow2005(ByteView record, IndexColumnRow2005* out) {
  // A record too short to hold byte 2 counts as 0 here and so ends as NotFound, not Corrupt.
  const uint8_t fixedEnd = record.U8(2).value_or(0);
  if (fixedEnd != 26 && fixedEnd != 27) return Status::NotFound("not an index-column row");
  ByteReader rd(record, 4);
  out->objectId = rd.I32();
  out->indexId = rd.U32();
  rd.Seek(16);
  out->columnStatus = rd.U8();
  rd.Seek(20);
  out->columnId = rd.U16();
  rd.Seek(24);
  out->ordinal = rd.U8();  // one byte: the next one is the partition ordinal
  out->partitionOrdinal = rd.U8();
  if (!rd.ok()) return Status::Corrupt("index-column row shorter than its fixed part");
  return Status::Ok();
}

}  // namespace mq
