// The 2005-or-later catalog: the readers CatalogRead::ReadCatalogObjects2005 runs after
// the page scan, and those that later scan steps and the writers call. Each is handed the
// pages it walks and fills the read's catalog.
#pragma once

#include <cstdint>
#include <string>

#include "engine/catalog.h"
#include "engine/system_table_pages.h"
#include "platform/byte_view.h"

namespace mq {

class CatalogRead;
struct OpenedDatabase;
struct AppState;

// The principal and schema name lists (scan-time halves of the role and schema
// writers). The schema list ends up with {1, "dbo"} when no schema row is readable.
void ReadPrincipalNames(CatalogRead& read, const PageList& principalPages);
void ReadSchemaNames(CatalogRead& read, const PageList& schemaPages);

// The object rows sorted by their type code into the catalog's lists (tables named by
// their schemas, which must be read first). Returns 1 when an object of a listed kind was
// met, 0 when none was or a stop request ended the walk.
int ReadObjectRows2005(CatalogRead& read, const PageList& objectPages);

// Columns of tables, views, functions and procedures (the objects must be read first).
void ReadColumns2005(CatalogRead& read, const PageList& columnPages);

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
