// The scripts of a table's keys and indexes for the script pane: a primary key shows
// its table's CREATE TABLE text with the key's constraint, an index its CREATE INDEX
// (or CREATE XML INDEX) text, a unique key its ALTER TABLE .. ADD CONSTRAINT .. UNIQUE
// text. Preview only: the selection names the owning table's id and the object's name.
#pragma once

#include "definitions/definition_writer.h"
#include "engine/catalog_read/opened_database.h"

namespace mq {

// kind: kPrimaryKeys, kUniqueKeys or kIndexes.
void PreviewTableScript2000(const OpenedDatabase& db, WriterRequest& request, ObjectKind kind);
void PreviewTableScript2005(const OpenedDatabase& db, WriterRequest& request, ObjectKind kind);

}  // namespace mq
