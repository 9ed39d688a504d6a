/*
 * Decodes one type row of a 7.0/2000 catalog; missing fixed fields make it Corrupt, while a
 * missing name does not.
 */
#include "engine/system_rows/type_row_2000.h"

#include "engine/system_rows/system_row_2000.h"

namespace mq {

Status DecodeTypeRow2000(ByteView record, TypeRow2000* out) {
  auto fixedEnd = record.U16(2);
  // The fields up to the bound rule (offset 19) must lie in the fixed part.
  if (!fixedEnd || *fixedEnd < 20 || !record.Contains(0, *fixedEnd))
    return Status::Corrupt("type row shorter than its fixed part");
  ByteReader rd(record, 4);
  out->typeKey = rd.U32();
  // The key overlaps the next three fields, so they are read again from its start: bytes 38 01 01
  // 01 give key 0x01010138, base type 0x38, status 1 and user type 257.
  rd.Seek(4);
  out->baseTypeId = rd.U8();
  out->status = rd.U8();
  out->userTypeId = rd.U16();
  out->length = rd.U16();
  out->precision = rd.U8();
  out->scale = rd.U8();
  out->defaultId = rd.U32();
  out->ruleId = rd.U32();
  if (!rd.ok()) return Status::Corrupt("type row shorter than its fixed part");
  SystemRowVarPart part;
  out->name.clear();
  if (DecodeSystemRowVarPart(record, *fixedEnd, &part).ok()) out->name = SystemRowName(record, part, 0);
  return Status::Ok();
}

}  // namespace mq
