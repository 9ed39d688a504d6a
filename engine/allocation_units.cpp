// Allocation units (system table 7), rowsets (5) and rowset columns (3 on 2008 or
// later, 4 and 13 on 2005): the storage of each table and the place of each column.
#include "engine/catalog_read.h"
#include "engine/allocation_units.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/catalog_read_state.h"
#include "engine/catalog_walk.h"
#include "engine/iam_chain.h"
#include "engine/lost_tables.h"
#include "engine/page.h"
#include "engine/storage_rows_2005.h"

namespace mq {
namespace {

bool VersionReadsStorageDetails(uint16_t v) { return v == 655 || v == 661 || v == 700 || v == 705 || v == 706; }

uint64_t RowsetKey(uint32_t k32, uint16_t k16) { return (uint64_t(k16) << 32) | k32; }

// Allocation unit types.
constexpr uint8_t kInRowUnit = 1, kLargeValueUnit = 2, kRowOverflowUnit = 3;

// Tables by rowset key (the first table with a key wins).
std::unordered_map<uint64_t, StructTable*> TablesByRowsetKey(CatalogRead& e) {
  std::unordered_map<uint64_t, StructTable*> map;
  for (auto& t : e.catalog().m_listTables)
    if (t->m_bRowsetKeySet) map.emplace(RowsetKey(t->m_nRowsetKey32, t->m_nRowsetKey16), t.get());
  return map;
}

}  // namespace

std::vector<StructAllocUnit>& AllocationUnits(CatalogRead& e) { return e.catalogReadState().allocUnits; }

std::string GuidText(ByteView g) {
  if (g.size() < 16) return std::string();
  static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string out;
  char buf[3];
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    std::snprintf(buf, sizeof buf, "%02x", g[size_t(order[i])]);
    out += buf;
  }
  return out;
}

void ReadAllocationUnits(CatalogRead& e) {
  auto& units = AllocationUnits(e);
  auto& largeValueUnits = e.catalogReadState().largeValueUnits;
  e.WalkPages(e.m_arrAllocUnitPages, [&](const CatalogRecord& rec) {
    AllocationUnitRow2005 row;
    if (!DecodeAllocationUnitRow2005(rec.bytes, &row).ok()) return RowVerdict::kSkipped;
    if (row.type == kLargeValueUnit || row.type == kRowOverflowUnit) {
      largeValueUnits.emplace(RowsetKey(row.ownerKey32, row.ownerKey16), UnitIdOf(row.unitId, row.unitIndexId));
      return RowVerdict::kSkipped;
    }
    if (row.type != kInRowUnit) return RowVerdict::kSkipped;
    StructAllocUnit u;
    u.m_nOwnerKey32 = row.ownerKey32;
    u.m_nOwnerKey16 = row.ownerKey16;
    u.m_nUnitUsedPages = row.usedPages;
    u.m_nAllocUnitId = UnitIdOf(row.unitId, row.unitIndexId);
    u.m_arrUnitIamPages = FollowIamChain(e.files(), row.firstIamPage, row.firstIamFile);
    u.m_bFirstIamLost = FirstIamLost(row.firstIamPage, row.firstIamFile, row.usedPages > 0);
    units.push_back(std::move(u));
    return RowVerdict::kCounted;
  });
}

void ReadRowsets(CatalogRead& e) {
  AppState& app = e.app();
  auto tables = e.catalog().TablesById();
  // Units by owner key; the first unit of a rowset is the one attached.
  std::unordered_map<uint64_t, size_t> unitByOwner;
  auto& units = AllocationUnits(e);
  for (size_t i = 0; i < units.size(); ++i) unitByOwner.emplace(RowsetKey(units[i].m_nOwnerKey32, units[i].m_nOwnerKey16), i);
  // A rowset row met again (a stale copy of a page) counts its rows once: a table's
  // count is the sum over its rowsets, not over the rows that name them. A row on a page
  // the PFS marks free counts none and names no lost table: dropped tables leave such
  // copies behind.
  std::unordered_set<uint64_t> countedRowsets;
  e.WalkPages(e.m_arrRowsetPages, [&](const CatalogRecord& rec) {
    RowsetRow2005 row;
    if (!DecodeRowsetRow2005(rec.bytes, &row).ok() || row.indexId > 1) return RowVerdict::kCounted;
    const bool counts = !rec.onFreePage;
    const int64_t rows = counts && countedRowsets.insert(RowsetKey(row.key32, row.key16)).second ? row.rowCount : 0;
    auto it = tables.find(row.ownerId);
    if (it == tables.end()) {
      if (counts) e.catalogReadState().unlistedOwnerRows[row.ownerId] += rows;
      return RowVerdict::kCounted;
    }
    StructTable& t = *it->second;
    if (VersionReadsStorageDetails(app.m_version.current)) {
      std::string guid = GuidText(row.guid);
      if (!guid.empty()) t.m_strRowsetGuid = guid;
      t.m_nCompressionLevel = row.compression;
    }
    if (!t.m_bRowsetKeySet) {
      t.m_nRowsetKey32 = row.key32;
      t.m_nRowsetKey16 = row.key16;
      t.m_bRowsetKeySet = 1;
    }
    t.m_nRowsetIndexId = uint16_t(row.indexId);
    if (counts) t.m_nCatalogRowCount = std::max<int64_t>(t.m_nCatalogRowCount, 0) + rows;
    const auto [lvFirst, lvEnd] = e.catalogReadState().largeValueUnits.equal_range(RowsetKey(row.key32, row.key16));
    for (auto lv = lvFirst; lv != lvEnd; ++lv)
      if (std::find(t.m_listLargeValueUnitIds.begin(), t.m_listLargeValueUnitIds.end(), lv->second) ==
          t.m_listLargeValueUnitIds.end())
        t.m_listLargeValueUnitIds.push_back(lv->second);
    auto u = unitByOwner.find(RowsetKey(row.key32, row.key16));
    if (u != unitByOwner.end()) {
      const StructAllocUnit& unit = units[u->second];
      t.m_listAllocUnitIds.push_back(unit.m_nAllocUnitId);
      t.m_nUsedPages = unit.m_nUnitUsedPages;
      t.m_arrIamPages.insert(t.m_arrIamPages.end(), unit.m_arrUnitIamPages.begin(), unit.m_arrUnitIamPages.end());
      // A unit without a map whose rowset counts rows lost its map's pointer.
      if (unit.m_bFirstIamLost || (unit.m_arrUnitIamPages.empty() && rows > 0)) t.m_bFirstIamLost = true;
    }
    return RowVerdict::kCounted;
  });
  // Every table keeps its rows in the in-row-data unit of a rowset: without one its
  // rows cannot be found (the unit's or the rowset's row was lost).
  MarkTablesNotReadable(e, [](const StructTable& t) { return !t.m_listAllocUnitIds.empty(); });
}

void ReadRowsetColumns(CatalogRead& e) {
  AppState& app = e.app();
  auto tables = TablesByRowsetKey(e);
  bool details = VersionReadsStorageDetails(app.m_version.current);
  // With a page of column rows lost, the stored columns no listed column matches are
  // columns the catalog lost (without that loss they are dropped ones).
  const bool columnRowsLost = e.catalogReadState().columnRowsLost;
  e.WalkPages(e.m_arrRowsetColumnPages, [&](const CatalogRecord& rec) {
    RowsetColumnRow2005 row;
    const Status s = DecodeRowsetColumnRow2005(rec.bytes, &row);
    if (s.IsNotFound()) return RowVerdict::kSkipped;
    if (!s.ok() || row.columnIdHigh != 0) return RowVerdict::kCounted;
    auto it = tables.find(RowsetKey(row.key32, row.key16));
    if (it == tables.end()) return RowVerdict::kCounted;
    StructColumn* c = it->second->FindColumn(row.columnId);
    if (!c) {
      // Column id 0 is no column of the table's own (the uniquifier of a clustered index).
      if (columnRowsLost && !rec.onFreePage && row.columnId != 0)
        e.catalogReadState().lostColumns.emplace(it->second, row.columnId);
      return RowVerdict::kCounted;
    }
    if (details) {
      std::string guid = GuidText(row.guid);
      if (!guid.empty()) c->m_strColumnGuid = guid;
    }
    if (app.m_version.sql2008Plus) {
      c->m_nLeafOffset = row.leafOffset;
      c->m_nColumnId2005 = row.storageId;
      c->m_nNullBit = row.nullBit;
      c->m_nColumnId2012 = row.columnId2012;
    } else {
      c->m_nRowsetColumnId = row.storageId;
    }
    return RowVerdict::kCounted;
  });
  CountDamagedColumns(e);
}

void ReadColumnOffsets2005(CatalogRead& e) {
  auto tables = TablesByRowsetKey(e);
  e.WalkPages(e.m_arrObject13Pages, [&](const CatalogRecord& rec) {
    ColumnOffsetRow2005 row;
    const Status s = DecodeColumnOffsetRow2005(rec.bytes, &row);
    if (s.IsNotFound()) return RowVerdict::kSkipped;
    if (!s.ok()) return RowVerdict::kCounted;
    auto it = tables.find(RowsetKey(row.key32, row.key16));
    if (it == tables.end()) return RowVerdict::kCounted;
    for (auto& c : it->second->m_listColumns) {
      if (c.m_bLeafPositionTaken || c.m_nRowsetColumnId != row.storageId) continue;
      c.m_nLeafOffset = row.leafOffset;
      c.m_nColumnId2005 = row.columnId;
      c.m_nNullBit = row.nullBit;
      c.m_bLeafPositionTaken = 1;
      break;
    }
    return RowVerdict::kCounted;
  });
  e.m_arrRowsetColumnPages.clear();
}

}  // namespace mq
