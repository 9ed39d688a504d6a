// The readers of the 7.0/2000 catalog (system tables 1 objects, 3 columns, 2 indexes,
// 4 types, 6 definition texts). ReadCatalog2000 (a CatalogRead member) runs the scanner,
// then ReadObjectRows2000, ReadColumns2000 and ReadIndexes2000, each on its pages, and
// the duplicate removal. The scan task later runs ReadIndexDefinitions2000,
// ReadUserTypes2000 and AssembleModuleTexts2000.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/catalog.h"
#include "engine/catalog_read/reader_handover.h"
#include "engine/files/system_table_pages.h"
#include "platform/byte_view.h"

namespace mq {

class DatabaseFiles;
struct OpenedDatabase;

// Sorts every object row into the read's catalog lists, and adds the id of each to
// objectRows. Returns 1 when at least one object was stored, else 0 (also when a stop
// request ended the walk).
int ReadObjectRows2000(DatabaseFiles& files, const PageList& objectPages, ObjectRowIds& objectRows, Catalog& catalog);

// Reads the column rows into the tables (the objects must be read first), adds what
// it learns of lost columns to loss and counts the columns of damaged rows the tables'
// rows hold. typeIds: the system type of each type id (SystemTypesOfTypeIds2000).
void ReadColumns2000(DatabaseFiles& files, const PageList& columnPages, const ObjectRowIds& objectRows,
                     const std::unordered_map<uint16_t, uint8_t>& typeIds, ColumnLoss& loss, Catalog& catalog);

// Primary keys, used-page counts and IAM chains from the index rows (after the columns);
// marks the tables whose rows cannot be found. Names the index rows that do not hold
// together, that name no object, or whose status is no key's though an object row names
// them a key of their table, and adds their places to damaged. Returns the rows of the
// heaps and clustered indexes whose table is not listed.
UnlistedOwnerRows ReadIndexes2000(DatabaseFiles& files, const PageList& indexPages, const ObjectRowIds& objectRows,
                                  DamagedIndexRows& damaged, Catalog& catalog);

// The scan's later readers: the indexes and unique constraints of the tables from the
// index rows; the user-defined types; the texts of procedures, functions and views.
// The rows at the places in damaged are passed over.
void ReadIndexDefinitions2000(DatabaseFiles& files, const PageList& indexPages, const DamagedIndexRows& damaged,
                              Catalog& catalog);
// A type row that cannot be a user type's is named and counted in catalog.
std::vector<StructUserType> ReadUserTypes2000(DatabaseFiles& files, const PageList& typePages, Catalog& catalog);
// The system type id each type id of the types table stands for (the type key's two
// halves of every type row read, built-in types included; an id whose rows disagree is
// left out). The walk names nothing: ReadUserTypes2000 does.
std::unordered_map<uint16_t, uint8_t> SystemTypesOfTypeIds2000(DatabaseFiles& files, const PageList& typePages);
std::vector<StructModuleText> ReadModuleTexts2000(DatabaseFiles& files, const PageList& moduleTextPages,
                                                 const Catalog& catalog);

// The type text shown after a column name in the tree, e.g. "int IDENTITY(1 ,1 ) ,NOT NULL".
std::string ComposeColumnType2000(uint8_t systemTypeId, uint8_t columnStatus, const std::string& identityIncrement,
                                  const std::string& identitySeed, uint8_t precision, uint8_t scale,
                                  uint16_t maxLength, uint8_t isRowGuidCol);

// Collation id given to character columns of the 7.0 layout, which stores none: the
// database's default collation, or SQL_Latin1_General_CP1_CI_AS (code page 1252).
uint32_t Collation70(uint32_t databaseCollationId);

// The stored text of a computed column (definition-text row of the table's object id
// whose number is the column id), empty when there is none.
std::string ReadModuleDefinitionText2000(const OpenedDatabase& db, int32_t objectId, uint16_t columnId);

// Text of definition-text bytes: 8-bit (in codePage) or UTF-16LE, by the rule of the
// object kind; whole, NULs included.
std::string DefinitionTextOfProcedureOrView(ByteView bytes, uint32_t codePage);
std::string DefinitionTextOfFunction(ByteView bytes, uint32_t codePage);

}  // namespace mq
