// The writers of the objects the catalog keeps only as stored definition text: CHECK
// constraints, defaults and column defaults, rules, the bindings of defaults and rules
// to user types, and triggers. Each collects its objects' rows from the definition-text
// pages, joins each object's rows, then previews, keeps or sends per object in the
// order of its first row.
//
// The Save task calls, in this order: WriteRules (when the catalog counted rules),
// WriteDefaults (when it counted defaults), WriteTableDefaults, BindDefaultsAndRules,
// then, after the CHECK and foreign-key statements, WriteTriggers (when it counted
// triggers). WriteDefaults and WriteRules create "Default.txt" and "Rules.txt";
// WriteTableDefaults and BindDefaultsAndRules append to them. The scan calls
// WriteCheckConstraints(engine, composed) to compose each table's CHECK statements,
// which the save sends with ExecuteCheckConstraints after the bindings.
#pragma once

#include <string>

#include "definitions/definition_writer.h"
#include "definitions/scan_statements.h"
#include "engine/catalog.h"
#include "engine/catalog_read/definition_text.h"
#include "engine/catalog_read/opened_database.h"

namespace mq {

struct SaveTarget;

// CHECK constraints: in a preview the selected constraint's statement is the script.
// Nothing is run.
void WriteCheckConstraints(const OpenedDatabase& db, WriterRequest& request);
// The scan's call: each statement, or the text refused in its place, is kept under its
// table in composed.checks.
void WriteCheckConstraints(const OpenedDatabase& db, ScanStatements& composed);
// The Save task's step after the bindings of defaults and rules: sends the CHECK
// statements of every table created in this save (TableCreated), tables in list order,
// statements in their order, then reports the table's CHECK texts refused at scan time.
// composed is kept for the next save. No progress, no stop test: the pass is short.
void ExecuteCheckConstraints(const OpenedDatabase& db, const ScanStatements& composed, SaveTarget& target);

// The statement that adds a CHECK constraint, with the pieces of the text's form and
// the catalog kind, and the statement that disables it when its status says so.
std::string CheckConstraintStatement(const structCheckCons& check, const StructTable& table,
                                     const std::string& definition, DefinitionTextForm form, bool sql2005Plus);

// Default objects: the script is the stored text; a save runs it between
// "SET QUOTED_IDENTIFIER OFF" and "SET QUOTED_IDENTIFIER ON".
void WriteDefaults(const OpenedDatabase& db, WriterRequest& request);
// Default constraints and the columns bound to default objects: ALTER TABLE ... DEFAULT
// once per column of a constraint, exec sp_bindefault once per column of an object.
void WriteTableDefaults(const OpenedDatabase& db, WriterRequest& request);
// Save only: binds each user type's default and rule.
void BindDefaultsAndRules(const OpenedDatabase& db, SaveTarget& target);
// Rules: the script is the stored text; a save runs it, then binds its columns.
void WriteRules(const OpenedDatabase& db, WriterRequest& request);
// Triggers: the script is the stored text; a save runs each text after its ANSI_NULLS
// and QUOTED_IDENTIFIER settings, and a rejected one once more after the others.
void WriteTriggers(const OpenedDatabase& db, WriterRequest& request);

// The two settings a trigger is created under, from its catalog status byte.
struct TriggerSettings {
  const char* ansiNulls;
  const char* quotedIdentifier;
};
TriggerSettings TriggerSettingsOf(uint8_t status, bool sql2000Column);

}  // namespace mq
