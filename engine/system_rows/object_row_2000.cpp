#include "engine/system_rows/object_row_2000.h"

#include "engine/system_rows/system_row_2000.h"

namespace mq {

Status DecodeObjectRow2000(ByteView record, ObjectRow2000* out) {
  auto fixedEnd = record.U8(2);
  if (!fixedEnd) return Status::NotFound("not an object row");
  ByteReader r(record, 4);
  out->objectId = r.I32();
  out->type[0] = char(r.U8());
  out->type[1] = char(r.U8());
  r.Seek(14);
  out->property = r.U16();
  out->status = r.U32();
  r.Seek(28);
  out->parentId = r.I32();
  if (*fixedEnd != kObjectRowFixedEnd2000) {
    // Every row of the object table ends its fixed part at the same byte: a row that holds
    // an object's fields, type and name where they stand is one whose fixed end is damaged.
    out->name = OnlyNameAfter(record, kObjectRowFixedEnd2000, &out->nameUnits);
    if (!r.ok() || !DecodeObjectTypeCode(out->type, &out->kind).ok() || out->name.empty())
      return Status::NotFound("not an object row");
    return Status::Corrupt(FixedEndFault("object", out->name, out->objectId, *fixedEnd, kObjectRowFixedEnd2000));
  }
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
