// The 2005-or-later catalog: the steps of ReadCatalog2005 after the page scan, and
// the readers that later scan steps and the writers call. All work on the catalog read's
// page lists and fill its catalog.
#pragma once

#include <cstdint>
#include <string>

#include "engine/catalog.h"
#include "platform/byte_view.h"

namespace mq {

class CatalogRead;
struct OpenedDatabase;
struct AppState;

// Everything of ReadCatalog2005 after FindSecondaryDataFiles and ScanDataFiles2005:
// principals, schemas, objects, then ReadColumns2005. Returns 1 when an object of a
// listed kind was met, 0 when none was or the scan was stopped.
int ReadCatalogObjects2005(CatalogRead& read);

// The principal and schema name lists (scan-time halves of the role and schema
// writers). The schema list ends up with {1, "dbo"} when no schema row is readable.
void ReadPrincipalNames(CatalogRead& read);
void ReadSchemaNames(CatalogRead& read);

// Columns of tables, views, functions and procedures; then allocation units, rowsets,
// column positions and the removal of duplicates.
int ReadColumns2005(CatalogRead& read);

// The type text of a column as the tree shows it ("int IDENTITY(1 ,1 ) ,NOT NULL").
std::string ComposeColumnTypeText(const AppState& app, const StructColumn& column);

// The names the table rule puts into the dbo prefix.
bool IsBuiltInSchemaName(const std::string& name);

// The stored definition of one computed column (empty when none).
std::string ReadModuleDefinitionText(const OpenedDatabase& db, int32_t objectId, uint16_t columnId);

}  // namespace mq

namespace mq {
// Text of an extended property's stored sql_variant value (raw text: quotes are
// doubled by the statement writers, not here).
std::string ExtendedPropertyValueText(ByteView value);
}  // namespace mq
