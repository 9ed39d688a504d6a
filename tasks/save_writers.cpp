// The writers behind the Save task's steps.
#include "tasks/save_writers.h"

#include "definitions/foreign_key_writer.h"
#include "definitions/module_writer.h"
#include "definitions/stored_text_writers.h"
#include "definitions/user_type_writer.h"
#include "engine/database_files.h"
#include "writer/check_statements.h"
#include "writer/extended_properties.h"
#include "writer/sequences_synonyms.h"
#include "writer/table_save.h"

namespace mq::tasks {

namespace {

bool RunWriter(DatabaseFiles& engine, void (*writer)(DatabaseFiles&, WriterRequest&)) {
  WriterRequest request;
  writer(engine, request);
  return !request.stopped;
}

}  // namespace

bool RunSaveStep(DatabaseFiles& engine, SaveStep step, const std::vector<int32_t>& tableIds) {
  switch (step) {
    case SaveStep::kUserTypes: return RunWriter(engine, WriteUserDataTypes);
    case SaveStep::kFunctions: return RunWriter(engine, WriteUserDefinedFunctions);
    case SaveStep::kTables: return SaveTablesToServer(engine, tableIds) != 0;
    case SaveStep::kViews: return RunWriter(engine, WriteViews);
    case SaveStep::kProcedures: return RunWriter(engine, WriteStoredProcedures);
    case SaveStep::kRules: return RunWriter(engine, WriteRules);
    case SaveStep::kDefaults: return RunWriter(engine, WriteDefaults);
    case SaveStep::kTableDefaults: return RunWriter(engine, WriteTableDefaults);
    case SaveStep::kBindDefaultsAndRules: BindDefaultsAndRules(engine); break;
    case SaveStep::kCheckConstraints: ExecuteCheckConstraints(engine); break;
    case SaveStep::kForeignKeys: ExecuteForeignKeyStatements(engine); break;
    case SaveStep::kTriggers: return RunWriter(engine, WriteTriggers);
    case SaveStep::kSequences: (void)WriteSequences(engine); break;
    case SaveStep::kSynonyms: (void)WriteSynonyms(engine); break;
    case SaveStep::kExtendedProperties: WriteExtendedProperties(engine); break;
  }
  return !engine.app().StopRequested();
}

TargetConnectResult ConnectTargetThrough(DatabaseFiles& engine, const Connector& connect) {
  TargetDatabaseResult created = ConnectAndCreateDatabase(engine, connect);
  TargetConnectResult r;
  r.created = created.created;
  r.databaseName = engine.app().m_strTargetDatabaseName;
  r.messageLine1 = created.messageLine1;
  r.messageLine2 = created.messageLine2;
  return r;
}

}  // namespace mq::tasks
