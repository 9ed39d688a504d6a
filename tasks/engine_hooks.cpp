// The program's own row readers and definition preview behind the worker's hooks.
#include "tasks/save_writers.h"
#include "tasks/worker_session.h"
#include "definitions/definition_writer.h"
#include "engine/engine.h"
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
    if (!engine.m_pCurrentTable) return;
    if (mode == RowReadMode::kSave) {
      SaveTableRows(engine, *engine.m_pCurrentTable);
      return;
    }
    if (engine.app().m_nCatalogKind == CATALOG_2000) {
      ReadTableRows2000(engine, *engine.m_pCurrentTable, uint8_t(mode));
    } else if (engine.app().m_nCatalogKind == CATALOG_2005) {
      ReadTableRows2005(engine, *engine.m_pCurrentTable, uint8_t(mode));
    }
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
