// The writers behind the Save task's steps.
#include "tasks/save_writers.h"

#include <array>

#include "definitions/foreign_key_writer.h"
#include "definitions/module_writer.h"
#include "definitions/stored_text_writers.h"
#include "definitions/user_type_writer.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "writer/extended_properties.h"
#include "writer/sequences_synonyms.h"
#include "writer/table_save.h"

namespace mq::tasks {

namespace {

// Every step is run one way: given the save's inputs, false when a stop ended it.
using StepWriter = bool (*)(const SaveStepInputs& in);

// A definition writer run on the save's target.
template <void (*kWriter)(const OpenedDatabase&, WriterRequest&)>
bool Definitions(const SaveStepInputs& in) {
  // The request is local to this call, so its stopped flag tells of this one writer's run. kWriter
  // returns nothing, which makes the flag the sole way a stop inside it reaches the step's result.
  WriterRequest request(&in.target);
  kWriter(in.db, request);
  return !request.stopped;
}

// A writer whose own stop test is the application's.
bool NotStopped(const SaveStepInputs& in) { return !in.db.app.StopRequested(); }

// Zero from SaveTablesToServer is turned into false, which the Save task takes for a stop; any
// other value lets the save go on.
bool Tables(const SaveStepInputs& in) { return SaveTablesToServer(in.db, in.target, in.tableIds) != 0; }
bool Sequences(const SaveStepInputs& in) {
  (void)WriteSequences(in.db, &in.target);
  // The writer's own result is dropped above: what it wrote does not decide the step, only whether
  // a stop has been requested by the time it returns.
  return NotStopped(in);
}
bool Synonyms(const SaveStepInputs& in) {
  (void)WriteSynonyms(in.db, &in.target);
  return NotStopped(in);
}
// Its place in kSteps matters: the tables, rules and defaults have had their turn by then, and a
// binding joins objects that must already be on the server.
bool Bindings(const SaveStepInputs& in) {
  BindDefaultsAndRules(in.db, in.target);
  return NotStopped(in);
}
bool CheckConstraints(const SaveStepInputs& in) {
  ExecuteCheckConstraints(in.db, in.composed, in.target);
  return NotStopped(in);
}
// Needs no catalog: the statements were composed during the scan and are only executed here. They
// run after the tables step because a foreign key can be added only once the table it refers to
// exists.
bool ForeignKeys(const SaveStepInputs& in) {
  ExecuteForeignKeyStatements(in.composed, in.target);
  return NotStopped(in);
}
bool ExtendedProperties(const SaveStepInputs& in) {
  WriteExtendedProperties(in.db, in.target);
  return NotStopped(in);
}

// Pairs a step with its writer. RunSaveStep searches by the step's value, not by position, so a
// new step needs an entry of its own and a larger array size.
struct StepEntry {
  SaveStep step;
  StepWriter run;
};
// In the order the save runs them (SaveStep's order).
constexpr std::array<StepEntry, 15> kSteps = {{
    {SaveStep::kUserTypes, Definitions<WriteUserDataTypes>},
    {SaveStep::kFunctions, Definitions<WriteUserDefinedFunctions>},
    {SaveStep::kTables, Tables},
    {SaveStep::kSequences, Sequences},
    {SaveStep::kSynonyms, Synonyms},
    {SaveStep::kViews, Definitions<WriteViews>},
    {SaveStep::kProcedures, Definitions<WriteStoredProcedures>},
    {SaveStep::kRules, Definitions<WriteRules>},
    {SaveStep::kDefaults, Definitions<WriteDefaults>},
    {SaveStep::kTableDefaults, Definitions<WriteTableDefaults>},
    {SaveStep::kBindDefaultsAndRules, Bindings},
    {SaveStep::kCheckConstraints, CheckConstraints},
    {SaveStep::kForeignKeys, ForeignKeys},
    {SaveStep::kTriggers, Definitions<WriteTriggers>},
    {SaveStep::kExtendedProperties, ExtendedProperties},
}};

}  // namespace

// Runs one step per call; the order of the steps is therefore the caller's to keep.
bool RunSaveStep(SaveStep step, const SaveStepInputs& in) {
  for (const StepEntry& e : kSteps)
    if (e.step == step) return e.run(in);
  // Reached only for a step without an entry in kSteps: nothing is written, and the save goes on
  // unless a stop was requested.
  return NotStopped(in);
}

TargetConnectResult ConnectTargetThrough(const AppState& app, SaveTarget& target, const Connector& connect) {
  // target is passed on by reference, so what the connection leaves in it reaches the caller
  // directly; only the outcome and the two message lines are copied into the task's own result
  // type.
  TargetDatabaseResult created = ConnectAndCreateDatabase(app, target, connect);
  TargetConnectResult r;
  r.created = created.created;
  r.messageLine1 = created.messageLine1;
  r.messageLine2 = created.messageLine2;
  return r;
}

}  // namespace mq::tasks
