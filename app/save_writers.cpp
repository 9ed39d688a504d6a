// The writers behind the Save task's steps. Writers that are still being built are
// reached through the Pending* entry points below: each is replaced
// by its writer's call when that writer exists.
#include "app/save_writers.h"

#include "definitions/module_writer.h"
#include "engine/engine.h"
#include "target/check_statements.h"
#include "target/extended_properties.h"
#include "target/sequences_synonyms.h"
#include "target/table_save.h"

namespace mq::app {

namespace {

void PendingWriteUserDataTypes(CDivOvurizedTool&) {}
void PendingWriteRules(CDivOvurizedTool&) {}
void PendingWriteDefaults(CDivOvurizedTool&) {}
void PendingWriteTableDefaults(CDivOvurizedTool&) {}
void PendingBindDefaultsAndRules(CDivOvurizedTool&) {}
void PendingExecuteForeignKeyStatements(CDivOvurizedTool&) {}
void PendingWriteTriggers(CDivOvurizedTool&) {}

// Turns a module writer's outcome into a step result. Each call starts with a fresh WriterRequest,
// so no state passes from one writer to the next; a writer that sets stopped makes the step return
// false.
bool RunModuleWriter(CDivOvurizedTool& engine, void (*writer)(CDivOvurizedTool&, WriterRequest&)) {
  WriterRequest request;
  writer(engine, request);
  return !request.stopped;
}

}  // namespace

// Cases that return take their result straight from the writer, while cases that break go on to
// the stop check after the switch. Only the kTables step reads tableIds.
bool RunSaveStep(CDivOvurizedTool& engine, SaveStep step, const std::vector<int32_t>& tableIds) {
  switch (step) {
    case SaveStep::kUserTypes: PendingWriteUserDataTypes(engine); break;
    case SaveStep::kFunctions: return RunModuleWriter(engine, WriteUserDefinedFunctions);
    // Zero from SaveTablesToServer becomes false and any other value true; the stop check below is
    // not reached.
    case SaveStep::kTables: return SaveTablesToServer(engine, tableIds) != 0;
    case SaveStep::kViews: return RunModuleWriter(engine, WriteViews);
    case SaveStep::kProcedures: return RunModuleWriter(engine, WriteStoredProcedures);
    case SaveStep::kRules: PendingWriteRules(engine); break;
    case SaveStep::kDefaults: PendingWriteDefaults(engine); break;
    case SaveStep::kTableDefaults: PendingWriteTableDefaults(engine); break;
    case SaveStep::kBindDefaultsAndRules: PendingBindDefaultsAndRules(engine); break;
    case SaveStep::kCheckConstraints: ExecuteCheckConstraints(engine); break;
    case SaveStep::kForeignKeys: PendingExecuteForeignKeyStatements(engine); break;
    case SaveStep::kTriggers: PendingWriteTriggers(engine); break;
    // The cast drops the writer's result, so what it returns does not decide the step's outcome.
    case SaveStep::kSequences: (void)WriteSequences(engine); break;
    case SaveStep::kSynonyms: (void)WriteSynonyms(engine); break;
    case SaveStep::kExtendedProperties: WriteExtendedProperties(engine); break;
  }
  // For the cases that break, a stop request is the one thing that makes the step fail.
  return !engine.app().StopRequested();
}

}  // namespace mq::app
