// The statements that create one table of a 7.0/2000 catalog on the target server:
// CREATE TABLE with its columns and primary key, its indexes and unique constraints,
// with the option keywords of that catalog's servers. Pure text from the records.
#pragma once

#include <cstdint>
#include <string>

#include "engine/catalog.h"
#include "writer/table_statements_2005.h"

namespace mq {

// The text after a column's bracketed name: type, collation (text and char of a
// 2000 file; none when sql70), identity, NOT FOR REPLICATION, ROWGUIDCOL, NULL text.
// The increment comes before the seed, as the catalog's callers pass them.
std::string ComposeColumnDefinition2000(uint8_t typeId, const std::string& collationName, uint8_t status,
                                        const std::string& identityIncrement, const std::string& identitySeed,
                                        uint8_t precision, uint8_t scale, uint16_t length, uint8_t rowGuidCol,
                                        int notForReplication, bool sql70);

// The column's type as CreateTableStatement2000 declares it, with its collation clause:
// the user type's name, or the base type.
std::string ColumnTypeText2000(const StructColumn& column, const StructTable& table, const TableStatementContext& ctx);

// "ALTER TABLE [s].[t] ALTER COLUMN [c] TYPE NULL" (or NOT NULL): the column's type (and
// collation) as the table's CREATE declares it on the catalog's kind (ctx.sql2005Plus);
// empty when that type has no declaration.
std::string AlterColumnStatement(const StructTable& table, const StructColumn& column,
                                 const TableStatementContext& ctx, bool nullable);

// "create table [T]([c] int NOT NULL,...,CONSTRAINT  [pk] PRIMARY KEY CLUSTERED ([c] ));"
// A key without a name is named "MYCONSTRAINT" and *constraintCounter, which rises by
// one for every table whose statement carries a key clause.
std::string CreateTableStatement2000(const StructTable& table, const TableStatementContext& ctx,
                                     int* constraintCounter);

// One CREATE INDEX and one ALTER TABLE ... UNIQUE; empty without key columns.
std::string IndexStatement2000(const StructTable& table, const structIndex& index);
std::string UniqueConstraintStatement2000(const StructTable& table, const structUniqueKey& key);

}  // namespace mq
