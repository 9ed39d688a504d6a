// The program's own row readers and definition preview behind the worker's hooks.
#include "app/worker_session.h"
#include "definitions/definition_writer.h"
#include "engine/engine.h"

namespace mq::app {

EngineHooks DefaultEngineHooks() {
  EngineHooks hooks;
  hooks.readTableRows = [](CDivOvurizedTool&, RowReadMode) {};
  hooks.previewScript = [](CDivOvurizedTool& engine, int kind, int32_t objectId, const std::string& name,
                           bool* found) {
    DefinitionSelection selection;
    selection.objectId = objectId;
    selection.name = name;
    PreviewResult result = PreviewDefinition(engine, static_cast<ObjectKind>(kind), selection);
    *found = result.found;
    return result.text;
  };
  return hooks;
}

}  // namespace mq::app
