/*
 * Reports a writer's pass to the engine's reporter and sends statements whose refusal does not
 * matter. PassProgress keeps its own count and has no destructor that ends the bar, so its owner
 * must call Finish().
 */
#include "writer/writer_pass.h"

#include <exception>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "platform/connection.h"
#include "writer/statement_runner.h"

namespace mq {

// Both a failed status and a std::exception are dropped here; the caller learns of neither.
void SendExpectingRefusal(SaveTarget& target, const std::string& text) {
  if (text.empty() || !target.CanSend()) return;
  try {
    (void)target.connection->Execute(text);
  } catch (const std::exception&) {
    // Expected to fail anyway.
  }
}

// Zero steps still start a bar.
PassProgress::PassProgress(const OpenedDatabase& db, int64_t steps) : engine_(db), bar_(steps >= 0) {
  engine_.reporter.UpdateRecordCount(0);
  if (bar_) engine_.reporter.StatusProgress(ProgressAction::kStart, steps);
}

void PassProgress::Count() { engine_.reporter.UpdateRecordCount(++counted_); }

void PassProgress::StepBar() {
  if (bar_) engine_.reporter.StatusProgress(ProgressAction::kStep, 0);
}

void PassProgress::Finish() {
  if (bar_) engine_.reporter.StatusProgress(ProgressAction::kFinish, 0);
}

bool PassProgress::Stopped() {
  return engine_.app.StopRequested();
}

}  // namespace mq
