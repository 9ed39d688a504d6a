/*
 * Sends single DDL statements over the engine's connection and turns a missing connection, a
 * server error or an exception into one outcome. The ids of created tables live in an engine
 * extension under one key, so the writers share them without a field of their own in the engine.
 * PassProgress drives the counter and bar of a pass.
 */
#include "target/ddl_send.h"

#include <exception>
#include <set>

#include "engine/engine.h"
#include "target/connection.h"

namespace mq {
namespace {

struct CreatedTables : CDivOvurizedTool::Extension {
  std::set<int32_t> ids;
};
constexpr const char* kCreatedTablesKey = "target.created_tables";

// Null until the first table is noted, which TableCreated reads as not created.
CreatedTables* Created(const CDivOvurizedTool& engine) {
  auto it = engine.m_extensions.find(kCreatedTablesKey);
  return it == engine.m_extensions.end() ? nullptr : static_cast<CreatedTables*>(it->second.get());
}

// Exceptions become an error status here, so a throwing connection counts as a refusal and the
// caller's loop goes on.
Status Execute(CDivOvurizedTool& engine, const std::string& text) {
  if (!engine.m_pConnection || !engine.m_pConnection->IsOpen()) return Status::IoError("no connection to the target server");
  try {
    return engine.m_pConnection->Execute(text);
  } catch (const std::exception& e) {
    return Status::IoError(e.what());
  }
}

}  // namespace

DdlOutcome SendDdl(CDivOvurizedTool& engine, const std::string& text, const std::string& what) {
  if (text.empty()) return DdlOutcome::kNotSent;
  Status s = Execute(engine, text);
  if (s.ok()) return DdlOutcome::kAccepted;
  engine.reporter().AddLogLine("Not saved : " + what, false);
  engine.reporter().AddLogLine(s.message(), false);
  return DdlOutcome::kRejected;
}

void SendDdlExpectingRefusal(CDivOvurizedTool& engine, const std::string& text) {
  if (!text.empty()) (void)Execute(engine, text);
}

// The extension is made on first use; noting an id twice changes nothing, as the ids are a set.
void NoteTableCreated(CDivOvurizedTool& engine, int32_t tableId) {
  auto& slot = engine.m_extensions[kCreatedTablesKey];
  if (!slot) slot = std::make_unique<CreatedTables>();
  static_cast<CreatedTables*>(slot.get())->ids.insert(tableId);
}

bool TableCreated(const CDivOvurizedTool& engine, int32_t tableId) {
  const CreatedTables* c = Created(engine);
  return c != nullptr && c->ids.count(tableId) != 0;
}

void ForgetCreatedTables(CDivOvurizedTool& engine) { engine.m_extensions.erase(kCreatedTablesKey); }

PassProgress::PassProgress(CDivOvurizedTool& engine, int64_t steps) : engine_(engine), bar_(steps >= 0) {
  engine_.app().m_nRecordCount.store(0);
  engine_.reporter().UpdateRecordCount(0);
  if (bar_) engine_.reporter().StatusProgress(ProgressAction::kStart, steps);
}

// fetch_add returns the value before the addition, hence the + 1: the first call reports 1.
void PassProgress::Count() { engine_.reporter().UpdateRecordCount(engine_.app().m_nRecordCount.fetch_add(1) + 1); }

void PassProgress::StepBar() {
  if (bar_) engine_.reporter().StatusProgress(ProgressAction::kStep, 0);
}

void PassProgress::Finish() {
  if (bar_) engine_.reporter().StatusProgress(ProgressAction::kFinish, 0);
}

// ThreadFinished is reported at each call that sees the stop, so a pass should return after the
// first true.
bool PassProgress::Stopped() {
  if (!engine_.app().StopRequested()) return false;
  engine_.reporter().ThreadFinished();
  return true;
}

}  // namespace mq
