// Allocation units (system table 7), rowsets (5) and rowset columns (3 on 2008 or
// later, 4 and 13 on 2005): the storage of each table and the place of each column.
#include "engine/catalog_read/allocation_units.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/catalog_read/column_rows.h"
#include "engine/catalog_read/lost_tables.h"
#include "engine/files/database_files.h"
#include "engine/files/iam_chain.h"
#include "engine/page/iam_page.h"
#include "engine/page/page.h"
#include "engine/page/page_slots.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/storage_rows_2005.h"
#include "values/sql_types.h"

namespace mq {
namespace {

bool VersionReadsStorageDetails(uint16_t v) { return v == 655 || v == 661 || v == 700 || v == 705 || v == 706; }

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
    if (!files.store().ReadPageHeader(first.m_wFileId, first.PageId(), &h).ok() || h.typeWord != kIamPageWord ||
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

// The rowset-column rows of pages not marked free, by rowset.
RowsetColumnMap ReadRowsetColumnMap(DatabaseFiles& files, const PageList& rowsetColumnPages) {
  RowsetColumnMap byKey;
  CatalogWalkOptions quiet;
  quiet.progress = false;
  quiet.countRows = false;
  quiet.freePages = true;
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
  if (!files.store().ReadPage(first.m_wFileId, first.PageId(), &iam).ok() || iam.header.typeWord != kIamPageWord ||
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
    if (!files.store().ReadPage(pages[i].fileId, pages[i].pageId, &page).ok() || !page.header.isDataPage2005() ||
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

// A 2008-or-later rowset-column row is a second witness of its column's row: the type its
// values are stored as is the column's (a CLR type's are varbinary), it is NOT NULL as the
// column is, and its place in the records overlaps no other column's (FixedColumnPlaces,
// given it here). A type stored otherwise: which row is damaged is not known, and nothing
// tells how to read the values; named, and false (the column is to be left out). NOT NULL
// otherwise: named and counted, and the column read nullable, which holds the values
// either row lets the records hold.
bool CheckAgainstColumnRow(DatabaseFiles& files, const CatalogRecord& rec, const RowsetColumnRow2005& row,
                           StructTable& table, StructColumn& c, FixedColumnPlaces& places, Catalog& catalog) {
  const std::string place = CatalogRowPlace("rowset-column", rec) + " (column " + std::to_string(row.columnId) +
                            " of " + table.m_strTableName + ", named " + c.m_strColumnName + "): ";
  const bool clr = c.m_nSystemTypeId == uint8_t(SqlTypeId::kClr) && row.storedType == uint8_t(SqlTypeId::kVarBinary);
  if (row.storedType != c.m_nSystemTypeId && !clr) {
    files.ReportDamage(place + "its values are stored as type id " + std::to_string(row.storedType) +
                       ", its column row says type id " + std::to_string(c.m_nSystemTypeId) +
                       "; the column is left out");
    return false;
  }
  const bool notNull = (*row.status & kRowsetColumnNotNull) != 0;
  if (notNull != ((c.m_nColumnStatus & 1) != 0)) {
    files.ReportDamage(place + (notNull ? "it says NOT NULL, its column row nullable"
                                        : "it says nullable, its column row NOT NULL") +
                       "; the column is read nullable");
    c.m_nColumnStatus = uint8_t(c.m_nColumnStatus & ~1u);
    c.m_strTypeDefinition = ComposeColumnTypeText(files.app(), c);
    ++catalog.m_nDefinitionsLost;
  }
  const int16_t leaf = int16_t(row.leafOffset);
  if (leaf != 0 && !c.m_bIsSparse && !c.m_bIsColumnSet)
    places.Add(rec, table, row.columnId, leaf, leaf > 0 ? int(c.m_nMaxLength) : 1,
               c.m_nSystemTypeId == uint8_t(SqlTypeId::kBit), "rowset-column");
  return true;
}

// Each stored column of a table has one storage row, and each storage row one place in
// the records: its column number there (1 to 65535: a record counts its columns in 16
// bits) and, on 2008 or later, its null bit, are no other live column's. Two rows that
// name one column or one place cannot both be right, and nothing tells which is: both
// are damaged rows, named, and their columns left out (never read at another's place).
class StoragePlaces {
 public:
  // number: the column's number in the records, whole; nullBit: 0 where the row keeps none.
  void Add(const CatalogRecord& rec, StructTable& table, uint16_t columnId, uint32_t number, uint32_t nullBit,
           const char* kind) {
    rows_[&table].push_back({CatalogRowPlace(kind, rec), columnId, number, nullBit});
  }
  void Report(DatabaseFiles& files, ColumnLoss& loss) {
    for (auto& [table, rows] : rows_) {
      std::map<size_t, std::string> faults;  // by row, the first fault found
      auto fault = [&](size_t i, const std::string& why) { faults.emplace(i, why); };
      for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].number == 0 || rows[i].number > 0xFFFF)
          fault(i, "its column number in the records (" + std::to_string(rows[i].number) + ") is none a record holds");
        for (size_t j = 0; j < rows.size(); ++j) {
          if (j == i) continue;
          if (rows[i].columnId != 0 && rows[i].columnId == rows[j].columnId)
            fault(i, "the " + rows[j].place + " names its column too");
          else if (rows[i].number == rows[j].number)
            fault(i, "its column number in the records (" + std::to_string(rows[i].number) + ") is also that of the " +
                         rows[j].place);
          else if (rows[i].nullBit != 0 && rows[i].nullBit == rows[j].nullBit)
            fault(i, "its null bit (" + std::to_string(rows[i].nullBit) + ") is also that of the " + rows[j].place);
        }
      }
      std::set<uint16_t> leftOut;
      for (const auto& [i, why] : faults) {
        const Row& r = rows[i];
        const bool listed = r.columnId != 0 && table->FindColumn(r.columnId) != nullptr;
        files.ReportDamage(r.place + " (column " + std::to_string(r.columnId) + " of " + table->m_strTableName +
                           "): " + why + (listed || leftOut.count(r.columnId) ? "; the column is left out" : ""));
        if (listed) leftOut.insert(r.columnId);
      }
      for (uint16_t id : leftOut) LeaveOutColumn(*table, id, loss);
    }
    rows_.clear();
  }

 private:
  struct Row {
    std::string place;
    uint16_t columnId = 0;
    uint32_t number = 0, nullBit = 0;
  };
  std::map<StructTable*, std::vector<Row>> rows_;
};

// The ids of the columns a table's rows store.
std::set<uint16_t> StoredColumnIds(const StructTable& t) {
  std::set<uint16_t> ids;
  for (const StructColumn& c : t.m_listColumns)
    if (!c.m_bIsComputed && !c.m_bIsColumnSet) ids.insert(c.m_nColumnId);
  return ids;
}

// A rowset's columns as its rowset-column rows list them; none when no row does.
const RowsetColumns& ColumnsOfRowset(const RowsetColumnMap& columns, uint64_t key) {
  static const RowsetColumns kNone;
  auto it = columns.find(key);
  return it == columns.end() ? kNone : it->second;
}

// The listed table a heap's or clustered index's rowset row belongs to, or nullptr.
StructTable* TableOfRow(const std::unordered_map<int32_t, StructTable*>& tables, const HeldRowsetRow& h) {
  auto it = tables.find(h.row.ownerId);
  return h.row.indexId <= 1 && it != tables.end() ? it->second : nullptr;
}

}  // namespace

std::vector<std::string> CheckSharedRowsetIds(const SharedIdEvidence& evidence,
                                              const std::vector<StructAllocUnit>& units,
                                              const std::unordered_map<int32_t, StructTable*>& tables,
                                              std::vector<HeldRowsetRow>& held,
                                              std::unordered_set<const StructTable*>& storageDamaged) {
  std::vector<std::string> damage;
  // The rows (by their place in held) that name each rowset, in key order.
  std::map<uint64_t, std::vector<size_t>> rowsOfKey;
  for (size_t i = 0; i < held.size(); ++i)
    if (!held[i].onFreePage) rowsOfKey[RowsetKey(held[i].row.key32, held[i].row.key16)].push_back(i);
  std::vector<uint64_t> sharedKeys;
  for (const auto& [key, rows] : rowsOfKey)
    for (size_t i : rows)
      if (held[i].row.ownerId != held[rows.front()].row.ownerId || held[i].row.indexId != held[rows.front()].row.indexId) {
        sharedKeys.push_back(key);
        break;
      }
  if (sharedKeys.empty()) return damage;
  const RowsetColumnMap& columns = evidence.rowsetColumns();
  // Rowsets an in-row unit names that no rowset row names: a damaged row's own, maybe.
  std::vector<uint64_t> unnamed;
  for (const StructAllocUnit& u : units) {
    const uint64_t key = RowsetKey(u.m_nOwnerKey32, u.m_nOwnerKey16);
    if (!u.m_bOnFreePage && !u.m_bOwnerShared && !rowsOfKey.count(key)) unnamed.push_back(key);
  }
  for (uint64_t key : sharedKeys) {
    const std::vector<size_t>& rows = rowsOfKey[key];
    const std::set<uint16_t>& rowsetColumns = ColumnsOfRowset(columns, key).tableColumnIds;
    // The tables whose columns are the rowset's: one of them keeps it.
    std::set<int32_t> keepers;
    for (size_t i : rows)
      if (const StructTable* t = TableOfRow(tables, held[i]);
          t && !rowsetColumns.empty() && StoredColumnIds(*t) == rowsetColumns)
        keepers.insert(held[i].row.ownerId);
    if (rowsetColumns.empty() || keepers.size() > 1) {
      std::string text;
      for (size_t i : rows) {
        HeldRowsetRow& h = held[i];
        text += (text.empty() ? "the " : " and the ") + h.place + " (object id " + std::to_string(h.row.ownerId) +
                ", index id " + std::to_string(h.row.indexId) + ")";
        h.damaged = true;
        if (StructTable* t = TableOfRow(tables, h)) storageDamaged.insert(t);
      }
      damage.push_back(text + " name one rowset (id " + StorageIdText(uint32_t(key), uint16_t(key >> 32)) + ")");
      continue;
    }
    // Each other table's row is the damaged one.
    for (size_t i : rows) {
      HeldRowsetRow& h = held[i];
      StructTable* t = TableOfRow(tables, h);
      if (!t || keepers.count(h.row.ownerId)) continue;
      std::string others;
      for (size_t o : rows)
        if (held[o].row.ownerId != h.row.ownerId)
          others += (others.empty() ? "" : ", ") + std::to_string(held[o].row.ownerId);
      std::string text = h.place + " (" + t->m_strTableName + "): its rowset id (" +
                         StorageIdText(h.row.key32, h.row.key16) + ") is also named by the rowset row of object id " +
                         others + ", and the rowset's columns are not the table's";
      const std::set<uint16_t> own = StoredColumnIds(*t);
      std::vector<uint64_t> fits;
      for (uint64_t k : unnamed)
        if (ColumnsOfRowset(columns, k).tableColumnIds == own) fits.push_back(k);
      if (fits.size() == 1) {
        h.row.key32 = uint32_t(fits.front());
        h.row.key16 = uint16_t(fits.front() >> 32);
        text += "; the rowset " + StorageIdText(h.row.key32, h.row.key16) +
                ", which no rowset row names and whose columns are the table's, is taken";
        unnamed.erase(std::find(unnamed.begin(), unnamed.end(), fits.front()));
      } else {
        h.damaged = true;
        storageDamaged.insert(t);
      }
      damage.push_back(std::move(text));
    }
  }
  return damage;
}

std::optional<std::string> ResolveSharedUnits(const SharedIdEvidence& evidence, std::vector<StructAllocUnit>& units,
                                              const std::vector<HeldRowsetRow>& held) {
  std::map<uint64_t, std::vector<size_t>> shared;
  std::unordered_set<uint64_t> owned;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint64_t key = RowsetKey(units[i].m_nOwnerKey32, units[i].m_nOwnerKey16);
    if (units[i].m_bOwnerShared) shared[key].push_back(i);
    else owned.insert(key);
  }
  if (shared.size() != 1 || shared.begin()->second.size() != 2) return std::nullopt;
  const uint64_t key = shared.begin()->first;
  // The row of the rowset both units name (the last met), and the first row of each
  // rowset no unit names, by key.
  const HeldRowsetRow* named = nullptr;
  std::map<uint64_t, const HeldRowsetRow*> unowned;
  for (const HeldRowsetRow& h : held) {
    if (h.onFreePage || h.damaged || h.row.indexId > 1) continue;
    const uint64_t k = RowsetKey(h.row.key32, h.row.key16);
    if (k == key) named = &h;
    else if (!owned.count(k)) unowned.emplace(k, &h);
  }
  if (!named || unowned.size() != 1) return std::nullopt;
  const auto& [otherKey, otherRow] = *unowned.begin();
  const HeldRowsetRow& other = *otherRow;
  if (evidence.compressionKept && (named->row.compression != 0 || other.row.compression != 0)) return std::nullopt;
  const RowsetColumnMap& columns = evidence.rowsetColumns();
  const int namedColumns = ColumnsOfRowset(columns, key).stored;
  const int otherColumns = ColumnsOfRowset(columns, otherKey).stored;
  if (namedColumns == 0 || otherColumns == 0 || namedColumns == otherColumns) return std::nullopt;
  const size_t a = shared.begin()->second[0], b = shared.begin()->second[1];
  const std::optional<uint16_t> ca = evidence.unitRecordColumns(units[a]), cb = evidence.unitRecordColumns(units[b]);
  if (!ca || !cb) return std::nullopt;
  size_t moved;
  if (*ca == namedColumns && *cb == otherColumns) moved = b;
  else if (*cb == namedColumns && *ca == otherColumns) moved = a;
  else return std::nullopt;
  units[a].m_bOwnerShared = units[b].m_bOwnerShared = false;
  units[moved].m_nOwnerKey32 = other.row.key32;
  units[moved].m_nOwnerKey16 = other.row.key16;
  return units[moved].m_strRowPlace + ": its records hold " + std::to_string(otherColumns) + " columns, as the rowset " +
         StorageIdText(other.row.key32, other.row.key16) + " that no allocation unit names lists, not " +
         std::to_string(namedColumns) + " as the rowset it names; it is taken as that rowset's";
}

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
  }, WithFreePages());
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
  }, WithFreePages());
  std::optional<RowsetColumnMap> rowsetColumns;
  SharedIdEvidence evidence;
  evidence.rowsetColumns = [&]() -> const RowsetColumnMap& {
    if (!rowsetColumns) rowsetColumns = ReadRowsetColumnMap(files, rowsetColumnPages);
    return *rowsetColumns;
  };
  evidence.unitRecordColumns = [&](const StructAllocUnit& u) { return UnitRecordColumns(files, u); };
  evidence.compressionKept = app.m_version.sql2008Plus;
  std::unordered_set<const StructTable*> storageDamaged;
  for (const std::string& line : CheckSharedRowsetIds(evidence, units, tables, held, storageDamaged))
    files.ReportDamage(line);
  if (const std::optional<std::string> line = ResolveSharedUnits(evidence, units, held)) files.ReportDamage(*line);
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
  FixedColumnPlaces places;
  StoragePlaces storage;
  std::set<std::pair<StructTable*, uint16_t>> typesStoredOtherwise;
  WalkCatalogPages(files, rowsetColumnPages, [&](const CatalogRecord& rec) {
    RowsetColumnRow2005 row;
    const Status s = DecodeRowsetColumnRow2005(rec.bytes, &row);
    if (s.IsNotFound()) return RowVerdict::kSkipped;
    if (!s.ok() || row.columnIdHigh != 0) return RowVerdict::kCounted;
    auto it = tables.find(RowsetKey(row.key32, row.key16));
    if (it == tables.end()) return RowVerdict::kCounted;
    if (!rec.onFreePage && !(row.status && (*row.status & kRowsetColumnDropped)))
      storage.Add(rec, *it->second, row.columnId, uint32_t(row.storageIdHigh) << 16 | row.storageId,
                  app.m_version.sql2008Plus ? row.columnId2012 & 0xFFFF : 0, "rowset-column");
    StructColumn* c = it->second->FindColumn(row.columnId);
    if (!c) {
      // Column id 0 is no column of the table's own (the uniquifier of a clustered index).
      if (rec.onFreePage || row.columnId == 0) return RowVerdict::kCounted;
      // A rowset column that is neither dropped nor the uniquifier is a column the table
      // has: without its column row, that row was lost (a damaged one is named already).
      const auto key = std::make_pair(it->second, row.columnId);
      if (row.status && !(*row.status & (kRowsetColumnDropped | kRowsetColumnUniquifier)) &&
          !loss.columns.count(key)) {
        files.ReportDamage(CatalogRowPlace("rowset-column", rec) + ": column " + std::to_string(row.columnId) +
                           " of " + it->second->m_strTableName +
                           " has no column row; the column its rows hold is left out");
        loss.rowsLost = true;
        loss.columns.insert(key);
      } else if (columnRowsLost) {
        loss.columns.insert(key);
      }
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
      // A type word of 0 names no type: such a row keeps neither type nor flags to compare.
      if (row.status && row.storedType != 0 && !(*row.status & (kRowsetColumnDropped | kRowsetColumnUniquifier)) &&
          !rec.onFreePage &&
          !CheckAgainstColumnRow(files, rec, row, *it->second, *c, places, catalog))
        typesStoredOtherwise.insert({it->second, row.columnId});
    } else {
      c->m_nRowsetColumnId = row.storageId;
    }
    return RowVerdict::kCounted;
  }, WithFreePages());
  for (const auto& [table, columnId] : typesStoredOtherwise) LeaveOutColumn(*table, columnId, loss);
  places.ReportOverlapping(files, loss);
  storage.Report(files, loss);
}

void ReadColumnOffsets2005(DatabaseFiles& files, const PageList& columnOffsetPages, ColumnLoss& loss,
                           Catalog& catalog) {
  auto tables = TablesByRowsetKey(catalog);
  StoragePlaces storage;
  WalkCatalogPages(files, columnOffsetPages, [&](const CatalogRecord& rec) {
    ColumnOffsetRow2005 row;
    const Status s = DecodeColumnOffsetRow2005(rec.bytes, &row);
    if (s.IsNotFound()) return RowVerdict::kSkipped;
    if (!s.ok()) return RowVerdict::kCounted;
    auto it = tables.find(RowsetKey(row.key32, row.key16));
    if (it == tables.end()) return RowVerdict::kCounted;
    if (!rec.onFreePage) {
      const auto& columns = it->second->m_listColumns;
      const auto c = std::find_if(columns.begin(), columns.end(),
                                  [&](const StructColumn& k) { return k.m_nRowsetColumnId == row.storageId; });
      storage.Add(rec, *it->second, c == columns.end() ? 0 : c->m_nColumnId, row.columnId, 0, "column-offset");
    }
    for (auto& c : it->second->m_listColumns) {
      if (c.m_bLeafPositionTaken || c.m_nRowsetColumnId != row.storageId) continue;
      c.m_nLeafOffset = row.leafOffset;
      c.m_nColumnId2005 = row.columnId;
      c.m_nNullBit = row.nullBit;
      c.m_bLeafPositionTaken = 1;
      break;
    }
    return RowVerdict::kCounted;
  }, WithFreePages());
  storage.Report(files, loss);
}

}  // namespace mq
