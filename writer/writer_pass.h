// What the structure writers (schemas, roles, tables, sequences, synonyms, extended
// properties) share beyond RunTargetStatement: the progress of a pass, and sending a
// statement whose refusal is expected.
#pragma once

#include <cstdint>
#include <string>

#include "engine/catalog_read/opened_database.h"

namespace mq {

struct SaveTarget;

// Sends text whose refusal is expected and no failure of the save (the built-in
// schemas exist in every database): neither logged nor tallied.
void SendExpectingRefusal(SaveTarget& target, const std::string& text);

// A writer's pass as the status bar shows it: the record counter from 0, and the
// progress bar started with steps (none when steps < 0), stepped and finished.
class PassProgress {
 public:
  PassProgress(const OpenedDatabase& db, int64_t steps);
  void Count();    // record counter + 1
  void StepBar();  // one progress step
  void Step() {
    Count();
    StepBar();
  }
  void Finish();
  // The stop test between objects: true when stopped.
  bool Stopped();

 private:
  OpenedDatabase engine_;
  bool bar_;
  int64_t counted_ = 0;
};

}  // namespace mq
