#include "rows/sparse/sparse_record.h"

namespace mq {

bool DecodeSparseRecord(ByteView page, size_t recordOffset, const std::vector<bool>& claimed, SparseRecord* out) {
  *out = SparseRecord();
  FixedVarRecord& r = out->record;
  if (recordOffset >= page.size()) return false;
  ByteView row = page.From(recordOffset);
  r.row = row;
  auto a = row.U8(0);
  if (!a || !IsSparseRowStatus(*a)) return false;
  r.statusA = *a;
  auto f = row.U16(2);
  if (!f || *f < 4) return false;
  r.fixedEnd = *f;
  size_t vpos = *f;
  if (r.statusA != 0x20) {
    auto n = row.U16(*f);
    if (!n) return false;
    r.columnCount = *n;
    // Even a row of no columns keeps one bitmap byte.
    size_t bitmapBytes = *n == 0 ? 1 : (size_t(*n) + 7) / 8;
    auto bitmap = row.Sub(size_t(*f) + 2, bitmapBytes);
    if (!bitmap) return false;
    r.nullBitmap = *bitmap;
    vpos = size_t(*f) + 2 + bitmapBytes;
  }
  // A row without a variable section holds only empty variable values.
  r.varsWhole = r.statusA == 0x10;
  auto v = row.U16(vpos);
  if (!v) return true;
  r.varCount = *v;
  if (r.statusA == 0x10 || size_t(*v) > size_t(r.columnCount) + 1) return true;
  r.varsWhole = true;
  ReadVariableValues(row, vpos + 2, *v, &r);

  // Values of columns that are not sparse are passed over first; a row that leaves
  // those out (status 0x20) may hold the vector where one of them would stand.
  for (bool takeClaimed : {false, true}) {
    for (size_t i = r.vars.size(); i-- > 0;) {
      const VarValue& val = r.vars[i];
      bool isClaimed = i < claimed.size() && claimed[i];
      if (!val.complex() || val.damaged || isClaimed != takeClaimed) continue;
      auto id = row.U16(val.start);
      if (val.length < 4 || !id || *id != kSparseVectorId) continue;
      out->vectorIndex = int(i);
      out->vector = r.Var(i).value_or(ByteView());
      return true;
    }
  }
  return true;
}

SparseLookup FindSparseValue(ByteView vector, uint16_t columnId, SparseValue* out) {
  *out = SparseValue();
  auto n = vector.U16(2);
  if (!n) return SparseLookup::kDamaged;
  const size_t count = *n, valuesStart = 4 + 4 * count;
  if (valuesStart > vector.size()) return SparseLookup::kDamaged;
  size_t k = 0;
  while (k < count && vector.U16(4 + 2 * k).value_or(0) != columnId) ++k;
  if (k == count) return SparseLookup::kMissing;
  const size_t offsets = 4 + 2 * count;
  uint16_t endWord = vector.U16(offsets + 2 * k).value_or(0);
  size_t end = endWord & 0x1FFF;
  size_t start = valuesStart;
  if (k > 0) {
    size_t prev = vector.U16(offsets + 2 * (k - 1)).value_or(0) & 0x1FFF;
    if (prev != 0) start = prev;
  }
  if (end > vector.size() || end < start || start < valuesStart) return SparseLookup::kDamaged;
  out->bytes = vector.Sub(start, end - start).value_or(ByteView());
  out->complex = (endWord & 0x8000) != 0;
  return SparseLookup::kFound;
}

}  // namespace mq
