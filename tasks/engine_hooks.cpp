// The program's own row readers and definition preview behind the worker's hooks.
#include "definitions/definition_writer.h"
#include "engine/database_files.h"
#include "rows/table_row_reader.h"
#include "tasks/save_writers.h"
#include "tasks/worker_session.h"
#include "writer/engine_page_source.h"
#include "writer/row_writer.h"
#include "writer/target_database.h"

namespace mq::tasks {

namespace {
// The server and login the server dialog answered, over ODBC.
TargetConnectResult ConnectTarget(DatabaseFiles& engine, SaveTarget& target, const SaveRequest& request) {
  return ConnectTargetThrough(engine.app(), target, OdbcConnector(request.login));
}
}  // namespace

EngineHooks DefaultEngineHooks(const std::string& localDataFolder) {
  EngineHooks hooks;
  // Rows are read only from a database whose catalog was read.
  auto catalogRead = [](DatabaseFiles& engine) { return engine.app().m_version.catalogKind != kCatalogNone; };
  hooks.countRows = [catalogRead](DatabaseFiles& engine, const StructTable& table) {
    if (!catalogRead(engine)) return RowsRead();
    EnginePageSource pages(engine);
    return ReadTableRows(pages, table, RowReadMode::kCount);
  };
  hooks.listRows = [catalogRead](DatabaseFiles& engine, const StructTable& table) {
    if (!catalogRead(engine)) return;
    EnginePageSource pages(engine);
    ListRows(pages, table);
  };
  hooks.saveRows = [catalogRead](DatabaseFiles& engine, SaveTarget& target, const StructTable& table) {
    if (!catalogRead(engine) || !target.connection) return RowsRead();
    EnginePageSource pages(engine);
    RowWriter writer(engine.app(), target, table);
    return SaveRows(pages, table, writer);
  };
  hooks.previewScript = [](DatabaseFiles& engine, int kind, int32_t objectId, const std::string& name,
                           bool* found) {
    DefinitionSelection selection;
    selection.objectId = objectId;
    selection.name = name;
    PreviewResult result = PreviewDefinition(OpenedDatabase(engine), static_cast<ObjectKind>(kind), selection);
    *found = result.found;
    return result.text;
  };
  hooks.runSaveStep = RunSaveStep;
  hooks.connectTarget = ConnectTarget;
  hooks.localDataFolder = localDataFolder;
  return hooks;
}

}  // namespace mq::tasks
