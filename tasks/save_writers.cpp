// The writers behind the Save task's steps.
#include "tasks/save_writers.h"

#include "definitions/foreign_key_writer.h"
#include "definitions/module_writer.h"
#include "definitions/stored_text_writers.h"
#include "definitions/user_type_writer.h"
#include "engine/opened_database.h"
#include "writer/check_statements.h"
#include "writer/extended_properties.h"
#include "writer/sequences_synonyms.h"
#include "writer/table_save.h"

namespace mq::tasks {

namespace {

bool RunWriter(OpenedDatabase& engine, SaveTarget& target, void (*writer)(OpenedDatabase&, WriterRequest&)) {
  WriterRequest request(&target);
  writer(engine, request);
  return !request.stopped;
}

}  // namespace

bool RunSaveStep(OpenedDatabase& engine, SaveTarget& target, SaveStep step, const std::vector<int32_t>& tableIds) {
  switch (step) {
    case SaveStep::kUserTypes: return RunWriter(engine, target, WriteUserDataTypes);
    case SaveStep::kFunctions: return RunWriter(engine, target, WriteUserDefinedFunctions);
    case SaveStep::kTables: return SaveTablesToServer(engine, target, tableIds) != 0;
    case SaveStep::kViews: return RunWriter(engine, target, WriteViews);
    case SaveStep::kProcedures: return RunWriter(engine, target, WriteStoredProcedures);
    case SaveStep::kRules: return RunWriter(engine, target, WriteRules);
    case SaveStep::kDefaults: return RunWriter(engine, target, WriteDefaults);
    case SaveStep::kTableDefaults: return RunWriter(engine, target, WriteTableDefaults);
    case SaveStep::kBindDefaultsAndRules: BindDefaultsAndRules(engine, target); break;
    case SaveStep::kCheckConstraints: ExecuteCheckConstraints(engine, target); break;
    case SaveStep::kForeignKeys: ExecuteForeignKeyStatements(engine, target); break;
    case SaveStep::kTriggers: return RunWriter(engine, target, WriteTriggers);
    case SaveStep::kSequences: (void)WriteSequences(engine, &target); break;
    case SaveStep::kSynonyms: (void)WriteSynonyms(engine, &target); break;
    case SaveStep::kExtendedProperties: WriteExtendedProperties(engine, target); break;
  }
  return !engine.app().StopRequested();
}

TargetConnectResult ConnectTargetThrough(OpenedDatabase& engine, SaveTarget& target, const Connector& connect) {
  TargetDatabaseResult created = ConnectAndCreateDatabase(engine.app(), target, connect);
  TargetConnectResult r;
  r.created = created.created;
  r.messageLine1 = created.messageLine1;
  r.messageLine2 = created.messageLine2;
  return r;
}

}  // namespace mq::tasks
