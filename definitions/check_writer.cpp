// CHECK constraints. The statement adds the constraint WITH CHECK or WITH NOCHECK, and a
// disabled constraint is disabled again by a second statement in the same text; the
// status byte says which, with different meanings on the two catalog kinds.
#include "definitions/definition_texts.h"
#include "definitions/stored_text_writers.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "values/sql_names.h"
#include "writer/refused_texts.h"
#include "writer/save_target.h"
#include "writer/statement_runner.h"
#include "writer/stored_text_check.h"

namespace mq {

namespace {

struct CheckStatus {
  bool noCheck = false;       // WITH NOCHECK
  bool notForReplication = false;
  bool disabled = false;      // a second statement disables it
};

CheckStatus CheckStatusOf(uint8_t s, bool sql2005Plus) {
  if (sql2005Plus) {
    switch (s) {
      case 4: return {true, false, false};
      case 5: return {true, false, true};
      case 6: return {true, true, false};
      case 7: return {true, true, true};
      case 9: return {false, false, true};
      case 12: return {false, true, false};
      case 13: return {false, true, true};
      default: return {};
    }
  }
  switch (s) {
    case 7: return {false, true, true};
    case 8: return {true, false, false};
    case 9: return {false, false, true};
    case 12: return {false, true, false};
    case 13: return {false, true, true};
    default: return {};
  }
}

struct CheckPieces {
  const char* notForReplication;
  const char* open;
  const char* close;
  const char* disableHead;
};

CheckPieces PiecesOf(DefinitionTextForm form, bool sql2005Plus) {
  if (!sql2005Plus) return {"NOT for replication ", "( ", " )", "ALTER TABLE "};
  switch (form) {
    case DefinitionTextForm::kLargeValue: return {"NOT for replication ", "(", ") ", "ALTER TABLE "};
    case DefinitionTextForm::kInRowUtf16: return {"NOT for replication ", "( ", " )", "ALTER TABLE  "};
    case DefinitionTextForm::kInRow8Bit: break;
  }
  return {"NOT FOR REPLICATION ", "(", ") ", "ALTER TABLE  "};
}

}  // namespace

std::string CheckConstraintStatement(const structCheckCons& check, const StructTable& table,
                                     const std::string& definition, DefinitionTextForm form, bool sql2005Plus) {
  const CheckStatus status = CheckStatusOf(check.m_nStatus, sql2005Plus);
  const CheckPieces pieces = PiecesOf(form, sql2005Plus);
  const std::string tableText = TableText(table, sql2005Plus);
  const std::string name = BracketName(check.m_strName);
  std::string s = "ALTER TABLE " + tableText;
  s += status.noCheck ? " WITH NOCHECK ADD CONSTRAINT" : " WITH CHECK ADD CONSTRAINT";
  s += " " + name + " CHECK ";
  if (status.notForReplication) s += pieces.notForReplication;
  s += pieces.open;
  s += definition;
  s += pieces.close;
  if (status.disabled) {
    // Every text form disables it: a constraint stored disabled stays disabled.
    s += pieces.disableHead;
    s += tableText;
    s += " NOCHECK CONSTRAINT ";
    s += name + " ";
  }
  return s;
}

namespace {

// The scan keeps each statement in out; a preview stops at the selected constraint.
void WriteCheckConstraints(const OpenedDatabase& db, WriterRequest& request, ScanStatements* out) {
  auto all = [](const auto&) { return true; };
  StoredTextObjects<structCheckCons> checks(db, request, db.catalog.m_arrCheckConstraints, "CHECK constraint", all,
                                            all);
  if (request.stopped) return;
  if (out != nullptr) out->definitionsLost += checks.unread;
  const bool sql2005 = db.app.m_version.sql2005Plus;
  for (const auto& [c, d] : checks.items) {
    const std::string what = "CHECK constraint " + c->m_strName;
    const StructTable* table = db.catalog.FindTableById(c->m_nParentId);
    if (table == nullptr || d->text.empty()) {
      ReportUnreadDefinition(db, what, table == nullptr ? "its table " + std::to_string(c->m_nParentId) +
                                                              " is not in the catalog"
                                                        : std::string("empty definition"));
      if (out != nullptr) ++out->definitionsLost;
      continue;
    }
    std::string statement = CheckConstraintStatement(*c, *table, d->text, d->form, sql2005);
    // A text that is more than one expression could close the statement and add one
    // of its own: the save reports it instead of sending it.
    Status one = CheckOneExpression(d->text);
    if (!one.ok() && !request.preview()) {
      if (out != nullptr)
        out->checks[table->m_nTableId].refused.push_back(
            {"CHECK constraint " + BracketName(c->m_strName) + " of table " + TableText(*table, sql2005), one.message(),
             d->text});
      continue;
    }
    if (request.preview()) {
      request.FoundScript(std::move(statement));
      return;
    }
    if (out != nullptr) out->checks[table->m_nTableId].statements.push_back(std::move(statement));
  }
}

}  // namespace

void WriteCheckConstraints(const OpenedDatabase& db, WriterRequest& request) {
  WriteCheckConstraints(db, request, nullptr);
}

void WriteCheckConstraints(const OpenedDatabase& db, ScanStatements& out) {
  WriterRequest request;
  WriteCheckConstraints(db, request, &out);
}

void ExecuteCheckConstraints(const OpenedDatabase& db, const ScanStatements& composed, SaveTarget& target) {
  for (const auto& t : db.catalog.m_listTables) {
    const auto checks = composed.checks.find(t->m_nTableId);
    // A table not created in this save could only refuse them.
    if (checks == composed.checks.end() || !target.tally.IsTableCreated(t->m_nTableId)) continue;
    const std::string what = "CHECK constraint of table " + TableText(*t, db.app.m_version.sql2005Plus);
    for (const std::string& text : checks->second.statements) RunTargetStatement(target, text, what);
    for (const StructRefusedText& r : checks->second.refused)
      ReportRefusedText(target, r.m_strWhat, Status::Corrupt(r.m_strWhy), r.m_strText);
  }
}

}  // namespace mq
