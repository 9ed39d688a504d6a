/*
 * Decodes storage rows from fixed offsets into plain structs. Apart from the allocation-unit
 * decoder, each one first compares the fixed end, so a row of another kind is NotFound before any
 * field is written. The required fields then go through a ByteReader that is asked once, after the
 * last read, whether all of them fitted. A Corrupt result can therefore leave the output partly
 * filled.
 */
#include "engine/system_rows/storage_rows_2005.h"

#include <initializer_list>

#include "engine/system_rows/catalog_walk.h"

namespace mq {
namespace {

// The row's GUID: its only variable value, when that is 16 bytes long.
ByteView RowGuidBytes(ByteView record) {
  const ByteView v = OnlyVariableValue(record);
  return v.size() == 16 ? v : ByteView();
}

// A record too short to have byte 2 reads as 0, which no caller lists, so it counts as a row of
// another kind.
bool FixedEndIs(ByteView record, std::initializer_list<uint8_t> ends) {
  const uint8_t fixedEnd = record.U8(2).value_or(0);
  for (uint8_t e : ends)
    if (fixedEnd == e) return true;
  return false;
}

}  // namespace

Status DecodeAllocationUnitRow2005(ByteView record, AllocationUnitRow2005* out) {
  ByteReader rd(record, 6);
  out->unitId = rd.U32();
  out->unitIndexId = rd.U16();
  out->type = rd.U8();
  // The reader stands at 13 after the type; the seek passes the low two bytes of the owning rowset
  // id, which take no part in comparing ids.
  rd.Seek(15);
  out->ownerKey32 = rd.U32();
  out->ownerKey16 = rd.U16();
  rd.Seek(39);
  out->firstIamPage = rd.U32();
  out->firstIamFile = rd.U16();
  out->usedPages = rd.I64();
  if (!rd.ok()) return Status::Corrupt("allocation-unit row shorter than its fixed part");
  return Status::Ok();
}

Status DecodeRowsetRow2005(ByteView record, RowsetRow2005* out) {
  if (!FixedEndIs(record, {0x27, 0x39})) return Status::NotFound("not a rowset row");
  ByteReader rd(record, 6);
  out->key32 = rd.U32();
  out->key16 = rd.U16();
  rd.Seek(13);
  out->ownerId = rd.I32();
  out->indexId = rd.U32();
  rd.Seek(31);
  out->rowCount = rd.I64();
  if (!rd.ok()) return Status::Corrupt("rowset row shorter than its fixed part");
  // A fixed end of 0x27 is 39, so in that layout this byte already belongs to the column count and
  // says nothing about compression.
  out->compression = record.U8(39).value_or(0);
  out->guid = RowGuidBytes(record);
  return Status::Ok();
}

Status DecodeRowsetColumnRow2005(ByteView record, RowsetColumnRow2005* out) {
  if (!FixedEndIs(record, {0x22, 0x36, 0x3A})) return Status::NotFound("not a rowset-column row");
  ByteReader rd(record, 6);
  out->key32 = rd.U32();
  out->key16 = rd.U16();
  out->columnId = rd.U16();
  out->columnIdHigh = rd.U16();
  out->storageId = rd.U16();
  if (!rd.ok()) return Status::Corrupt("rowset-column row shorter than its fixed part");
  out->storageIdHigh = record.U16(18).value_or(0);
  out->leafOffset = record.U16(44).value_or(0);
  out->columnId2012 = record.U32(48).value_or(0);
  out->nullBit = record.U8(52).value_or(0);
  constexpr size_t kStatusOffset = 40;
  // The status needs bytes 40 to 43, so the fixed end must be at least 44: 0x22 (34) fails, 0x36
  // (54) and 0x3A (58) pass. The type, length and key ordinal belong to the same layouts and are
  // read only with it.
  if (record.U16(2).value_or(0) >= kStatusOffset + 4) {
    out->status = record.U32(kStatusOffset);
    constexpr size_t kTypeOffset = 28;
    out->storedType = record.U8(kTypeOffset).value_or(0);
    out->storedLength = record.U16(kTypeOffset + 1).value_or(0);
    constexpr size_t kKeyOrdinalOffset = 36;
    out->keyOrdinal = record.U16(kKeyOrdinalOffset).value_or(0);
  }
  out->guid = RowGuidBytes(record);
  return Status::Ok();
}

Status DecodeColumnOffsetRow2005(ByteView record, ColumnOffsetRow2005* out) {
  if (!FixedEndIs(record, {kColumnOffsetRowFixedEnd2005})) return Status::NotFound("not a column-offset row");
  ByteReader rd(record, 6);
  out->key32 = rd.U32();
  out->key16 = rd.U16();
  out->storageId = rd.U16();
  rd.Seek(31);
  out->leafOffset = rd.U16();
  rd.Seek(35);
  out->nullBit = rd.U8();
  rd.Seek(37);
  out->columnId = rd.U16();
  if (!rd.ok()) return Status::Corrupt("column-offset row shorter than its fixed part");
  return Status::Ok();
}

}  // namespace mq
