#include "tests/support/sample_save_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/fixture/fixture_builder.h"

namespace mq::tasks {

bool DamagedCopySave::Logged(const std::string& line) const {
  return std::find(log.begin(), log.end(), line) != log.end();
}

size_t DamagedCopySave::LinesStartingWith(const std::string& head) const {
  return size_t(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

int64_t DamagedCopySave::Recovered(const std::string& table) const {
  auto at = std::find(log.begin(), log.end(), "Repairing Table.....  " + table);
  const std::string head = "Total record(s) recovered  :  ";
  auto line = std::find_if(at, log.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  return line == log.end() ? -1 : std::stoll(line->substr(head.size()));
}

std::string DamagedCopySave::EndMessage() const {
  const auto& m = sample->rep.messages;
  return m.empty() ? std::string() : m.back().second;
}

std::unique_ptr<DamagedCopySave> SaveDamagedCopy(const std::string& sample, const std::string& bytes,
                                                 const std::string& databaseName,
                                                 const std::function<bool(DatabaseVersion&)>& versionAnswer) {
  auto out = std::make_unique<DamagedCopySave>();
  out->sample = fixture::OpenSample(fixture::SamplePath(sample), &bytes, versionAnswer);
  EXPECT_TRUE(out->sample->ok) << sample;
  if (!out->sample->ok) return out;
  fixture::TempDir dir;
  std::shared_ptr<RecordingConnection> target = out->target;
  SaveEveryTable(*out->sample->engine, out->sample->rep, out->session, databaseName, dir.path(),
                 [target](const std::string& database) -> std::shared_ptr<Connection> {
                   if (database == "master") return std::make_shared<RecordingConnection>();
                   return target;
                 });
  out->log = out->sample->rep.LogText();
  return out;
}

}  // namespace mq::tasks
