// Allocation units (system table 7), rowsets (5) and rowset columns (3 on 2008 or
// later, 4 and 13 on 2005): the storage of each table and the place of each column.
#include "engine/allocation_units.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "engine/catalog_walk.h"
#include "engine/iam_chain.h"

namespace mq {
namespace {

struct AllocUnitsExtension : DatabaseFiles::Extension {
  std::vector<StructAllocUnit> units;
};

bool VersionReadsStorageDetails(uint16_t v) { return v == 655 || v == 661 || v == 700 || v == 705 || v == 706; }

uint64_t RowsetKey(uint32_t k32, uint16_t k16) { return (uint64_t(k16) << 32) | k32; }

// The GUID a rowset or rowset-column row carries as its only variable column.
std::string RowGuid(ByteView record) {
  if (VariableColumnCount(record) != 1) return std::string();
  auto v = VariableColumn(record, 0);
  if (!v || v->bytes.size() != 16) return std::string();
  return GuidText(v->bytes);
}

// Tables by rowset key (the first table with a key wins).
std::unordered_map<uint64_t, StructTable*> TablesByRowsetKey(DatabaseFiles& e) {
  std::unordered_map<uint64_t, StructTable*> map;
  for (auto& t : e.m_listTables)
    if (t->m_bRowsetKeySet) map.emplace(RowsetKey(t->m_nRowsetKey32, t->m_nRowsetKey16), t.get());
  return map;
}

}  // namespace

std::vector<StructAllocUnit>& AllocationUnits(DatabaseFiles& e) {
  auto& slot = e.m_extensions["alloc_units"];
  if (!slot) slot = std::make_unique<AllocUnitsExtension>();
  return static_cast<AllocUnitsExtension&>(*slot).units;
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

void ReadAllocationUnits(DatabaseFiles& e) {
  auto& units = AllocationUnits(e);
  WalkCatalogPages(e, e.m_arrAllocUnitPages, [&](const CatalogRecord& rec) {
    ByteReader rd(rec.bytes, 6);
    uint32_t unitId = rd.U32();
    rd.Seek(12);
    uint8_t type = rd.U8();
    rd.Seek(15);
    uint32_t owner32 = rd.U32();
    uint16_t owner16 = rd.U16();
    rd.Seek(39);
    uint32_t iamPage = rd.U32();
    uint16_t iamFile = rd.U16();
    int64_t used = rd.I64();
    if (!rd.ok() || type != 1) return RowVerdict::kSkipped;
    StructAllocUnit u;
    u.m_nOwnerKey32 = owner32;
    u.m_nOwnerKey16 = owner16;
    u.m_nUnitUsedPages = used;
    u.m_nAllocUnitId = unitId;
    u.m_arrUnitIamPages = FollowIamChain(e, iamPage, iamFile);
    units.push_back(std::move(u));
    return RowVerdict::kCounted;
  });
}

void AttachAllocationUnit(DatabaseFiles& e, uint32_t key32, uint16_t key16, StructTable& table) {
  for (const auto& u : AllocationUnits(e)) {
    if (u.m_nOwnerKey32 != key32 || u.m_nOwnerKey16 != key16) continue;
    table.m_listAllocUnitIds.push_back(u.m_nAllocUnitId);
    table.m_nUsedPages = u.m_nUnitUsedPages;
    table.m_arrIamPages.insert(table.m_arrIamPages.end(), u.m_arrUnitIamPages.begin(), u.m_arrUnitIamPages.end());
    return;
  }
}

void ReadRowsets(DatabaseFiles& e) {
  AppState& app = e.app();
  std::unordered_map<int32_t, StructTable*> tables;
  for (auto& t : e.m_listTables) tables.emplace(t->m_nTableId, t.get());
  // Units by owner key; the first unit of a rowset is the one attached.
  std::unordered_map<uint64_t, size_t> unitByOwner;
  auto& units = AllocationUnits(e);
  for (size_t i = 0; i < units.size(); ++i) unitByOwner.emplace(RowsetKey(units[i].m_nOwnerKey32, units[i].m_nOwnerKey16), i);
  WalkCatalogPages(e, e.m_arrRowsetPages, [&](const CatalogRecord& rec) {
    ByteReader rd(rec.bytes, 2);
    uint8_t fixedEnd = rd.U8();
    rd.Seek(6);
    uint32_t key32 = rd.U32();
    uint16_t key16 = rd.U16();
    rd.Seek(13);
    int32_t owner = rd.I32();
    uint32_t indexId = rd.U32();
    rd.Seek(31);
    const int64_t rows = rd.I64();  // the rowset's row count
    if (!rd.ok()) return RowVerdict::kCounted;
    if ((fixedEnd != 0x27 && fixedEnd != 0x39) || indexId > 1) return RowVerdict::kCounted;
    auto it = tables.find(owner);
    if (it == tables.end()) return RowVerdict::kCounted;
    StructTable& t = *it->second;
    if (VersionReadsStorageDetails(app.m_nDatabaseVersion)) {
      std::string guid = RowGuid(rec.bytes);
      if (!guid.empty()) t.m_strRowsetGuid = guid;
      t.m_nCompressionLevel = rec.bytes.U8(39).value_or(0);
    }
    if (!t.m_bRowsetKeySet) {
      t.m_nRowsetKey32 = key32;
      t.m_nRowsetKey16 = key16;
      t.m_bRowsetKeySet = 1;
    }
    t.m_nRowsetIndexId = uint16_t(indexId);
    t.m_nCatalogRowCount = std::max<int64_t>(t.m_nCatalogRowCount, 0) + rows;
    auto u = unitByOwner.find(RowsetKey(key32, key16));
    if (u != unitByOwner.end()) {
      const StructAllocUnit& unit = units[u->second];
      t.m_listAllocUnitIds.push_back(unit.m_nAllocUnitId);
      t.m_nUsedPages = unit.m_nUnitUsedPages;
      t.m_arrIamPages.insert(t.m_arrIamPages.end(), unit.m_arrUnitIamPages.begin(), unit.m_arrUnitIamPages.end());
    }
    return RowVerdict::kCounted;
  });
}

void ReadRowsetColumns(DatabaseFiles& e) {
  AppState& app = e.app();
  auto tables = TablesByRowsetKey(e);
  bool details = VersionReadsStorageDetails(app.m_nDatabaseVersion);
  WalkCatalogPages(e, e.m_arrRowsetColumnPages, [&](const CatalogRecord& rec) {
    ByteView r = rec.bytes;
    uint8_t fixedEnd = r.U8(2).value_or(0);
    if (fixedEnd != 0x22 && fixedEnd != 0x36 && fixedEnd != 0x3A) return RowVerdict::kSkipped;
    ByteReader rd(r, 6);
    uint32_t key32 = rd.U32();
    uint16_t key16 = rd.U16();
    uint16_t columnId = rd.U16();
    uint16_t columnIdHigh = rd.U16();
    uint16_t storageId = rd.U16();
    if (!rd.ok() || columnIdHigh != 0) return RowVerdict::kCounted;
    auto it = tables.find(RowsetKey(key32, key16));
    if (it == tables.end()) return RowVerdict::kCounted;
    StructColumn* c = it->second->FindColumn(columnId);
    if (!c) return RowVerdict::kCounted;
    if (details) {
      std::string guid = RowGuid(r);
      if (!guid.empty()) c->m_strColumnGuid = guid;
    }
    if (app.m_bSql2008Plus) {
      c->m_nLeafOffset = r.U16(44).value_or(0);
      c->m_nColumnId2005 = storageId;
      c->m_nNullBit = r.U8(52).value_or(0);
      c->m_nColumnId2012 = r.U32(48).value_or(0);
    } else {
      c->m_nRowsetColumnId = storageId;
    }
    return RowVerdict::kCounted;
  });
}

void ReadColumnOffsets2005(DatabaseFiles& e) {
  auto tables = TablesByRowsetKey(e);
  WalkCatalogPages(e, e.m_arrObject13Pages, [&](const CatalogRecord& rec) {
    ByteView r = rec.bytes;
    if (r.U8(2).value_or(0) != 0x29) return RowVerdict::kSkipped;
    ByteReader rd(r, 6);
    uint32_t key32 = rd.U32();
    uint16_t key16 = rd.U16();
    uint16_t storageId = rd.U16();
    rd.Seek(31);
    uint16_t leaf = rd.U16();
    rd.Seek(35);
    uint8_t bit = rd.U8();
    rd.Seek(37);
    uint16_t columnId = rd.U16();
    if (!rd.ok()) return RowVerdict::kCounted;
    auto it = tables.find(RowsetKey(key32, key16));
    if (it == tables.end()) return RowVerdict::kCounted;
    for (auto& c : it->second->m_listColumns) {
      if (c.m_bLeafPositionTaken || c.m_nRowsetColumnId != storageId) continue;
      c.m_nLeafOffset = leaf;
      c.m_nColumnId2005 = columnId;
      c.m_nNullBit = bit;
      c.m_bLeafPositionTaken = 1;
      break;
    }
    return RowVerdict::kCounted;
  });
  e.m_arrRowsetColumnPages.clear();
}

}  // namespace mq
