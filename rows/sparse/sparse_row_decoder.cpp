#include "rows/sparse/sparse_row_decoder.h"

#include "engine/catalog.h"
#include "engine/engine.h"
#include "engine/page.h"
#include "engine/sql_names.h"

namespace mq {

SparseRowDecoder::SparseRowDecoder(CDivOvurizedTool& engine, const StructTable& table, ValueOutput output)
    : engine_(engine), table_(table), fetcher_(engine) {
  AppState& app = engine.app();
  ctx_ = RowValueContext(app, ValueStyle::kSparse, output);
  app.m_bHasClrTypeColumn = 0;
  for (const StructColumn& c : table.m_listColumns) {
    ColumnPlan p;
    p.column = &c;
    p.known = IsKnownSqlType(c.m_nSystemTypeId);
    p.variable = IsVariableIndexType(c.m_nSystemTypeId);
    p.sparse = c.m_bIsSparse && !c.m_bIsColumnSet && !c.m_bIsComputed;
    if (p.variable && c.m_nSystemTypeId == 240) app.m_bHasClrTypeColumn = 1;
    if (!p.sparse) {
      p.leaf = p.variable ? NormaliseVariableLeafOffset(c.m_nLeafOffset) : c.m_nLeafOffset;
      if (p.leaf == 0 || c.m_bIsComputed || c.m_bIsColumnSet) {
        p.skipped = true;
        if (!LacksStorage(c)) p.placeholder = c.m_bIsColumnSet ? "Column_Set data" : "Formula Base Data";
      } else if (p.variable) {
        if (claimed_.size() < p.leaf) claimed_.resize(p.leaf, false);
        claimed_[p.leaf - 1] = true;
      }
    }
    if (c.m_nNullBitmapPosition >= 0)
      p.bitmapPosition = c.m_nNullBitmapPosition;
    else
      p.bitmapPosition = int(ctx_.sql2005Plus ? c.m_nColumnId2005 : c.m_nColumnId) - 1;
    plan_.push_back(std::move(p));
  }
  texts_.table = TableText(table, ctx_.sql2005Plus);
  if (table.m_bHasIdentity) {
    // This decoder's statements have two blanks after SET IDENTITY_INSERT.
    std::string head = "SET IDENTITY_INSERT  " + texts_.table + (ctx_.sql2005Plus ? "" : " ");
    texts_.identityOn = head + "ON";
    texts_.identityOff = head + "OFF";
  }
}

RowResult SparseRowDecoder::Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) {
  out->grid.clear();
  out->insert.clear();
  out->params.clear();
  if (page.pageId == 0 || !DecodeSparseRecord(page.page, recordOffset, claimed_, &row_)) return RowResult::kNotARow;
  const uint64_t pageKey = (uint64_t(page.fileId) << 32) | page.pageId;
  if (pageKey != reportedPage_) {
    reportedPage_ = pageKey;
    reportedColumns_.assign(plan_.size(), false);
  }
  const bool grid = ctx_.output != ValueOutput::kInsert;
  const bool save = ctx_.output != ValueOutput::kGrid;
  AppState& app = engine_.app();
  insert_.Reset();
  out->grid.reserve(plan_.size());
  for (size_t i = 0; i < plan_.size(); ++i) {
    const ColumnPlan& p = plan_[i];
    if (p.skipped) {
      if (grid) out->grid.push_back(p.placeholder);
      continue;
    }
    if (!p.known) {
      // No value rules for this type: an empty cell keeps the grid's columns aligned,
      // and the INSERT leaves the column to its default.
      if (grid) out->grid.emplace_back();
      continue;
    }
    ValueText v = ValueOf(p, i, page);
    if (grid) out->grid.push_back(std::move(v.grid));
    if (save && !v.sql.empty()) {
      insert_.Add(p.column->m_strColumnName, v.sql);
      if (v.param) insert_.AddParam(std::move(*v.param));
    }
    // A stop request ends the row after the column in hand; its statement is not sent.
    if (app.StopRequested()) {
      out->grid.clear();
      return RowResult::kNotARow;
    }
  }
  if (save) {
    out->insert = insert_.Statement(texts_.table);
    out->params = std::move(insert_.params());
  }
  return RowResult::kRow;
}

ValueText SparseRowDecoder::ValueOf(const ColumnPlan& p, size_t planIndex, const RowPage& page) {
  const StructColumn& c = *p.column;
  const FixedVarRecord& r = row_.record;
  if (p.sparse) {
    // A sparse column takes nothing from the null bitmap, the fixed part's end or the
    // row's column count: the vector alone says whether the row holds it.
    if (row_.vectorIndex < 0) return MissingSparseValueText(c, ctx_);
    SparseValue sv;
    switch (FindSparseValue(row_.vector, c.m_nColumnId2005, &sv)) {
      case SparseLookup::kMissing: return MissingSparseValueText(c, ctx_);
      case SparseLookup::kDamaged:
        return Damaged(p, planIndex, page, "the sparse vector's entry lies outside the vector");
      case SparseLookup::kFound: break;
    }
    if (p.variable) return ConvertValue(c, fetcher_.Fetch(c, table_, sv.bytes, sv.complex, ctx_), ctx_);
    StoredValue stored;
    stored.bytes = sv.bytes;
    return ConvertValue(c, stored, ctx_);
  }
  switch (ColumnStateIn(r, c.m_nColumnOrdinal, p.bitmapPosition, p.variable, p.leaf, c.m_nMaxLength)) {
    case ColumnState::kNull: return NullValueText(c, ctx_);
    case ColumnState::kAbsent: return AbsentValueText(c, ctx_);
    case ColumnState::kEmpty: return EmptyValueText(c, ctx_);
    case ColumnState::kPresent: break;
  }
  if (p.variable) {
    size_t k = size_t(p.leaf) - 1;
    if (r.vars[k].damaged) return Damaged(p, planIndex, page, "variable value ends past the page");
    ByteView bytes = r.Var(k).value_or(ByteView());
    return ConvertValue(c, fetcher_.Fetch(c, table_, bytes, r.vars[k].complex(), ctx_), ctx_);
  }
  StoredValue stored;
  stored.bytes = r.Fixed(p.leaf, c.m_nMaxLength).value_or(ByteView());
  return ConvertValue(c, stored, ctx_);
}

ValueText SparseRowDecoder::Damaged(const ColumnPlan& p, size_t planIndex, const RowPage& page, const char* why) {
  if (!reportedColumns_[planIndex]) {
    reportedColumns_[planIndex] = true;
    std::string what = table_.m_strTableName + "." + p.column->m_strColumnName + ": " + PageName(page.fileId, page.pageId) +
                       ": " + why + "; value read as NULL";
    if (sink_) sink_->push_back(what);
    else engine_.ReportDamage(what);
  }
  return NullValueText(*p.column, ctx_);
}

}  // namespace mq
