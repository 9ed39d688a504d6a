// The index rows of a 7.0/2000 catalog: primary keys, used pages and IAM chains
// during the catalog scan (ReadIndexes2000), index and unique-constraint definitions
// afterwards (ReadIndexDefinitions2000).
#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/iam_chain.h"
#include "engine/catalog_2000.h"
#include "engine/catalog_walk.h"
#include "engine/database_files.h"
#include "engine/index_row_2000.h"
#include "engine/lost_tables.h"

namespace mq {
namespace {

// Decodes one index row; reports damage. Returns false when the row is not usable.
bool DecodeRow(DatabaseFiles& files, const CatalogRecord& rec, IndexRow2000* row, bool* notIndexRow) {
  Status st = DecodeIndexRow2000(rec.bytes, files.app().m_version.sql70, row);
  *notIndexRow = st.IsNotFound();
  if (!st.ok() && !st.IsNotFound())
    files.ReportDamage(CatalogRowPlace("index", rec) + ": " + st.message());
  return st.ok();
}

void TakePrimaryKey(StructTable& table, const IndexRow2000& row) {
  if (row.S() == 0x4812 && row.indexId == 1) table.m_bClusteredPrimaryKey = 1;
  else if (row.S() == 0x0802 && row.indexId != 1) table.m_bClusteredPrimaryKey = 0;
  table.m_strPrimaryKeyName = row.name;
  if (row.keys.empty() || !row.keys[0].IsKeyColumn()) return;
  for (const auto& k : row.keys)
    if (k.IsKeyColumn()) table.m_arrPrimaryKey2000.push_back({k.columnId, k.IsDescending() ? 1 : 0});
}

}  // namespace

UnlistedOwnerRows ReadIndexes2000(DatabaseFiles& files, const PageList& indexPages, const ObjectRowIds& objectRows,
                                  Catalog& catalog) {
  UnlistedOwnerRows unlisted;
  auto tables = catalog.TablesById();
  std::set<const StructTable*> primaryKeyTaken;
  // The tables whose heap or clustered index row was taken, and whether from a page the
  // PFS marks allocated.
  std::map<const StructTable*, bool> dataTaken;
  WalkCatalogPages(files, indexPages, [&](const CatalogRecord& rec) {
    IndexRow2000 row;
    bool notIndexRow = false;
    if (!DecodeRow(files, rec, &row, &notIndexRow)) return RowVerdict::kSkipped;
    const bool dataRow = row.indexId == 0 || row.indexId == 1;
    auto it = tables.find(row.objectId);
    if (it == tables.end()) {
      // A row on a page the PFS marks free is an old copy: no evidence of a lost table.
      if (dataRow && !rec.onFreePage) unlisted.emplace(row.objectId, row.rowCount);
      return RowVerdict::kCounted;
    }
    StructTable& table = *it->second;
    // A table has one primary key and one heap or clustered index: a later row of the
    // same kind (a stale or damaged copy) neither adds to nor undoes the first, but a row
    // on an allocated page replaces one taken from a free page, whose count is not kept.
    if (row.IsPrimaryKey() && !primaryKeyTaken.count(&table)) {
      primaryKeyTaken.insert(&table);
      TakePrimaryKey(table, row);
    }
    if (dataRow) {
      const bool live = !rec.onFreePage;
      auto [taken, first] = dataTaken.emplace(&table, live);
      if (first || (live && !taken->second)) {
        taken->second = live;
        table.m_nUsedPages = row.usedPages;
        table.m_nRowsetIndexId = row.indexId;
        table.m_nCatalogRowCount = live ? row.rowCount : -1;
        table.m_arrIamPages = FollowIamChain(files, row.firstIamPage, row.firstIamFile);
        table.m_bFirstIamLost =
            FirstIamLost(row.firstIamPage, row.firstIamFile, row.usedPages > 0 || (live && row.rowCount > 0));
      }
    }
    return RowVerdict::kCounted;
  }, WithFreePages());
  // Every table keeps its rows in a heap or a clustered index: without its row the
  // storage of its rows is not known.
  MarkTablesNotReadable(catalog, objectRows, [&](const StructTable& t) { return dataTaken.count(&t) != 0; });
  return unlisted;
}

void ReadIndexDefinitions2000(DatabaseFiles& files, const PageList& indexPages, Catalog& catalog) {
  auto tables = catalog.TablesById();
  WalkCatalogPages(files, indexPages, [&](const CatalogRecord& rec) {
    IndexRow2000 row;
    bool notIndexRow = false;
    if (!DecodeRow(files, rec, &row, &notIndexRow)) return notIndexRow ? RowVerdict::kCounted : RowVerdict::kSkipped;
    auto it = tables.find(row.objectId);
    if (it == tables.end()) return RowVerdict::kCounted;
    StructTable& table = *it->second;
    if (row.keyCount == 0 || (!row.IsIndex() && !row.IsUniqueConstraint())) return RowVerdict::kCounted;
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
  });
}

}  // namespace mq
