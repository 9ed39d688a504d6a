/*
 * Turns one row into grid texts or an INSERT by taking each column from where the row keeps it.
 * Decode fills row_ first, and EmitRow then asks ValueOf for the columns' values, so ValueOf has
 * meaning only after that step. Sparse columns come from the vector, the others from the fixed or
 * variable part.
 */
#include "rows/sparse/sparse_row_decoder.h"

#include "engine/catalog.h"

namespace mq {

SparseRowDecoder::SparseRowDecoder(const DecoderInputs& in, const StructTable& table, ValueOutput output)
    : PlannedRowDecoder(in, table, ValueStyle::kSparse, output) {
  for (const ColumnPlan& p : plan_.columns) {
    if (p.sparse || p.skipped || !p.variable) continue;
    if (claimed_.size() < p.leaf) claimed_.resize(p.leaf, false);
    // leaf counts from 1: leaf 3 makes claimed_ at least three long and sets claimed_[2], so the
    // vector search turns to that value last.
    claimed_[p.leaf - 1] = true;
  }
}

RowResult SparseRowDecoder::Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) {
  out->Clear();
  if (page.pageId == 0) return RowResult::kNotARow;
  if (!DecodeSparseRecord(page.page, recordOffset, claimed_, &row_))
    return NotARow(page.page, recordOffset, ClassifySparseRecordStatus);
  BeginPage(page);
  return EmitRow(out, true, [&](const ColumnPlan&, size_t i) { return ValueOf(i, page); });
}

ValueText SparseRowDecoder::ValueOf(size_t planIndex, const RowPage& page) {
  const ColumnPlan& p = plan_.columns[planIndex];
  if (!p.sparse) return FixedVarValue(row_.record, planIndex, page);
  // A sparse column takes nothing from the null bitmap, the fixed part's end or the
  // row's column count: the vector alone says whether the row holds it.
  const StructColumn& c = *p.column;
  if (row_.vectorIndex < 0) return MissingSparseValueText(c, ctx_);
  SparseValue sv;
  switch (FindSparseValue(row_.vector, c.m_nColumnId2005, &sv)) {
    case SparseLookup::kMissing: return MissingSparseValueText(c, ctx_);
    case SparseLookup::kDamaged: return Damaged(planIndex, page, "the sparse vector's entry lies outside the vector");
    case SparseLookup::kFound: break;
  }
  // The complex bit goes to the fetcher for variable types only; a value of fixed size is
  // converted from the vector's bytes as they stand.
  if (p.variable) return Converted(planIndex, page, fetcher_.Fetch(c, table_, sv.bytes, sv.complex, ctx_));
  StoredValue stored;
  stored.bytes = sv.bytes;
  return Converted(planIndex, page, stored);
}

}  // namespace mq
