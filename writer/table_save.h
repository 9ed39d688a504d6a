// Creating the checked tables on the target server: the Save task's step after the
// user types and functions, before the rows.
//
// Entry point for the Save task: SaveTablesToServer(engine, target, the checked tables).
// On a 2005-or-later catalog it creates the application roles, the schemas, then the
// tables with their primary keys, compression, XML indexes, indexes and unique
// constraints; on a 7.0/2000 catalog the tables, keys, indexes and unique constraints.
// Each table whose CREATE TABLE the server accepted is recorded (TableCreated): only
// those get rows, CHECK statements and extended properties.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "engine/catalog_read/opened_database.h"
#include "writer/table_statements_2005.h"

namespace mq {

struct SaveTarget;

// Returns 1 when done, 0 when a stop request ended it.
int SaveTablesToServer(const OpenedDatabase& db, SaveTarget& target, const std::vector<int32_t>& tableIds);

// The two halves. Tables are found by object id; an id met twice, or not in the
// catalog, is passed over.
int CreateTables2005(const OpenedDatabase& db, SaveTarget& target, const std::vector<int32_t>& tableIds);
int CreateTables2000(const OpenedDatabase& db, SaveTarget& target, const std::vector<int32_t>& tableIds);

// The builders' context for this engine's catalog (notes: where log lines go;
// userTypesLost: where the ids of the user types it could not find go).
TableStatementContext EngineTableContext(const OpenedDatabase& db, std::vector<std::string>* notes,
                                         std::set<uint32_t>* userTypesLost = nullptr);

}  // namespace mq
