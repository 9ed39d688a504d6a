/*
 * Decodes a plain row from a page buffer and tells what it holds for one column.
 * DecodeFixedVarRecord walks the header from front to back, since each field's place depends on
 * the one before, and returns an error at the first one out of bounds. It then leaves the
 * end-offset array to ReadVariableValues. ColumnStateIn judges the filled record, so the decode
 * has to return Ok first; vars and varsWhole together let it tell an empty value from an absent
 * one.
 */
#include "rows/fixed_var_record.h"

#include <string>

#include "engine/page/page.h"

namespace mq {

std::optional<ByteView> FixedVarRecord::Fixed(size_t off, size_t len) const {
  if (off < 4 || off >= fixedEnd) return std::nullopt;
  // The check above keeps off below fixedEnd, so this cannot wrap.
  size_t avail = fixedEnd - off;
  if (len > avail) len = avail;
  return row.Sub(off, len);
}

std::optional<ByteView> FixedVarRecord::Var(size_t i) const {
  // A damaged value has length 0 and would otherwise read as an empty one.
  if (i >= vars.size() || vars[i].damaged) return std::nullopt;
  return row.Sub(vars[i].start, vars[i].length);
}

void ReadVariableValues(ByteView row, size_t arrayStart, uint16_t count, FixedVarRecord* out) {
  size_t cursor = arrayStart + 2 * size_t(count);
  out->vars.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    auto w = row.U16(arrayStart + 2 * i);
    if (!w) {
      out->varsWhole = false;  // the array runs past the page: the values from here on are absent
      break;
    }
    VarValue val;
    val.flags = static_cast<uint8_t>(*w >> 12);
    // Bit 12 counts in both the flags and the end: 0x1FFF gives flags 1 and end 8191.
    size_t e = *w & 0x1FFF;
    val.start = static_cast<uint32_t>(cursor);
    if (e > row.size()) {
      val.damaged = true;
    } else if (e > cursor) {
      val.length = static_cast<uint32_t>(e - cursor);
      cursor = e;
    }
    // Empty and damaged values are pushed too, so that an index in vars stays the value's place in
    // the array. Neither moves cursor: from 20, ends 23, 23, 28 give lengths 3, 0, 5.
    out->vars.push_back(val);
  }
}

Status DecodeFixedVarRecord(ByteView page, size_t recordOffset, bool readVariable, FixedVarRecord* out) {
  *out = FixedVarRecord();
  if (recordOffset >= page.size()) return Status::Corrupt("row offset past the page end");
  ByteView row = page.From(recordOffset);
  out->row = row;
  auto a = row.U8(0);
  if (!a) return Status::Corrupt("row cut by the page end");
  out->statusA = *a;
  if (!IsPlainRowStatus(*a)) return Status::Corrupt("row status " + std::to_string(*a) + " is not a plain row");
  auto f = row.U16(2);
  if (!f) return Status::Corrupt("row header cut by the page end");
  if (*f < 4) return Status::Corrupt("fixed part ends before the row header");
  out->fixedEnd = *f;
  auto n = row.U16(*f);
  if (!n) return Status::Corrupt("column count past the page end");
  if (*n == 0) return Status::Corrupt("row holds no column");
  out->columnCount = *n;
  size_t bitmapBytes = (size_t(*n) + 7) / 8;
  auto bitmap = row.Sub(size_t(*f) + 2, bitmapBytes);
  if (!bitmap) return Status::Corrupt("null bitmap past the page end");
  out->nullBitmap = *bitmap;
  if (!readVariable) return Status::Ok();

  size_t vpos = size_t(*f) + 2 + bitmapBytes;
  // A row without a variable section holds only empty variable values.
  out->varsWhole = out->statusA == 0x10;
  auto v = row.U16(vpos);
  if (!v) return Status::Ok();  // no variable section inside the page: every variable column is absent
  out->varCount = *v;
  if (out->statusA == 0x10) return Status::Ok();
  // With n = 4, V = 5 is still read; V = 6 leaves vars empty and varsWhole false, so variable
  // columns come out absent, not empty.
  if (size_t(*v) > size_t(*n) + 1) return Status::Ok();
  // Set before the values are read, because ReadVariableValues only ever clears it.
  out->varsWhole = true;
  if (*v == 0) return Status::Ok();
  ReadVariableValues(row, vpos + 2, *v, out);
  return Status::Ok();
}

RecordKind ClassifyRecordStatus(uint8_t statusA) {
  if (IsPlainRowStatus(statusA)) return RecordKind::kRow;
  // Bits 0 and 7 are never set on a record of a data page.
  if (statusA & 0x81) return RecordKind::kDamaged;
  switch (RecordTypeOf(statusA)) {
    case RecordType::kForwardingStub:
    case RecordType::kGhostData:
    case RecordType::kGhostVersion:
      return RecordKind::kNotARow;
    default:  // an index record or its ghost, large-value data: no record of a data page
      return RecordKind::kDamaged;
  }
}

RecordKind ClassifyOnTable(RecordKind kind, uint8_t statusA, bool clustered) {
  if (kind == RecordKind::kNotARow && clustered && RecordTypeOf(statusA) == RecordType::kForwardingStub)
    return RecordKind::kDamaged;
  return kind;
}

ColumnState ColumnStateIn(const FixedVarRecord& r, int bitmapPosition, bool variable, uint16_t leaf,
                          size_t length) {
  // IsNull is false at or past n, so a column the row lacks falls through to the next check.
  if (bitmapPosition >= 0 && r.IsNull(size_t(bitmapPosition))) return ColumnState::kNull;
  if (AddedAfterRow(bitmapPosition, r.columnCount)) {
    const bool held = variable ? leaf != 0 && size_t(leaf) - 1 < r.vars.size()
                               : r.columnCount > 0 && leaf >= 4 && size_t(leaf) + length <= r.fixedEnd;
    return held ? ColumnState::kPlaceHeld : ColumnState::kAbsent;
  }
  if (!variable) {
    if (leaf >= 4 && size_t(leaf) + length <= r.fixedEnd) return ColumnState::kPresent;
    // Without a known position the row may predate the column.
    if (bitmapPosition >= 0) return ColumnState::kOutsideFixedPart;
    // A value cut by F still counts as present here: F = 8, leaf 6, length 4 yields two bytes.
    return r.Fixed(leaf, length) ? ColumnState::kPresent : ColumnState::kAbsent;
  }
  if (leaf == 0) return ColumnState::kAbsent;
  // This includes a damaged value, for which Var then returns nullopt.
  if (size_t(leaf) - 1 < r.vars.size()) return ColumnState::kPresent;
  return r.varsWhole ? ColumnState::kEmpty : ColumnState::kAbsent;
}

uint16_t NormaliseVariableLeafOffset(uint16_t w) {
  if ((w & 0xF000) == 0x7000) w = static_cast<uint16_t>(w + 0x8000);
  // Negative 16-bit values count down from 0xFFFF: 0xFFFE gives 2, and 0xFDFF gives 513, reduced
  // to 1.
  if (w & 0x8000) {
    w = static_cast<uint16_t>(0x10000 - w);
    if (w > 512) w = static_cast<uint16_t>(w - 512);
  }
  return w;
}

}  // namespace mq
