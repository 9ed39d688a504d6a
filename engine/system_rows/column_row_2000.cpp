/*
 * Turns one raw column row into a ColumnRow2000 and, as a separate later step, turns its identity
 * bytes into increment and seed texts. The fixed end is judged first because it settles both
 * whether a collation is read and where the variable part is looked for. The row keeps the
 * identity bytes as a view of the record, so the record must still be alive when
 * DecodeIdentityTexts2000 runs.
 */
#include "engine/system_rows/column_row_2000.h"

#include "engine/system_rows/system_row_2000.h"
#include "values/decimal.h"

namespace mq {

Status DecodeColumnRow2000(ByteView record, ColumnRow2000* out) {
  auto fixedEnd = record.U8(2);
  if (!fixedEnd || (*fixedEnd != kColumnRowFixedEnd2000 && *fixedEnd != kColumnRowFixedEnd70))
    return Status::NotFound("not a column row");
  out->layout70 = *fixedEnd == kColumnRowFixedEnd70;
  ByteReader r(record, 4);
  out->objectId = r.I32();
  out->typeKey = r.U32();
  // The key's low three bytes are three fields: 0x00070138 gives system type 0x38 (56), column
  // status 1 and user type 7.
  out->systemTypeId = uint8_t(out->typeKey);
  out->columnStatus = uint8_t(out->typeKey >> 8);
  out->userTypeId = uint8_t(out->typeKey >> 16);
  out->maxLength = r.U16();
  out->precision = r.U8();
  out->scale = r.U8();
  out->columnId = r.U16();
  out->leafOffset = r.U16();
  out->nullBit = r.U8();
  r.Skip(1);
  out->flags = r.U16();
  out->defaultId = r.I32();
  out->ruleId = r.I32();
  r.Seek(34);
  out->ordinal = r.U16();
  out->collationId = 0;
  if (!out->layout70) {
    r.Seek(38);
    out->collationId = r.U32();
  }
  if (!r.ok()) return Status::Corrupt("column row shorter than its fixed part");
  SystemRowVarPart part;
  Status st = DecodeSystemRowVarPart(record, *fixedEnd, &part);
  if (!st.ok()) return st;
  out->varCount = part.varCount;
  out->name = SystemRowName(record, part, 0);
  out->identityBytes = ByteView();
  out->identityBytesPresent = false;
  if (part.varCount >= 2) {
    auto start = part.End(record, 0);
    if (start) {
      // This runs to the end of the record, not to the second value's own end.
      out->identityBytes = record.From(*start);
      out->identityBytesPresent = true;
    }
  }
  return Status::Ok();
}

namespace {

std::string IntegerText(uint64_t raw, size_t length) {
  switch (length) {
    case 2: return std::to_string(int16_t(uint16_t(raw)));
    case 4: return std::to_string(int32_t(uint32_t(raw)));
    case 8: return std::to_string(int64_t(raw));
    default: return std::to_string(raw);  // 1, 3, 5, 6, 7 bytes: unsigned
  }
}

}  // namespace

void DecodeIdentityTexts2000(const ColumnRow2000& row, std::string* increment, std::string* seed) {
  increment->clear();
  seed->clear();
  if (!row.identityBytesPresent) return;
  ByteView p = row.identityBytes;
  if (row.systemTypeId == 106 || row.systemTypeId == 108) {
    auto len1 = p.U8(20);
    auto len2 = p.U8(40);
    if (!len1 || !len2) return;
    uint16_t l1 = row.layout70 ? 17 : *len1;
    uint16_t l2 = row.layout70 ? 17 : *len2;
    // Entries are 20 bytes apart with the value 3 bytes in, so 17 is the most that fits: 23 + 17 =
    // 40, where the next entry's length byte stands.
    if (l1 == 0 || l2 == 0 || l1 > 17 || l2 > 17) return;
    auto v1 = p.Sub(23, l1);
    auto v2 = p.Sub(43, l2);
    if (!v1 || !v2) return;
    *increment = FormatDecimalValue(*v1, l1, row.precision, row.scale);
    *seed = FormatDecimalValue(*v2, l2, row.precision, row.scale);
    return;
  }
  size_t len = row.maxLength & 0xFF;
  if (len == 0 || len >= 9) return;
  // For a 4-byte column the increment is bytes 4 to 7 and the seed bytes 8 to 11.
  auto v1 = p.UIntN(len, len);
  auto v2 = p.UIntN(2 * len, len);
  if (!v1 || !v2) return;
  *increment = IntegerText(*v1, len);
  *seed = IntegerText(*v2, len);
}

}  // namespace mq
