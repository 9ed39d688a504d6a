// Indexes and keys of the 2005-or-later catalog: the index rows (system table 54)
// with their columns (system table 55) become primary keys, XML indexes, indexes and
// unique constraints of the tables.
//
// The index status byte is read by its bits: 0x01 the index has storage, 0x02 it has
// statistics (0x03 together: an index; 0x02 alone: a statistic; 0x01 alone: a heap or
// an XML index), 0x04 ignore duplicate keys, 0x08 unique, 0x10 pad index, 0x20
// primary key, 0x40 unique constraint. The second status byte: 0x02 no row locks,
// 0x04 no page locks, 0x40 statistics not recomputed.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/catalog_read/column_rows.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/field_faults.h"
#include "engine/system_rows/index_rows_2005.h"
#include "engine/system_rows/storage_rows_2005.h"
#include "values/sql_types.h"

namespace mq {
namespace {

constexpr uint8_t kStIndexBits = 0x03;
constexpr uint8_t kStStorage = 0x01;
constexpr uint8_t kStIgnoreDup = 0x04;
constexpr uint8_t kStUnique = 0x08;
constexpr uint8_t kStPadIndex = 0x10;
constexpr uint8_t kStPrimaryKey = 0x20;
constexpr uint8_t kStUniqueConstraint = 0x40;
// Key ordinals beyond this are damage (an index has at most 32 key and 1023 included columns).
constexpr uint16_t kMaxKeyPosition = 1100;

// The index-column rows, walked when an index first asks for its columns.
struct IndexColumns {
  DatabaseFiles& files;
  const PageList& pages;
  IndexColumnRows& rows;

  const std::vector<IndexColumnRow2005>* Of(int32_t objectId, uint32_t indexId) {
    if (!rows.read) {
      CatalogWalkOptions opts;
      opts.progress = false;
      opts.countRows = false;
      rows.read = WalkCatalogPages(files, pages, [&](const CatalogRecord& rec) {
        IndexColumnRow2005 row;
        if (!DecodeIndexColumnRow2005(rec.bytes, &row).ok()) return RowVerdict::kSkipped;
        rows.byIndex[{row.objectId, row.indexId}].push_back(row);
        return RowVerdict::kSkipped;
      }, opts);
    }
    auto it = rows.byIndex.find({objectId, indexId});
    return it == rows.byIndex.end() ? nullptr : &it->second;
  }

  // The keys of the index's rowsets, as their 2008-or-later rowset-column rows give them;
  // nullptr where the file holds none (a 2005 file's rows give no key places).
  const std::vector<IndexColumnRows::RowsetKey>* RowsetKeys(int32_t objectId, uint32_t indexId) {
    if (!rows.rowsetsRead && rows.rowsetPages && rows.rowsetColumnPages) {
      CatalogWalkOptions opts;
      opts.progress = false;
      opts.countRows = false;
      opts.unreadable = [](const CatalogRecord&, const std::string&) {};
      std::map<std::pair<uint32_t, uint16_t>, std::vector<std::pair<int32_t, uint32_t>>> owners;
      WalkCatalogPages(files, *rows.rowsetPages, [&](const CatalogRecord& rec) {
        RowsetRow2005 r;
        if (!rec.onFreePage && DecodeRowsetRow2005(rec.bytes, &r).ok() && r.indexId != 0)
          owners[{r.key32, r.key16}].push_back({r.ownerId, r.indexId});
        return RowVerdict::kSkipped;
      }, opts);
      std::map<std::pair<uint32_t, uint16_t>, IndexColumnRows::RowsetKey> keys;
      WalkCatalogPages(files, *rows.rowsetColumnPages, [&](const CatalogRecord& rec) {
        RowsetColumnRow2005 c;
        if (rec.onFreePage || !DecodeRowsetColumnRow2005(rec.bytes, &c).ok() || !c.status) return RowVerdict::kSkipped;
        if (!owners.count({c.key32, c.key16})) return RowVerdict::kSkipped;
        IndexColumnRows::RowsetKey& key = keys[{c.key32, c.key16}];
        if (*c.status & kRowsetColumnUniquifier) key.uniquifier = true;
        else if (c.keyOrdinal != 0) key.columns.push_back({c.keyOrdinal, c.columnId, c.storedType, c.storedLength});
        return RowVerdict::kSkipped;
      }, opts);
      for (auto& [rowset, key] : keys) {
        std::sort(key.columns.begin(), key.columns.end(),
                  [](const auto& a, const auto& b) { return a.ordinal < b.ordinal; });
        for (const auto& owner : owners[rowset]) rows.rowsetKeys[owner].push_back(key);
      }
      rows.rowsetsRead = true;
    }
    auto it = rows.rowsetKeys.find({objectId, indexId});
    return it == rows.rowsetKeys.end() ? nullptr : &it->second;
  }
};

// Ordinals past the key's end are left to KeyOrdinalsFault, which names the key.
template <typename T>
bool StoreAt(std::vector<T>& arr, uint16_t ordinal, const T& value) {
  if (ordinal == 0 || ordinal > kMaxKeyPosition) return false;
  if (arr.size() < ordinal) arr.resize(ordinal);
  arr[ordinal - 1] = value;
  return true;
}

bool IsPrimaryKeyRow(const IndexRow2005& x) { return (x.status & kStPrimaryKey) != 0; }
// Rows of storage without statistics: heaps (index id 0) and XML indexes.
bool IsStorageOnlyRow(const IndexRow2005& x) {
  return !IsPrimaryKeyRow(x) && !(x.status & kStUniqueConstraint) && (x.status & kStIndexBits) == kStStorage;
}

// A row the readers make a definition or a key index's name of: a primary key's, a storage
// row's (a heap or an XML index), or a named index's or unique constraint's.
bool ReadAsIndex(const IndexRow2005& x) {
  if (IsPrimaryKeyRow(x) || IsStorageOnlyRow(x)) return true;
  const bool index = (x.status & kStIndexBits) == kStIndexBits || (x.status & kStUniqueConstraint);
  return index && !x.name.empty();
}

// A B-tree index (type 1 clustered, 2 nonclustered) orders its rows by its key columns,
// whose index-column rows carry the key ordinals 1, 2, …, n, each once; a column of the
// index that is no key column (included, or partitioning) has 0. Empty when they do.
std::string KeyOrdinalsFault(const std::vector<IndexColumnRow2005>& rows) {
  std::vector<uint32_t> ordinals;
  for (const auto& c : rows)
    if (c.ordinal != 0) ordinals.push_back(c.ordinal);
  if (ordinals.empty()) return "none of its index-column rows gives a key ordinal";
  std::sort(ordinals.begin(), ordinals.end());
  for (size_t i = 0; i < ordinals.size(); ++i)
    if (ordinals[i] != i + 1) {
      std::string list;
      for (uint32_t o : ordinals) list += (list.empty() ? "" : ", ") + std::to_string(o);
      return "its index-column rows give the key ordinals " + list + ", not 1 to " + std::to_string(ordinals.size()) +
             " each once";
    }
  return {};
}

// The key columns of an index by their index-column rows, in key order (their ordinals
// count 1 to n: KeyOrdinalsFault).
std::vector<const IndexColumnRow2005*> KeyInOrder(const std::vector<IndexColumnRow2005>& rows) {
  std::vector<const IndexColumnRow2005*> key;
  for (const auto& c : rows)
    if (c.ordinal != 0) key.push_back(&c);
  std::sort(key.begin(), key.end(), [](const auto* a, const auto* b) { return a->ordinal < b->ordinal; });
  return key;
}

// Whether a column's values are stored as type (and length) says: a CLR type's as
// varbinary; a character or binary column's length is its declared one ((max): not given).
bool StoredAs(const StructColumn& c, uint8_t type, uint16_t length) {
  const bool clr = c.m_nSystemTypeId == uint8_t(SqlTypeId::kClr) && type == uint8_t(SqlTypeId::kVarBinary);
  if (type != c.m_nSystemTypeId && !clr) return false;
  switch (SqlTypeId(type)) {
    case SqlTypeId::kVarChar: case SqlTypeId::kChar: case SqlTypeId::kNVarChar: case SqlTypeId::kNChar:
    case SqlTypeId::kVarBinary: case SqlTypeId::kBinary:
      return clr || c.m_nMaxLengthRaw == 0xFFFF || length == c.m_nMaxLengthRaw;
    default: return true;
  }
}

// What the index-column rows of an index say against its table and its rowsets. Each
// names a column, none twice, and one at most partitions the index. The rowset-column rows of each of its rowsets
// give the key its rows are ordered by: its first places hold the index's key columns
// in order (a clustered index's by column id, another's by the type of its values), and
// after them only what the server adds: a partitioning column, and to a nonclustered
// index that is not unique the clustered key's other columns (and its uniquifier, when
// the clustered index is not unique) or a heap's row locator. Empty when they agree.
std::string IndexColumnsFault(IndexColumns& columns, const StructTable& t, const IndexRow2005& x,
                              const std::vector<IndexColumnRow2005>& rows) {
  std::set<uint16_t> named;
  size_t partitioning = 0;
  for (const auto& c : rows) {
    const std::string which = c.ordinal != 0 ? "its key column " + std::to_string(c.ordinal) : "a column of it";
    // Column ids count from 1; an id the table lacks otherwise is named by the writer.
    if (c.columnId == 0) return which + " is column id 0, which no column has";
    if (!named.insert(c.columnId).second)
      return "two of its index-column rows name column id " + std::to_string(c.columnId);
    // A partition function takes one column.
    if (c.partitionOrdinal > 1)
      return "its index-column row of column id " + std::to_string(c.columnId) + " gives the partition ordinal " +
             std::to_string(c.partitionOrdinal) + ", yet an index is partitioned by one column at most";
    if (c.partitionOrdinal == 1 && ++partitioning > 1)
      return "two of its index-column rows give the partition ordinal 1, yet an index is partitioned by one column "
             "at most";
  }
  const auto* rowsets = columns.RowsetKeys(x.objectId, x.indexId);
  if (!rowsets) return {};
  const auto key = KeyInOrder(rows);
  size_t added = 0;  // what the server may add to the key's end
  for (const auto& c : rows)
    if (c.ordinal == 0 && c.partitionOrdinal != 0) ++added;  // a partitioning column
  const bool unique = (x.status & (kStUnique | kStPrimaryKey | kStUniqueConstraint)) != 0;
  if (x.indexId != 1 && !unique) {
    const auto* clustered = columns.RowsetKeys(x.objectId, 1);
    if (!clustered || clustered->empty()) {
      ++added;  // a heap's row locator
    } else {
      for (const auto& k : clustered->front().columns)
        if (!std::any_of(key.begin(), key.end(), [&](const auto* c) { return c->columnId == k.columnId; })) ++added;
      if (clustered->front().uniquifier) ++added;
    }
  }
  for (const auto& rowset : *rowsets) {
    const auto& r = rowset.columns;
    bool counted = true;  // a rowset whose own key places do not count 1 to n tells nothing here
    for (size_t i = 0; i < r.size(); ++i) counted = counted && r[i].ordinal == i + 1;
    if (!counted) continue;
    if (r.size() < key.size() || r.size() > key.size() + added)
      return "its rowset orders its rows by " + std::to_string(r.size()) + " key columns, its index-column rows give " +
             std::to_string(key.size());
    for (size_t i = 0; i < key.size(); ++i) {
      const StructColumn* c = t.FindColumn(key[i]->columnId);
      if (!c) continue;  // the writer names it
      const bool agrees = x.indexId == 1 ? r[i].columnId == key[i]->columnId : StoredAs(*c, r[i].type, r[i].length);
      if (!agrees)
        return "its key column " + std::to_string(i + 1) + " is " + c->m_strColumnName +
               " by its index-column row, yet its rowset's key column " + std::to_string(i + 1) +
               (x.indexId == 1 ? " is column id " + std::to_string(r[i].columnId)
                               : " holds values of type id " + std::to_string(r[i].type));
    }
  }
  return {};
}

// What the fields of an index or key's row say against each other. Index id 1 is the
// clustered index (type 1, or 5 columnstore) and no other id is; a key is a B-tree index
// and is either a primary key or a unique constraint; the row's variable values follow
// each other within it, its name whole UTF-16 code units. Empty when they agree.
std::string IndexRowFault2005(const IndexRow2005& x) {
  if (!x.layoutFault.empty()) return x.layoutFault;
  const bool clusteredType = x.type == 1 || x.type == 5;
  if (x.indexId == 1 && !clusteredType)
    return "its index id (1) is the clustered index's, yet its type (" + std::to_string(x.type) + ") is not clustered";
  if (x.indexId != 1 && clusteredType)
    return "its type (" + std::to_string(x.type) + ") is clustered, yet only index id 1 is clustered (its id is " +
           std::to_string(x.indexId) + ")";
  if ((x.status & kStPrimaryKey) && (x.status & kStUniqueConstraint))
    return "its status (" + std::to_string(x.status) + ") marks both a primary key and a unique constraint";
  if ((x.status & (kStPrimaryKey | kStUniqueConstraint)) && x.type != 1 && x.type != 2)
    return "its status (" + std::to_string(x.status) + ") marks a key, yet its type (" + std::to_string(x.type) +
           ") is no B-tree index's";
  return {};
}

// The fields' disagreement (IndexRowFault2005), after what the page says of the row: its
// variable values end where the next record starts at the latest, so offsets that reach
// past it (a variable count grown by damage reads the name from the offsets) are damage.
std::string IndexRowFault2005(const CatalogRecord& rec, const IndexRow2005& x) {
  const size_t room = RecordRoomEnd(rec) - rec.offset;
  if (rec.bytes.size() > room)
    return "its variable-length values end at byte " + std::to_string(rec.bytes.size()) +
           ", past the next record, which starts " + std::to_string(room) + " bytes in";
  return IndexRowFault2005(x);
}

void ReadKeyIndexColumns(IndexColumns& columns, StructTable& t, const IndexRow2005& x) {
  const auto* rows = columns.Of(x.objectId, x.indexId);
  bool primaryKey = IsPrimaryKeyRow(x) && (x.type == 1 || x.type == 2);
  if (primaryKey) {
    // A second primary-key row of the table starts its key afresh.
    t.m_strPrimaryKeyName2005 = x.name;
    t.m_arrPrimaryKey2005.clear();
    if (!rows) return;
    for (const auto& c : *rows) {
      if (c.ordinal == 0) continue;
      if (x.indexId == 1) t.m_bClusteredPrimaryKey = 1;
      StoreAt(t.m_arrPrimaryKey2005, c.ordinal, StructPk{c.columnId, c.columnStatus == 7 ? 1 : 0});
    }
  } else if (x.type == 3) {
    if (!rows) return;
    for (const auto& c : *rows)
      if (c.ordinal == 0) t.m_arrXmlKeys.push_back({c.columnId, x.name, char(x.kind)});
  }
}

void ReadIndexKeyColumns(IndexColumns& columns, StructTable& t, const IndexRow2005& x,
                         bool unique, bool ignoreDup, bool noRecompute, bool pad, bool noPageLocks, bool noRowLocks) {
  structIndex idx;
  idx.m_strIndexName = x.name;
  idx.m_bUnique = unique;
  idx.m_bIgnoreDupKey = ignoreDup;
  idx.m_bStatisticsNoRecompute = noRecompute;
  idx.m_bPadIndex = pad;
  idx.m_nFillFactor = x.fillFactor;
  idx.m_bDisallowPageLocks = noPageLocks;
  idx.m_bDisallowRowLocks = noRowLocks;
  idx.m_nIndexId = x.indexId;
  idx.m_bClustered = x.indexId == 1;
  if (const auto* rows = columns.Of(x.objectId, x.indexId)) {
    for (const auto& c : *rows) {
      structColindex col{c.columnId, c.columnStatus == 7 ? 1 : 0, 0};
      if (c.columnStatus == 18) {
        col.m_bIncluded = 1;
        ++idx.m_nIncludedColumnCount;
      }
      if (c.ordinal != 0) StoreAt(idx.m_arrIndexColumns, c.ordinal, col);
      else if (c.columnStatus == 18) idx.m_arrIndexColumns.push_back(col);
    }
  }
  if (!idx.m_arrIndexColumns.empty() && idx.m_arrIndexColumns[0].m_nKeyColumnId != 0)
    t.m_listIndexes.push_back(std::move(idx));
}

void ReadUniqueKeyColumns(IndexColumns& columns, StructTable& t, const IndexRow2005& x,
                          bool pad, bool ignoreDup, bool noRecompute, bool noPageLocks, bool noRowLocks) {
  structUniqueKey uk;
  uk.m_bClustered = x.indexId == 1;
  uk.m_nFillFactor = x.fillFactor;
  uk.m_bPadIndex = pad;
  uk.m_bIgnoreDupKey = ignoreDup;
  uk.m_bStatisticsNoRecompute = noRecompute;
  uk.m_bDisallowPageLocks = noPageLocks;
  uk.m_bDisallowRowLocks = noRowLocks;
  if (const auto* rows = columns.Of(x.objectId, x.indexId)) {
    for (const auto& c : *rows) {
      uk.m_strConstraintName = x.name;
      uk.m_bMatched = 1;
      if (c.ordinal == 0) continue;
      StoreAt(uk.m_arrKeyColumns, c.ordinal, structColindex{c.columnId, c.columnStatus == 7 ? 1 : 0, 0});
    }
  }
  if (!uk.m_strConstraintName.empty() && !uk.m_arrKeyColumns.empty() && uk.m_arrKeyColumns[0].m_nKeyColumnId != 0)
    t.m_listUniqueKeys.push_back(std::move(uk));
}

// Every key and index has at least one index-column row: a row of one on a page in use
// whose index-column rows are all gone names a definition the save cannot create. It is
// named and counted; true when so.
bool KeyColumnsLost(DatabaseFiles& files, IndexColumns& columns, const CatalogRecord& rec, const IndexRow2005& x,
                    const StructTable& t, const char* what, Catalog& catalog) {
  if (rec.onFreePage || columns.Of(x.objectId, x.indexId) != nullptr) return false;
  files.ReportDamage(std::string(what) + " [" + x.name + "] of " + t.m_strTableName +
                     ": its column rows are not in the catalog; it is not created");
  ++catalog.m_nDefinitionsLost;
  return true;
}

// An index or key on a page in use whose row's fields disagree (fault), or whose key
// ordinals do not count 1 to n, is named once with its table and counted; true when so.
bool IndexDamaged(DatabaseFiles& files, IndexColumns& columns, const CatalogRecord& rec, const IndexRow2005& x,
                  const StructTable& t, const char* what, std::string fault, Catalog& catalog) {
  if (rec.onFreePage) return false;
  if (fault.empty() && (x.type == 1 || x.type == 2))
    if (const auto* rows = columns.Of(x.objectId, x.indexId)) {
      fault = KeyOrdinalsFault(*rows);
      if (fault.empty()) fault = IndexColumnsFault(columns, t, x, *rows);
    }
  if (fault.empty()) return false;
  files.ReportDamage(std::string(what) + " [" + x.name + "] of " + t.m_strTableName + ": " + fault +
                     "; it is not created");
  ++catalog.m_nDefinitionsLost;
  return true;
}

// A table's primary key is the index its primary-key object row names (names: by table
// id, the names those rows give): a row with the primary-key bit and another name is an
// index whose status was damaged.
bool KeyRowDamaged(DatabaseFiles& files, IndexColumns& columns, const CatalogRecord& rec, const IndexRow2005& x,
                   const StructTable& t, const std::map<int32_t, std::set<std::string>>& names, Catalog& catalog) {
  auto named = names.find(x.objectId);
  if (named != names.end() && !named->second.count(x.name))
    return IndexDamaged(files, columns, rec, x, t, "Index",
                        "its status (" + std::to_string(x.status) +
                            ") marks a primary key, yet the table's primary-key object row names [" +
                            *named->second.begin() + "]",
                        catalog);
  return IndexDamaged(files, columns, rec, x, t, "Primary key", IndexRowFault2005(rec, x), catalog);
}

// The PRIMARY KEY or UNIQUE constraints whose index rows were met, by table id and name.
using KeysMet = std::set<std::pair<int32_t, std::string>>;

// A PRIMARY KEY or UNIQUE constraint is created from its index row: one an object row of a
// listed table names (objects) whose index row was not met is a definition not created,
// named with its table and counted.
template <typename KeyObject>
void ReportKeysWithoutIndexRow(DatabaseFiles& files, const std::vector<KeyObject>& objects, const KeysMet& met,
                               const std::unordered_map<int32_t, StructTable*>& tables, const char* what,
                               Catalog& catalog) {
  for (const KeyObject& k : objects) {
    auto table = tables.find(k.m_nParentId);
    if (table == tables.end() || met.count({k.m_nParentId, k.m_strName})) continue;
    files.ReportDamage(std::string(what) + " [" + k.m_strName + "] of " + table->second->m_strTableName +
                       ": its object row names it, yet no index row of its table holds it; it is not created");
    ++catalog.m_nDefinitionsLost;
  }
}

// The key objects (objects) of the table tableId whose index row was not met.
template <typename KeyObject>
size_t KeysWithoutIndexRow(const std::vector<KeyObject>& objects, const KeysMet& met, int32_t tableId) {
  size_t n = 0;
  for (const KeyObject& k : objects)
    if (k.m_nParentId == tableId && !met.count({tableId, k.m_strName})) ++n;
  return n;
}

// A walk that only looks: the readers before it named what its pages and rows lack.
CatalogWalkOptions LookingWalk() {
  CatalogWalkOptions walk;
  walk.progress = false;
  walk.countRows = false;
  walk.unreadable = [](const CatalogRecord&, const std::string&) {};
  return walk;
}

}  // namespace

void ReportIndexesWithoutIndexRow2005(DatabaseFiles& files, const PageList& rowsetPages,
                                      const PageList& indexRowPages, Catalog& catalog) {
  auto tables = catalog.TablesById();
  std::set<std::pair<int32_t, uint32_t>> indexRows;
  // The rows of an index id that read as no index: a statistic's or no kind's status, or an
  // index's without a name. A rowset is an index's data, which a statistic never has.
  std::map<std::pair<int32_t, uint32_t>, IndexRow2005> noIndexRows;
  KeysMet primaryKeys, uniqueKeys;
  WalkCatalogPages(files, indexRowPages, [&](const CatalogRecord& rec) {
    IndexRow2005 x;
    if (!DecodeIndexRow2005(rec.bytes, &x).ok()) return RowVerdict::kSkipped;
    if (ReadAsIndex(x)) indexRows.insert({x.objectId, x.indexId});
    else if (!rec.onFreePage) noIndexRows.emplace(std::pair{x.objectId, x.indexId}, x);
    if (IsPrimaryKeyRow(x)) primaryKeys.insert({x.objectId, x.name});
    else if ((x.status & kStUniqueConstraint) && !x.name.empty()) uniqueKeys.insert({x.objectId, x.name});
    return RowVerdict::kSkipped;
  }, LookingWalk());
  // By table id, the index ids of its rowsets that no index row holds.
  std::map<int32_t, std::set<uint32_t>> lost;
  WalkCatalogPages(files, rowsetPages, [&](const CatalogRecord& rec) {
    RowsetRow2005 r;
    if (!DecodeRowsetRow2005(rec.bytes, &r).ok() || r.indexId == 0 || !tables.count(r.ownerId)) return RowVerdict::kSkipped;
    if (!indexRows.count({r.ownerId, r.indexId})) lost[r.ownerId].insert(r.indexId);
    return RowVerdict::kSkipped;
  }, LookingWalk());
  // The keys named by their object rows are among the lost ids, and nothing tells which
  // id each held: the other indexes are named one a line beside them, without an id.
  const char* const kLost = ": its rowset row names it, yet no index row of its table holds it; it is not created";
  for (const auto& [tableId, indexIds] : lost) {
    const std::string& table = tables.at(tableId)->m_strTableName;
    const size_t named = KeysWithoutIndexRow(catalog.m_listPrimaryKeyObjects, primaryKeys, tableId) +
                         KeysWithoutIndexRow(catalog.m_listUniqueKeyObjects, uniqueKeys, tableId);
    if (indexIds.size() <= named) continue;
    const size_t others = indexIds.size() - named;
    catalog.m_nDefinitionsLost += int(others);
    if (named == 0) {
      for (uint32_t id : indexIds) {
        auto row = noIndexRows.find({tableId, id});
        if (row == noIndexRows.end()) {
          files.ReportDamage("Index id " + std::to_string(id) + " of " + table + kLost);
          continue;
        }
        const IndexRow2005& x = row->second;
        files.ReportDamage("Index id " + std::to_string(id) + " of " + table +
                           ": its rowset row names it, yet its index row" + (x.name.empty() ? "" : " [" + x.name + "]") +
                           " reads as no index (its status " + std::to_string(x.status) +
                           (x.name.empty() ? ", no name" : "") + "); it is not created");
      }
      continue;
    }
    std::string ids;
    for (uint32_t id : indexIds) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    for (size_t i = 1; i <= others; ++i)
      files.ReportDamage("Index " + std::to_string(i) + " of the " + std::to_string(others) + " of " + table +
                         " beside its keys named (its rowsets name index ids " + ids + ")" + kLost);
  }
}

void ReadKeyIndexes2005(DatabaseFiles& files, const PageList& indexRowPages, const PageList& indexColumnPages,
                        IndexColumnRows& indexColumns, Catalog& catalog) {
  auto tables = catalog.TablesById();
  IndexColumns columns{files, indexColumnPages, indexColumns};
  KeysMet met;
  std::map<int32_t, std::set<std::string>> primaryKeyNames;
  for (const StructPrimaryKeyObject& k : catalog.m_listPrimaryKeyObjects)
    primaryKeyNames[k.m_nParentId].insert(k.m_strName);
  WalkCatalogPages(files, indexRowPages, [&](const CatalogRecord& rec) {
    IndexRow2005 x;
    if (!DecodeIndexRow2005(rec.bytes, &x).ok()) return RowVerdict::kCounted;
    if (!IsPrimaryKeyRow(x) && !IsStorageOnlyRow(x)) return RowVerdict::kCounted;
    auto it = tables.find(x.objectId);
    if (it == tables.end()) return RowVerdict::kCounted;
    if (IsPrimaryKeyRow(x)) met.insert({x.objectId, x.name});
    if (IsPrimaryKeyRow(x) && (x.type == 1 || x.type == 2) &&
        KeyColumnsLost(files, columns, rec, x, *it->second, "Primary key", catalog))
      return RowVerdict::kCounted;
    if (IsPrimaryKeyRow(x) && KeyRowDamaged(files, columns, rec, x, *it->second, primaryKeyNames, catalog))
      return RowVerdict::kCounted;
    ReadKeyIndexColumns(columns, *it->second, x);
    return RowVerdict::kCounted;
  });
  ReportKeysWithoutIndexRow(files, catalog.m_listPrimaryKeyObjects, met, tables, "Primary key", catalog);
  const AppState& app = files.app();
  for (auto& table : catalog.m_listTables)
    PrimaryKeyColumnsNotNull(files, *table, table->m_arrPrimaryKey2005, catalog,
                             [&](StructColumn& c) { c.m_strTypeDefinition = ComposeColumnTypeText(app, c); });
}

std::vector<StructMemberName> ReadIndexStats2005(DatabaseFiles& files, const PageList& indexRowPages,
                                                const PageList& indexColumnPages, IndexColumnRows& indexColumns,
                                                Catalog& catalog) {
  auto tables = catalog.TablesById();
  IndexColumns columns{files, indexColumnPages, indexColumns};
  std::vector<StructMemberName> keyIndexNames;
  KeysMet met;
  WalkCatalogPages(files, indexRowPages, [&](const CatalogRecord& rec) {
    if (rec.statusA == 0x10) return RowVerdict::kSkipped;
    IndexRow2005 x;
    if (!DecodeIndexRow2005(rec.bytes, &x).ok()) return RowVerdict::kCounted;
    if (IsPrimaryKeyRow(x) || IsStorageOnlyRow(x)) {
      keyIndexNames.push_back({x.objectId, int32_t(x.indexId), x.name});
      return RowVerdict::kCounted;
    }
    bool constraint = (x.status & kStUniqueConstraint) != 0;
    bool index = (x.status & kStIndexBits) == kStIndexBits;
    if (!constraint && !index) return RowVerdict::kCounted;  // statistics and unknown rows
    auto it = tables.find(x.objectId);
    if (it == tables.end() || x.name.empty()) return RowVerdict::kCounted;
    if (constraint) met.insert({x.objectId, x.name});
    bool unique = (x.status & kStUnique) != 0;
    bool ignoreDup = unique && (x.status & kStIgnoreDup) != 0;
    bool pad = (x.status & kStPadIndex) != 0;
    bool noRowLocks = (x.status2 & 0x02) != 0;
    bool noPageLocks = (x.status2 & 0x04) != 0;
    bool noRecompute = (x.status2 & 0x40) != 0;
    const char* what = constraint ? "Unique constraint" : "Index";
    if (KeyColumnsLost(files, columns, rec, x, *it->second, what, catalog)) return RowVerdict::kCounted;
    if (IndexDamaged(files, columns, rec, x, *it->second, what, IndexRowFault2005(rec, x), catalog))
      return RowVerdict::kCounted;
    // A server refuses the fill factor: the row is damaged, its definition not created.
    if (std::string fault = FillFactorFault(x.fillFactor); !fault.empty()) {
      if (rec.onFreePage) return RowVerdict::kCounted;
      files.ReportDamage(std::string(what) + " [" + x.name + "] of " + it->second->m_strTableName + ": " + fault +
                         "; it is not created");
      ++catalog.m_nDefinitionsLost;
      return RowVerdict::kCounted;
    }
    if (constraint)
      ReadUniqueKeyColumns(columns, *it->second, x, pad, (x.status & kStIgnoreDup) != 0, noRecompute,
                           noPageLocks, noRowLocks);
    else
      ReadIndexKeyColumns(columns, *it->second, x, unique, ignoreDup, noRecompute, pad, noPageLocks, noRowLocks);
    return RowVerdict::kCounted;
  });
  ReportKeysWithoutIndexRow(files, catalog.m_listUniqueKeyObjects, met, tables, "Unique constraint", catalog);
  return keyIndexNames;
}

}  // namespace mq
