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
// WriteCheckConstraints(engine) to fill each table's
// m_arrCheckStatements, which the save runs.
#pragma once

#include <string>

#include "definitions/definition_writer.h"
#include "engine/catalog.h"
#include "engine/definition_text.h"

namespace mq {

class OpenedDatabase;
struct SaveTarget;

// CHECK constraints: at scan time each statement goes to its table's
// m_arrCheckStatements; in a preview the selected constraint's statement is the script.
// Nothing is run.
void WriteCheckConstraints(OpenedDatabase& engine, WriterRequest& request);
// The scan's call: statements kept in the tables, no preview.
void WriteCheckConstraints(OpenedDatabase& engine);

// The statement that adds a CHECK constraint, with the pieces of the text's form and
// the catalog kind, and the statement that disables it when its status says so.
std::string CheckConstraintStatement(const structCheckCons& check, const StructTable& table,
                                     const std::string& definition, DefinitionTextForm form, bool sql2005Plus);

// Default objects: the script is the stored text; a save runs it between
// "SET QUOTED_IDENTIFIER OFF" and "SET QUOTED_IDENTIFIER ON".
void WriteDefaults(OpenedDatabase& engine, WriterRequest& request);
// Default constraints and the columns bound to default objects: ALTER TABLE ... DEFAULT
// once per column of a constraint, exec sp_bindefault once per column of an object.
void WriteTableDefaults(OpenedDatabase& engine, WriterRequest& request);
// Save only: binds each user type's default and rule.
void BindDefaultsAndRules(OpenedDatabase& engine, SaveTarget& target);
// Rules: the script is the stored text; a save runs it, then binds its columns.
void WriteRules(OpenedDatabase& engine, WriterRequest& request);
// Triggers: the script is the stored text; a save runs each text after its ANSI_NULLS
// and QUOTED_IDENTIFIER settings, and a rejected one once more after the others.
void WriteTriggers(OpenedDatabase& engine, WriterRequest& request);

// The two settings a trigger is created under, from its catalog status byte.
struct TriggerSettings {
  const char* ansiNulls;
  const char* quotedIdentifier;
};
TriggerSettings TriggerSettingsOf(uint8_t status, bool sql2000Column);

}  // namespace mq
