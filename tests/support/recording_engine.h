// An engine with no data file whose target connection records every statement: for
// the writers' tests, which set catalog records directly.
#pragma once

#include <string>
#include <vector>

#include "engine/database_files.h"
#include "platform/connection.h"
#include "tests/support/recording_reporter.h"

namespace mq::fixture {

// Gives engine a connection that records every statement (owned by the engine) and
// returns it.
RecordingConnection* ConnectRecording(DatabaseFiles& engine);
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
  DatabaseFiles engine{app, rep};
  RecordingConnection* conn = nullptr;  // owned by engine
};

}  // namespace mq::fixture
