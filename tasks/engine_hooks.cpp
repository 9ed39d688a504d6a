// The program's own row readers and definition preview behind the worker's hooks.
#include "definitions/definition_writer.h"
#include "engine/files/database_files.h"
#include "rows/table_row_reader.h"
#include "tasks/save_writers.h"
#include "tasks/worker_session.h"
#include "writer/engine_page_source.h"
#include "writer/row_writer.h"
#include "writer/target_database.h"

namespace mq::tasks {

namespace {
// The server and login the server dialog answered, over ODBC.
TargetConnectResult ConnectTarget(DatabaseFiles& files, SaveTarget& target, const SaveRequest& request) {
  // Copied because request is const and the stop callback belongs to this one connection attempt.
  ServerLogin login = request.login;
  const AppState& app = files.app();
  // Holds app by reference, so the callback must not be called after files is gone.
  login.abandon = [&app] { return app.StopRequested(); };
  return ConnectTargetThrough(files.app(), target, OdbcConnector(std::move(login)));
}
}  // namespace

// The hooks keep no reference to a database or to localDataFolder: each call is handed its
// DatabaseFiles, so the result can outlive this call.
EngineHooks DefaultEngineHooks(const std::string& localDataFolder) {
  EngineHooks hooks;
  // Rows are read only from a database whose catalog was read.
  auto catalogRead = [](DatabaseFiles& files) { return files.app().m_version.catalogKind != kCatalogNone; };
  hooks.countRows = [catalogRead](DatabaseFiles& files, const StructTable& table) {
    if (!catalogRead(files)) return RowsRead();
    EnginePageSource pages(files);
    return ReadTableRows(pages, table, RowReadMode::kCount);
  };
  hooks.listRows = [catalogRead](DatabaseFiles& files, const StructTable& table) {
    if (!catalogRead(files)) return;
    EnginePageSource pages(files);
    ListRows(pages, table);
  };
  hooks.saveRows = [catalogRead](DatabaseFiles& files, SaveTarget& target, const StructTable& table) {
    // Without a connection no page is read either, and the caller tallies the default RowsRead
    // like any other result.
    if (!catalogRead(files) || !target.connection) return RowsRead();
    EnginePageSource pages(files);
    RowWriter writer(OpenedDatabase(files), target, table);
    return SaveRows(pages, table, writer);
  };
  // Writes through found unconditionally, so it must not be null; when it comes back false,
  // Preview shows the task's label instead of the text.
  hooks.previewScript = [](DatabaseFiles& files, int kind, int32_t objectId, const std::string& name,
                           bool* found) {
    DefinitionSelection selection;
    selection.objectId = objectId;
    selection.name = name;
    // The cast checks nothing: Preview lets only kinds 1 to 15 through.
    PreviewResult result = PreviewDefinition(OpenedDatabase(files), static_cast<ObjectKind>(kind), selection);
    *found = result.found;
    return result.text;
  };
  // Tasks::SaveTo ends the save when the kTables step returns false and ignores the other steps'
  // results.
  hooks.runSaveStep = RunSaveStep;
  hooks.connectTarget = ConnectTarget;
  hooks.localDataFolder = localDataFolder;
  return hooks;
}

}  // namespace mq::tasks
