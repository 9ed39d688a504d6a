#include "rows/plain_row_decoder.h"

#include "engine/catalog.h"
#include "engine/engine.h"
#include "engine/page.h"

namespace mq {

PlainRowDecoder::PlainRowDecoder(CDivOvurizedTool& engine, const StructTable& table, ValueOutput output)
    : engine_(engine), table_(table), fetcher_(engine) {
  AppState& app = engine.app();
  ctx_ = RowValueContext(app, ValueStyle::kPlain, output);
  app.m_bHasClrTypeColumn = 0;
  for (const StructColumn& c : table.m_listColumns) {
    ColumnPlan p;
    p.column = &c;
    p.known = IsKnownSqlType(c.m_nSystemTypeId);
    p.variable = IsVariableIndexType(c.m_nSystemTypeId);
    // The catalog's leaf offset of a variable-length column is normalised here, per
    // decoder, instead of being rewritten in the catalog.
    p.leaf = p.variable ? NormaliseVariableLeafOffset(c.m_nLeafOffset) : c.m_nLeafOffset;
    if (p.variable) {
      hasVariable_ = true;
      if (c.m_nSystemTypeId == 240) app.m_bHasClrTypeColumn = 1;
    }
    if (p.leaf == 0 || c.m_bIsComputed) {
      p.skipped = true;
      // A column without storage is no formula: an empty cell, and the INSERT leaves
      // it to its default (the table row reader reports it).
      if (!LacksStorage(c)) p.placeholder = c.m_bIsColumnSet ? "Column_Set data" : "Formula Base Data";
    }
    if (c.m_nNullBitmapPosition >= 0)
      p.bitmapPosition = c.m_nNullBitmapPosition;
    else
      p.bitmapPosition = int(ctx_.sql2005Plus ? c.m_nColumnId2005 : c.m_nColumnId) - 1;
    plan_.push_back(std::move(p));
  }
  texts_.table = TableText(table, ctx_.sql2005Plus);
  if (table.m_bHasIdentity) {
    texts_.identityOn = IdentityInsertText(table, ctx_.sql2005Plus, true);
    texts_.identityOff = IdentityInsertText(table, ctx_.sql2005Plus, false);
  }
}

RowResult PlainRowDecoder::Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) {
  out->grid.clear();
  out->insert.clear();
  out->params.clear();
  if (page.pageId == 0) return RowResult::kNotARow;
  if (!DecodeFixedVarRecord(page.page, recordOffset, hasVariable_, &record_).ok()) {
    auto a = page.page.U8(recordOffset);
    return !a || ClassifyRecordStatus(*a) != RecordKind::kNotARow ? RowResult::kRejected : RowResult::kNotARow;
  }
  const bool grid = ctx_.output != ValueOutput::kInsert;
  const bool save = ctx_.output != ValueOutput::kGrid;
  insert_.Reset();
  out->grid.reserve(plan_.size());
  for (const ColumnPlan& p : plan_) {
    const StructColumn& c = *p.column;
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
    ValueText v = [&]() -> ValueText {
      switch (ColumnStateIn(record_, c.m_nColumnOrdinal, p.bitmapPosition, p.variable, p.leaf, c.m_nMaxLength)) {
        case ColumnState::kNull: return NullValueText(c, ctx_);
        case ColumnState::kAbsent: return AbsentValueText(c, ctx_);
        case ColumnState::kEmpty: return EmptyValueText(c, ctx_);
        case ColumnState::kPresent: break;
      }
      if (p.variable) {
        size_t k = size_t(p.leaf) - 1;
        if (record_.vars[k].damaged) {
          std::string what = table_.m_strTableName + "." + c.m_strColumnName +
                             ": variable value ends past the page; value read as NULL";
          if (sink_) sink_->push_back(what); else engine_.ReportDamage(what);
          return NullValueText(c, ctx_);
        }
        ByteView bytes = record_.Var(k).value_or(ByteView());
        return ConvertValue(c, fetcher_.Fetch(c, table_, bytes, record_.vars[k].complex(), ctx_), ctx_);
      }
      StoredValue sv;
      sv.bytes = record_.Fixed(p.leaf, c.m_nMaxLength).value_or(ByteView());
      return ConvertValue(c, sv, ctx_);
    }();
    if (grid) out->grid.push_back(std::move(v.grid));
    if (save) {
      // A value with no INSERT text (e.g. one too long to be a row value) leaves its
      // column out, so that the lists stay in step.
      if (v.sql.empty()) continue;
      insert_.Add(c.m_strColumnName, v.sql);
      if (v.param) insert_.AddParam(std::move(*v.param));
    }
  }
  if (save) {
    out->insert = insert_.Statement(texts_.table);
    out->params = std::move(insert_.params());
  }
  return RowResult::kRow;
}

}  // namespace mq
