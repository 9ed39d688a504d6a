// The program's writer for each step of the Save task (EngineHooks::runSaveStep).
#pragma once

#include <cstdint>
#include <vector>

#include "tasks/worker_session.h"
#include "writer/target_database.h"

namespace mq {
class OpenedDatabase;
}  // namespace mq

namespace mq::tasks {

// Runs the writer of step; false when a stop ended it.
bool RunSaveStep(OpenedDatabase& engine, SaveTarget& target, SaveStep step, const std::vector<int32_t>& tableIds);

// The save's connection step (EngineHooks::connectTarget) with the given connector.
TargetConnectResult ConnectTargetThrough(OpenedDatabase& engine, SaveTarget& target, const Connector& connect);

}  // namespace mq::tasks
