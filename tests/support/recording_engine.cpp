#include "tests/support/recording_engine.h"

namespace mq::fixture {

RecordingEngine::RecordingEngine() {
  auto c = std::make_unique<RecordingConnection>();
  conn = c.get();
  engine.m_pConnection = std::move(c);
}

std::vector<std::string> RecordingEngine::Sent() const {
  std::vector<std::string> out;
  for (const auto& s : conn->statements) out.push_back(s.sql);
  return out;
}

}  // namespace mq::fixture
