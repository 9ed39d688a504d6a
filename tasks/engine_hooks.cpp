// The program's own row readers and definition preview behind the worker's hooks.
#include "tasks/save_writers.h"
#include "tasks/worker_session.h"
#include "definitions/definition_writer.h"
#include "engine/engine.h"
#include "rows/table_page_source.h"
#include "rows/table_row_reader.h"
#include "writer/row_writer.h"
#include "writer/target_database.h"

namespace mq::tasks {

namespace {
// The server and login the server dialog left, over ODBC.
TargetConnectResult ConnectTarget(CDivOvurizedTool& engine) {
  const AppState& app = engine.app();
  ServerLogin login;
  login.server = app.m_strServerInstance;
  login.integrated = app.m_bIntegratedLogin != 0;
  login.user = app.m_strLoginName;
  login.password = app.m_strPassword;
  return ConnectTargetThrough(engine, OdbcConnector(login));
}
}  // namespace

EngineHooks DefaultEngineHooks(const std::string& localDataFolder) {
  EngineHooks hooks;
  hooks.readTableRows = [](CDivOvurizedTool& engine, RowReadMode mode) {
    StructTable* table = engine.m_pCurrentTable;
    // Rows are read only from a database whose catalog was read.
    if (!table || engine.app().m_nCatalogKind == kCatalogNone) return;
    EnginePageSource pages(engine);
    RowsRead read;
    if (mode == RowReadMode::kSave) {
      if (!engine.m_pConnection) return;
      RowWriter writer(engine, *table);
      read = SaveRows(pages, *table, writer);
    } else {
      read = ReadTableRows(pages, *table, mode == RowReadMode::kCount ? mq::RowReadMode::kCount : mq::RowReadMode::kList);
    }
    engine.app().m_nRecordCount = read.rows;
    table->m_nDamagedRecords = read.damagedRecords;
    table->m_nDamageCount = read.damageReports;
  };
  hooks.previewScript = [](CDivOvurizedTool& engine, int kind, int32_t objectId, const std::string& name,
                           bool* found) {
    DefinitionSelection selection;
    selection.objectId = objectId;
    selection.name = name;
    PreviewResult result = PreviewDefinition(engine, static_cast<ObjectKind>(kind), selection);
    *found = result.found;
    return result.text;
  };
  hooks.runSaveStep = RunSaveStep;
  hooks.connectTarget = ConnectTarget;
  hooks.localDataFolder = localDataFolder;
  return hooks;
}

}  // namespace mq::tasks
