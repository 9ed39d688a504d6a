// The writers behind the Save task's steps. Writers that are still being built are
// reached through the Pending* entry points at the end of this file: each is replaced
// by its writer's call when that writer exists.
#include "app/save_writers.h"

#include "definitions/module_writer.h"
#include "engine/engine.h"
#include "target/statement_runner.h"

namespace mq::app {

namespace {

// Until the table writer exists the checked tables count as created, so that their
// rows are sent.
bool PendingSaveTablesToServer(CDivOvurizedTool& engine, const std::vector<int32_t>& tableIds) {
  SaveTally& tally = SaveTallyOf(engine);
  for (int32_t id : tableIds) tally.TableCreated(id);
  return !engine.app().StopRequested();
}
void PendingWriteUserDataTypes(CDivOvurizedTool&) {}
void PendingWriteRules(CDivOvurizedTool&) {}
void PendingWriteDefaults(CDivOvurizedTool&) {}
void PendingWriteTableDefaults(CDivOvurizedTool&) {}
void PendingBindDefaultsAndRules(CDivOvurizedTool&) {}
void PendingExecuteCheckConstraints(CDivOvurizedTool&) {}
void PendingExecuteForeignKeyStatements(CDivOvurizedTool&) {}
void PendingWriteTriggers(CDivOvurizedTool&) {}
void PendingWriteSequences(CDivOvurizedTool&) {}
void PendingWriteSynonyms(CDivOvurizedTool&) {}
void PendingWriteExtendedProperties(CDivOvurizedTool&) {}

bool RunModuleWriter(CDivOvurizedTool& engine, void (*writer)(CDivOvurizedTool&, WriterRequest&)) {
  WriterRequest request;
  writer(engine, request);
  return !request.stopped;
}

}  // namespace

bool RunSaveStep(CDivOvurizedTool& engine, SaveStep step, const std::vector<int32_t>& tableIds) {
  switch (step) {
    case SaveStep::kUserTypes: PendingWriteUserDataTypes(engine); break;
    case SaveStep::kFunctions: return RunModuleWriter(engine, WriteUserDefinedFunctions);
    case SaveStep::kTables: return PendingSaveTablesToServer(engine, tableIds);
    case SaveStep::kViews: return RunModuleWriter(engine, WriteViews);
    case SaveStep::kProcedures: return RunModuleWriter(engine, WriteStoredProcedures);
    case SaveStep::kRules: PendingWriteRules(engine); break;
    case SaveStep::kDefaults: PendingWriteDefaults(engine); break;
    case SaveStep::kTableDefaults: PendingWriteTableDefaults(engine); break;
    case SaveStep::kBindDefaultsAndRules: PendingBindDefaultsAndRules(engine); break;
    case SaveStep::kCheckConstraints: PendingExecuteCheckConstraints(engine); break;
    case SaveStep::kForeignKeys: PendingExecuteForeignKeyStatements(engine); break;
    case SaveStep::kTriggers: PendingWriteTriggers(engine); break;
    case SaveStep::kSequences: PendingWriteSequences(engine); break;
    case SaveStep::kSynonyms: PendingWriteSynonyms(engine); break;
    case SaveStep::kExtendedProperties: PendingWriteExtendedProperties(engine); break;
  }
  return !engine.app().StopRequested();
}

}  // namespace mq::app
