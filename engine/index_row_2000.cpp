/*
 * Decodes a 7.0/2000 index row in two stages, fixed fields by offset and then name and keys from
 * the variable part, and classifies rows by status.
 */
#include "engine/index_row_2000.h"

#include "engine/system_row_2000.h"

namespace mq {

// Matches all 16 low bits exactly, so no status accepted here also passes IsPrimaryKey or
// IsUniqueConstraint.
bool IndexRow2000::IsIndex() const {
  switch (S()) {
    case 0x0000: case 0x0002: case 0x0003: case 0x0100: case 0x0102: case 0x0103:
    case 0x4010: case 0x4012: case 0x4013: case 0x4113:
      return true;
    default:
      return false;
  }
}

Status DecodeIndexRow2000(ByteView record, bool sql70, IndexRow2000* out) {
  auto fixedEnd = record.U8(2);
  if (!fixedEnd || *fixedEnd != kIndexRowFixedEnd2000) return Status::NotFound("not an index row");
  ByteReader r(record, 4);
  out->objectId = r.I32();
  out->status = r.U32();
  r.Seek(18);
  out->indexId = r.U16();
  r.Seek(28);
  out->keyCount = r.U16();
  r.Seek(36);
  out->usedPages = r.U32();
  r.Seek(44);
  out->rowCount = r.I64();
  r.Seek(62);
  out->fillFactor = r.U8();
  r.Seek(68);
  out->firstIamPage = r.U32();
  out->firstIamFile = r.U16();
  if (!r.ok()) return Status::Corrupt("index row shorter than its fixed part");
  out->name.clear();
  out->keys.clear();
  SystemRowVarPart part;
  // Ok does not promise a name or keys: without a readable variable part both stay empty.
  if (!DecodeSystemRowVarPart(record, kIndexRowFixedEnd2000, &part).ok()) return Status::Ok();
  out->name = SystemRowName(record, part, 1);
  auto keyListEnd = part.End(record, 0);
  if (!keyListEnd) return Status::Ok();
  // With sql70 false and a key list ending at 160, entries at 112 and 144 are read, but 176 is
  // not, even if keyCount is 3.
  const size_t first = sql70 ? 104 : 112;
  const size_t stride = sql70 ? 24 : 32;
  // An entry is read only when its fields lie inside the key list.
  for (size_t i = 0, pos = first; i < out->keyCount && pos + 16 <= *keyListEnd; ++i, pos += stride) {
    IndexKeyEntry2000 e;
    e.columnId = *record.U16(pos);
    e.flags = *record.U16(pos + 14);
    out->keys.push_back(e);
  }
  return Status::Ok();
}

}  // namespace mq
