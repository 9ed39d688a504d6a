#include "engine/system_rows/object_row_2005.h"

#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/system_row_2000.h"

namespace mq {

Status DecodeObjectRow2005(ByteView record, ObjectRow2005* out) {
  const uint8_t fixedEnd = record.U8(2).value_or(0);
  const bool fixedEndRight = fixedEnd == kObjectRowFixedEnd2005 || fixedEnd == kObjectRowFixedEnd2012;
  ByteReader rd(record, 4);
  out->objectId = rd.I32();
  out->schemaId = uint16_t(rd.U32() & 0xFFFF);
  rd.Seek(13);
  out->status = rd.U32();
  out->type[0] = char(rd.U8());
  out->type[1] = char(rd.U8());
  out->parentId = rd.I32();
  rd.Seek(24);
  out->property = rd.U32();
  if (!fixedEndRight) {
    // Every row of the object table ends its fixed part at one of its two bytes: a row that
    // holds an object's fields, type and name where they stand after one of them is one
    // whose fixed end is damaged.
    if (!rd.ok() || !DecodeObjectTypeCode(out->type, &out->kind).ok()) return Status::NotFound("not an object row");
    for (uint8_t end : {kObjectRowFixedEnd2005, kObjectRowFixedEnd2012}) {
      out->name = OnlyNameAfter(record, end, &out->nameUnits);
      if (!out->name.empty()) return Status::Corrupt(FixedEndFault("object", out->name, out->objectId, fixedEnd, end));
    }
    return Status::NotFound("not an object row");
  }
  if (!rd.ok()) return Status::Corrupt("object row shorter than its fixed part");
  if (Status code = DecodeObjectTypeCode(out->type, &out->kind); !code.ok()) {
    out->typeCodeUnknown = true;
    return code;
  }
  // The name is an object row's one variable value: a row that counts more has its count
  // damaged, and its name would be read from the wrong bytes.
  if (const size_t values = VariableColumnCount(record); values > 1)
    return Status::Corrupt("the object row of id " + std::to_string(out->objectId) + " counts " +
                           std::to_string(values) + " variable-length values, not its name alone");
  out->name = VariableColumnName(record, 0);
  if (auto units = VariableColumn(record, 0)) out->nameUnits = units->bytes;
  // Every object has a name: a row whose name is lost names nothing.
  if (out->name.empty()) return Status::Corrupt("the object row of id " + std::to_string(out->objectId) + " has no name");
  return Status::Ok();
}

}  // namespace mq
