#include "engine/system_rows/object_row_2000.h"

#include "engine/system_rows/system_row_2000.h"

namespace mq {

Status DecodeObjectRow2000(ByteView record, ObjectRow2000* out) {
  auto fixedEnd = record.U8(2);
  if (!fixedEnd || *fixedEnd != kObjectRowFixedEnd2000) return Status::NotFound("not an object row");
  ByteReader r(record, 4);
  out->objectId = r.I32();
  out->type[0] = char(r.U8());
  out->type[1] = char(r.U8());
  r.Seek(14);
  out->property = r.U16();
  out->status = r.U32();
  r.Seek(28);
  out->parentId = r.I32();
  if (!r.ok()) return Status::Corrupt("object row shorter than its fixed part");
  if (Status code = DecodeObjectTypeCode(out->type, &out->kind); !code.ok()) {
    out->typeCodeUnknown = true;
    return code;
  }
  out->statusByte17 = uint8_t(out->status >> 8);
  out->statusByte19 = uint8_t(out->status >> 24);
  SystemRowVarPart part;
  out->name.clear();
  if (DecodeSystemRowVarPart(record, kObjectRowFixedEnd2000, &part).ok()) {
    // The name is an object row's one variable value (see DecodeObjectRow2005).
    if (part.varCount > 1)
      return Status::Corrupt("the object row of id " + std::to_string(out->objectId) + " counts " +
                             std::to_string(part.varCount) + " variable-length values, not its name alone");
    out->name = SystemRowName(record, part, 0);
    if (auto units = part.Value(record, 0)) out->nameUnits = *units;
  }
  // Every object has a name: a row whose name is lost names nothing.
  if (out->name.empty()) return Status::Corrupt("the object row of id " + std::to_string(out->objectId) + " has no name");
  return Status::Ok();
}

}  // namespace mq
