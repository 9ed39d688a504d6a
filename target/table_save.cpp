/*
 * Creates the chosen tables on the target server, each followed by its indexes and unique
 * constraints. SaveTablesToServer clears the record of created tables, then takes the 2000 path,
 * or the 2005 path after application roles and schemas. Both paths look up each id, send the
 * CREATE TABLE, note an accepted table and only then send its parts. Later writers rely on that
 * note through TableCreated. A stop is obeyed between tables, not within one.
 */
#include "target/table_save.h"

#include <set>

#include "engine/catalog_2005.h"
#include "engine/engine.h"
#include "rows/sql_names.h"
#include "target/ddl_send.h"
#include "target/schemas_roles.h"
#include "target/table_statements_2000.h"

namespace mq {
namespace {

// A linear search by id; null when the engine has no such table, which both callers skip.
StructTable* FindTable(CDivOvurizedTool& engine, int32_t id) {
  for (auto& t : engine.m_listTables)
    if (t->m_nTableId == id) return t.get();
  return nullptr;
}

// Clears the vector in place, because the statement context holds a pointer to it and goes on
// adding the next table's notes there.
void LogNotes(CDivOvurizedTool& engine, std::vector<std::string>& notes) {
  for (const auto& n : notes) engine.reporter().AddLogLine(n, false);
  notes.clear();
}

// The statements that follow a table's CREATE TABLE: they could only be refused when
// the table does not exist, so they wait for its creation.
void SendTableParts(CDivOvurizedTool& engine, const StructTable& t, const std::vector<std::string>& texts,
                    const char* kind) {
  for (const auto& text : texts) SendDdl(engine, text, std::string(kind) + " of table " + TableText(t, engine.app().m_bSql2005Plus));
}

void TableNotCreated(CDivOvurizedTool& engine, const StructTable& t) {
  engine.reporter().AddLogLine("Table " + TableText(t, engine.app().m_bSql2005Plus) +
                                   " was not created: its keys, indexes and rows are not written",
                               false);
}

}  // namespace

// The context borrows: it keeps pointers to the engine's user types and to notes, and
// definitionText captures the engine by reference. It must not outlive either of them.
TableStatementContext EngineTableContext(CDivOvurizedTool& engine, std::vector<std::string>* notes) {
  const AppState& app = engine.app();
  TableStatementContext ctx;
  ctx.sql2005Plus = app.m_bSql2005Plus != 0;
  ctx.sql2008Plus = app.m_bSql2008Plus != 0;
  ctx.sql70 = app.m_bSql70 != 0;
  ctx.userTypes = &engine.m_listUserTypes;
  ctx.definitionText = [&engine](int32_t tableId, uint16_t columnId) {
    return ReadModuleDefinitionText(engine, tableId, columnId);
  };
  ctx.collationName = [](uint32_t id) { return CDivOvurizedTool::GetCollationName(id); };
  ctx.notes = notes;
  return ctx;
}

// Returns 1 when the whole list was gone through, even if tables were refused, and 0 only on a
// stop. The record counter here counts accepted tables.
int CreateTables2005(CDivOvurizedTool& engine, const std::vector<int32_t>& tableIds) {
  AppState& app = engine.app();
  Reporter& rep = engine.reporter();
  app.m_nRecordCount.store(0);
  rep.UpdateRecordCount(0);
  rep.StatusProgress(ProgressAction::kStart, int64_t(tableIds.size()));
  std::vector<std::string> notes;
  const TableStatementContext ctx = EngineTableContext(engine, &notes);
  std::set<int32_t> done;
  for (int32_t id : tableIds) {
    StructTable* t = FindTable(engine, id);
    // Unknown ids and repeats are passed over, so a table listed twice is not sent twice and
    // refused as existing. They take no progress step, though the bar was started with the full
    // length of the list.
    if (t == nullptr || !done.insert(id).second) continue;
    const std::string what = "table " + TableText(*t, true);
    DdlOutcome created = SendDdl(engine, CreateTableStatement2005(*t, ctx, true), what);
    // Only levels 1 and 2 are tried again; any other refused table would be sent the same text.
    // The first refusal is already in the log by now, and created then takes the second outcome,
    // so a table accepted on the second try is treated like any other.
    if (created == DdlOutcome::kRejected && (t->m_nCompressionLevel == 1 || t->m_nCompressionLevel == 2)) {
      // Editions without data compression refuse the clause; the table and its rows
      // matter more than its storage.
      rep.AddLogLine("Table " + TableText(*t, true) + " is sent again without DATA_COMPRESSION", false);
      created = SendDdl(engine, CreateTableStatement2005(*t, ctx, false), what);
    }
    if (created == DdlOutcome::kAccepted) {
      NoteTableCreated(engine, id);
      rep.UpdateRecordCount(app.m_nRecordCount.fetch_add(1) + 1);
      SendTableParts(engine, *t, XmlIndexStatements(*t, ctx), "XML index");
      std::vector<std::string> texts;
      for (const auto& x : t->m_listIndexes) texts.push_back(IndexStatement2005(*t, x));
      SendTableParts(engine, *t, texts, "index");
      texts.clear();
      for (const auto& k : t->m_listUniqueKeys) texts.push_back(UniqueConstraintStatement2005(*t, k));
      SendTableParts(engine, *t, texts, "unique constraint");
    } else {
      TableNotCreated(engine, *t);
    }
    // Logged for refused tables as well, and emptied before the next table, so that notes stay
    // with the table they belong to.
    LogNotes(engine, notes);
    // Tested after the table's parts, so a stop does not leave a created table without its
    // indexes. The bar's finish is not reported on this way out.
    if (app.StopRequested()) {
      rep.ThreadFinished();
      return 0;
    }
    rep.StatusProgress(ProgressAction::kStep, 0);
    rep.UpdateMemoryUse();
  }
  rep.StatusProgress(ProgressAction::kFinish, 0);
  return 1;
}

int CreateTables2000(CDivOvurizedTool& engine, const std::vector<int32_t>& tableIds) {
  AppState& app = engine.app();
  Reporter& rep = engine.reporter();
  // One counter for the whole list, handed by pointer to each CREATE TABLE; declared inside the
  // loop it would start again at 0 for each table.
  int constraintCounter = 0;
  app.m_nRecordCount.store(0);
  rep.UpdateRecordCount(0);
  rep.StatusProgress(ProgressAction::kStart, int64_t(tableIds.size()));
  std::vector<std::string> notes;
  const TableStatementContext ctx = EngineTableContext(engine, &notes);
  std::set<int32_t> done;
  for (int32_t id : tableIds) {
    StructTable* t = FindTable(engine, id);
    if (t != nullptr && done.insert(id).second) {
      const std::string what = "table " + TableText(*t, false);
      if (SendDdl(engine, CreateTableStatement2000(*t, ctx, &constraintCounter), what) == DdlOutcome::kAccepted) {
        NoteTableCreated(engine, id);
        std::vector<std::string> texts;
        for (const auto& x : t->m_listIndexes) texts.push_back(IndexStatement2000(*t, x));
        SendTableParts(engine, *t, texts, "index");
        texts.clear();
        for (const auto& k : t->m_listUniqueKeys) texts.push_back(UniqueConstraintStatement2000(*t, k));
        SendTableParts(engine, *t, texts, "unique constraint");
      } else {
        TableNotCreated(engine, *t);
      }
      LogNotes(engine, notes);
      // Unlike the 2005 path, this counts each table that was tried, refused ones included.
      rep.UpdateRecordCount(app.m_nRecordCount.fetch_add(1) + 1);
      rep.StatusProgress(ProgressAction::kStep, 0);
      rep.UpdateMemoryUse();
    }
    // Stands outside the lookup, so a stop is also seen after an id that was passed over.
    if (app.StopRequested()) {
      rep.ThreadFinished();
      return 0;
    }
  }
  rep.StatusProgress(ProgressAction::kFinish, 0);
  return 1;
}

int SaveTablesToServer(CDivOvurizedTool& engine, const std::vector<int32_t>& tableIds) {
  // Must come first: ids left from an earlier save would let rows and CHECK statements go to
  // tables this save did not create.
  ForgetCreatedTables(engine);
  if (!engine.app().m_bSql2005Plus) return CreateTables2000(engine, tableIds);
  // Schemas come before tables because a CREATE TABLE that names a missing schema is refused. A
  // zero from either call ends the save with no table noted as created.
  if (!CreateApplicationRoles(engine) || !CreateSchemas(engine)) return 0;
  return CreateTables2005(engine, tableIds);
}

}  // namespace mq
