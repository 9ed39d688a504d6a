#include "target/check_statements.h"

#include "engine/engine.h"
#include "rows/sql_names.h"
#include "target/ddl_send.h"

namespace mq {

void ExecuteCheckConstraints(CDivOvurizedTool& engine) {
  for (const auto& t : engine.m_listTables) {
    // A table not created in this save could only refuse them.
    if (t->m_arrCheckStatements.empty() || !TableCreated(engine, t->m_nTableId)) continue;
    const std::string what = "CHECK constraint of table " + TableText(*t, engine.app().m_bSql2005Plus);
    for (const std::string& text : t->m_arrCheckStatements) SendDdl(engine, text, what);
  }
}

}  // namespace mq
