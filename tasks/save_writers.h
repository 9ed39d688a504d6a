// The program's writer for each step of the Save task (EngineHooks::runSaveStep).
#pragma once

#include "tasks/worker_session.h"
#include "writer/target_database.h"

namespace mq::tasks {

// Runs the writer of step; false when a stop ended it.
bool RunSaveStep(SaveStep step, const SaveStepInputs& in);

// The save's connection step (EngineHooks::connectTarget) for the opened database's state
// with the given connector.
TargetConnectResult ConnectTargetThrough(const AppState& app, SaveTarget& target, const Connector& connect);

}  // namespace mq::tasks
