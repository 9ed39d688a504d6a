/*
 * Puts a recording connection into a save target and reads back the texts it was sent.
 */
#include "tests/support/recording_engine.h"

#include <memory>

namespace mq::fixture {

RecordingConnection* ConnectRecording(SaveTarget& target) {
  auto c = std::make_unique<RecordingConnection>();
  RecordingConnection* raw = c.get();
  target.connection = std::move(c);
  return raw;
}

std::vector<std::string> SentTexts(const RecordingConnection& connection) {
  std::vector<std::string> out;
  for (const auto& s : connection.statements) out.push_back(s.sql);
  return out;
}

std::vector<std::string> InsertTexts(const RecordingConnection& connection) {
  std::vector<std::string> out;
  // Searching backwards from position 0 tests only the start of the text, and only in lower case.
  for (const auto& s : connection.statements)
    if (s.sql.rfind("insert", 0) == 0) out.push_back(s.sql);
  return out;
}

// Safe because conn is declared after target, so target is already built.
RecordingEngine::RecordingEngine() : conn(ConnectRecording(target)) {}

std::vector<std::string> RecordingEngine::Sent() const { return SentTexts(*conn); }

}  // namespace mq::fixture
