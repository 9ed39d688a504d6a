// ReadColumns2000: the column rows of a 7.0/2000 catalog into the tables, and the
// type text of each column.
#include <map>
#include <unordered_map>

#include "engine/catalog_read/catalog_2000.h"
#include "engine/catalog_read/column_rows.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/column_row_2000.h"
#include "values/sql_types.h"

namespace mq {
namespace {

// Turns the column rows of a 7.0/2000 catalog into the columns of its tables, each with its type
// text. A row passes a layout check, decoding, an owner lookup and a chain of value checks before
// it becomes a column; a row that fails goes to the shared damaged-row helpers instead. Clashes
// between rows are weighed only once the walk has ended, so the row callback gathers ids, byte
// places and losses that the closing reports then read.
constexpr uint32_t kLatin1Cp1252CollationId = 0x3400D008;  // SQL_Latin1_General_CP1_CI_AS

}  // namespace

// An id of 0 counts as no database collation known, and the Latin1 default takes its place, so the
// result is never 0.
uint32_t Collation70(uint32_t databaseCollationId) {
  return databaseCollationId != 0 ? databaseCollationId : kLatin1Cp1252CollationId;
}

// The increment comes before the seed in the parameters, but the text puts the seed first; both
// are strings, so swapped arguments would still compile. Seed 1, increment 5 and status 1 end the
// text in " IDENTITY(1 ,5 ) ,NOT NULL".
std::string ComposeColumnType2000(uint8_t systemTypeId, uint8_t columnStatus, const std::string& identityIncrement,
                                  const std::string& identitySeed, uint8_t precision, uint8_t scale,
                                  uint16_t maxLength, uint8_t isRowGuidCol) {
  std::string t = SqlTypeText(systemTypeId, TypeUse::kCatalog2000, {maxLength, precision, scale});
  if (systemTypeId == uint8_t(SqlTypeId::kUniqueIdentifier) && isRowGuidCol) t += " ROWGUIDCOL";
  // A column that is no identity arrives with both texts empty, which keeps the clause out even
  // for a type that could carry it.
  if (IsIdentityCapableType(systemTypeId) && !identitySeed.empty() && !identityIncrement.empty())
    t += " IDENTITY(" + identitySeed + " ," + identityIncrement + " )";
  t += (columnStatus & 1) ? " ,NOT NULL" : " ,NULL";
  return t;
}

void ReadColumns2000(DatabaseFiles& files, const PageList& columnPages, const ObjectRowIds& objectRows,
                     const std::unordered_map<uint16_t, uint8_t>& typeIds, ColumnLoss& loss, Catalog& catalog) {
  AppState& app = files.app();
  auto tables = catalog.TablesById();
  ColumnRowWalk rows;
  FixedColumnPlaces places;
  std::map<const StructTable*, int> damagedDefaultIds;
  CatalogWalkOptions walk;
  walk.damaged = &rows.pagesDamaged;
  // Rows on free pages reach the callback too, which is why it tests rec.onFreePage before it
  // binds rules and defaults or forces NOT NULL.
  walk.freePages = true;
  walk.failingPageHolds = [&](const Page& page) { return rows.FailingPageHolds(page); };
  // Every row of the column table is a column row: one whose layout does not hold
  // together is a damaged one, named by the owner id it still holds.
  auto damagedRecord = [&](const CatalogRecord& rec, const std::string& fault) {
    // 16 is the byte offset of the column id within the row.
    rows.order.AddDamaged(files, tables, rec, 16, fault, loss);
  };
  walk.unreadable = damagedRecord;
  bool finished = WalkCatalogPages(files, columnPages, [&](const CatalogRecord& rec) {
    // Either of two fixed-part ends is accepted, as the 7.0 and 2000 layouts differ there. This
    // runs before decoding, so a row with a broken layout is never decoded.
    if (std::string fault = SystemRowLayoutFault(rec.bytes, {kColumnRowFixedEnd2000, kColumnRowFixedEnd70},
                                                 kColumnRowVarColumns2000);
        !fault.empty()) {
      damagedRecord(rec, fault);
      return RowVerdict::kCounted;
    }
    ColumnRow2000 row;
    Status st = DecodeColumnRow2000(rec.bytes, &row);
    // Not found is no damage here: the row is passed over without being named.
    if (st.IsNotFound()) return RowVerdict::kSkipped;
    if (!st.ok()) {
      damagedRecord(rec, st.message());
      return RowVerdict::kCounted;
    }
    auto it = tables.find(row.objectId);
    if (it == tables.end()) {  // a system table's or a view's column, or damage
      rows.order.AddUnowned(rec, row.objectId, row.columnId);
      return RowVerdict::kCounted;
    }
    StructTable& table = *it->second;
    // Added before the value checks, so that even a row found faulty below still helps to place
    // the unowned rows beside it.
    rows.order.Add(rec, row.objectId, row.columnId, &table);
    TableColumnRow checked{row.systemTypeId, row.maxLength, row.maxLength, row.precision, row.scale, row.columnId,
                           false, row.name, ByteView()};
    if (auto units = VariableColumn(rec.bytes, 0)) checked.nameUnits = units->bytes;
    // The checks run in turn and the first fault found is the one reported.
    std::string fault = TableColumnRowFault(checked);
    if (fault.empty()) fault = ColumnIdFault2000(row.columnId);
    if (fault.empty())
      fault = ColumnOffsetFault2000(row.systemTypeId, row.maxLength, int16_t(row.leafOffset), row.IsComputed(),
                                    row.columnStatus);
    if (fault.empty()) fault = BitPositionFault2000(row.systemTypeId, row.nullBit, row.IsComputed());
    if (fault.empty()) {
      // The type id is the upper half of the key: 0x00380000 gives 0x38, which is 56.
      const uint16_t typeId = uint16_t(row.typeKey >> 16);
      const auto type = typeIds.find(typeId);
      fault = TypeIdFault2000(row.systemTypeId, typeId,
                              type == typeIds.end() ? std::nullopt : std::optional<uint8_t>(type->second));
    }
    if (!fault.empty()) {
      ReportDamagedColumnRow(files, rec, table, row.columnId, fault, loss);
      return RowVerdict::kCounted;
    }
    rows.claims.Add(rec, table, row.columnId, row.name);
    // Read as signed, a positive offset is a place in the fixed part: offset 4 with length 4 takes
    // bytes 4 to 7. A negative one is a variable column's slot, given length 1 so that -1 and -2
    // do not overlap while two rows at -2 do. Computed columns claim no place.
    if (int16_t(row.leafOffset) > 0 && !row.IsComputed())
      places.Add(rec, table, row.columnId, row.leafOffset, row.maxLength,
                 row.systemTypeId == uint8_t(SqlTypeId::kBit));
    else if (int16_t(row.leafOffset) < 0 && !row.IsComputed())
      places.Add(rec, table, row.columnId, int16_t(row.leafOffset), 1, false);
    StructColumn& c = table.InsertColumnById(row.columnId);
    c.m_nSystemTypeId = row.systemTypeId;
    c.m_nUserTypeKey = row.typeKey;
    c.m_nColumnStatus = row.columnStatus;
    c.m_nUserTypeId = row.userTypeId;
    c.m_nMaxLength = row.maxLength;
    c.m_nMaxLengthRaw = row.maxLength;
    c.m_nPrecision = row.precision;
    c.m_nScale = row.scale;
    c.m_nLeafOffset = row.leafOffset;
    c.m_nNullBit = row.nullBit;
    c.m_nColumnFlags2000 = uint8_t(row.flags & 0x0F);
    c.m_nColumnOrdinal = row.ordinal;
    // A 7.0 row's character column takes the database's collation and its other columns 0; a 2000
    // row's own id is checked first.
    c.m_nCollationId = row.layout70 ? (IsCharacterType(row.systemTypeId) ? Collation70(app.m_nDatabaseCollationId) : 0)
                                    : ColumnRowCollation(files, rec, table, row.columnId, row.systemTypeId,
                                                         row.collationId, catalog);
    c.m_bIsRowGuidCol = row.flags == 2 ? 1 : 0;
    c.m_strColumnName = row.name;
    if (row.IsIdentity()) {
      table.m_bHasIdentity = 1;
      if ((row.flags & 0xFF) == 9) table.m_bIdentityNotForReplication = 1;
      DecodeIdentityTexts2000(row, &c.m_strIdentityIncrement, &c.m_strIdentitySeed);
      // Must come before the type text is composed, since it may set the NOT NULL bit that the
      // text is made from.
      if (!rec.onFreePage) KeyColumnNotNull(files, table, c, "an identity column", catalog);
    }
    c.m_strTypeDefinition = ComposeColumnType2000(c.m_nSystemTypeId, c.m_nColumnStatus, c.m_strIdentityIncrement,
                                                  c.m_strIdentitySeed, c.m_nPrecision, c.m_nScale, c.m_nMaxLength,
                                                  c.m_bIsRowGuidCol);
    bool listed = false;
    for (auto& rule : catalog.m_listRules) {
      // Without the test for 0, a column with no rule could match a listed rule whose id is 0.
      if (row.ruleId == 0 || rule.m_nObjectId != row.ruleId) continue;
      // An old copy's row binds nothing: the live row binds its column once.
      if (!rec.onFreePage) rule.m_listBindings.push_back({table.m_strTableName, c.m_strColumnName});
      listed = true;
      break;
    }
    CheckColumnBinding(files, rec, table, row.columnId, c.m_strColumnName, ColumnBinding::kRule, row.ruleId, listed,
                       objectRows, catalog);
    listed = false;
    for (auto& def : catalog.m_listDefaults) {
      if (row.defaultId == 0 || def.m_nObjectId != row.defaultId) continue;
      if (!rec.onFreePage) def.m_listBindings.push_back({table.m_strTableName, c.m_strColumnName, row.defaultId});
      listed = true;
      break;
    }
    // Counted by table so that the report on unbound default constraints does not count the same
    // lost binding again.
    if (CheckColumnBinding(files, rec, table, row.columnId, c.m_strColumnName, ColumnBinding::kDefault,
                           row.defaultId, listed, objectRows, catalog))
      ++damagedDefaultIds[&table];
    ++table.m_nColumnCount;
    return RowVerdict::kCounted;
  }, walk);
  // A walk that did not finish skips the closing reports; columns already added stay in their
  // tables.
  if (!finished) return;
  // This and the overlap report may both add to loss, so they run before CountDamagedColumns reads
  // it.
  rows.End(files, columnPages, objectRows, loss);
  places.ReportOverlapping(files, loss);
  CountDamagedColumns(loss);
  ReportUnboundDefaultConstraints(files, damagedDefaultIds, catalog);
  // The rows of a 7.0/2000 catalog name no rowset columns: the records tell.
  if (loss.rowsLost)
    for (auto& t : catalog.m_listTables) t->m_bColumnRowsLost = true;
}

}  // namespace mq
