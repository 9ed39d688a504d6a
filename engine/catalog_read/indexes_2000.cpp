// The index rows of a 7.0/2000 catalog: primary keys, used pages and IAM chains
// during the catalog scan (ReadIndexes2000), index and unique-constraint definitions
// afterwards (ReadIndexDefinitions2000).
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/catalog_read/catalog_2000.h"
#include "engine/catalog_read/column_rows.h"
#include "engine/catalog_read/lost_tables.h"
#include "engine/files/database_files.h"
#include "engine/files/iam_chain.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/index_row_2000.h"
#include "values/sql_types.h"

namespace mq {
namespace {

void TakePrimaryKey(StructTable& table, const IndexRow2000& row) {
  if (row.S() == 0x4812 && row.indexId == 1) table.m_bClusteredPrimaryKey = 1;
  else if (row.S() == 0x0802 && row.indexId != 1) table.m_bClusteredPrimaryKey = 0;
  table.m_strPrimaryKeyName = row.name;
  if (row.keys.empty() || !row.keys[0].IsKeyColumn()) return;
  for (const auto& k : row.keys)
    if (k.IsKeyColumn()) table.m_arrPrimaryKey2000.push_back({k.columnId, k.IsDescending() ? 1 : 0});
}

// Ids below this are the server's own tables.
constexpr int32_t kFirstUserObjectId = 100;

// An index row on a page in use that does not hold together, or whose object id names no
// object: named as a damaged row with its table (owner, when known), and a key or index
// the save would make of it (of kind, when the row's status cannot tell) counted as not
// created. True when a key (a PRIMARY KEY or UNIQUE constraint) was counted.
bool ReportDamagedIndexRow(DatabaseFiles& files, const CatalogRecord& rec, const IndexRow2000& row,
                           const std::string& owner, const std::string& fault, Catalog& catalog,
                           const char* kind = nullptr) {
  if (rec.onFreePage) return false;
  std::string line = CatalogRowPlace("index", rec) + " (index id " + std::to_string(row.indexId) +
                     (owner.empty() ? std::string() : " of " + owner) +
                     (row.name.empty() ? std::string() : ", named " + row.name) + "): " + fault;
  // A row of the heap's or large values' id with a key, and a name other than its table's
  // (which the heap's row holds), is an index's whose id was damaged.
  const bool indexOfDamagedId = !row.IsKeyedIndexId() && row.keyCount != 0 && !owner.empty() && row.name != owner;
  if (kind == nullptr && indexOfDamagedId && !row.IsDefinition()) kind = row.Kind();
  const char* counted = kind != nullptr ? kind : row.IsDefinition() ? row.Kind() : nullptr;
  if (counted != nullptr) {
    line += std::string("; the ") + counted + " is not created";
    ++catalog.m_nDefinitionsLost;
  }
  files.ReportDamage(line);
  return counted != nullptr && std::string(counted) != "index";
}

// A 2000 index row's key entry carries its column's type id and length as the column row
// holds them, and a server changes neither while an index holds the column, but for
// letting a varchar, nvarchar or varbinary column grow. An entry of another type or
// length (for those three: a longer one) describes another column than its column id
// names: the id was damaged. Empty when every key entry agrees with its column.
std::string KeyColumnTypeFault(const IndexRow2000& row, const StructTable& table) {
  for (size_t i = 0; i < row.keys.size(); ++i) {
    const IndexKeyEntry2000& k = row.keys[i];
    if (!k.IsKeyColumn() || k.type == 0) continue;
    const StructColumn* c = table.FindColumn(k.columnId);
    if (c == nullptr) continue;  // a column id the table lacks is named by the writer
    const SqlTypeId type = SqlTypeId(c->m_nSystemTypeId);
    const bool mayGrow = type == SqlTypeId::kVarChar || type == SqlTypeId::kNVarChar || type == SqlTypeId::kVarBinary;
    if (k.type == c->m_nSystemTypeId && (mayGrow ? k.length <= c->m_nMaxLength : k.length == c->m_nMaxLength))
      continue;
    return "its key entry " + std::to_string(i + 1) + " describes type id " + std::to_string(k.type) + " of " +
           std::to_string(k.length) + " bytes, yet its column id " + std::to_string(k.columnId) + " names " +
           c->m_strColumnName + ", of type id " + std::to_string(c->m_nSystemTypeId) + " and " +
           std::to_string(c->m_nMaxLength) + " bytes";
  }
  return std::string();
}

// The page of the table's data (dataRow: its heap's or clustered index's row) that shows
// the table holds a row: its first page, allocated to the table and holding a data
// record. 0 when that page shows none (an empty table, or rows elsewhere).
uint32_t PageHoldingRows(DatabaseFiles& files, const IndexRow2000& dataRow) {
  if (dataRow.firstPage == 0 || dataRow.firstFile == 0) return 0;
  Page page;
  if (!files.store().ReadPage(dataRow.firstFile, dataRow.firstPage, &page).ok()) return 0;
  if (!page.header.isDataPage2000() || page.header.objectId != uint32_t(dataRow.objectId)) return 0;
  if (files.store().PageMarkedFree(dataRow.firstFile, dataRow.firstPage)) return 0;
  const ByteView view = page.view();
  PageSlots slots(view, page.header.slotCount);
  for (Slot slot : slots)
    if (slot.kind == SlotEntry::kRecord && RecordTypeOf(view[slot.offset]) == RecordType::kPrimary)
      return dataRow.firstPage;
  return 0;
}

// An index holds an entry for every row of its table, so an index of a table that holds
// rows has pages; statistics hold none. A row read as an index with no page (its root
// and first page 0) beside a table whose data shows a row is a statistic's or a
// hypothetical index's whose status lost the bits that tell so. Empty otherwise.
std::string IndexWithoutPagesFault(DatabaseFiles& files, const IndexRow2000& row, const IndexRow2000& dataRow) {
  if (row.indexId < 2 || !row.IsKeyedIndexId() || row.rootPage != 0 || row.firstPage != 0) return std::string();
  const uint32_t rows = PageHoldingRows(files, dataRow);
  if (rows == 0) return std::string();
  return "it holds no page (its root page is 0), yet its table's rows stand on page " + std::to_string(rows) +
         " and an index holds every row of its table";
}

std::string OwnerText(const StructTable* table, int32_t objectId) {
  return table ? table->m_strTableName : "object id " + std::to_string(objectId);
}

// The index rows of a page stand in the order of their key, object id then index id: a
// row whose object id names no object is told by the rows beside it, as column rows are
// (ColumnRowsInKeyOrder).
class IndexRowsInKeyOrder {
 public:
  void Add(const CatalogRecord& rec, int32_t owner, uint16_t indexId, const StructTable* table) {
    rows_.push_back({rec.page->pageId, owner, indexId, table});
  }
  // The row last added names no object: named once the walk ends.
  void MarkUnowned(const CatalogRecord& rec, const IndexRow2000& row) {
    unowned_.push_back({rows_.size() - 1, rec, row});
  }
  // damagedKeys: by table id, the rows counted as keys not created (rows beside a table only).
  void ReportUnowned(DatabaseFiles& files, Catalog& catalog, std::map<int32_t, int>& damagedKeys) const {
    for (const Unowned& u : unowned_) {
      const StructTable* beside = TableBeside(u.at);
      const std::string owner = beside ? beside->m_strTableName + ", by the rows beside it" : std::string();
      if (ReportDamagedIndexRow(files, u.rec, u.row, owner,
                                "its object id (" + std::to_string(u.row.objectId) + ") names no object of the catalog",
                                catalog) &&
          beside != nullptr)
        ++damagedKeys[beside->m_nTableId];
    }
  }

 private:
  struct Row {
    uint32_t page = 0;
    int32_t owner = 0;
    uint16_t indexId = 0;
    const StructTable* table = nullptr;
  };
  struct Unowned {
    size_t at;
    CatalogRecord rec;
    IndexRow2000 row;
  };
  const StructTable* TableBeside(size_t i) const {
    if (i == 0 || i + 1 >= rows_.size()) return nullptr;
    const Row &row = rows_[i], &before = rows_[i - 1], &after = rows_[i + 1];
    if (before.page != row.page || after.page != row.page) return nullptr;
    if (before.owner == after.owner) return before.table;
    const bool endsBefore = row.indexId > before.indexId, startsAfter = row.indexId < after.indexId;
    if (endsBefore == startsAfter) return nullptr;
    return endsBefore ? before.table : after.table;
  }
  std::vector<Row> rows_;
  std::vector<Unowned> unowned_;
};

// The rows of the tables' data (heap or clustered index, index id 0 or 1) on pages in use
// that hold together, their key with their table's columns, by object id: the row locators
// of the tables' other indexes follow them.
std::map<int32_t, IndexRow2000> DataRowsInUse(DatabaseFiles& files, const PageList& indexPages, bool sql70,
                                              const std::unordered_map<int32_t, StructTable*>& tables) {
  std::map<int32_t, IndexRow2000> rows;
  CatalogWalkOptions walk;
  walk.progress = false;
  walk.countRows = false;
  walk.unreadable = [](const CatalogRecord&, const std::string&) {};
  WalkCatalogPages(files, indexPages, [&](const CatalogRecord& rec) {
    IndexRow2000 row;
    if (!DecodeIndexRow2000(rec.bytes, sql70, &row).ok() || row.indexId > 1) return RowVerdict::kSkipped;
    if (!IndexRowFault2000(rec.bytes, row, sql70).empty()) return RowVerdict::kSkipped;
    if (auto table = tables.find(row.objectId); row.objectId >= kFirstUserObjectId && table != tables.end() &&
                                                 !KeyColumnTypeFault(row, *table->second).empty())
      return RowVerdict::kSkipped;
    row.nameUnits = ByteView();  // a view into the page, which the walk lets go
    rows.emplace(row.objectId, std::move(row));
    return RowVerdict::kSkipped;
  }, walk);
  return rows;
}

// What the walk of the index rows met on pages in use, by table id: the rows' names, and
// how many damaged rows were counted as keys not created.
struct KeyRowsMet {
  std::map<int32_t, std::set<std::string>> names;
  std::map<int32_t, int> damagedKeys;
};

// A PRIMARY KEY or UNIQUE constraint is created from its index row: one an object row of a
// listed table names (keys, by table id) whose index row was not met on a page in use is a
// definition not created, named, and counted but for as many as the table's damaged key
// rows were counted for already (their names may be what the damage changed).
void ReportKeysWithoutIndexRow(DatabaseFiles& files, const ObjectRowIds& objectRows, const KeyRowsMet& met,
                               const std::unordered_map<int32_t, StructTable*>& tables, Catalog& catalog) {
  for (const auto& [tableId, names] : objectRows.keys) {
    auto table = tables.find(tableId);
    if (table == tables.end()) continue;
    auto metNames = met.names.find(tableId);
    std::vector<std::string> missing;
    for (const std::string& name : names)
      if (metNames == met.names.end() || !metNames->second.count(name)) missing.push_back(name);
    auto damaged = met.damagedKeys.find(tableId);
    const size_t counted = damaged == met.damagedKeys.end() ? 0 : size_t(damaged->second);
    if (missing.size() <= counted) continue;
    for (const std::string& name : missing)
      files.ReportDamage("key " + name + " of " + table->second->m_strTableName +
                         ": its object row names it, yet no index row of its table holds it; it is not created");
    catalog.m_nDefinitionsLost += int(missing.size() - counted);
  }
}

}  // namespace

UnlistedOwnerRows ReadIndexes2000(DatabaseFiles& files, const PageList& indexPages, const ObjectRowIds& objectRows,
                                  DamagedIndexRows& damaged, Catalog& catalog) {
  UnlistedOwnerRows unlisted;
  const bool sql70 = files.app().m_version.sql70;
  auto tables = catalog.TablesById();
  auto tableOf = [&](int32_t id) -> StructTable* {
    auto it = tables.find(id);
    return it == tables.end() ? nullptr : it->second;
  };
  std::set<const StructTable*> primaryKeyTaken;
  // The tables whose heap or clustered index row was taken, and whether from a page the
  // PFS marks allocated.
  std::map<const StructTable*, bool> dataTaken;
  IndexRowsInKeyOrder order;
  const std::map<int32_t, IndexRow2000> dataRows = DataRowsInUse(files, indexPages, sql70, tables);
  // The names of the index rows met on pages in use, by table id: a PRIMARY KEY or UNIQUE
  // constraint an object row names is one of them.
  KeyRowsMet met;
  CatalogWalkOptions walk = WithFreePages();
  // A row the page walk could not cut out of its page is named by what its fixed part holds.
  walk.unreadable = [&](const CatalogRecord& rec, const std::string& fault) {
    IndexRow2000 row;
    if (DecodeIndexRow2000(rec.bytes, sql70, &row).IsCorrupt()) row = IndexRow2000();
    if (ReportDamagedIndexRow(files, rec, row, OwnerText(tableOf(row.objectId), row.objectId), fault, catalog))
      ++met.damagedKeys[row.objectId];
  };
  WalkCatalogPages(files, indexPages, [&](const CatalogRecord& rec) {
    IndexRow2000 row;
    const Status st = DecodeIndexRow2000(rec.bytes, sql70, &row);
    if (st.IsCorrupt()) {
      files.ReportDamage(CatalogRowPlace("index", rec) + ": " + st.message());
      return RowVerdict::kSkipped;
    }
    StructTable* table = tableOf(row.objectId);
    if (!rec.onFreePage) {
      order.Add(rec, row.objectId, row.indexId, table);
      met.names[row.objectId].insert(row.name);
    }
    std::string fault = IndexRowFault2000(rec.bytes, row, sql70);
    if (fault.empty() && table != nullptr)
      if (auto data = dataRows.find(row.objectId); data != dataRows.end())
        fault = RowLocatorFault2000(row, data->second);
    if (fault.empty() && table != nullptr && row.IsDefinition() && row.objectId >= kFirstUserObjectId) {
      fault = KeyColumnTypeFault(row, *table);
      if (auto data = dataRows.find(row.objectId); fault.empty() && data != dataRows.end())
        fault = IndexWithoutPagesFault(files, row, data->second);
    }
    // The index of a PRIMARY KEY or UNIQUE constraint carries its constraint's name and
    // status bits: a row named by a key's object row of its table without them is damaged.
    const char* kind = nullptr;
    // A user table's index row of a status no index, key or statistics has (statistics and
    // hypothetical indexes carry 0x40 or 0x20) is an index whose status was damaged.
    if (fault.empty() && table != nullptr && row.IsKeyedIndexId() && !row.IsDefinition() && (row.S() & 0x60) == 0) {
      fault = "its status (" + std::to_string(row.status) + ") is none an index, a key or statistics has";
      kind = "index";
    }
    if (fault.empty() && row.IsKeyedIndexId() && !row.HasKeyConstraintBits())
      if (auto keys = objectRows.keys.find(row.objectId); keys != objectRows.keys.end() && keys->second.count(row.name)) {
        fault = "its status (" + std::to_string(row.status) + ") is no key's, yet an object row names it a key of its table";
        kind = "key";
      }
    if (!fault.empty() && !rec.onFreePage) {
      if (ReportDamagedIndexRow(files, rec, row, OwnerText(table, row.objectId), fault, catalog, kind))
        ++met.damagedKeys[row.objectId];
      damaged.insert(rec.FilePosition());
    }
    // Every row of the index table is an index row: one whose fixed part ends elsewhere
    // gives no field to trust.
    if (!st.ok()) return RowVerdict::kSkipped;
    const bool dataRow = row.indexId == 0 || row.indexId == 1;
    if (!table) {
      // A row on a page the PFS marks free is an old copy: no evidence of a lost table.
      if (dataRow && !rec.onFreePage) unlisted.emplace(row.objectId, row.rowCount);
      // Every index row belongs to an object (a table, a view, a function's table): one
      // of a user table's heap or clustered index is named with the lost table.
      if (!rec.onFreePage && fault.empty() && !objectRows.all.count(row.objectId) &&
          !(dataRow && row.objectId >= kFirstUserObjectId))
        order.MarkUnowned(rec, row);
      return RowVerdict::kCounted;
    }
    // A table has one primary key and one heap or clustered index: a later row of the
    // same kind (a stale or damaged copy) neither adds to nor undoes the first, but a row
    // on an allocated page replaces one taken from a free page, whose count is not kept.
    // A damaged row of the key is its row: the key is not created.
    if (row.IsPrimaryKey() && !primaryKeyTaken.count(table)) {
      primaryKeyTaken.insert(table);
      if (fault.empty()) TakePrimaryKey(*table, row);
    }
    if (dataRow) {
      const bool live = !rec.onFreePage;
      auto [taken, first] = dataTaken.emplace(table, live);
      if (first || (live && !taken->second)) {
        taken->second = live;
        table->m_nUsedPages = row.usedPages;
        table->m_nRowsetIndexId = row.indexId;
        table->m_nCatalogRowCount = live ? row.rowCount : -1;
        table->m_arrIamPages = FollowIamChain(files, row.firstIamPage, row.firstIamFile);
        table->m_bFirstIamLost =
            FirstIamLost(row.firstIamPage, row.firstIamFile, row.usedPages > 0 || (live && row.rowCount > 0));
      }
    }
    return RowVerdict::kCounted;
  }, walk);
  order.ReportUnowned(files, catalog, met.damagedKeys);
  ReportKeysWithoutIndexRow(files, objectRows, met, tables, catalog);
  for (auto& table : catalog.m_listTables) {
    if (!primaryKeyTaken.count(table.get())) continue;
    PrimaryKeyColumnsNotNull(files, *table, table->m_arrPrimaryKey2000, catalog, [](StructColumn& c) {
      c.m_strTypeDefinition = ComposeColumnType2000(c.m_nSystemTypeId, c.m_nColumnStatus, c.m_strIdentityIncrement,
                                                    c.m_strIdentitySeed, c.m_nPrecision, c.m_nScale, c.m_nMaxLength,
                                                    c.m_bIsRowGuidCol);
    });
  }
  // Every table keeps its rows in a heap or a clustered index: without its row the
  // storage of its rows is not known.
  MarkTablesNotReadable(catalog, objectRows, [&](const StructTable& t) { return dataTaken.count(&t) != 0; });
  return unlisted;
}

void ReadIndexDefinitions2000(DatabaseFiles& files, const PageList& indexPages, const DamagedIndexRows& damaged,
                              Catalog& catalog) {
  const bool sql70 = files.app().m_version.sql70;
  auto tables = catalog.TablesById();
  // The damaged rows were named by the catalog read (ReadIndexes2000).
  CatalogWalkOptions walk;
  walk.unreadable = [](const CatalogRecord&, const std::string&) {};
  WalkCatalogPages(files, indexPages, [&](const CatalogRecord& rec) {
    IndexRow2000 row;
    const Status st = DecodeIndexRow2000(rec.bytes, sql70, &row);
    if (st.IsNotFound()) return RowVerdict::kCounted;
    if (!st.ok()) {
      files.ReportDamage(CatalogRowPlace("index", rec) + ": " + st.message());
      return RowVerdict::kSkipped;
    }
    auto it = tables.find(row.objectId);
    if (it == tables.end()) return RowVerdict::kCounted;
    StructTable& table = *it->second;
    if (row.keyCount == 0 || (!row.IsIndex() && !row.IsUniqueConstraint())) return RowVerdict::kCounted;
    if (damaged.count(rec.FilePosition())) return RowVerdict::kCounted;
    // The last key entry of a nonclustered index is the row locator, not a key column.
    size_t n = row.indexId == 1 ? row.keyCount : size_t(row.keyCount) - 1;
    std::string name = n >= 1 ? row.name : std::string();
    size_t take = std::min(n, row.keys.size());
    if (row.IsIndex()) {
      structIndex ix;
      ix.m_strIndexName = name;
      for (size_t i = 0; i < take; ++i) {
        const auto& k = row.keys[i];
        if (k.IsKeyColumn() && k.columnId != 0) ix.m_arrIndexColumns.push_back({k.columnId, k.IsDescending() ? 1 : 0, 0});
      }
      uint8_t b8 = row.StatusByte8();
      ix.m_bUnique = ((row.S() & 0x0F0F) == 0x0002 || b8 == 0x03 || b8 == 0x13) ? 1 : 0;
      ix.m_bClustered = row.indexId == 1 ? 1 : 0;
      ix.m_bIgnoreDupKey = (b8 == 0x03 || b8 == 0x13) ? 1 : 0;
      ix.m_bStatisticsNoRecompute = row.StatusByte11() == 0x01 ? 1 : 0;
      ix.m_bPadIndex = (row.StatusByte9() == 0x01 || row.StatusByte9() == 0x41) ? 1 : 0;
      ix.m_nFillFactor = row.fillFactor;
      table.m_listIndexes.push_back(std::move(ix));
    } else {
      structUniqueKey uk;
      uk.m_strConstraintName = name;
      for (size_t i = 0; i < take; ++i) {
        const auto& k = row.keys[i];
        if (k.IsKeyColumn()) uk.m_arrKeyColumns.push_back({k.columnId, k.IsDescending() ? 1 : 0, 0});
      }
      uk.m_bMatched = 1;
      uk.m_bClustered = row.indexId == 1 ? 1 : 0;
      uk.m_nFillFactor = row.fillFactor;
      table.m_listUniqueKeys.push_back(std::move(uk));
    }
    return RowVerdict::kCounted;
  }, walk);
}

}  // namespace mq
