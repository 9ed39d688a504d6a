// User-defined (alias) data types: the type readers keep one node per type in
// m_listUserTypes at scan time; these writers compose its "EXEC sp_addtype" statement.
// A save creates the types first of all (its tables use them), keeping the rejected
// statements in "DataTypes.txt"; a preview (selected by the type's id) shows it.
#pragma once

#include <cstdint>
#include <string>

#include "definitions/definition_writer.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"

namespace mq {

inline constexpr const char* kDataTypesFailureFile = "DataTypes.txt";

// The arguments after the type's name: the base type as sp_addtype takes it, then the
// nullability ("[NOT NULL];" / "[NULL];" from a 7.0/2000 catalog, "'NOT NULL'" /
// "'NULL'" otherwise). Empty when the base type has no sp_addtype form (table and CLR
// types, unknown ids). lengthText is not read: the length is written from length.
std::string ComposeAddTypeArguments(CatalogKind kind, uint8_t baseTypeId, uint8_t precision, uint8_t scale,
                                    uint16_t length, uint8_t status, const std::string& lengthText);

// The statement of one type, or empty (with one log line) when it cannot be created.
std::string AddTypeStatement(const OpenedDatabase& db, const StructUserType& type, CatalogKind kind);

void WriteUserDataTypes2000(const OpenedDatabase& db, WriterRequest& request);
void WriteUserDataTypes2005(const OpenedDatabase& db, WriterRequest& request);
// The Save task's call, right after BeginDefinitionSave: the writer of the catalog kind.
void WriteUserDataTypes(const OpenedDatabase& db, WriterRequest& request);

// The type node of a column of a user-defined type (by its full user type id), or null
// for a column of a built-in type (sysname included).
const StructUserType* FindUserType(const OpenedDatabase& db, const StructColumn& column, bool later);

}  // namespace mq
