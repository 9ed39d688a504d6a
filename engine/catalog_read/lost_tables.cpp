/*
 * Turns gaps between the catalog's rows into damage reports and loss counts, and flags listed
 * tables that cannot be read. The two passes over tables without an object row share objectRows:
 * each erases the ids it names from unknownKind, so CountObjectsOfUnknownKind has to run after
 * them or one object counts as both a lost table and a lost definition. Owners in
 * unlistedOwnerRows are left to the first pass, which keeps the second from naming a table twice.
 */
#include "engine/catalog_read/lost_tables.h"

#include <map>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/index_rows_2005.h"

namespace mq {
namespace {

constexpr int32_t kFirstUserObjectId = 100;

}  // namespace

void ReportTableWithoutSchema(DatabaseFiles& files, const std::string& name, int32_t objectId, int32_t schemaId,
                              Catalog& catalog) {
  ++catalog.m_nTablesLost;
  files.ReportTableDamage("table " + name + " (object id " + std::to_string(objectId) + "): the row of its schema (id " +
                           std::to_string(schemaId) + ") could not be read; its rows are not listed or saved");
}

void ReportTablesWithoutObjectRow(DatabaseFiles& files, ObjectRowIds& objectRows,
                                  const UnlistedOwnerRows& unlistedOwnerRows, Catalog& catalog) {
  // Owners with an object row are objects the catalog does not list on purpose (system
  // and internal tables, skipped tables); ids below 100 are the server's own tables.
  for (const auto& [owner, rows] : unlistedOwnerRows) {
    if (owner < kFirstUserObjectId || objectRows.all.count(owner)) continue;
    ++catalog.m_nTablesLost;
    objectRows.unknownKind.erase(owner);
    files.ReportTableDamage("the object row of table id " + std::to_string(owner) + " could not be read; its " +
                             std::to_string(rows) + " row(s) (the catalog's count) are not listed or saved");
  }
}

void CountObjectsOfUnknownKind(const ObjectRowIds& objectRows, Catalog& catalog) {
  // With three ids of unknown kind, one of them already named as a lost table, this adds 2.
  catalog.m_nDefinitionsLost += int(objectRows.unknownKind.size());
}

void ReportIndexedTablesWithoutObjectRow(DatabaseFiles& files, const PageList& indexRowPages,
                                         ObjectRowIds& objectRows, const UnlistedOwnerRows& unlistedOwnerRows,
                                         Catalog& catalog) {
  // A row on a page the PFS marks free is an old copy, no evidence.
  std::map<int32_t, std::string> indexed;
  CatalogWalkOptions quiet;
  quiet.progress = false;
  quiet.countRows = false;
  WalkCatalogPages(files, indexRowPages, [&](const CatalogRecord& rec) {
    IndexRow2005 x;
    // Index ids 0 and 1 stand for the table's own rows; a row of id 2 or above is passed over,
    // even if it is the only trace of its table.
    if (rec.onFreePage || !DecodeIndexRow2005(rec.bytes, &x).ok() || x.indexId > 1) return RowVerdict::kSkipped;
    if (x.objectId < kFirstUserObjectId || objectRows.all.count(x.objectId) || unlistedOwnerRows.count(x.objectId))
      return RowVerdict::kSkipped;
    // The map keeps one entry a table, the first row met giving the name, so a repeated index row
    // adds no second loss; reports come out in id order.
    indexed.emplace(x.objectId, x.name);
    return RowVerdict::kSkipped;
  }, quiet);
  for (const auto& [owner, index] : indexed) {
    ++catalog.m_nTablesLost;
    objectRows.unknownKind.erase(owner);
    files.ReportTableDamage("the object row of table id " + std::to_string(owner) +
                             " could not be read, nor the row of its rows' storage; its " +
                             (index.empty() ? std::string("heap's index row") : "index row (" + index + ")") +
                             " names it; its rows are not listed or saved");
  }
}

void MarkTablesNotReadable(Catalog& catalog, const ObjectRowIds& objectRows,
                           const std::function<bool(const StructTable&)>& storageFound) {
  for (auto& t : catalog.m_listTables) {
    // Tables outside the live set keep both flags as they were.
    if (!objectRows.live.count(t->m_nTableId)) continue;
    t->m_bRowStorageLost = !storageFound(*t);
    t->m_bColumnsLost = t->m_listColumns.empty();
  }
}

}  // namespace mq
