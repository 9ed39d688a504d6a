// How the structure writers (schemas, roles, tables, indexes, CHECK statements,
// sequences, synonyms, extended properties) send one statement, and which tables the
// server created in this save. One place, so that the writers share the save's
// refusal report and its record of created tables.
#pragma once

#include <cstdint>
#include <string>

namespace mq {

class CDivOvurizedTool;

enum class DdlOutcome {
  kNotSent,   // empty text
  kAccepted,
  kRejected,  // refused by the server, or no connection
};

// Sends text; what names the object in the refusal report ("table [dbo].[T]").
DdlOutcome SendDdl(CDivOvurizedTool& engine, const std::string& text, const std::string& what);

// Sends text whose refusal is expected and not a failure of the save (the built-in
// schemas exist in every database).
void SendDdlExpectingRefusal(CDivOvurizedTool& engine, const std::string& text);

// The tables whose CREATE TABLE the server accepted in this save: only they get rows,
// CHECK statements and extended properties.
void NoteTableCreated(CDivOvurizedTool& engine, int32_t tableId);
bool TableCreated(const CDivOvurizedTool& engine, int32_t tableId);
void ForgetCreatedTables(CDivOvurizedTool& engine);

// A writer's pass as the status bar shows it: the record counter from 0, and the
// progress bar started with steps (none when steps < 0), stepped and finished.
class PassProgress {
 public:
  PassProgress(CDivOvurizedTool& engine, int64_t steps);
  void Count();         // record counter + 1
  void StepBar();       // one progress step
  void Step() { Count(); StepBar(); }
  void Finish();
  // The stop test between objects: true (ThreadFinished reported) when stopped.
  bool Stopped();

 private:
  CDivOvurizedTool& engine_;
  bool bar_;
};

}  // namespace mq
