// Tables the catalog read cannot list are named, never dropped without a word: a heap or
// clustered index whose table has no object row (the page that held it is lost), and a
// table whose schema row is lost. Each is one uncapped damage line and counts as a table
// lost for the end of a save.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/catalog.h"
#include "engine/catalog_read/reader_handover.h"
#include "engine/files/system_table_pages.h"

namespace mq {

struct Catalog;
class DatabaseFiles;
struct StructTable;

// A table's object row was read but its schema's row was not: the table cannot be named.
void ReportTableWithoutSchema(DatabaseFiles& files, const std::string& name, int32_t objectId, int32_t schemaId,
                              Catalog& catalog);
// After the catalog read: every heap or clustered index whose owner has no object row,
// known by its rowset rows (2005 or later) or its index rows (7.0/2000).
// A table named so is no longer among objectRows.unknownKind.
void ReportTablesWithoutObjectRow(DatabaseFiles& files, ObjectRowIds& objectRows,
                                  const UnlistedOwnerRows& unlistedOwnerRows, Catalog& catalog);
// After the lost tables were named: the objects of unknown kind that were none of them
// are counted as definitions not created.
void CountObjectsOfUnknownKind(const ObjectRowIds& objectRows, Catalog& catalog);
// Then, 2005 or later: every heap or clustered index row (index id 0 or 1) that names a
// table whose object and rowset rows are both lost.
void ReportIndexedTablesWithoutObjectRow(DatabaseFiles& files, const PageList& indexRowPages,
                                         ObjectRowIds& objectRows, const UnlistedOwnerRows& unlistedOwnerRows,
                                         Catalog& catalog);
// After the storage rows: marks each listed table whose rows cannot be found
// (storageFound false) or decoded (no column), for the row readers to name and count. A
// table known only from an old copy of its object row, on a page the PFS marks free (a
// dropped table's, most likely), is not marked: what it lacks is no loss.
void MarkTablesNotReadable(Catalog& catalog, const ObjectRowIds& objectRows,
                           const std::function<bool(const StructTable&)>& storageFound);

}  // namespace mq
