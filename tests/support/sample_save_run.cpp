/*
 * Scans and then saves an edited copy of a sample held in memory, and answers questions about what
 * the two tasks logged. SaveDamagedCopy fills a DamagedCopySave in a fixed order: reporter and
 * application state, engine, scan, save, and last the log that the query methods search. Both
 * tasks share one engine, reporter and session, so the save works on the catalog the scan left.
 */
#include "tests/support/sample_save_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"

namespace mq::tasks {

bool DamagedCopySave::Logged(const std::string& line) const {
  return std::find(log.begin(), log.end(), line) != log.end();
}

size_t DamagedCopySave::LinesStartingWith(const std::string& head) const {
  return size_t(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; }));
}

int64_t DamagedCopySave::Recovered(const std::string& table) const {
  // A table with no heading in the log leaves at at the end, so the second search has nothing to
  // look through and the result is -1. After a heading, "Total record(s) recovered  :  12" gives
  // 12.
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
                                                 const std::function<bool(DatabaseVersion&)>& versionAnswer,
                                                 std::shared_ptr<RecordingConnection> target) {
  auto out = std::make_unique<DamagedCopySave>();
  if (target) out->target = std::move(target);
  out->sample = std::make_unique<fixture::OpenedSample>();
  fixture::OpenedSample& s = *out->sample;
  const std::string path = fixture::SamplePath(sample);
  const std::filesystem::path p(path);
  s.rep.versionAnswer = versionAnswer;
  s.app.m_strFilePath = path;
  s.app.m_strFileName = s.app.m_strOpenFileName = p.filename().string();
  s.app.m_strFileFolder = p.parent_path().string() + "/";
  fixture::MemoryFiles files;
  // The path is the sample's own, but the opener serves the edited bytes stored here under it.
  files.Put(path, bytes);
  DatabaseFiles::DetectDatabaseVersion(s.app, path, files.Opener(), [] {});
  s.engine = std::make_unique<DatabaseFiles>(s.app, s.rep, files.Opener());
  s.engine->store().SetRetryPause([] {});
  fixture::TempDir dir;
  // The scan, as the program runs it before a save: the foreign keys, CHECK constraints
  // and module texts the save sends are read and composed there.
  RunRecoverTask(*s.engine, s.rep, out->session, DefaultEngineHooks(dir.path()), ScanTask{},
                 [] { return std::time_t(0); });
  s.ok = out->session.m_bScanCompleted.load() != 0 && !s.engine->catalog().m_listTables.empty();
  // EXPECT_TRUE records the failure without leaving the function, hence the return below; log is
  // still empty then.
  EXPECT_TRUE(s.ok) << sample;
  if (!s.ok) return out;
  // The parameter is null by now, either moved from or never given, so it takes the connection out
  // holds before the lambda copies it.
  target = out->target;
  SaveEveryTable(*s.engine, s.rep, out->session, databaseName, dir.path(),
                 [target](const std::string& database) -> std::shared_ptr<Connection> {
                   // A recorder of its own keeps master's statements out of target.
                   if (database == "master") return std::make_shared<RecordingConnection>();
                   return target;
                 });
  out->log = s.rep.LogText();
  return out;
}

}  // namespace mq::tasks
