#include "writer/table_save.h"

#include <functional>
#include <set>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "values/collation.h"
#include "values/sql_names.h"
#include "writer/schemas_roles.h"
#include "writer/statement_runner.h"
#include "writer/table_statements_2000.h"
#include "writer/writer_pass.h"

namespace mq {
namespace {

void LogNotes(const OpenedDatabase& db, std::vector<std::string>& notes) {
  for (const auto& n : notes) db.reporter.AddLogLine(n, false);
  notes.clear();
}

// The statements that follow a table's CREATE TABLE: they could only be refused when
// the table does not exist, so they wait for its creation.
void SendTableParts(const OpenedDatabase& db, SaveTarget& target, const StructTable& t, const std::vector<std::string>& texts,
                    const char* kind) {
  for (const auto& text : texts) RunTargetStatement(target, text, std::string(kind) + " of table " + TableText(t, db.app.m_version.sql2005Plus));
}

void TableNotCreated(const OpenedDatabase& db, const StructTable& t) {
  db.reporter.AddLogLine("Table " + TableText(t, db.app.m_version.sql2005Plus) +
                                   " was not created: its keys, indexes, defaults, CHECK constraints, foreign keys and extended "
                                   "properties are not sent",
                               false);
}

}  // namespace

TableStatementContext EngineTableContext(const OpenedDatabase& db, std::vector<std::string>* notes,
                                         std::set<uint32_t>* userTypesLost) {
  const AppState& app = db.app;
  TableStatementContext ctx;
  ctx.sql2005Plus = app.m_version.sql2005Plus;
  ctx.sql2008Plus = app.m_version.sql2008Plus;
  ctx.sql70 = app.m_version.sql70;
  ctx.userTypes = &db.catalog.m_listUserTypes;
  ctx.definitionText = [&db](int32_t tableId, uint16_t columnId) {
    return db.ComputedColumnText(tableId, columnId);
  };
  ctx.collationName = [](uint32_t id) { return CollationName(id); };
  ctx.notes = notes;
  ctx.userTypesLost = db.catalog.m_bUserTypesRead ? userTypesLost : nullptr;
  return ctx;
}

namespace {

// After an accepted CREATE TABLE: the table's index and constraint statements.
void SendIndexesAndKeys(const OpenedDatabase& db, SaveTarget& target, const StructTable& t,
                        std::string (*index)(const StructTable&, const structIndex&),
                        std::string (*unique)(const StructTable&, const structUniqueKey&)) {
  const bool sql2005Plus = db.app.m_version.sql2005Plus;
  auto leftOut = [&](const char* what, const std::string& name) {
    db.reporter.AddLogLine(KeyLeftOutNote(what, name, t, sql2005Plus), false);
  };
  std::vector<std::string> texts;
  for (const auto& x : t.m_listIndexes) {
    if (!KeyColumnsListed(t, x.m_arrIndexColumns)) leftOut("Index", x.m_strIndexName);
    texts.push_back(index(t, x));
  }
  SendTableParts(db, target, t, texts, "index");
  texts.clear();
  for (const auto& k : t.m_listUniqueKeys) {
    if (!KeyColumnsListed(t, k.m_arrKeyColumns)) leftOut("Unique constraint", k.m_strConstraintName);
    texts.push_back(unique(t, k));
  }
  SendTableParts(db, target, t, texts, "unique constraint");
}

// The loop both catalogs share: tables by id, each once; createTable sends one table's
// statements and says whether its CREATE TABLE was accepted. The 7.0/2000 loop counts
// every matched table, steps before its stop test and tests after unmatched ids too;
// the 2005 loop counts created tables only and steps after the stop test.
int CreateTables(const OpenedDatabase& db, const std::vector<int32_t>& tableIds, bool loop2000,
                 const std::function<bool(const StructTable&)>& createTable) {
  PassProgress progress(db, int64_t(tableIds.size()));
  std::set<int32_t> done;
  for (int32_t id : tableIds) {
    StructTable* t = db.catalog.FindTableById(id);
    const bool matched = t != nullptr && done.insert(id).second;
    if (matched) {
      // A table needs a column: the CREATE TABLE of one whose columns were all lost
      // would only be refused.
      const bool created = !t->m_listColumns.empty() && createTable(*t);
      if (!created) TableNotCreated(db, *t);
      if (created || loop2000) progress.Count();
    }
    auto step = [&] {
      progress.StepBar();
      db.reporter.UpdateMemoryUse();
    };
    if (matched && loop2000) step();
    if ((matched || loop2000) && progress.Stopped()) return 0;
    if (matched && !loop2000) step();
  }
  progress.Finish();
  return 1;
}

}  // namespace

int CreateTables2005(const OpenedDatabase& db, SaveTarget& target, const std::vector<int32_t>& tableIds) {
  std::vector<std::string> notes;
  std::set<uint32_t> userTypesLost = db.catalog.m_setUserTypesDamaged;
  const TableStatementContext ctx = EngineTableContext(db, &notes, &userTypesLost);
  const int done = CreateTables(db, tableIds, false, [&](const StructTable& t) {
    const auto what = StatementSubject::CreateTable(t.m_nTableId, "table " + TableText(t, true));
    // Editions without data compression refuse the clause; the table and its rows
    // matter more than its storage. Only the last try counts.
    const bool compressed = t.m_nCompressionLevel == 1 || t.m_nCompressionLevel == 2;
    StatementOutcome created =
        RunTargetStatement(target, CreateTableStatement2005(t, ctx, true), compressed ? what.FirstTry() : what);
    // A first try whose reply was lost with the connection is not tried again.
    if (created != StatementOutcome::kAccepted && compressed && !target.tally.connectionLost) {
      created = RunTargetStatement(target, CreateTableStatement2005(t, ctx, false), what);
      if (created == StatementOutcome::kAccepted)
        db.reporter.AddLogLine("Table " + TableText(t, true) + " was created without DATA_COMPRESSION", false);
    }
    if (created == StatementOutcome::kAccepted) {
      target.tally.lost.columnsLeftOut += ComputedTextsLost(t, ctx);
      target.tally.lost.definitionsLost += KeysLeftOut(t, true);
      SendTableParts(db, target, t, XmlIndexStatements(t, ctx), "XML index");
      SendIndexesAndKeys(db, target, t, IndexStatement2005, UniqueConstraintStatement2005);
    }
    LogNotes(db, notes);
    return created == StatementOutcome::kAccepted;
  });
  // Each user type the catalog lost is one definition, however many columns name it.
  target.tally.lost.definitionsLost += int64_t(userTypesLost.size());
  return done;
}

int CreateTables2000(const OpenedDatabase& db, SaveTarget& target, const std::vector<int32_t>& tableIds) {
  std::vector<std::string> notes;
  std::set<uint32_t> userTypesLost = db.catalog.m_setUserTypesDamaged;
  const TableStatementContext ctx = EngineTableContext(db, &notes, &userTypesLost);
  int constraintCounter = 0;
  const int done = CreateTables(db, tableIds, true, [&](const StructTable& t) {
    const bool created =
        RunTargetStatement(target, CreateTableStatement2000(t, ctx, &constraintCounter),
                           StatementSubject::CreateTable(t.m_nTableId, "table " + TableText(t, false))) ==
        StatementOutcome::kAccepted;
    if (created) {
      target.tally.lost.columnsLeftOut += ComputedTextsLost(t, ctx);
      target.tally.lost.definitionsLost += KeysLeftOut(t, false);
      SendIndexesAndKeys(db, target, t, IndexStatement2000, UniqueConstraintStatement2000);
    }
    LogNotes(db, notes);
    return created;
  });
  target.tally.lost.definitionsLost += int64_t(userTypesLost.size());
  return done;
}

int SaveTablesToServer(const OpenedDatabase& db, SaveTarget& target, const std::vector<int32_t>& tableIds) {
  if (!db.app.m_version.sql2005Plus) return CreateTables2000(db, target, tableIds);
  if (!CreateApplicationRoles(db, target) || !CreateSchemas(db, target)) return 0;
  return CreateTables2005(db, target, tableIds);
}

}  // namespace mq
