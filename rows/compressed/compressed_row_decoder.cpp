#include "rows/compressed/compressed_row_decoder.h"

#include "engine/catalog.h"
#include "engine/engine.h"
#include "engine/page.h"
#include "rows/fixed_var_record.h"

namespace mq {

namespace {

bool StoredFormFlag(uint8_t flag) { return flag == 0x00 || flag == 0x04; }

// A prefix count at the start of bytes: one byte below 0x80, else two
// ((b - 0x80) << 8 | next). Returns the count's size, 0 when bytes are too short.
size_t PrefixCount(ByteView bytes, size_t* count) {
  if (bytes.empty()) return 0;
  uint8_t b = bytes[0];
  if (b < 0x80) {
    *count = b;
    return 1;
  }
  if (bytes.size() < 2) return 0;
  *count = (size_t(b - 0x80) << 8) | bytes[1];
  return 2;
}

}  // namespace

CompressedRowDecoder::CompressedRowDecoder(CDivOvurizedTool& engine, const StructTable& table, ValueOutput output)
    : engine_(engine), table_(table) {
  AppState& app = engine.app();
  ctx_ = RowValueContext(app, ValueStyle::kCompressed, output);
  for (const StructColumn& c : table.m_listColumns) {
    ColumnPlan p;
    p.column = &c;
    // The catalog's leaf offset of a variable-length column is normalised here; the
    // decoder needs it only to tell stored columns from the others.
    uint16_t leaf = IsVariableIndexType(c.m_nSystemTypeId) ? NormaliseVariableLeafOffset(c.m_nLeafOffset)
                                                           : c.m_nLeafOffset;
    if (c.m_nSystemTypeId == 240) app.m_bHasClrTypeColumn = 1;
    if (leaf == 0 || c.m_bIsComputed) {
      p.action = ColumnPlan::Action::kPlaceholder;
      p.placeholder = c.m_bIsColumnSet ? "Column_Set data" : "Formula Base Data";
    } else if ((p.tc = FindCompressedCase(c.m_nSystemTypeId)) != nullptr) {
      p.action = ColumnPlan::Action::kValue;
      p.index = int(ctx_.sql2005Plus ? c.m_nColumnId2005 : c.m_nColumnId) - 1;
    } else {
      p.action = ColumnPlan::Action::kNoCase;
      if (IsKnownSqlType(c.m_nSystemTypeId) && unsupportedType_ == 0) unsupportedType_ = c.m_nSystemTypeId;
    }
    plan_.push_back(std::move(p));
  }
  texts_.table = TableText(table, ctx_.sql2005Plus);
  if (table.m_bHasIdentity) {
    texts_.identityOn = IdentityInsertText(table, ctx_.sql2005Plus, true);
    texts_.identityOff = IdentityInsertText(table, ctx_.sql2005Plus, false);
  }
}

void CompressedRowDecoder::Report(const std::string& what) {
  if (sink_) sink_->push_back(what);
  else engine_.ReportDamage(what);
}

RowResult CompressedRowDecoder::Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) {
  out->grid.clear();
  out->insert.clear();
  out->params.clear();
  switch (DecodeCompressedRecord(page.page, recordOffset, &record_)) {
    case CompressedHead::kOk: break;
    case CompressedHead::kNotCompressed: return RowResult::kNotARow;
    case CompressedHead::kCut:
      Report(table_.m_strTableName + ": compressed row at offset " + std::to_string(recordOffset) + " of " +
             PageName(page.fileId, page.pageId) + " runs past the page; row skipped");
      return RowResult::kRejected;
  }
  const uint64_t pageKey = (uint64_t(page.fileId) << 32) | page.pageId;
  if (pageKey != reportedPage_) {
    reportedPage_ = pageKey;
    reportedColumns_.assign(plan_.size(), false);
    reportedInfo_ = false;
  }
  const bool grid = ctx_.output != ValueOutput::kInsert;
  const bool save = ctx_.output != ValueOutput::kGrid;
  AppState& app = engine_.app();
  insert_.Reset();
  out->grid.reserve(plan_.size());
  for (size_t i = 0; i < plan_.size(); ++i) {
    const ColumnPlan& p = plan_[i];
    if (p.action == ColumnPlan::Action::kPlaceholder) {
      if (grid) out->grid.push_back(p.placeholder);
      continue;
    }
    if (p.action == ColumnPlan::Action::kNoCase) {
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
    if (app.StopRequested()) return RowResult::kNotARow;
  }
  if (save) {
    out->insert = insert_.Statement(texts_.table);
    out->params = std::move(insert_.params());
  }
  return RowResult::kRow;
}

ValueText CompressedRowDecoder::ValueOf(const ColumnPlan& p, size_t planIndex, const RowPage& page) {
  const StructColumn& c = *p.column;
  if (p.index < 0 || size_t(p.index) >= record_.entries.size()) return AbsentValueText(c, ctx_);
  const CompressedEntry& e = record_.entries[size_t(p.index)];
  if (e.kind == EntryKind::kNull) return NullValueText(c, ctx_);
  const bool stored = StoredFormFlag(page.flagByte);
  if (!stored && !IsPageCompressedFlag(page.flagByte))
    return Damaged(p, planIndex, page, "the page flag byte " + std::to_string(page.flagByte) + " is not a data page's");
  if (e.damaged) return Damaged(p, planIndex, page, "the value lies outside the row or the page");
  const bool isBit = p.tc->form == CompressedForm::kBit;
  if (e.kind == EntryKind::kBitOne && !isBit) return Damaged(p, planIndex, page, "a bit value in a column of another type");

  StoredValue sv;
  ByteView compressed;
  if (isBit) {
    // The value is the descriptor code alone.
  } else if (stored) {
    if (e.kind == EntryKind::kSymbol) return Damaged(p, planIndex, page, "a page symbol on a page without a dictionary");
    if (e.kind == EntryKind::kEmpty) sv.emptyEntry = true;
    else compressed = ByteView(page.page.data() + e.start, e.length);
  } else {
    const CompressionInfo* info = page.compression;
    if (!info || !info->ok()) {
      if (!reportedInfo_) {
        reportedInfo_ = true;
        Report(table_.m_strTableName + ": " + PageName(page.fileId, page.pageId) + ": " +
               (info ? info->damage : std::string("compression information not loaded")) +
               "; the page's values read as NULL");
      }
      return NullValueText(c, ctx_);
    }
    ByteView anchor;
    if (p.tc->anchored) {
      if (info->AnchorDamaged(size_t(p.index))) return Damaged(p, planIndex, page, "its anchor lies outside the page");
      anchor = info->Anchor(size_t(p.index));
    }
    const char* why = nullptr;
    if (!Assemble(e, anchor, page, &why)) return Damaged(p, planIndex, page, why);
    compressed = ByteView(scratch_.data(), scratch_.size());
  }
  PlainValue plain;
  switch (ToPlainValue(*p.tc, c, compressed, e.kind == EntryKind::kBitOne, &plain)) {
    case PlainStatus::kOk: sv.bytes = plain.view(); break;
    case PlainStatus::kPassThrough: sv.bytes = compressed; break;
    case PlainStatus::kTooLong:
      return Damaged(p, planIndex, page, std::to_string(compressed.size()) + " bytes do not fit the type");
  }
  return ConvertValue(c, sv, ctx_);
}

bool CompressedRowDecoder::Assemble(const CompressedEntry& e, ByteView anchor, const RowPage& page,
                                    const char** why) {
  scratch_.clear();
  ByteView suffix;
  size_t prefix = 0;
  if (e.kind == EntryKind::kEmpty) {
    scratch_.assign(anchor.data(), anchor.data() + anchor.size());
    return true;
  }
  if (e.kind == EntryKind::kSymbol) {
    uint8_t s = page.page[e.start];
    if (s >= page.compression->dictionary.size()) {
      *why = "a page symbol beyond the page dictionary";
      return false;
    }
    const std::vector<uint8_t>& entry = page.compression->dictionary[s];
    suffix = ByteView(entry.data(), entry.size());
  } else {
    suffix = ByteView(page.page.data() + e.start, e.length);
  }
  if (!anchor.empty()) {
    size_t used = PrefixCount(suffix, &prefix);
    if (used == 0) {
      *why = "a prefix count cut short";
      return false;
    }
    if (prefix > anchor.size()) {
      *why = "a prefix count longer than the anchor";
      return false;
    }
    suffix = suffix.From(used);
  }
  scratch_.reserve(prefix + suffix.size());
  scratch_.assign(anchor.data(), anchor.data() + prefix);
  scratch_.insert(scratch_.end(), suffix.data(), suffix.data() + suffix.size());
  return true;
}

ValueText CompressedRowDecoder::Damaged(const ColumnPlan& p, size_t planIndex, const RowPage& page,
                                        const std::string& why) {
  if (planIndex < reportedColumns_.size() && !reportedColumns_[planIndex]) {
    reportedColumns_[planIndex] = true;
    Report(table_.m_strTableName + "." + p.column->m_strColumnName + ": " + PageName(page.fileId, page.pageId) +
           ": " + why + "; value read as NULL");
  }
  return NullValueText(*p.column, ctx_);
}

}  // namespace mq
