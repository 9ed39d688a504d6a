// The 2005-or-later catalog: the readers CatalogRead::ReadCatalogObjects2005 runs after
// the page scan, and those that later scan steps and the writers call. Each is handed the
// files (page access), the pages it walks and what earlier readers found, and returns what
// it found, or adds it to the catalog it is given.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalog.h"
#include "engine/files/system_table_pages.h"
#include "engine/system_rows/index_rows_2005.h"
#include "platform/byte_view.h"

namespace mq {

class DatabaseFiles;
struct ColumnLoss;
struct ObjectRowIds;
struct OpenedDatabase;
struct AppState;

// The principal and schema name lists (scan-time halves of the role and schema
// writers). The schema list ends up with {1, "dbo"} when no schema row is readable.
std::vector<StructIdName> ReadPrincipalNames(DatabaseFiles& files, const PageList& principalPages);
std::vector<StructIdName> ReadSchemaNames(DatabaseFiles& files, const PageList& schemaPages);

// The object rows sorted by their type code into the catalog's lists (tables named by
// their schemas, which must be read first), the id of each added to objectRows. Returns 1
// when an object of a listed kind was met, 0 when none was or a stop request ended the walk.
int ReadObjectRows2005(DatabaseFiles& files, const PageList& objectPages, ObjectRowIds& objectRows, Catalog& catalog);

// Columns of tables, views, functions and procedures (the objects must be read first);
// what it learns of lost columns is added to loss.
void ReadColumns2005(DatabaseFiles& files, const PageList& columnPages, const ObjectRowIds& objectRows,
                     ColumnLoss& loss, Catalog& catalog);

// The index-column rows of a read, by (object id, index id) in page and slot order:
// walked once, when an index first asks for its columns (read: the walk ended).
struct IndexColumnRows {
  bool read = false;
  std::map<std::pair<int32_t, uint32_t>, std::vector<IndexColumnRow2005>> byIndex;
  // The rowset rows and their column rows (2008 or later), the second witness of each
  // index's key: walked once, when an index is first checked; none where not given.
  const PageList* rowsetPages = nullptr;
  const PageList* rowsetColumnPages = nullptr;
  bool rowsetsRead = false;
  // One key column of a rowset, as its rowset-column row gives it.
  struct RowsetKeyColumn {
    uint16_t ordinal = 0, columnId = 0;
    uint8_t type = 0;
    uint16_t length = 0;
  };
  struct RowsetKey {
    std::vector<RowsetKeyColumn> columns;  // the key columns but a clustered index's uniquifier
    bool uniquifier = false;               // a clustered index's rowset that has one (not unique)
  };
  // By (object id, index id), the key of each of its rowsets (one a partition).
  std::map<std::pair<int32_t, uint32_t>, std::vector<RowsetKey>> rowsetKeys;
};

// The scan's later readers of the index rows (indexRowPages) and the index-column rows
// (indexColumnPages, walked into indexColumns when first needed): the primary keys and
// XML indexes of the tables; then their indexes and unique constraints, returning the
// names of the key indexes (primary keys, heaps and XML indexes) by object and index id.
void ReadKeyIndexes2005(DatabaseFiles& files, const PageList& indexRowPages, const PageList& indexColumnPages,
                        IndexColumnRows& indexColumns, Catalog& catalog);
std::vector<StructMemberName> ReadIndexStats2005(DatabaseFiles& files, const PageList& indexRowPages,
                                                const PageList& indexColumnPages, IndexColumnRows& indexColumns,
                                                Catalog& catalog);
// After them: every index of a listed table (index id 1 or more) that a rowset row on a page
// in use names and no index row holds is a definition not created, named with its table
// and counted, but for as many as the table's PRIMARY KEY and UNIQUE constraints counted
// already for want of their index rows (which index id each had is not known).
void ReportIndexesWithoutIndexRow2005(DatabaseFiles& files, const PageList& rowsetPages,
                                      const PageList& indexRowPages, Catalog& catalog);

// The user-defined types of the type rows. A row whose layout does not hold together, or
// one of two that give one type id, is named and its type left out (its id kept among
// catalog.m_setUserTypesDamaged, counted once with the types its columns name and lack).
std::vector<StructUserType> ReadUserTypes2005(DatabaseFiles& files, const PageList& typePages, Catalog& catalog);

// The extended properties of the property rows (system table 49), or of the principal
// pages (simpleValues: a varchar or nvarchar value whose text starts at byte 8).
std::vector<StructExtProperty> ReadExtendedProperties(DatabaseFiles& files, const PageList& propertyPages,
                                                     bool simpleValues);

// What the definition-text rows give the listed objects: the texts of procedures,
// functions and views, the properties of sequences and the base objects of synonyms.
struct ModuleTextRows {
  std::vector<StructModuleText> texts;
  std::vector<StructSequenceDef> sequences;
  std::vector<StructSynonymDef> synonyms;
};
ModuleTextRows ReadModuleTexts2005(DatabaseFiles& files, const PageList& moduleTextPages, const Catalog& catalog);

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
