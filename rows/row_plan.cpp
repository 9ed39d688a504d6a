#include "rows/row_plan.h"

#include "engine/catalog.h"
#include "engine/page/page.h"
#include "values/sql_types.h"

namespace mq {
namespace {

bool HoldsTwoByteCharacters(uint8_t typeId) {
  const SizeForm f = SqlTypeSizeForm(typeId, TypeUse::kCatalog2005);
  return f == SizeForm::kChars || f == SizeForm::kCharsOrMax;
}

// The length in bytes a column must declare to hold a value of n bytes: whole characters
// of a two-byte type.
uint16_t LengthHolding(uint8_t typeId, size_t n) {
  return uint16_t(HoldsTwoByteCharacters(typeId) && n % 2 != 0 ? n + 1 : n);
}

// Whether a value of n bytes is longer than its column of a declared length (not max)
// declares, while a column of its type could hold it.
bool LongerThanDeclared(const StructColumn& c, size_t n) {
  const SizeForm f = SqlTypeSizeForm(c.m_nSystemTypeId, TypeUse::kCatalog2005);
  const bool sized = f == SizeForm::kBytes || f == SizeForm::kBytesOrMax || HoldsTwoByteCharacters(c.m_nSystemTypeId);
  return sized && c.m_nMaxLengthRaw != 0xFFFF && n > c.m_nMaxLength && n < 0xFFFF &&
         StoredLengthFits(c.m_nSystemTypeId, LengthHolding(c.m_nSystemTypeId, n));
}

}  // namespace

int NullBitmapPosition(const StructColumn& c, const DatabaseVersion& version) {
  // 2008 and later lay a record out by the column's leaf null bit, the low half of the
  // rowset-column row's word at 48 (its high half is the column's place in the clustered
  // key). It equals the partition column id until the table is altered after rows were
  // written (a fixed column widened, a column dropped and another added): the new physical
  // column then takes the next partition id but the next free null bit.
  const uint16_t nullBit = uint16_t(c.m_nColumnId2012 & 0xFFFF);
  if (version.sql2008Plus && nullBit != 0) return int(nullBit) - 1;
  return int(version.sql2005Plus ? c.m_nColumnId2005 : c.m_nColumnId) - 1;
}

RowPlan BuildRowPlan(const AppState& app, const StructTable& table, ValueStyle style, ValueOutput output) {
  RowPlan plan;
  plan.ctx = RowValueContext(app, style, output);
  const bool sql2005Plus = plan.ctx.sql2005Plus;
  const bool readsVector = style == ValueStyle::kSparse;
  plan.columns.reserve(table.m_listColumns.size());
  for (const StructColumn& c : table.m_listColumns) {
    ColumnPlan p;
    p.column = &c;
    p.known = IsKnownSqlType(c.m_nSystemTypeId);
    // A 7.0/2000 column at a place among the variable columns (a negative offset) is read
    // there: a char or binary one made under SET ANSI_PADDING OFF is stored so.
    p.variable = IsVariableIndexType(c.m_nSystemTypeId) || (!sql2005Plus && int16_t(c.m_nLeafOffset) < 0);
    p.sparse = readsVector && c.m_bIsSparse && !c.m_bIsColumnSet && !c.m_bIsComputed;
    p.unplaced = c.m_bPlaceUnknown != 0;
    if (p.variable) plan.hasVariable = true;
    if (!p.sparse) {
      // The catalog's leaf offset of a variable-length column is normalised here, once
      // per table, instead of being rewritten in the catalog.
      p.leaf = p.variable ? NormaliseVariableLeafOffset(c.m_nLeafOffset) : c.m_nLeafOffset;
      if (p.leaf == 0 || c.m_bIsComputed || c.m_bIsColumnSet) {
        p.skipped = true;
        // A column without storage is no formula: an empty cell, and the INSERT leaves
        // it to its default (the table row reader reports it).
        if (!LacksStorage(c)) p.placeholder = c.m_bIsColumnSet ? "Column_Set data" : "Formula Base Data";
      }
    }
    if (!p.skipped) {
      p.bracketed = BracketName(c.m_strColumnName);
      p.groupType = GroupValueType(c);
    }
    p.index = int(sql2005Plus ? c.m_nColumnId2005 : c.m_nColumnId) - 1;
    p.bitmapPosition = c.m_nNullBitmapPosition >= 0 ? c.m_nNullBitmapPosition : NullBitmapPosition(c, app.m_version);
    plan.columns.push_back(std::move(p));
  }
  plan.texts.table = TableText(table, sql2005Plus);
  if (table.m_bHasIdentity) {
    if (readsVector) {
      std::string head = "SET IDENTITY_INSERT  " + plan.texts.table + (sql2005Plus ? "" : " ");
      plan.texts.identityOn = head + "ON";
      plan.texts.identityOff = head + "OFF";
    } else {
      plan.texts.identityOn = IdentityInsertText(table, sql2005Plus, true);
      plan.texts.identityOff = IdentityInsertText(table, sql2005Plus, false);
    }
  }
  return plan;
}

PlannedRowDecoder::PlannedRowDecoder(const DecoderInputs& in, const StructTable& table, ValueStyle style,
                                     ValueOutput output)
    : app_(in.app), table_(table), plan_(BuildRowPlan(in.app, table, style, output)), fetcher_(in) {
  fetcher_.SetSaving(output != ValueOutput::kGrid);
}

void PlannedRowDecoder::Report(const std::string& what) { fetcher_.Damage(what); }

bool PlannedRowDecoder::BeginPage(const RowPage& page) {
  const uint64_t key = (uint64_t(page.fileId) << 32) | page.pageId;
  if (key == reportedPage_) return false;
  reportedPage_ = key;
  reportedColumns_.assign(plan_.columns.size(), false);
  return true;
}

void PlannedRowDecoder::ReportColumn(size_t planIndex, const RowPage& page, const std::string& what) {
  const ColumnPlan& p = plan_.columns[planIndex];
  if (planIndex < reportedColumns_.size() && !reportedColumns_[planIndex]) {
    reportedColumns_[planIndex] = true;
    Report(table_.m_strTableName + "." + p.column->m_strColumnName + ": " + PageName(page.fileId, page.pageId) +
           ": " + what);
  }
}

void PlannedRowDecoder::Contradicted(size_t planIndex, const RowPage& page, const std::string& what,
                                     Contradiction fault) {
  if (contradicted_.empty()) contradicted_.assign(plan_.columns.size(), 0);
  if (contradicted_[planIndex] & uint8_t(fault)) return;
  if (contradicted_[planIndex] == 0) ++lost_.columnsContradicted;
  contradicted_[planIndex] |= uint8_t(fault);
  Report(table_.m_strTableName + "." + plan_.columns[planIndex].column->m_strColumnName + ": " +
         PageName(page.fileId, page.pageId) + ": " + what);
}

RowResult PlannedRowDecoder::NotARow(ByteView page, size_t recordOffset, RecordKind (*classify)(uint8_t)) const {
  const RowResult r = UndecodedRecord(page, recordOffset, classify);
  if (r != RowResult::kNotARow) return r;
  const uint8_t statusA = page.U8(recordOffset).value_or(0);
  return ClassifyOnTable(RecordKind::kNotARow, statusA, table_.m_nRowsetIndexId == 1) == RecordKind::kNotARow
             ? RowResult::kNotARow
             : RowResult::kRejected;
}

ValueText PlannedRowDecoder::HeldNull(size_t planIndex, const RowPage& page) {
  const StructColumn& c = *plan_.columns[planIndex].column;
  ValueText t = NullValueText(c, ctx_);
  if (!(c.m_nColumnStatus & 1)) return t;
  // The record's NULL is saved, whatever the column row says; the writer makes the
  // column nullable before the row reaches the server.
  Contradicted(planIndex, page, "the record marks it NULL, though its column row says NOT NULL; saved as NULL",
               Contradiction::kNull);
  t.sql = "NULL";
  nullsInNotNull_.push_back(planIndex);
  return t;
}

ValueText PlannedRowDecoder::Unplaced(size_t planIndex) {
  const StructColumn& c = *plan_.columns[planIndex].column;
  ValueText t = NullValueText(c, ctx_);
  t.sql = "NULL";
  if (c.m_nColumnStatus & 1) unplacedInNotNull_.push_back(planIndex);
  return t;
}

ValueText PlannedRowDecoder::Damaged(size_t planIndex, const RowPage& page, const std::string& why) {
  ReportColumn(planIndex, page, why + "; value read as NULL");
  ++lost_.valuesReadAsNull;
  return NullValueText(*plan_.columns[planIndex].column, ctx_);
}

ValueText PlannedRowDecoder::Converted(size_t planIndex, const RowPage& page, const StoredValue& value,
                                       const StructColumn* as) {
  ValueText v = ConvertValue(as ? *as : *plan_.columns[planIndex].column, value, ctx_);
  if (!v.damage.empty()) return Damaged(planIndex, page, v.damage);
  return v;
}

void PlannedRowDecoder::AddToInsert(const ColumnPlan& p, ValueText& v) {
  // A value with no INSERT text (e.g. one too long to be a row value) leaves its column
  // out, so that the lists stay in step.
  if (v.sql.empty()) return;
  insert_.Add(p.bracketed, v.sql, p.groupType);
  if (v.param) insert_.AddParam(std::move(*v.param));
}

ValueText PlannedRowDecoder::Longer(size_t planIndex, const RowPage& page, const StoredValue& value) {
  const StructColumn& c = *plan_.columns[planIndex].column;
  Contradicted(planIndex, page,
               "its record holds a value of " + std::to_string(value.bytes.size()) + " bytes, longer than the " +
                   std::to_string(c.m_nMaxLength) + " its column row gives; the values are kept whole",
               Contradiction::kLength);
  StructColumn wide = c;
  wide.m_nMaxLength = wide.m_nMaxLengthRaw = LengthHolding(c.m_nSystemTypeId, value.bytes.size());
  longerThanColumn_.emplace_back(planIndex, wide.m_nMaxLength);
  return Converted(planIndex, page, value, &wide);
}

bool PlannedRowDecoder::LongerThanColumn(size_t planIndex, size_t n) const {
  return LongerThanDeclared(*plan_.columns[planIndex].column, n);
}

ValueText PlannedRowDecoder::FixedPlaceHeld(const FixedVarRecord& r, size_t planIndex, const RowPage& page) {
  const ColumnPlan& p = plan_.columns[planIndex];
  const StructColumn& c = *p.column;
  const std::string why = "its position (" + std::to_string(p.bitmapPosition + 1) + ") is past the " +
                          std::to_string(r.columnCount) + " columns its record holds, though the record's fixed part " +
                          "holds its bytes (" + std::to_string(c.m_nMaxLength) + " at offset " +
                          std::to_string(p.leaf) + ")";
  // Its null bit is not known: a NOT NULL column's value is its bytes; another's may be NULL.
  if (!(c.m_nColumnStatus & 1)) return Damaged(planIndex, page, why + "; whether it is NULL is not known");
  Contradicted(planIndex, page, why + "; the values are read from the records", Contradiction::kPlace);
  StoredValue stored;
  stored.bytes = r.Fixed(p.leaf, c.m_nMaxLength).value_or(ByteView());
  return Converted(planIndex, page, stored);
}

ValueText PlannedRowDecoder::FixedVarValue(const FixedVarRecord& r, size_t planIndex, const RowPage& page) {
  const ColumnPlan& p = plan_.columns[planIndex];
  const StructColumn& c = *p.column;
  bool placeHeld = false;
  switch (ColumnStateIn(r, p.bitmapPosition, p.variable, p.leaf, c.m_nMaxLength)) {
    case ColumnState::kNull: return HeldNull(planIndex, page);
    case ColumnState::kAbsent: return AbsentValueText(c, ctx_);
    case ColumnState::kEmpty: return EmptyValueText(c, ctx_);
    case ColumnState::kOutsideFixedPart:
      return Damaged(planIndex, page,
                     "its bytes (" + std::to_string(c.m_nMaxLength) + " at offset " + std::to_string(p.leaf) +
                         ") run past the fixed part of a record that holds the column (" +
                         std::to_string(r.fixedEnd) + " bytes)");
    case ColumnState::kPlaceHeld:
      if (!p.variable) return FixedPlaceHeld(r, planIndex, page);
      // A sparse row's column vector follows its variable values: no column's place.
      if (ctx_.style != ValueStyle::kPlain) return AbsentValueText(c, ctx_);
      placeHeld = true;
      Contradicted(planIndex, page,
                   "its position (" + std::to_string(p.bitmapPosition + 1) + ") is past the " +
                       std::to_string(r.columnCount) +
                       " columns its record holds, though the record holds its variable value; "
                       "the values are read from the records (an empty one as NULL)",
                   Contradiction::kPlace);
      break;
    case ColumnState::kPresent: break;
  }
  if (p.variable) {
    size_t k = size_t(p.leaf) - 1;
    if (r.vars[k].damaged) return Damaged(planIndex, page, "variable value ends past the page");
    // Without its null bit an empty value may be NULL: nothing is taken for it.
    if (placeHeld && r.vars[k].length == 0 && !r.vars[k].complex()) {
      ValueText t = NullValueText(c, ctx_);
      t.sql = "NULL";
      return t;
    }
    ByteView bytes = r.Var(k).value_or(ByteView());
    if (!r.vars[k].complex() && LongerThanColumn(planIndex, bytes.size())) {
      StoredValue stored;
      stored.bytes = bytes;
      return Longer(planIndex, page, stored);
    }
    return Converted(planIndex, page, fetcher_.Fetch(c, table_, bytes, r.vars[k].complex(), ctx_));
  }
  StoredValue stored;
  stored.bytes = r.Fixed(p.leaf, c.m_nMaxLength).value_or(ByteView());
  return Converted(planIndex, page, stored);
}

}  // namespace mq
