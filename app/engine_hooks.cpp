// The program's own row readers and definition preview behind the worker's hooks.
#include <QStandardPaths>

#include "app/save_writers.h"
#include "app/worker_session.h"
#include "definitions/definition_writer.h"
#include "engine/engine.h"
#include "rows/table_row_reader.h"
#include "target/row_writer.h"

namespace mq::app {

namespace {
// Until the connection to the target server exists, a save ends here with a message.
TargetConnectResult PendingConnectTarget(CDivOvurizedTool&) {
  TargetConnectResult r;
  r.messageLine1 = "Connection Establishing....Failed";
  r.messageLine2 = "The connection to a server is not available in this build.";
  return r;
}
}  // namespace

// Builds a fresh set on each call, so a caller can replace single hooks in its own copy.
EngineHooks DefaultEngineHooks() {
  EngineHooks hooks;
  // Save mode is settled first and never reaches the readers below; without a connection it writes
  // nothing.
  hooks.readTableRows = [](CDivOvurizedTool& engine, RowReadMode mode) {
    if (!engine.m_pCurrentTable) return;
    if (mode == RowReadMode::kSave) {
      if (engine.m_pConnection) SaveTableRows(engine, *engine.m_pCurrentTable, *engine.m_pConnection);
      return;
    }
    // The catalog kind picks the reader; for a kind other than these two no rows are read.
    if (engine.app().m_nCatalogKind == CATALOG_2000) {
      ReadTableRows2000(engine, *engine.m_pCurrentTable, uint8_t(mode));
    } else if (engine.app().m_nCatalogKind == CATALOG_2005) {
      ReadTableRows2005(engine, *engine.m_pCurrentTable, uint8_t(mode));
    }
  };
  // `found` is written on every call, so it must point to a bool. The text is returned even when
  // nothing was found.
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
  hooks.connectTarget = PendingConnectTarget;
  // Read once, here. Qt builds this path from the application's name, so that has to be set before
  // the call.
  hooks.localDataFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString();
  return hooks;
}

}  // namespace mq::app
