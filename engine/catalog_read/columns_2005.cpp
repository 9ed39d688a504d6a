// ReadColumns2005: the column rows (system table 41) of a 2005-or-later database:
// table columns with their types, identity values and bindings, view columns and
// routine parameters.
#include <cinttypes>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/catalog_read/column_rows.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/column_row_2005.h"
#include "values/decimal.h"
#include "values/sql_types.h"

namespace mq {
namespace {

std::string Num(long long v) { return std::to_string(v); }

// Identity values when the row carries them: increment text, seed text.
void ReadIdentityTexts(StructColumn& c, ByteView record, size_t valueStart) {
  ByteView rest = record.From(valueStart);
  if (c.m_nSystemTypeId == uint8_t(SqlTypeId::kDecimal) || c.m_nSystemTypeId == uint8_t(SqlTypeId::kNumeric)) {
    // Decimal slots are 20 bytes wide: a length byte at 20 and 40, the value from 23 and 43. For
    // decimal(10,2), length 9 with magnitude 500 gives "0000000005.00". A missing or zero length
    // leaves that text empty.
    auto firstLen = rest.U8(20);
    auto secondLen = rest.U8(40);
    if (firstLen && *firstLen) c.m_strIdentityIncrement = FormatDecimalValue(rest.From(23), *firstLen, c.m_nPrecision, c.m_nScale);
    if (secondLen && *secondLen) c.m_strIdentitySeed = FormatDecimalValue(rest.From(43), *secondLen, c.m_nPrecision, c.m_nScale);
    return;
  }
  // Integer slots are as wide as the column itself, so a smallint has its increment at offset 2
  // and its seed at 4. A width outside 1 to 8 leaves both texts empty.
  size_t L = c.m_nMaxLength & 0xFF;
  if (L == 0 || L >= 9) return;
  auto text = [&](size_t off) -> std::string {
    auto v = rest.UIntN(off, L);
    if (!v) return std::string();
    // Narrowing by width restores the sign: two bytes FFFF become -1. A one-byte value takes the
    // default branch and stays unsigned, so FF reads 255.
    switch (L) {
      case 2: return Num(int16_t(uint16_t(*v)));
      case 4: return Num(int32_t(uint32_t(*v)));
      case 8: return Num(int64_t(*v));
      default: return Num(int64_t(*v));
    }
  };
  std::string first = text(L), second = text(2 * L);
  if (first.empty() || second.empty()) return;  // cut short by damage: no identity texts
  c.m_strIdentityIncrement = first;
  c.m_strIdentitySeed = second;
}

// (max) counts on a 2005-or-later catalog; a file whose boot page says 2000 shows half
// the length instead.
MaxMark CatalogMaxMark(const AppState& app, const StructColumn& c) {
  // The raw length is tested because m_nMaxLength holds 8000 for a (max) column, the same as for a
  // declared length of 8000.
  if (!app.m_version.sql2005Plus || c.m_nMaxLengthRaw != 0xFFFF) return MaxMark::kNone;
  return app.m_version.detectedSql2000 ? MaxMark::kHalfLength : MaxMark::kMax;
}

}  // namespace

// Builds the text from fields already set on the column and changes nothing. The parts come in a
// fixed order: type, identity, sparse, ROWGUIDCOL, then column set or nullability.
std::string ComposeColumnTypeText(const AppState& app, const StructColumn& c) {
  const uint8_t id = c.m_nSystemTypeId;
  std::string base;
  // Image, timestamp and the spatial CLR types cannot be sparse.
  bool sparse = id != uint8_t(SqlTypeId::kImage) && id != uint8_t(SqlTypeId::kTimestamp);
  if (id == uint8_t(SqlTypeId::kClr)) {
    // A CLR type without a known name leaves the base empty but still gets its suffixes, giving "
    // ,NULL", unlike an unknown system type, which returns early below.
    if (const char* name = ClrTypeName(c.m_nUserTypeId)) base = name;
    sparse = c.m_nUserTypeId == 128;  // hierarchyid alone of the CLR types
  } else {
    base = SqlTypeText(id, TypeUse::kCatalog2005, {c.m_nMaxLength, c.m_nPrecision, c.m_nScale, CatalogMaxMark(app, c)});
    // An unknown type id: only the prefix applies.
    if (base.empty()) return c.m_bIsComputed ? "Computed, " : "";
  }
  std::string text = base;
  // Both texts are needed, so a value that could not be read drops the whole IDENTITY clause. The
  // seed is written first, though the row stores the increment first.
  if (IsIdentityCapableType(id) && !c.m_strIdentitySeed.empty() && !c.m_strIdentityIncrement.empty())
    text += " IDENTITY(" + c.m_strIdentitySeed + " ," + c.m_strIdentityIncrement + " )";
  if (sparse && c.m_bIsSparse) text += " ,Sparse";
  if (id == uint8_t(SqlTypeId::kUniqueIdentifier) && c.m_bIsRowGuidCol) text += " ROWGUIDCOL";
  // A column set's text takes the place of the nullability, so neither NULL nor NOT NULL follows
  // it.
  if (id == uint8_t(SqlTypeId::kXml) && c.m_bIsColumnSet) {
    text += " ,COLUMN_SET FOR ALL_SPARSE_COLUMNS";
  } else if (c.m_nColumnStatus & 1) {
    text += id == uint8_t(SqlTypeId::kTime) ? ",NOT NULL" : " ,NOT NULL";
  } else {
    text += " ,NULL";
  }
  if (c.m_bIsComputed) text = "Computed, " + text;
  return text;
}

// Attaches each column row to its owner. The catalog's tables, views, routines, defaults and rules
// must be filled beforehand, because rows are matched to them by object id during a single walk.
void ReadColumns2005(DatabaseFiles& files, const PageList& columnPages, const ObjectRowIds& objectRows,
                     ColumnLoss& loss, Catalog& catalog) {
  AppState& app = files.app();
  // Owners by object id; the first of each kind wins, tables before views before
  // functions before procedures.
  auto tables = catalog.TablesById();
  std::unordered_map<int32_t, int> views, functions, procedures;
  for (size_t i = 0; i < catalog.m_listViews.size(); ++i) views.emplace(catalog.m_listViews[i].m_nObjectId, int(i));
  for (size_t i = 0; i < catalog.m_listFunctions.size(); ++i) functions.emplace(catalog.m_listFunctions[i].m_nObjectId, int(i));
  for (size_t i = 0; i < catalog.m_listProcedures.size(); ++i) procedures.emplace(catalog.m_listProcedures[i].m_nObjectId, int(i));
  // The map points at the catalog's own objects, so bindings added through it land in the catalog.
  // Those objects must not move until the walk ends.
  std::unordered_map<int32_t, StructDefault*> defaults;
  for (auto& d : catalog.m_listDefaults) defaults.emplace(d.m_nObjectId, &d);
  std::unordered_map<int32_t, StructRule*> rules;
  for (auto& r : catalog.m_listRules) rules.emplace(r.m_nObjectId, &r);

  // Gathers row order, column claims and damaged pages during the walk; rows.End draws on them
  // afterwards.
  ColumnRowWalk rows;
  std::map<const StructTable*, int> damagedDefaultIds;
  // Every row of the column table is a column row: one whose layout does not hold
  // together is a damaged one, named by the owner id it still holds.
  auto damagedRecord = [&](const CatalogRecord& rec, const std::string& fault) {
    rows.order.AddDamaged(files, tables, rec, 10, fault, loss);
  };
  CatalogWalkOptions walk;
  walk.damaged = &rows.pagesDamaged;
  walk.freePages = true;
  walk.failingPageHolds = [&](const Page& page) { return rows.FailingPageHolds(page); };
  walk.unreadable = damagedRecord;
  bool finished = WalkCatalogPages(files, columnPages, [&](const CatalogRecord& rec) {
    ByteView r = rec.bytes;
    if (std::string fault = SystemRowLayoutFault(r, {kColumnRowFixedEnd2005}, kColumnRowVarColumns2005);
        !fault.empty()) {
      damagedRecord(rec, fault);
      return RowVerdict::kCounted;
    }
    ColumnRow2005 row;
    // Three outcomes: a row not found is dropped at once, a damaged one still has its owner looked
    // up and its place recorded before it is reported, and a good one goes on.
    const Status decoded = DecodeColumnRow2005(r, &row);
    if (decoded.IsNotFound()) return RowVerdict::kCounted;
    StructTable* table = nullptr;
    std::vector<StructMemberName>* members = nullptr;
    if (auto it = tables.find(row.objectId); it != tables.end()) table = it->second;
    else if (views.count(row.objectId)) members = &catalog.m_listViewColumns;
    else if (functions.count(row.objectId)) members = &catalog.m_listFunctionParams;
    else if (procedures.count(row.objectId)) members = &catalog.m_listProcedureParams;
    else {
      // An owner id is noted as unowned only when the row decoded.
      if (decoded.ok()) rows.order.AddUnowned(rec, row.objectId, uint16_t(row.columnId & 0xFFFF));
      return RowVerdict::kCounted;
    }
    rows.order.Add(rec, row.objectId, uint16_t(row.columnId & 0xFFFF), table);
    if (!decoded.ok()) {
      files.ReportDamage(decoded.message());
      return RowVerdict::kCounted;
    }
    const std::string& name = row.name;
    if (members) {
      if (rec.onFreePage) return RowVerdict::kCounted;  // an old copy feeds no definition
      // A view's or routine's row without variable values holds no name: not one of its members.
      if (!(rec.statusA & kStatusHasVarColumns)) return RowVerdict::kSkipped;
      // Members skip the table column checks below, so a function's row with id 0 and an empty
      // name is kept.
      members->push_back({row.objectId, int32_t(row.columnId & 0xFFFF), name});
      return RowVerdict::kCounted;
    }
    TableColumnRow checked{row.systemTypeId, row.storedLength, row.length,     row.precision, row.scale,
                           uint16_t(row.columnId & 0xFFFF), row.userTypeId == 0, name, ByteView()};
    // The name's stored UTF-16 bytes go along so that the check can name a single bad unit, such
    // as a lone D83D.
    if (auto units = VariableColumn(r, 0)) checked.nameUnits = units->bytes;
    const std::string fault = TableColumnRowFault(checked);
    // This must come before InsertColumnById, so that a damaged row is counted as lost and leaves
    // no half-filled column in the table.
    if (!fault.empty()) {
      ReportDamagedColumnRow(files, rec, *table, uint16_t(row.columnId & 0xFFFF), fault, loss);
      return RowVerdict::kCounted;
    }
    // Use this status below, not row.status: flags that the type cannot carry are reported and
    // dropped. FFFFFFFF on a varchar(6) ends as "varchar(6) ,NULL".
    const uint32_t status = ColumnRowStatus2005(files, rec, *table, uint16_t(row.columnId & 0xFFFF), row.systemTypeId,
                                                row.storedLength, row.status, catalog);
    rows.claims.Add(rec, *table, uint16_t(row.columnId & 0xFFFF), name);
    StructColumn& c = table->InsertColumnById(uint16_t(row.columnId & 0xFFFF));
    c.m_nColumnOrdinal = row.ordinal;
    c.m_nSystemTypeId = row.systemTypeId;
    // Only the low byte fits here, so 300 becomes 44; the next field keeps the whole id.
    c.m_nUserTypeId = uint8_t(row.userTypeId & 0xFF);
    c.m_nUserTypeId2005 = row.userTypeId;
    c.m_nMaxLengthRaw = row.storedLength;
    c.m_nPrecision = row.precision;
    c.m_nScale = row.scale;
    c.m_nCollationId =
        ColumnRowCollation(files, rec, *table, uint16_t(row.columnId & 0xFFFF), row.systemTypeId, row.collation, catalog);
    // Keeps the low byte, whose bit 0 means NOT NULL. The sparse and column set flags lie above it
    // and are taken from the full status.
    c.m_nColumnStatus = uint8_t(status & 0xFF);
    c.m_nMaxLength = row.length;
    if (status & 0x1000000) { c.m_bIsSparse = 1; table->m_bHasSparseColumns = 1; }
    if (status & 0x20) { c.m_bIsFileStream = 1; app.m_bHasFileStream = 1; }
    if (status & 0x2000000) c.m_bIsColumnSet = 1;
    if (status & 0x10) c.m_bIsComputed = 1;
    // Matches computed columns with 0x80 set but neither 0x40 nor 0x20: 0x90 passes, while a
    // persisted 0xD0 does not.
    if ((status & 0xF0) == 0x90) c.m_bLeafPositionTaken = 1;
    if (status & 0x40) c.m_bIsPersisted = 1;
    if (status & 0x08) c.m_bIsRowGuidCol = 1;
    c.m_strColumnName = name;
    if (row.identityStart) {
      table->m_bHasIdentity = 1;
      // Looks at bits 16 to 23 only; the cast cuts off the sparse flag, since 0x1000000 shifted is
      // 0x100.
      if (uint8_t(status >> 16) != 0) table->m_bIdentityNotForReplication = 1;
      ReadIdentityTexts(c, r, *row.identityStart);
      if (!rec.onFreePage && !c.m_strIdentitySeed.empty())
        KeyColumnNotNull(files, *table, c, "an identity column", catalog);
    }
    // The text is a snapshot, so the flags, lengths and identity texts it shows must be set before
    // this call.
    c.m_strTypeDefinition = ComposeColumnTypeText(app, c);
    // Id 0 means no default. A nonzero id without a match also gives end(), and CheckColumnBinding
    // below tells the two apart by the id.
    const auto def = row.defaultId != 0 ? defaults.find(row.defaultId) : defaults.end();
    // An old copy's row binds nothing: the live row binds its column once.
    if (def != defaults.end() && !rec.onFreePage)
      def->second->m_listBindings.push_back({table->m_strTableName, name, row.defaultId});
    const auto rule = row.ruleId != 0 ? rules.find(row.ruleId) : rules.end();
    if (rule != rules.end() && !rec.onFreePage) rule->second->m_listBindings.push_back({table->m_strTableName, name});
    const uint16_t columnId = uint16_t(row.columnId & 0xFFFF);
    // Default ids that this check finds damaged are counted per table for
    // ReportUnboundDefaultConstraints; the rule check below keeps no such count.
    if (CheckColumnBinding(files, rec, *table, columnId, name, ColumnBinding::kDefault, row.defaultId,
                           def != defaults.end(), objectRows, catalog))
      ++damagedDefaultIds[table];
    CheckColumnBinding(files, rec, *table, columnId, name, ColumnBinding::kRule, row.ruleId, rule != rules.end(),
                       objectRows, catalog);
    ++table->m_nColumnCount;
    return RowVerdict::kCounted;
  }, walk);
  // The closing checks judge the whole set of rows, so an unfinished walk skips them; columns read
  // so far stay in the catalog.
  if (!finished) return;
  rows.End(files, columnPages, objectRows, loss);
  ReportUnboundDefaultConstraints(files, damagedDefaultIds, catalog);
}

}  // namespace mq
