// Defaults. The catalog keeps default objects (CREATE DEFAULT, bound to columns and
// types) and default constraints of table columns as one kind of object; a constraint
// has a parent table (IsDefaultConstraint), which is also how the tree groups them.
#include "definitions/definition_texts.h"
#include "definitions/stored_text_writers.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "values/sql_names.h"
#include "writer/statement_runner.h"
#include "writer/stored_text_check.h"

namespace mq {

namespace {

// Whether the save's CREATE TABLE of the table named tableName was refused: its
// defaults could only be refused too; the table's own log line says so.
bool TableLeftOut(const OpenedDatabase& db, const SaveTarget& target, const std::string& tableName) {
  for (const auto& t : db.catalog.m_listTables)
    if (t->m_strTableName == tableName) return target.tally.IsTableRefused(t->m_nTableId);
  return false;
}

// The statements that make a default work on its columns (in a save, on the tables
// it created; save: the save's target, else null).
std::vector<std::string> TableDefaultStatements(const OpenedDatabase& db, const StructDefault& def,
                                                const std::string& text, const SaveTarget* save) {
  std::vector<std::string> out;
  for (const StructDefaultBinding& b : def.m_listBindings) {
    if (b.m_nDefaultId != def.m_nObjectId) continue;
    if (save != nullptr && TableLeftOut(db, *save, b.m_strTableName)) continue;
    const std::string table = BoundTableText(db, b.m_strTableName);
    if (IsDefaultConstraint(def)) {
      out.push_back("ALTER TABLE " + table + " WITH NOCHECK ADD CONSTRAINT " + BracketName(def.m_strName) +
                    " default " + text + " For " + BracketName(b.m_strColumnName));
    } else {
      out.push_back("exec sp_bindefault '" + EscapeQuotes(BracketName(def.m_strName)) + "','" +
                    EscapeQuotes(table + "." + BracketName(b.m_strColumnName)) + "'");
    }
  }
  return out;
}

// "default constraint [DF] of table [dbo].[T]", the table of its first column.
std::string DefaultConstraintText(const OpenedDatabase& db, const StructDefault& def) {
  std::string s = "default constraint " + BracketName(def.m_strName);
  for (const StructDefaultBinding& b : def.m_listBindings)
    if (b.m_nDefaultId == def.m_nObjectId) return s + " of table " + BoundTableText(db, b.m_strTableName);
  return s;
}

// A default without a table is made by CREATE DEFAULT, and its text is that statement; a
// column's default constraint keeps only its expression, which the server writes in
// parentheses. A default whose row names no table while its text is such an expression
// is a constraint that lost its table: neither statement would make what the file held.
bool ConstraintWithoutTable(const StructDefault& def, const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  return !IsDefaultConstraint(def) && first != std::string::npos && text[first] == '(' &&
         CheckOneExpression(text).ok();
}

}  // namespace

void WriteDefaults(const OpenedDatabase& db, WriterRequest& request) {
  FailedStatementFile file;
  OpenDefinitionFailureFile(request, file, kDefaultsFailureFile, true);
  auto objectsOnly = [](const StructDefault& d) { return !IsDefaultConstraint(d); };
  auto anyRow = [](const DefinitionTextRow&) { return true; };
  StoredTextObjects<StructDefault> defaults(db, request, db.catalog.m_listDefaults, "Default", objectsOnly, anyRow);
  if (request.stopped) return;
  for (const auto& [def, d] : defaults.items) {
    if (request.preview()) {
      request.FoundScript(d->text);
      return;
    }
    if (!request.saving()) continue;
    // Named and counted by the table defaults' step, which meets every default.
    if (ConstraintWithoutTable(*def, d->text)) continue;
    SaveTarget& target = *request.target;
    const std::string what = "Default " + def->m_strName;
    if (RefusedStoredText(target, file, what, CheckRuleOrDefaultText(d->text, BoundObjectKind::kDefault), d->text))
      continue;
    RunWriterStatement(target, "SET QUOTED_IDENTIFIER OFF", what);
    if (RunWriterStatement(target, d->text, what) == StatementOutcome::kRejected) AppendFailureRecord(file, d->text);
    RunWriterStatement(target, "SET QUOTED_IDENTIFIER ON", what);
    if (StopAfterObject(db, request)) return;
  }
}

void WriteTableDefaults(const OpenedDatabase& db, WriterRequest& request) {
  FailedStatementFile file;
  OpenDefinitionFailureFile(request, file, kDefaultsFailureFile, false);
  auto all = [](const auto&) { return true; };
  StoredTextObjects<StructDefault> defaults(db, request, db.catalog.m_listDefaults, "Default", all, all);
  if (request.stopped) return;
  for (const auto& [def, d] : defaults.items) {
    if (IsDefaultConstraint(*def) && d->text.empty()) {
      ReportUnreadDefinition(db, "Default " + def->m_strName, "empty definition");
      continue;
    }
    if (ConstraintWithoutTable(*def, d->text)) {
      if (!request.saving()) continue;
      ReportUnreadDefinition(db, "Default " + def->m_strName,
                             "its object row names no table, yet its text is a column's default expression, not a "
                             "CREATE DEFAULT; it is not created");
      ++request.target->tally.lost.definitionsLost;
      continue;
    }
    std::vector<std::string> statements = TableDefaultStatements(db, *def, d->text, request.target);
    if (request.preview()) {
      if (statements.empty()) continue;
      std::string script;
      for (const std::string& s : statements) script += (script.empty() ? "" : "\r\n") + s;
      request.FoundScript(std::move(script));
      return;
    }
    if (!request.saving()) continue;
    SaveTarget& target = *request.target;
    // The constraint's expression stands inside the statement: only one expression goes.
    if (IsDefaultConstraint(*def) && !statements.empty() &&
        RefusedStoredText(target, file, DefaultConstraintText(db, *def), CheckOneExpression(d->text), d->text))
      continue;
    for (const std::string& s : statements)
      if (RunWriterStatement(target, s, "Default " + def->m_strName) == StatementOutcome::kRejected)
        AppendFailureRecord(file, s);
    if (StopAfterObject(db, request)) return;
  }
}

void BindDefaultsAndRules(const OpenedDatabase& db, SaveTarget& target) {
  WriterRequest save(&target);
  FailedStatementFile defaultsFile, rulesFile;
  for (const StructUserType& type : db.catalog.m_listUserTypes) {
    const std::string typeName = EscapeQuotes(BracketName(type.m_strTypeName));
    if (type.m_nDefaultObjectId != 0) {
      for (const StructDefault& d : db.catalog.m_listDefaults) {
        if (uint32_t(d.m_nObjectId) != type.m_nDefaultObjectId) continue;
        std::string s = "EXEC sp_bindefault'" + EscapeQuotes(BracketName(d.m_strName)) + "','" + typeName + "'";
        if (RunWriterStatement(target, s, "Type " + type.m_strTypeName) == StatementOutcome::kRejected) {
          if (!defaultsFile.IsOpen()) OpenDefinitionFailureFile(save, defaultsFile, kDefaultsFailureFile, false);
          AppendFailureRecord(defaultsFile, s);
        }
        break;
      }
    }
    if (type.m_nRuleObjectId != 0) {
      for (const StructRule& r : db.catalog.m_listRules) {
        if (uint32_t(r.m_nObjectId) != type.m_nRuleObjectId) continue;
        std::string s = "EXEC sp_bindrule'" + EscapeQuotes(BracketName(r.m_strName)) + "','" + typeName + "'";
        if (RunWriterStatement(target, s, "Type " + type.m_strTypeName) == StatementOutcome::kRejected) {
          if (!rulesFile.IsOpen()) OpenDefinitionFailureFile(save, rulesFile, kRulesFailureFile, false);
          AppendFailureRecord(rulesFile, s);
        }
        break;
      }
    }
  }
}

}  // namespace mq
