/*
 * Checks column rows against the catalog and against each other, and either mends a column, leaves
 * it out or reports what is lost. During a walk the rows are gathered in ColumnRowsInKeyOrder and
 * ColumnIdClaims, and ColumnRowWalk::End judges them once all are known, since a conflict shows
 * only between rows. FixedColumnPlaces does the same for the bytes the columns take up. The
 * findings meet in ColumnLoss, which CountDamagedColumns turns into a number per table after the
 * column lists are final. Rows from free pages may be old copies and raise no report.
 */
#include "engine/catalog_read/column_rows.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "engine/catalog.h"
#include "engine/catalog_read/catalog_2000.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/field_faults.h"
#include "values/collation.h"
#include "values/sql_types.h"

namespace mq {

// Removes every entry with this id, so two columns that claim one id both go. References into the
// table's column list do not survive the call.
void LeaveOutColumn(StructTable& table, uint16_t columnId, ColumnLoss& loss) {
  auto& columns = table.m_listColumns;
  columns.erase(std::remove_if(columns.begin(), columns.end(),
                               [columnId](const StructColumn& c) { return c.m_nColumnId == columnId; }),
                columns.end());
  loss.columns.emplace(&table, columnId);
  loss.rowsLost = true;
}

// Reports a damaged object row and works out whether a definition is lost with it. The ids it
// notes in objectRows keep later checks from reporting the same damage again through the column
// rows.
void ReportDamagedObjectRow(DatabaseFiles& files, const CatalogRecord& rec, int32_t objectId, ObjectRowKind kind,
                            const std::string& fault, bool keysListed, ObjectRowIds& objectRows, Catalog& catalog,
                            bool unknownKind) {
  if (rec.onFreePage) return;
  catalog.m_setObjectRowsNamed.insert(objectId);
  // With the kind unknown nobody can say what was lost, so the definition counter stays as it is.
  // The noted id makes ReportUnowned pass over the object's columns.
  if (unknownKind) {
    files.ReportDamage(CatalogRowPlace("object", rec) + ": " + fault + " (object id " + std::to_string(objectId) +
                       "); the object it names is not created");
    objectRows.unknownKind.insert(objectId);
    return;
  }
  bool definition = false;
  // A damaged table row costs no definition here, as the table itself may still be read. A key's
  // row costs one only where the caller lists keys from object rows: the 2005 reader passes true,
  // the 2000 reader false.
  switch (kind) {
    case ObjectRowKind::kUserTable: case ObjectRowKind::kUnlisted:
      break;
    case ObjectRowKind::kPrimaryKey: case ObjectRowKind::kUniqueKey:
      definition = keysListed;
      break;
    default:
      definition = true;
  }
  files.ReportDamage(CatalogRowPlace("object", rec) + ": " + fault +
                     (definition ? "; the definition it names is not created" : ""));
  if (!definition) return;
  ++catalog.m_nDefinitionsLost;
  // CheckColumnBinding looks here, so a column bound to this default or rule is not reported a
  // second time.
  objectRows.notCreated.insert(objectId);
}

// Returns the status unchanged when it is possible, otherwise 0. An old copy gets the same 0, but
// silently and without raising the counter.
uint32_t ColumnRowStatus2005(DatabaseFiles& files, const CatalogRecord& rec, const StructTable& table,
                             uint16_t columnId, uint8_t systemTypeId, uint16_t storedLength, uint32_t status,
                             Catalog& catalog) {
  const std::string fault = ColumnStatusFault2005(status, systemTypeId, storedLength);
  if (fault.empty()) return status;
  // A status no column holds is no evidence for NOT NULL either: nullable holds every
  // value the records hold.
  if (!rec.onFreePage) {
    files.ReportDamage(CatalogRowPlace("column", rec) + " (column " + std::to_string(columnId) + " of " +
                       table.m_strTableName + "): " + fault + "; the column is read without its flags, nullable");
    ++catalog.m_nDefinitionsLost;
  }
  return 0;
}

// Returns the collation id to use for the column. A type that holds no characters passes through
// unchecked; an impossible id is replaced by the database's default collation, so the column can
// still be declared and its values decoded.
uint32_t ColumnRowCollation(DatabaseFiles& files, const CatalogRecord& rec, const StructTable& table, uint16_t columnId,
                            uint8_t systemTypeId, uint32_t collationId, Catalog& catalog) {
  if (!IsCharacterType(systemTypeId)) return collationId;
  std::string fault;
  if (collationId == 0)
    fault = "its collation id is 0, which no character column has";
  else if (!CollationIdPossible(collationId))
    fault = "its collation id (" + std::to_string(collationId) +
            ") is a binary one with comparison options, which no collation is";
  else if (!SqlCollationIdPossible(collationId))
    fault = "its collation id (" + std::to_string(collationId) + ") names SQL sort order " +
            std::to_string(collationId >> 24) + " with options or a locale no SQL collation of it has";
  else
    return collationId;
  // Taken from the application state, so the boot page must have been read before any column row
  // is checked.
  const uint32_t taken = Collation70(files.app().m_nDatabaseCollationId);
  if (!rec.onFreePage) {
    files.ReportDamage(CatalogRowPlace("column", rec) + " (column " + std::to_string(columnId) + " of " +
                       table.m_strTableName + "): " + fault + "; the column takes the database's default collation (" +
                       CollationName(taken) + ") for its declaration and its values");
    ++catalog.m_nDefinitionsLost;
  }
  return taken;
}

// Returns true only when it changed the column, which tells the caller to compose its definition
// again. A second call for the same column finds the flag set and neither reports nor counts
// anything.
bool KeyColumnNotNull(DatabaseFiles& files, const StructTable& table, StructColumn& column, const char* what,
                      Catalog& catalog) {
  if (column.m_nColumnStatus & kColumnNotNull) return false;
  files.ReportDamage("column " + column.m_strColumnName + " of " + table.m_strTableName +
                     ": its row allows NULL, yet it is " + what +
                     ", which T-SQL makes NOT NULL; it is declared NOT NULL");
  column.m_nColumnStatus |= kColumnNotNull;
  ++catalog.m_nDefinitionsLost;
  return true;
}

// Calls compose just for the columns whose flag changed. A key column whose id is not in the
// table's list is passed over without a report.
void PrimaryKeyColumnsNotNull(DatabaseFiles& files, StructTable& table, const std::vector<StructPk>& key,
                              Catalog& catalog, const std::function<void(StructColumn&)>& compose) {
  for (const StructPk& k : key)
    for (StructColumn& c : table.m_listColumns)
      if (c.m_nColumnId == k.m_nKeyColumnId &&
          KeyColumnNotNull(files, table, c, "a column of its primary key", catalog))
        compose(c);
}

// Returns true when it reported a fault in the default or rule id of a column row, and counts one
// lost definition for it.
bool CheckColumnBinding(DatabaseFiles& files, const CatalogRecord& rec, const StructTable& table, uint16_t columnId,
                        const std::string& column, ColumnBinding binding, int32_t id, bool listed,
                        const ObjectRowIds& objectRows, Catalog& catalog) {
  // Nothing to report when the column has no binding (id 0), when the target is listed, when the
  // row is an old copy, or when the target's own damaged row was already reported.
  if (id == 0 || listed || rec.onFreePage || objectRows.notCreated.count(id)) return false;
  const bool isDefault = binding == ColumnBinding::kDefault;
  const std::string what = std::string(isDefault ? "default" : "rule") + " id (" + std::to_string(id) + ")";
  std::string fault;
  // An id unknown to the whole catalog is a fault for both kinds of binding. An id of some other
  // object is reported for a default only; for a rule the function returns false.
  if (!objectRows.all.count(id))
    fault = "its " + what + " names no object of the catalog";
  else if (isDefault)
    fault = "its " + what + " names an object that is no default";
  else
    return false;
  files.ReportDamage(CatalogRowPlace("column", rec) + " (column " + std::to_string(columnId) + " of " +
                     table.m_strTableName + ", named " + column + "): " + fault +
                     (isDefault ? "; its default is not created" : "; its rule is not bound"));
  ++catalog.m_nDefinitionsLost;
  return true;
}

// Reports each default constraint that no column of its table binds. The map damagedIds holds, per
// table, how many lost definitions were already counted for damaged default ids.
void ReportUnboundDefaultConstraints(DatabaseFiles& files, const std::map<const StructTable*, int>& damagedIds,
                                     Catalog& catalog) {
  // A copy, because the numbers are used up below. With one damaged id and two unbound constraints
  // in a table, both constraints are reported but the counter rises by one: the other is the loss
  // already counted.
  std::map<const StructTable*, int> counted = damagedIds;
  for (const StructDefault& d : catalog.m_listDefaults) {
    if (!IsDefaultConstraint(d)) continue;
    const StructTable* table = catalog.FindTableById(d.m_nParentId);
    // The parent table is not in the catalog, so there is no column row that could have bound the
    // constraint.
    if (table == nullptr) continue;
    const auto& bindings = d.m_listBindings;
    if (std::any_of(bindings.begin(), bindings.end(),
                    [&](const StructDefaultBinding& b) { return b.m_nDefaultId == d.m_nObjectId; }))
      continue;
    files.ReportDamage("default constraint " + d.m_strName + " of " + table->m_strTableName +
                       ": no column row of the table binds it; it is not created");
    if (counted[table] > 0)
      --counted[table];
    else
      ++catalog.m_nDefinitionsLost;
  }
}

// Notes the loss without touching the table's columns. If another row still supplies the column,
// CountDamagedColumns finds it in the list and does not count it.
void ReportDamagedColumnRow(DatabaseFiles& files, const CatalogRecord& rec, StructTable& table, uint16_t columnId,
                            const std::string& fault, ColumnLoss& loss) {
  if (rec.onFreePage) return;
  files.ReportDamage(CatalogRowPlace("column", rec) + " (column " + std::to_string(columnId) + " of " +
                      table.m_strTableName + "): " + fault);
  loss.columns.emplace(&table, columnId);
  loss.rowsLost = true;
}

// Rows must be added in the order of the walk: TableBeside reads the neighbours of a row and
// TablesOnPage the end of the list.
void ColumnRowsInKeyOrder::Add(const CatalogRecord& rec, int32_t ownerId, uint16_t columnId, StructTable* table) {
  rows_.push_back({rec.page->pageId, ownerId, columnId, table, false, rec.onFreePage, std::string()});
}

void ColumnRowsInKeyOrder::AddDamaged(DatabaseFiles& files, const std::unordered_map<int32_t, StructTable*>& tables,
                                      const CatalogRecord& rec, size_t columnIdOffset, const std::string& fault,
                                      ColumnLoss& loss) {
  // An id that cannot be read becomes 0, so even a row cut short gets an entry.
  const int32_t owner = rec.bytes.I32(4).value_or(0);
  const uint16_t columnId = rec.bytes.U16(columnIdOffset).value_or(0);
  auto it = tables.find(owner);
  // Without a known table the fault is not reported here; ReportUnowned decides at the end, when
  // the neighbours on both sides are known.
  if (it == tables.end()) return AddUnowned(rec, owner, columnId);
  ReportDamagedColumnRow(files, rec, *it->second, columnId, fault, loss);
  // A damaged row with a known owner still joins the list, where it helps to place the rows beside
  // it.
  Add(rec, owner, columnId, it->second);
}

// The place is put into words now, while the record is at hand; the entry keeps no link to it.
void ColumnRowsInKeyOrder::AddUnowned(const CatalogRecord& rec, int32_t ownerId, uint16_t columnId) {
  rows_.push_back({rec.page->pageId, ownerId, columnId, nullptr, true, rec.onFreePage, CatalogRowPlace("column", rec)});
}

// Guesses the table of an unowned row from the rows on either side, relying on the order by owner
// and then column id. Gives null when the row is first or last, when a neighbour is itself unowned
// or on another page, or when the order leaves both tables possible.
StructTable* ColumnRowsInKeyOrder::TableBeside(size_t i) const {
  if (i == 0 || i + 1 >= rows_.size()) return nullptr;
  const Row &row = rows_[i], &before = rows_[i - 1], &after = rows_[i + 1];
  if (before.unowned || after.unowned || before.page != row.page || after.page != row.page) return nullptr;
  if (before.owner == after.owner) return before.table;
  // Between column 5 of A and column 1 of B, a row with column 6 can only continue A, and between
  // column 5 of A and column 2 of B, a row with column 1 can only begin B. Column 3 between 5 and
  // 1 fits neither, and between 2 and 4 it fits both, so both give null.
  const bool endsBefore = row.columnId > before.columnId, startsAfter = row.columnId < after.columnId;
  if (endsBefore == startsAfter) return nullptr;
  return endsBefore ? before.table : after.table;
}

// Scans back from the end of the list and stops at the first row of another page, so it answers
// for the page walked last. The names are turned round at the end to stand in the order of the
// walk.
std::vector<std::string> ColumnRowsInKeyOrder::TablesOnPage(uint32_t pageId) const {
  std::vector<std::string> names;
  for (auto row = rows_.rbegin(); row != rows_.rend() && row->page == pageId; ++row)
    if (row->table && std::find(names.begin(), names.end(), row->table->m_strTableName) == names.end())
      names.push_back(row->table->m_strTableName);
  std::reverse(names.begin(), names.end());
  return names;
}

// Settles the unowned rows after the walk and then empties the list. The object rows must have
// been read by then, since objectRows decides which owners exist.
void ColumnRowsInKeyOrder::ReportUnowned(DatabaseFiles& files, const ObjectRowIds& objectRows, ColumnLoss& loss) {
  // A row of an object that is no table (a view's, a system table's) has its owner.
  for (Row& row : rows_)
    if (row.unowned && objectRows.all.count(row.owner)) row.unowned = false;
  std::set<int32_t> ownersNamed;
  // The loop above has settled the flag of every row first, because TableBeside also looks at the
  // row that follows.
  for (size_t i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    if (!row.unowned || row.onFreePage) continue;
    // Set before the owner is looked at, so rows of an object of unknown kind count as lost
    // although they are not named.
    loss.rowsLost = true;
    // The owner's own row was named: its columns are not named again.
    if (objectRows.unknownKind.count(row.owner)) continue;
    const std::string owner = ": its owner (object id " + std::to_string(row.owner) + ") is no object of the catalog";
    // Only a row that can be placed names its column and adds it to the table's losses.
    if (StructTable* table = TableBeside(i)) {
      files.ReportDamage(row.place + " (column " + std::to_string(row.columnId) + " of " + table->m_strTableName +
                          ", by the rows beside it)" + owner);
      loss.columns.emplace(table, row.columnId);
      continue;
    }
    // The rows of an object whose own row is lost are named by the first of them.
    if (ownersNamed.insert(row.owner).second) files.ReportDamage(row.place + owner);
  }
  rows_.clear();
}

// Keeps place and name for each pair of table and column id, so that ReportContested can name
// every row involved.
void ColumnIdClaims::Add(const CatalogRecord& rec, StructTable& table, uint16_t columnId, const std::string& name) {
  if (!rec.onFreePage) claims_[{&table, columnId}].push_back({CatalogRowPlace("column", rec), name});
}

void ColumnIdClaims::ReportContested(DatabaseFiles& files, ColumnLoss& loss) {
  for (const auto& [key, claims] : claims_) {
    // Comparing with the first claim is enough to find a difference. Two rows both named a are one
    // column met twice; a and b under one id are a conflict.
    const auto differs = [&](const Claim& c) { return c.name != claims.front().name; };
    if (std::none_of(claims.begin(), claims.end(), differs)) continue;
    auto [table, columnId] = key;
    for (const Claim& c : claims)
      files.ReportDamage(c.place + " (column " + std::to_string(columnId) + " of " + table->m_strTableName +
                          ", named " + c.name + "): another column row of the table has its column id");
    // Nothing shows which of the rows is right, so the column goes altogether, once for all its
    // claims.
    LeaveOutColumn(*table, columnId, loss);
  }
  claims_.clear();
}

// An offset below zero is a place among the variable columns, and the report words it that way.
void FixedColumnPlaces::Add(const CatalogRecord& rec, StructTable& table, uint16_t columnId, int offset, int length,
                            bool bit, const char* kind) {
  if (!rec.onFreePage) places_[&table].push_back({CatalogRowPlace(kind, rec), columnId, offset, length, bit});
}

void FixedColumnPlaces::ReportOverlapping(DatabaseFiles& files, ColumnLoss& loss) {
  for (auto& [table, places] : places_) {
    // The order by offset lets the inner loop stop at the first place that begins at or after the
    // end of the current one.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.offset < b.offset; });
    // Indexes in a set, so a column that overlaps several others is reported and removed once.
    std::set<size_t> overlapping;
    // Four bytes at offset 4 end at 8: a place at 6 overlaps them, one at 8 does not. Negative
    // places follow the same sum: with length 1, two at -1 collide, while -2 and -1 do not.
    for (size_t i = 0; i < places.size(); ++i)
      for (size_t j = i + 1; j < places.size() && places[j].offset < places[i].offset + places[i].length; ++j) {
        // A column met twice (a stale copy of its row) is one column; bits share their byte.
        if (places[i].columnId == places[j].columnId) continue;
        if (places[i].bit && places[j].bit && places[i].offset == places[j].offset) continue;
        overlapping.insert(i);
        overlapping.insert(j);
      }
    for (size_t i : overlapping) {
      const Place& p = places[i];
      files.ReportDamage(p.place + " (column " + std::to_string(p.columnId) + " of " + table->m_strTableName + "): " +
                         (p.offset < 0 ? "its place among the variable columns (" + std::to_string(p.offset) +
                                             ") is another column's"
                                       : "its bytes (" + std::to_string(p.length) + " at offset " +
                                             std::to_string(p.offset) + ") overlap another column of the table"));
      LeaveOutColumn(*table, p.columnId, loss);
    }
  }
  places_.clear();
}

// Run it once, after all columns are added and removed: it looks for each lost column in the final
// list, and a second run would count the same losses again.
void CountDamagedColumns(const ColumnLoss& loss) {
  // A table none of whose columns is listed is not read at all: no column is left out.
  for (const auto& [table, columnId] : loss.columns)
    if (!table->m_listColumns.empty() && !table->FindColumn(columnId)) ++table->m_nColumnsLost;
}

// Builds the tail of a report about a page that fails during the walk, such as "; it holds column
// rows of dbo.A, dbo.B: their definitions may be wrong". It must be asked while that page is the
// last one walked, and gives nothing when none of its rows met so far belongs to a table.
std::string ColumnRowWalk::FailingPageHolds(const Page& page) const {
  const std::vector<std::string> names = order.TablesOnPage(page.pageId);
  if (names.empty()) return std::string();
  std::string text = "; it holds column rows of ";
  for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text + ": their definitions may be wrong";
}

// Closes the walk: judges the gathered claims and unowned rows, both of which empty their lists,
// and completes the loss.
void ColumnRowWalk::End(DatabaseFiles& files, const PageList& columnPages, const ObjectRowIds& objectRows,
                        ColumnLoss& loss) {
  claims.ReportContested(files, loss);
  order.ReportUnowned(files, objectRows, loss);
  // A page that was damaged or is missing from the chain may have held rows nobody saw, so rows
  // count as lost even when no single row was at fault. The flag is only ever set here, not
  // cleared.
  if (pagesDamaged || PageChainBroken(files, columnPages)) loss.rowsLost = true;
}

}  // namespace mq
