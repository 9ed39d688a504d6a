#include "writer/writer_pass.h"

#include <exception>

#include "engine/database_files.h"
#include "platform/connection.h"
#include "writer/statement_runner.h"

namespace mq {

void SendExpectingRefusal(DatabaseFiles& engine, const std::string& text) {
  if (text.empty() || !engine.m_pConnection || !engine.m_pConnection->IsOpen() || SaveTallyOf(engine).connectionLost)
    return;
  try {
    (void)engine.m_pConnection->Execute(text);
  } catch (const std::exception&) {
    // Expected to fail anyway.
  }
}

PassProgress::PassProgress(DatabaseFiles& engine, int64_t steps) : engine_(engine), bar_(steps >= 0) {
  engine_.reporter().UpdateRecordCount(0);
  if (bar_) engine_.reporter().StatusProgress(ProgressAction::kStart, steps);
}

void PassProgress::Count() { engine_.reporter().UpdateRecordCount(++counted_); }

void PassProgress::StepBar() {
  if (bar_) engine_.reporter().StatusProgress(ProgressAction::kStep, 0);
}

void PassProgress::Finish() {
  if (bar_) engine_.reporter().StatusProgress(ProgressAction::kFinish, 0);
}

bool PassProgress::Stopped() {
  return engine_.app().StopRequested();
}

}  // namespace mq
