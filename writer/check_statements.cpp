/*
 * Walks the catalog's tables and, for those the tally counts as created, sends the composed CHECK
 * statements through RunTargetStatement, then reports the texts that were refused.
 */
#include "writer/check_statements.h"

#include "engine/opened_database.h"
#include "values/sql_names.h"
#include "writer/refused_texts.h"
#include "writer/statement_runner.h"

namespace mq {

void ExecuteCheckConstraints(OpenedDatabase& engine, SaveTarget& target) {
  for (const auto& t : engine.catalog().m_listTables) {
    // A table not created in this save could only refuse them.
    if ((t->m_arrCheckStatements.empty() && t->m_arrRefusedChecks.empty()) ||
        !target.tally.IsTableCreated(t->m_nTableId))
      continue;
    // Built once per table, after the skip, since all its statements share this label.
    const std::string what = "CHECK constraint of table " + TableText(*t, engine.app().m_version.sql2005Plus);
    for (const std::string& text : t->m_arrCheckStatements) RunTargetStatement(target, text, what);
    for (const StructRefusedText& r : t->m_arrRefusedChecks)
      ReportRefusedText(target, r.m_strWhat, Status::Corrupt(r.m_strWhy), r.m_strText);
  }
}

}  // namespace mq
