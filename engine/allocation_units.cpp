// Allocation units (system table 7), rowsets (5) and rowset columns (3 on 2008 or
// later, 4 and 13 on 2005): the storage of each table and the place of each column.
#include "engine/allocation_units.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/catalog_walk.h"
#include "engine/database_files.h"
#include "engine/iam_chain.h"
#include "engine/iam_page.h"
#include "engine/lost_tables.h"
#include "engine/page.h"
#include "engine/page_slots.h"
#include "engine/storage_rows_2005.h"

namespace mq {
namespace {

bool VersionReadsStorageDetails(uint16_t v) { return v == 655 || v == 661 || v == 700 || v == 705 || v == 706; }

uint64_t RowsetKey(uint32_t k32, uint16_t k16) { return (uint64_t(k16) << 32) | k32; }

// Allocation unit types.
constexpr uint8_t kInRowUnit = 1, kLargeValueUnit = 2, kRowOverflowUnit = 3;

// Tables by rowset key (the first table with a key wins).
std::unordered_map<uint64_t, StructTable*> TablesByRowsetKey(Catalog& catalog) {
  std::unordered_map<uint64_t, StructTable*> map;
  for (auto& t : catalog.m_listTables)
    if (t->m_bRowsetKeySet) map.emplace(RowsetKey(t->m_nRowsetKey32, t->m_nRowsetKey16), t.get());
  return map;
}

// A unit or rowset id as the server shows it, from the bytes 2 to 7 that the rows and
// page headers keep (bytes 0 and 1 are 0 in every id the server gives out).
std::string StorageIdText(uint32_t key32, uint16_t key16) {
  return std::to_string((uint64_t(key16) << 48) | (uint64_t(key32) << 16));
}

// A unit row whose first IAM page is an IAM page of another unit does not hold together.
// When no unit row names the unit the map names, and another row names the row's own id,
// the row's id is the damage: the unit is the map's. Otherwise the pointer or the map's
// header may be the damage: the table's read finds the map another unit's, names it, and
// finds the unit's pages by their headers.
void CheckUnitIds(DatabaseFiles& files, std::vector<StructAllocUnit>& units,
                  const std::unordered_map<uint64_t, int>& rowsOfUnit) {
  auto rowsOf = [&](uint64_t unit) {
    auto it = rowsOfUnit.find(unit);
    return it == rowsOfUnit.end() ? 0 : it->second;
  };
  for (StructAllocUnit& u : units) {
    if (u.m_bOnFreePage || u.m_arrUnitIamPages.empty() || rowsOf(u.m_nAllocUnitId) < 2) continue;
    const TableIAMAddress& first = u.m_arrUnitIamPages.front();
    PageHeader h;
    if (!files.ReadPageHeader(first.m_wFileId, first.PageId(), &h).ok() || h.typeWord != kIamPageWord ||
        h.unitId() == u.m_nAllocUnitId || rowsOf(h.unitId()) != 0)
      continue;
    files.ReportDamage(u.m_strRowPlace + ": its allocation unit id (" +
                   StorageIdText(uint32_t(u.m_nAllocUnitId), uint16_t(u.m_nAllocUnitId >> 32)) +
                   ") is another unit's; the unit its allocation map names (" + StorageIdText(h.objectId, h.indexId) +
                   ") is taken");
    u.m_nAllocUnitId = h.unitId();
  }
}

// One rowset keeps one in-row unit: two unit rows that name one owner cannot both hold.
void CheckUnitOwners(DatabaseFiles& files, std::vector<StructAllocUnit>& units) {
  std::unordered_map<uint64_t, std::vector<size_t>> byOwner;
  for (size_t i = 0; i < units.size(); ++i)
    if (!units[i].m_bOnFreePage) byOwner[RowsetKey(units[i].m_nOwnerKey32, units[i].m_nOwnerKey16)].push_back(i);
  for (size_t i = 0; i < units.size(); ++i) {
    const StructAllocUnit& u = units[i];
    if (u.m_bOnFreePage) continue;
    const std::vector<size_t>& same = byOwner[RowsetKey(u.m_nOwnerKey32, u.m_nOwnerKey16)];
    if (same.size() < 2 || same.front() != i) continue;
    std::string places;
    for (size_t k : same) {
      places += (places.empty() ? "the " : " and the ") + units[k].m_strRowPlace;
      units[k].m_bOwnerShared = true;
    }
    files.ReportDamage(places + " name one rowset (id " + StorageIdText(u.m_nOwnerKey32, u.m_nOwnerKey16) +
                   ") as their owner");
  }
}

// A rowset row as read, kept until every row is read.
struct HeldRowsetRow {
  RowsetRow2005 row;  // row.guid is not kept: the page it points into is gone
  std::string guid;
  bool onFreePage = false;
  std::string place;
  bool damaged = false;  // its id is another rowset's: not joined to its table
};

// The columns of a rowset as its rowset-column rows list them, from pages not marked free.
struct RowsetColumns {
  std::set<uint16_t> tableColumnIds;  // a table's own columns: not column id 0 (the uniquifier)
  int stored = 0;                     // every column its records hold
};
std::unordered_map<uint64_t, RowsetColumns> RowsetColumnsByKey(DatabaseFiles& files, const PageList& rowsetColumnPages) {
  std::unordered_map<uint64_t, RowsetColumns> byKey;
  CatalogWalkOptions quiet;
  quiet.progress = false;
  quiet.countRows = false;
  WalkCatalogPages(files, rowsetColumnPages, [&](const CatalogRecord& rec) {
    RowsetColumnRow2005 row;
    if (rec.onFreePage || !DecodeRowsetColumnRow2005(rec.bytes, &row).ok() || row.columnIdHigh != 0)
      return RowVerdict::kSkipped;
    RowsetColumns& c = byKey[RowsetKey(row.key32, row.key16)];
    ++c.stored;
    if (row.columnId != 0) c.tableColumnIds.insert(row.columnId);
    return RowVerdict::kSkipped;
  }, quiet);
  return byKey;
}

// The column count of the first plain record on a data page of an uncompressed unit,
// found through its map (its single pages, then its extents; a few pages at most), or
// nullopt when there is none.
std::optional<uint16_t> UnitRecordColumns(DatabaseFiles& files, const StructAllocUnit& u) {
  if (u.m_arrUnitIamPages.empty()) return std::nullopt;
  const TableIAMAddress& first = u.m_arrUnitIamPages.front();
  Page iam;
  IamPage map;
  if (!files.ReadPage(first.m_wFileId, first.PageId(), &iam).ok() || iam.header.typeWord != kIamPageWord ||
      !DecodeIamPage(iam.view(), iam.header.slotCount, &map).ok())
    return std::nullopt;
  std::vector<IamPagePointer> pages;
  for (const IamRecord& r : map.records) {
    pages.insert(pages.end(), r.singlePages.begin(), r.singlePages.end());
    for (uint64_t extent : r.extents)
      for (size_t i = 0; i < kExtentPages; ++i) pages.push_back({r.range.fileId, uint32_t(extent + i)});
  }
  constexpr size_t kPagesLooked = 16;
  for (size_t i = 0; i < pages.size() && i < kPagesLooked; ++i) {
    Page page;
    if (!files.ReadPage(pages[i].fileId, pages[i].pageId, &page).ok() || !page.header.isDataPage2005() ||
        page.header.unitId() != u.m_nAllocUnitId)
      continue;
    const ByteView v = page.view();
    const PageSlots slots(v, page.header.slotCount);
    for (size_t k = 0; k < slots.size(); ++k) {
      const Slot slot = slots[k];
      if (slot.kind != SlotEntry::kRecord) continue;
      const std::optional<ByteView> rest = v.Sub(slot.offset, v.size() - slot.offset);
      const std::optional<uint8_t> status = rest ? rest->U8(0) : std::nullopt;
      if (!status || RecordTypeOf(*status) != RecordType::kPrimary) continue;
      if (const std::optional<uint16_t> columns = FixedVarColumnCount(*rest)) return columns;
    }
  }
  return std::nullopt;
}

// The ids of the columns a table's rows store.
std::set<uint16_t> StoredColumnIds(const StructTable& t) {
  std::set<uint16_t> ids;
  for (const StructColumn& c : t.m_listColumns)
    if (!c.m_bIsComputed && !c.m_bIsColumnSet) ids.insert(c.m_nColumnId);
  return ids;
}

// A rowset id is given out once: rowset rows (of any index) of two objects or indexes
// that name one id cannot both hold. A listed table's row among them whose columns are
// not the rowset's (by its rowset-column rows) is the damaged one: the table takes the
// rowset that no rowset row names, that has an in-row unit, and whose columns are its
// own, when there is one such rowset alone; else the row is not joined to its table
// (*damaged), whose rows are then not read. When the rowset's columns are not known, or
// are those of two of the tables, none of the rows is joined.
void CheckSharedRowsetIds(DatabaseFiles& files, const PageList& rowsetColumnPages,
                          const std::vector<StructAllocUnit>& units,
                          const std::unordered_map<int32_t, StructTable*>& tables, std::vector<HeldRowsetRow>& held,
                          std::unordered_set<const StructTable*>* damaged) {
  std::map<uint64_t, std::vector<HeldRowsetRow*>> byKey;
  for (HeldRowsetRow& h : held)
    if (!h.onFreePage) byKey[RowsetKey(h.row.key32, h.row.key16)].push_back(&h);
  std::vector<uint64_t> sharedKeys;
  for (const auto& [key, rows] : byKey)
    if (std::any_of(rows.begin(), rows.end(), [&](const HeldRowsetRow* o) {
          return o->row.ownerId != rows.front()->row.ownerId || o->row.indexId != rows.front()->row.indexId;
        }))
      sharedKeys.push_back(key);
  if (sharedKeys.empty()) return;
  const auto columns = RowsetColumnsByKey(files, rowsetColumnPages);
  auto columnsOf = [&](uint64_t key) {
    auto it = columns.find(key);
    return it == columns.end() ? std::set<uint16_t>() : it->second.tableColumnIds;
  };
  auto tableOf = [&](const HeldRowsetRow* h) -> StructTable* {
    auto it = tables.find(h->row.ownerId);
    return h->row.indexId <= 1 && it != tables.end() ? it->second : nullptr;
  };
  // Rowsets an in-row unit names that no rowset row names: a damaged row's own, maybe.
  std::vector<uint64_t> unnamed;
  for (const StructAllocUnit& u : units) {
    const uint64_t key = RowsetKey(u.m_nOwnerKey32, u.m_nOwnerKey16);
    if (!u.m_bOnFreePage && !u.m_bOwnerShared && !byKey.count(key)) unnamed.push_back(key);
  }
  for (uint64_t key : sharedKeys) {
    std::vector<HeldRowsetRow*>& rows = byKey[key];
    const std::set<uint16_t> rowsetColumns = columnsOf(key);
    // The tables whose columns are the rowset's: one of them keeps it.
    std::set<int32_t> keepers;
    for (const HeldRowsetRow* h : rows)
      if (const StructTable* t = tableOf(h); t && !rowsetColumns.empty() && StoredColumnIds(*t) == rowsetColumns)
        keepers.insert(h->row.ownerId);
    if (rowsetColumns.empty() || keepers.size() > 1) {
      std::string text;
      for (HeldRowsetRow* h : rows) {
        text += (text.empty() ? "the " : " and the ") + h->place + " (object id " + std::to_string(h->row.ownerId) +
                ", index id " + std::to_string(h->row.indexId) + ")";
        h->damaged = true;
        if (StructTable* t = tableOf(h)) damaged->insert(t);
      }
      files.ReportDamage(text + " name one rowset (id " + StorageIdText(uint32_t(key), uint16_t(key >> 32)) + ")");
      continue;
    }
    // Each other table's row is the damaged one.
    for (HeldRowsetRow* h : rows) {
      StructTable* t = tableOf(h);
      if (!t || keepers.count(h->row.ownerId)) continue;
      std::string others;
      for (const HeldRowsetRow* o : rows)
        if (o->row.ownerId != h->row.ownerId)
          others += (others.empty() ? "" : ", ") + std::to_string(o->row.ownerId);
      std::string text = h->place + " (" + t->m_strTableName + "): its rowset id (" +
                         StorageIdText(h->row.key32, h->row.key16) + ") is also named by the rowset row of object id " +
                         others + ", and the rowset's columns are not the table's";
      const std::set<uint16_t> own = StoredColumnIds(*t);
      std::vector<uint64_t> fits;
      for (uint64_t k : unnamed)
        if (columnsOf(k) == own) fits.push_back(k);
      if (fits.size() == 1) {
        h->row.key32 = uint32_t(fits.front());
        h->row.key16 = uint16_t(fits.front() >> 32);
        text += "; the rowset " + StorageIdText(h->row.key32, h->row.key16) +
                ", which no rowset row names and whose columns are the table's, is taken";
        unnamed.erase(std::find(unnamed.begin(), unnamed.end(), fits.front()));
      } else {
        h->damaged = true;
        damaged->insert(t);
      }
      files.ReportDamage(text);
    }
  }
}


// Two in-row units that name one rowset, with one rowset of a table that no unit names:
// one unit is that rowset's. The one whose records hold as many columns as that rowset
// lists, where the other's hold as many as the named rowset lists and the two counts
// differ, is taken as its unit; otherwise neither is joined (CheckUnitOwners). Rowsets
// of compressed rows are not compared.
void ResolveSharedUnits(DatabaseFiles& files, const PageList& rowsetColumnPages, std::vector<StructAllocUnit>& units,
                        const std::vector<HeldRowsetRow>& held) {
  std::map<uint64_t, std::vector<size_t>> shared;
  std::unordered_set<uint64_t> owned;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint64_t key = RowsetKey(units[i].m_nOwnerKey32, units[i].m_nOwnerKey16);
    if (units[i].m_bOwnerShared) shared[key].push_back(i);
    else owned.insert(key);
  }
  if (shared.size() != 1 || shared.begin()->second.size() != 2) return;
  const uint64_t key = shared.begin()->first;
  const HeldRowsetRow* named = nullptr;
  std::vector<const HeldRowsetRow*> unowned;
  for (const HeldRowsetRow& h : held) {
    if (h.onFreePage || h.damaged || h.row.indexId > 1) continue;
    const uint64_t k = RowsetKey(h.row.key32, h.row.key16);
    if (k == key) named = &h;
    else if (!owned.count(k) && std::none_of(unowned.begin(), unowned.end(), [&](const HeldRowsetRow* o) {
               return RowsetKey(o->row.key32, o->row.key16) == k;
             }))
      unowned.push_back(&h);
  }
  if (!named || unowned.size() != 1) return;
  // A 2005 rowset row keeps no compression level (its column count lies there).
  if (files.app().m_version.sql2008Plus && (named->row.compression != 0 || unowned.front()->row.compression != 0)) return;
  const HeldRowsetRow& other = *unowned.front();
  const uint64_t otherKey = RowsetKey(other.row.key32, other.row.key16);
  const auto columns = RowsetColumnsByKey(files, rowsetColumnPages);
  auto stored = [&](uint64_t k) {
    auto it = columns.find(k);
    return it == columns.end() ? 0 : it->second.stored;
  };
  const int namedColumns = stored(key), otherColumns = stored(otherKey);
  if (namedColumns == 0 || otherColumns == 0 || namedColumns == otherColumns) return;
  const size_t a = shared.begin()->second[0], b = shared.begin()->second[1];
  const std::optional<uint16_t> ca = UnitRecordColumns(files, units[a]), cb = UnitRecordColumns(files, units[b]);
  if (!ca || !cb) return;
  size_t moved;
  if (*ca == namedColumns && *cb == otherColumns) moved = b;
  else if (*cb == namedColumns && *ca == otherColumns) moved = a;
  else return;
  units[a].m_bOwnerShared = units[b].m_bOwnerShared = false;
  units[moved].m_nOwnerKey32 = other.row.key32;
  units[moved].m_nOwnerKey16 = other.row.key16;
  files.ReportDamage(units[moved].m_strRowPlace + ": its records hold " + std::to_string(otherColumns) +
                 " columns, as the rowset " + StorageIdText(other.row.key32, other.row.key16) +
                 " that no allocation unit names lists, not " + std::to_string(namedColumns) +
                 " as the rowset it names; it is taken as that rowset's");
}
}  // namespace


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

AllocationUnitRows ReadAllocationUnits(DatabaseFiles& files, const PageList& allocUnitPages) {
  AllocationUnitRows found;
  auto& units = found.inRow;
  auto& largeValueUnits = found.largeValueUnits;
  // The unit rows that name each unit id, of any type, on pages not marked free.
  std::unordered_map<uint64_t, int> rowsOfUnit;
  WalkCatalogPages(files, allocUnitPages, [&](const CatalogRecord& rec) {
    AllocationUnitRow2005 row;
    if (!DecodeAllocationUnitRow2005(rec.bytes, &row).ok()) return RowVerdict::kSkipped;
    if (!rec.onFreePage) ++rowsOfUnit[UnitIdOf(row.unitId, row.unitIndexId)];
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
    u.m_arrUnitIamPages = FollowIamChain(files, row.firstIamPage, row.firstIamFile);
    u.m_bFirstIamLost = FirstIamLost(row.firstIamPage, row.firstIamFile, row.usedPages > 0);
    u.m_bOnFreePage = rec.onFreePage;
    u.m_strRowPlace = CatalogRowPlace("allocation-unit", rec);
    units.push_back(std::move(u));
    return RowVerdict::kCounted;
  });
  CheckUnitIds(files, units, rowsOfUnit);
  CheckUnitOwners(files, units);
  return found;
}

UnlistedOwnerRows ReadRowsets(DatabaseFiles& files, const PageList& rowsetPages, const PageList& rowsetColumnPages,
                              AllocationUnitRows& unitRows, const ObjectRowIds& objectRows, Catalog& catalog) {
  UnlistedOwnerRows unlisted;
  std::vector<StructAllocUnit>& units = unitRows.inRow;
  AppState& app = files.app();
  auto tables = catalog.TablesById();
  std::vector<HeldRowsetRow> held;
  WalkCatalogPages(files, rowsetPages, [&](const CatalogRecord& rec) {
    HeldRowsetRow h;
    if (!DecodeRowsetRow2005(rec.bytes, &h.row).ok()) return RowVerdict::kCounted;
    h.guid = GuidText(h.row.guid);
    h.row.guid = ByteView();
    h.onFreePage = rec.onFreePage;
    h.place = CatalogRowPlace("rowset", rec);
    held.push_back(std::move(h));
    return RowVerdict::kCounted;
  });
  std::unordered_set<const StructTable*> storageDamaged;
  CheckSharedRowsetIds(files, rowsetColumnPages, units, tables, held, &storageDamaged);
  ResolveSharedUnits(files, rowsetColumnPages, units, held);
  // Units by owner key; the first unit of a rowset is the one attached. A unit whose
  // owner another unit names too is attached to none.
  std::unordered_map<uint64_t, size_t> unitByOwner;
  for (size_t i = 0; i < units.size(); ++i)
    if (!units[i].m_bOwnerShared) unitByOwner.emplace(RowsetKey(units[i].m_nOwnerKey32, units[i].m_nOwnerKey16), i);
  // A rowset row met again (a stale copy of a page) counts its rows once: a table's
  // count is the sum over its rowsets, not over the rows that name them. A row on a page
  // the PFS marks free counts none and names no lost table: dropped tables leave such
  // copies behind.
  std::unordered_set<uint64_t> countedRowsets;
  for (const HeldRowsetRow& h : held) {
    const RowsetRow2005& row = h.row;
    const uint64_t key = RowsetKey(row.key32, row.key16);
    if (row.indexId > 1 || h.damaged) continue;
    const bool counts = !h.onFreePage;
    const int64_t rows = counts && countedRowsets.insert(key).second ? row.rowCount : 0;
    auto it = tables.find(row.ownerId);
    if (it == tables.end()) {
      if (counts) unlisted[row.ownerId] += rows;
      continue;
    }
    StructTable& t = *it->second;
    if (VersionReadsStorageDetails(app.m_version.current)) {
      if (!h.guid.empty()) t.m_strRowsetGuid = h.guid;
      t.m_nCompressionLevel = row.compression;
    }
    if (!t.m_bRowsetKeySet) {
      t.m_nRowsetKey32 = row.key32;
      t.m_nRowsetKey16 = row.key16;
      t.m_bRowsetKeySet = 1;
    }
    t.m_nRowsetIndexId = uint16_t(row.indexId);
    if (counts) t.m_nCatalogRowCount = std::max<int64_t>(t.m_nCatalogRowCount, 0) + rows;
    const auto [lvFirst, lvEnd] = unitRows.largeValueUnits.equal_range(key);
    for (auto lv = lvFirst; lv != lvEnd; ++lv)
      if (std::find(t.m_listLargeValueUnitIds.begin(), t.m_listLargeValueUnitIds.end(), lv->second) ==
          t.m_listLargeValueUnitIds.end())
        t.m_listLargeValueUnitIds.push_back(lv->second);
    auto u = unitByOwner.find(key);
    if (u != unitByOwner.end()) {
      const StructAllocUnit& unit = units[u->second];
      t.m_listAllocUnitIds.push_back(unit.m_nAllocUnitId);
      t.m_nUsedPages = unit.m_nUnitUsedPages;
      t.m_arrIamPages.insert(t.m_arrIamPages.end(), unit.m_arrUnitIamPages.begin(), unit.m_arrUnitIamPages.end());
      // A unit without a map whose rowset counts rows lost its map's pointer.
      if (unit.m_bFirstIamLost || (unit.m_arrUnitIamPages.empty() && rows > 0)) t.m_bFirstIamLost = true;
    }
  }
  // Every table keeps its rows in the in-row-data unit of a rowset: without one its
  // rows cannot be found (the unit's or the rowset's row was lost or is damaged).
  MarkTablesNotReadable(catalog, objectRows, [&](const StructTable& t) {
    return !t.m_listAllocUnitIds.empty() && !storageDamaged.count(&t);
  });
  return unlisted;
}

void ReadRowsetColumns(DatabaseFiles& files, const PageList& rowsetColumnPages, ColumnLoss& loss, Catalog& catalog) {
  AppState& app = files.app();
  auto tables = TablesByRowsetKey(catalog);
  bool details = VersionReadsStorageDetails(app.m_version.current);
  // With a page of column rows lost, the stored columns no listed column matches are
  // columns the catalog lost (without that loss they are dropped ones).
  const bool columnRowsLost = loss.rowsLost;
  WalkCatalogPages(files, rowsetColumnPages, [&](const CatalogRecord& rec) {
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
        loss.columns.emplace(it->second, row.columnId);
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
  CountDamagedColumns(loss);
}

void ReadColumnOffsets2005(DatabaseFiles& files, const PageList& columnOffsetPages, Catalog& catalog) {
  auto tables = TablesByRowsetKey(catalog);
  WalkCatalogPages(files, columnOffsetPages, [&](const CatalogRecord& rec) {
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
}

}  // namespace mq
