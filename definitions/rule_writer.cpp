// Rules: the stored text re-creates the rule; then each column that used it is bound
// again. A rule the server refuses is kept in "Rules.txt" and its columns are not
// bound; a refused binding is kept there as its own statement.
#include "definitions/definition_texts.h"
#include "definitions/stored_text_writers.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "values/sql_names.h"
#include "writer/stored_text_check.h"

namespace mq {

void WriteRules(const OpenedDatabase& db, WriterRequest& request) {
  FailedStatementFile file;
  OpenDefinitionFailureFile(request, file, kRulesFailureFile, true);
  auto all = [](const auto&) { return true; };
  StoredTextObjects<StructRule> rules(db, request, db.catalog.m_listRules, "Rule", all, all);
  if (request.stopped) return;
  // A 2005-or-later table names its schema; the statement then has no blank before the quote.
  const char* head = db.app.m_version.sql2005Plus ? "EXEC sp_bindrule'" : "EXEC sp_bindrule '";
  for (const auto& [rule, d] : rules.items) {
    if (request.preview()) {
      request.FoundScript(d->text);
      return;
    }
    if (!request.saving()) continue;
    SaveTarget& target = *request.target;
    const std::string what = "Rule " + rule->m_strName;
    if (RefusedStoredText(target, file, what, CheckRuleOrDefaultText(d->text, BoundObjectKind::kRule), d->text)) {
      // Not sent, so its columns are not bound: as a rule the server refuses.
    } else if (RunWriterStatement(target, d->text, what) == StatementOutcome::kRejected) {
      AppendFailureRecord(file, d->text);
    } else {
      for (const StructRuleBinding& b : rule->m_listBindings) {
        std::string s = head + EscapeQuotes(BracketName(rule->m_strName)) + "','" +
                        EscapeQuotes(BoundTableText(db, b.m_strTableName) + "." + BracketName(b.m_strColumnName)) +
                        "'";
        if (RunWriterStatement(target, s, what) == StatementOutcome::kRejected) AppendFailureRecord(file, s);
      }
    }
    if (StopAfterObject(db, request)) return;
  }
}

}  // namespace mq
