// An engine with no data file and a save target whose connection records every
// statement: for the writers' tests, which set catalog records directly.
#pragma once

#include <string>
#include <vector>

#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "tests/support/recording_reporter.h"
#include "writer/save_target.h"

namespace mq::fixture {

// Gives the target a connection that records every statement (owned by the target)
// and returns it.
RecordingConnection* ConnectRecording(SaveTarget& target);
// The texts a recording connection was sent, in order.
std::vector<std::string> SentTexts(const RecordingConnection& connection);
// The INSERT statements among them.
std::vector<std::string> InsertTexts(const RecordingConnection& connection);

struct RecordingEngine {
  RecordingEngine();
  // The texts sent, in order.
  std::vector<std::string> Sent() const;

  AppState app;
  RecordingReporter rep;
  DatabaseFiles files{app, rep};
  SaveTarget target{rep, "Recovered_test"};
  RecordingConnection* conn = nullptr;  // owned by target
};

}  // namespace mq::fixture
