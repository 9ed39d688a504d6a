// The CHECK statements composed at scan time (each table's m_arrCheckStatements),
// sent in a save after the default and rule bindings and before the foreign keys.
//
// Entry point for the Save task: ExecuteCheckConstraints(engine, target), after
// SaveTablesToServer of the same save.
#pragma once

namespace mq {

class OpenedDatabase;
struct SaveTarget;

// Sends every non-empty statement of every table created in this save (TableCreated),
// tables in list order, statements in array order, then reports the table's CHECK
// texts refused at scan time (m_arrRefusedChecks). The lists are kept for the next
// save. No progress, no stop test: the pass is short.
void ExecuteCheckConstraints(OpenedDatabase& engine, SaveTarget& target);

}  // namespace mq
