// The worker's tasks on one thread, reported to a recording reporter.
#include "tasks/recover_tasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/page_reads.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/sample_save_run.h"
#include "tests/support/tsql_insert_parser.h"

namespace mq::tasks {
namespace {

// Leaves the table names the tree build would leave (catalog order is enough here).
// stopAt: the stop button is pressed when a log line holds it, or ("rows") when the
// first rows arrive.
class TreeReporter : public fixture::RecordingReporter {
 public:
  TreeReporter(DatabaseFiles*& files, WorkerSession& session) : files_(files), session_(session) {}
  void AddLogLine(const std::string& text, bool continueLine) override {
    RecordingReporter::AddLogLine(text, continueLine);
    if (!stopAt.empty() && text.find(stopAt) != std::string::npos) files_->app().m_bStopRequested = 1;
  }
  void AddRecordBatch(RowBatch batch) override {
    RecordingReporter::AddRecordBatch(std::move(batch));
    if (stopAt == "rows") files_->app().m_bStopRequested = 1;
  }
  std::string stopAt;

  void ScanComplete() override {
    RecordingReporter::ScanComplete();
    for (auto& t : files_->catalog().m_listTables) {
      session_.m_arrCountTableNames.push_back(t->m_strTableName);
      session_.m_arrCountTableIds.push_back(t->m_nTableId);
    }
  }

 private:
  DatabaseFiles*& files_;
  WorkerSession& session_;
};

struct Task {
  AppState state;
  WorkerSession session;
  DatabaseFiles* filesPtr = nullptr;
  TreeReporter rep{filesPtr, session};
  DatabaseFiles files{state, rep};
  EngineHooks hooks;
  Task() {
    filesPtr = &files;
    files.store().SetRetryPause([] {});
  }
  void Open(const std::string& path) {
    state.m_strFilePath = path;
    state.m_strOpenFileName = path.substr(path.find_last_of('/') + 1);
    DatabaseFiles::DetectDatabaseVersion(state, path);
  }
  void Run(const RecoverRequest& request = ScanTask{}) {
    RunRecoverTask(files, rep, session, hooks, request, [] { return std::time_t(0); });
  }
  std::vector<std::string> Log() const { return rep.LogText(); }
  bool Has(const std::string& line) const {
    for (const auto& l : Log()) {
      if (l == line) return true;
    }
    return false;
  }
};

TEST(RecoverTasksTest, AStopRequestedBeforeTheStartOnlyEndsTheTask) {
  Task t;
  t.Open("/nonexistent/x.mdf");
  t.state.m_bStopRequested = 1;
  t.Run();
  EXPECT_TRUE(t.rep.log.empty());
  EXPECT_EQ(t.rep.threadFinished, 1);
  EXPECT_TRUE(t.rep.messages.empty());
}

TEST(RecoverTasksTest, AFileThatCannotBeOpenedEndsTheScanWithTheMessage) {
  Task t;
  t.Open("/nonexistent/x.mdf");
  t.Run();
  ASSERT_EQ(t.rep.messages.size(), 1u);
  EXPECT_EQ(t.rep.messages[0].first, "The file is being used by MS SQL Server.");
  EXPECT_EQ(t.rep.messages[0].second,
            "Please stop MS SQL Server, copy file to different location and start MS SQL Server again .");
  EXPECT_TRUE(t.Has("The file is being used by MS SQL Server."));
  EXPECT_EQ(t.rep.scanCompletes, 0);
  EXPECT_EQ(t.rep.threadFinished, 1);

  Task u;  // no file chosen through the dialog
  u.state.m_strFilePath = "/nonexistent/y.mdf";
  u.Run();
  ASSERT_EQ(u.rep.messages.size(), 1u);
  EXPECT_EQ(u.rep.messages[0].first, "");
  EXPECT_EQ(u.rep.messages[0].second, "Please select an appropriate MS SQL Database.");
  EXPECT_FALSE(u.Has("The file is being used by MS SQL Server."));
  EXPECT_EQ(u.Log().front(), "Scanning process start on " + FormatLogDate(0)) << "no empty line first";
}

TEST(RecoverTasksTest, ScanLogsItsLinesInOrderAndCountsEveryTable) {
  std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  Task t;
  t.Open(path);
  std::vector<int32_t> counted;
  t.hooks.countRows = [&](DatabaseFiles&, const StructTable& table) {
    counted.push_back(table.m_nTableId);
    RowsRead read;
    read.rows = 7;
    return read;
  };
  t.Run();
  std::vector<std::string> log = t.Log();
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[0], "");
  EXPECT_EQ(log[1], "Scanning process start on " + FormatLogDate(0));
  EXPECT_EQ(log[2], "Detected database version : MSSQL Server 2008");
  EXPECT_EQ(t.rep.scanCompletes, 1);
  EXPECT_EQ(counted.size(), 13u);
  EXPECT_TRUE(t.Has("Total table(s) present  :  13"));
  EXPECT_TRUE(t.Has("dbo.Orders  :  7 Record(s)"));
  EXPECT_TRUE(t.Has("Scanning Process Completed on " + FormatLogDate(0)));
  EXPECT_FALSE(t.Has("Total Sequence present                      :  0")) << "2008: no sequence line";
  EXPECT_EQ(log.back(), kDashesLine);
  EXPECT_EQ(t.rep.countDialogActions, std::vector<int>({1, 2}));
  EXPECT_EQ(t.session.m_bScanCompleted.load(), 1);
  EXPECT_EQ(t.rep.threadFinished, 1);
}

// The scan opens the data file once, the open that a failure message would be about.
TEST(RecoverTasksTest, TheScanOpensTheFileOnce) {
  std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  Task t;
  t.Open(path);
  int opens = 0;
  t.files.SetOpener([&, open = PosixFileOpener()](const std::string& file, Status* st) {
    if (file == path) ++opens;
    return open(file, st);
  });
  t.Run();
  EXPECT_EQ(t.rep.scanCompletes, 1);
  EXPECT_EQ(opens, 1);
}

// The window's scan, the count of every table included, reads no page of the file twice:
// the scan passes over the pages the tables' maps claim, which the count reads.
TEST(RecoverTasksTest, TheScanWithItsCountReadsNoPageTwice) {
  for (const char* sample : {"northwnd.mdf", "northwnd-2000.mdf"}) {
    SCOPED_TRACE(sample);
    std::string path = fixture::SamplePath(sample);
    if (path.empty()) MQ_SAMPLE_MISSING("sample");
    Task t;
    t.Open(path);
    t.hooks = DefaultEngineHooks("");
    fixture::PageReads reads;
    t.files.SetOpener(reads.Counting(path));
    t.Run();
    EXPECT_EQ(t.rep.scanCompletes, 1);
    EXPECT_FALSE(t.session.m_arrCountTableIds.empty());
    EXPECT_EQ(reads.ReadAgain(), std::vector<std::string>());
  }
}

// A save as the command runs it, its version and data files taken through the engine
// before the scan, reads no page of the file twice: not the boot page, page 0, nor a
// page of a table the scan passed over.
TEST(RecoverTasksTest, TheScanAndSaveOfEveryTableReadNoPageTwice) {
  for (const char* sample : {"northwnd.mdf", "northwnd-2000.mdf"}) {
    SCOPED_TRACE(sample);
    const std::string path = fixture::SamplePath(sample);
    if (path.empty()) MQ_SAMPLE_MISSING("sample");
    // The command's reporter: no count of every table after the scan, as the window's.
    AppState state;
    state.m_strFilePath = path;
    state.m_strFileName = state.m_strOpenFileName = path.substr(path.find_last_of('/') + 1);
    state.m_strFileFolder = path.substr(0, path.find_last_of('/') + 1);
    fixture::RecordingReporter rep;
    WorkerSession session;
    fixture::PageReads reads;
    DatabaseFiles files(state, rep, reads.Counting(path));
    EXPECT_EQ(files.DetectPrimaryVersion(), 1);
    EXPECT_EQ(files.DataFilePaths(), std::vector<std::string>({path}));
    fixture::TempDir dir;
    RunRecoverTask(files, rep, session, DefaultEngineHooks(dir.path()), ScanTask{}, [] { return std::time_t(0); });
    ASSERT_EQ(rep.scanCompletes, 1);
    auto target = std::make_shared<RecordingConnection>();
    SaveEveryTable(files, rep, session, "Recovered_x", dir.path(), [&](const std::string& database) {
      return database == "master" ? std::make_shared<RecordingConnection>() : target;
    });
    EXPECT_TRUE(session.m_bSaveSucceeded);
    EXPECT_GT(session.m_saveTotals.saved, 1000);
    EXPECT_TRUE(reads.Read(0) && reads.Read(9));
    EXPECT_EQ(reads.ReadAgain(), std::vector<std::string>());
  }
}

// A table whose map is zeroed costs the scan with its count a second read of that table's
// data pages and no third read of any page: the other tables' maps still claim theirs,
// and the pages the scan read are not read again to find the damaged table's.
TEST(RecoverTasksTest, AZeroedMapCostsASecondReadOfItsTablesPagesAndNoThird) {
  const std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  auto countLines = [](const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& l : log)
      if (l.find("Record(s)") != std::string::npos) out.push_back(l);
    return out;
  };
  Task clean;
  clean.Open(path);
  clean.hooks = DefaultEngineHooks("");
  clean.Run();
  const StructTable* orders = nullptr;
  for (const auto& t : clean.files.catalog().m_listTables)
    if (t->m_strTableName == "dbo.Orders") orders = t.get();
  ASSERT_TRUE(orders && orders->m_arrIamPages.size() == 1 && orders->m_listAllocUnitIds.size() == 1);
  const std::string bytes = fixture::ReadWholeFile(path);
  // The pages of the user tables' units (index id 256 and up on this file), and the data
  // pages of dbo.Orders among them.
  std::set<uint64_t> ordersPages, userPages;
  for (size_t p = 0; p * 8192 < bytes.size(); ++p) {
    PageHeader h;
    if (!DecodePageHeader(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()) + p * 8192, 8192), &h).ok() ||
        h.indexId < 256)
      continue;
    userPages.insert(p);
    if (h.isDataPage2005() && h.unitId() == orders->m_listAllocUnitIds[0]) ordersPages.insert(p);
  }
  ASSERT_GT(ordersPages.size(), 10u);

  Task t;
  fixture::MemoryFiles files;
  files.Put(path, fixture::ApplyEdits(bytes, *fixture::ParseEdits(
                                                 "zero " + std::to_string(orders->m_arrIamPages[0].PageId()))));
  auto counter = std::make_shared<ReadCounter>();
  std::map<uint64_t, int> pageReads;
  counter->onRead = [&](const std::string& p, uint64_t offset, size_t n) {
    if (p != path) return;
    for (uint64_t page = offset / 8192; page * 8192 < offset + n; ++page) ++pageReads[page];
  };
  t.files.SetOpener(CountingFileOpener(files.Opener(), counter));
  t.Open(path);
  t.hooks = DefaultEngineHooks("");
  t.Run();
  ASSERT_EQ(t.rep.scanCompletes, 1);
  EXPECT_EQ(countLines(t.Log()), countLines(clean.Log())) << "every table's rows, the damaged one's too";
  // The other tables' pages their maps claim are read again by the pass that looks for the
  // damaged table's pages by their headers; no page is read a third time, and the system
  // tables' pages, which the scan read, not again.
  for (const auto& [page, n] : pageReads) EXPECT_EQ(n, userPages.count(page) ? std::min(n, 2) : 1) << "page " << page;
  for (uint64_t page : ordersPages) EXPECT_EQ(pageReads[page], 2) << "page " << page;
}

TEST(RecoverTasksTest, AStopDuringTheRowCountEndsAfterTheDashes) {
  std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  Task t;
  t.Open(path);
  int counts = 0;
  t.hooks.countRows = [&](DatabaseFiles& files, const StructTable&) {
    if (++counts == 2) files.app().m_bStopRequested = 1;  // "Skip this step...."
    return RowsRead();
  };
  t.Run();
  EXPECT_EQ(counts, 2);
  EXPECT_EQ(t.Log().back(), kDashesLine);
  EXPECT_FALSE(t.Has("Total Views present                             :  16"));
  EXPECT_EQ(t.rep.countDialogActions, std::vector<int>({1})) << "the note is not told to close";
}

// A damaged copy's scan logs damage lines while the catalog is read and while a table's
// rows are counted: each line still reads alone, the step it interrupted is named again
// with its end, and a table's count line comes whole after the damage lines that name it.
TEST(RecoverTasksTest, DamageLinesNeverCutAScanLineInTwo) {
  const std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  struct Case {
    const char* edits;
    std::string damage;  // the start of a damage line, logged before `line`
    std::string line;
  } cases[] = {
      {"zero 231", "Damaged data skipped: data page 1:231 of dbo.Order Details:", "dbo.Order Details  :  1894 Record(s)"},
      {"zero 97", "Damaged data skipped: foreign key ", "Reading Database Structures...Completed"},
  };
  const std::string clean = fixture::ReadWholeFile(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edits);
    Task t;
    fixture::MemoryFiles files;
    files.Put(path, fixture::ApplyEdits(clean, *fixture::ParseEdits(c.edits)));
    t.files.SetOpener(files.Opener());
    t.Open(path);
    t.hooks = DefaultEngineHooks("");
    t.Run();
    const std::vector<std::string> log = t.Log();
    ASSERT_EQ(t.rep.scanCompletes, 1);
    auto line = std::find(log.begin(), log.end(), c.line);
    ASSERT_NE(line, log.end());
    EXPECT_TRUE(std::any_of(log.begin(), line, [&](const std::string& l) { return l.rfind(c.damage, 0) == 0; }));
    EXPECT_EQ(std::count(log.begin(), log.end(), "Completed"), 0) << "a bare end";
    for (const std::string& l : log) {
      EXPECT_FALSE(l.size() >= 3 && l.compare(l.size() - 3, 3, ":  ") == 0) << "a name without its count: " << l;
    }
    for (const char* table : {"dbo.Orders  :  830 Record(s)", "dbo.Shippers  :  3 Record(s)"})
      EXPECT_EQ(std::count(log.begin(), log.end(), table), 1) << table;
  }
}

TEST(RecoverTasksTest, A2012FileLogsItsSequences) {
  std::string path = fixture::SamplePath("halloween-2012.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  Task t;
  t.Open(path);
  t.Run();
  bool sequenceLine = false;
  for (const auto& l : t.Log()) sequenceLine |= l.rfind("Total Sequence present", 0) == 0;
  EXPECT_TRUE(sequenceLine);
}

TEST(RecoverTasksTest, PreviewShowsTheWritersTextForEveryKind) {
  struct Case {
    int kind;
    bool found;
    std::string expected;
  } cases[] = {{1, true, "script"}, {12, false, "IX_a"}, {0, true, "IX_a"}, {16, true, "IX_a"}};
  for (const Case& c : cases) {
    Task t;
    t.files.catalog().AddTable().m_strTableName = "dbo.T";
    int calls = 0;
    t.hooks.previewScript = [&](DatabaseFiles&, int kind, int32_t id, const std::string& name, bool* found) {
      ++calls;
      EXPECT_EQ(kind, c.kind);
      EXPECT_EQ(id, 42);
      EXPECT_EQ(name, "IX_a");
      *found = c.found;
      return std::string("script");
    };
    t.Run(PreviewTask{c.kind, 42, "IX_a"});
    ASSERT_EQ(t.rep.scripts.size(), 1u) << c.kind;
    EXPECT_EQ(t.rep.scripts[0], c.expected) << c.kind;
    EXPECT_EQ(calls, c.kind >= 1 && c.kind <= 15 ? 1 : 0);
    EXPECT_EQ(t.rep.threadFinished, 1);
  }
}

TEST(RecoverTasksTest, ListRecordsReadsTheTableAtItsPosition) {
  Task t;
  for (int i = 0; i < 3; ++i) t.files.catalog().AddTable().m_nTableId = 10 + i;
  int32_t listed = 0;
  t.hooks.listRows = [&](DatabaseFiles&, const StructTable& table) { listed = table.m_nTableId; };
  t.Run(ListRecordsTask{2});
  EXPECT_EQ(listed, 12);
  listed = 0;
  t.Run(ListRecordsTask{3});  // outside the list: nothing is read
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(t.rep.threadFinished, 2);
}

// The layers below end their work on a stop and return; only the task tells the window
// that it has ended, once, wherever the stop came.
TEST(RecoverTasksTest, EveryTaskReportsItsEndOnceWhereverItWasStopped) {
  struct Case {
    const char* sample;
    const char* stopAt;  // a log line's text, or "rows"
    const char* table;   // listed after a whole scan; empty: the scan is stopped
  } cases[] = {
      {"northwnd.mdf", "Scanning file...", ""},
      {"northwnd.mdf", "Reading Database Structures...", ""},
      {"northwnd.mdf", "dbo.Orders  :  ", ""},
      {"northwnd-2000.mdf", "Scanning file...", ""},
      {"northwnd-2000.mdf", "Reading System Structures...", ""},
      {"northwnd-2000.mdf", "Orders  :  ", ""},
      {"northwnd.mdf", "rows", "dbo.Orders"},
      {"northwnd-2000.mdf", "rows", "Orders"},
  };
  for (const Case& c : cases) {
    std::string path = fixture::SamplePath(c.sample);
    if (path.empty()) MQ_SAMPLE_MISSING(c.sample);
    const std::string what = std::string(c.sample) + " / " + c.stopAt;
    Task t;
    t.Open(path);
    t.hooks = DefaultEngineHooks(::testing::TempDir());
    RecoverRequest task = ScanTask{};
    if (*c.table) {
      t.Run();
      ASSERT_EQ(t.rep.threadFinished, 1) << what;
      int index = -1;
      for (size_t i = 0; i < t.files.catalog().m_listTables.size(); ++i)
        if (t.files.catalog().m_listTables[i]->m_strTableName == c.table) index = int(i);
      ASSERT_GE(index, 0) << what;
      task = ListRecordsTask{index};
      t.rep.threadFinished = 0;
    }
    t.rep.stopAt = c.stopAt;
    t.Run(task);
    EXPECT_EQ(t.state.m_bStopRequested, 1) << what << ": the stop came";
    EXPECT_EQ(t.rep.threadFinished, 1) << what;
  }
}

// A listing reads the columns of the table it lists, whichever table was read last.
TEST(RecoverTasksTest, AListingAfterAnotherTableGivesItsOwnColumnsAndRows) {
  std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  Task t;
  t.Open(path);
  t.hooks = DefaultEngineHooks(::testing::TempDir());
  t.Run();  // the scan, which counts every table
  ASSERT_EQ(t.rep.scanCompletes, 1);
  int region = -1, shippers = -1;
  for (size_t i = 0; i < t.files.catalog().m_listTables.size(); ++i) {
    if (t.files.catalog().m_listTables[i]->m_strTableName == "dbo.Region") region = int(i);
    if (t.files.catalog().m_listTables[i]->m_strTableName == "dbo.Shippers") shippers = int(i);
  }
  ASSERT_GE(region, 0);
  ASSERT_GE(shippers, 0);
  t.Run(ListRecordsTask{region});  // two columns; Shippers has three
  ASSERT_EQ(t.rep.rows.size(), 4u);
  EXPECT_EQ(t.rep.rows[0].size(), 2u);
  t.rep.rows.clear();
  t.Run(ListRecordsTask{shippers});
  const std::vector<RowTexts> expected = {{"1", "Speedy Express", "(503) 555-9831"},
                                          {"2", "United Package", "(503) 555-3199"},
                                          {"3", "Federal Shipping", "(503) 555-9931"}};
  EXPECT_EQ(t.rep.rows, expected);
}

TEST(RecoverTasksTest, DatesOfTheLog) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatLogDate(0), "Thursday, January 01, 1970, 12:00:00 AM");
  EXPECT_EQ(FormatLogDate(13 * 3600 + 5 * 60 + 9), "Thursday, January 01, 1970, 01:05:09 PM");
  EXPECT_EQ(FormatStopDate(12 * 3600), "Thursday, January 01, 1970  12:00:00  PM");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace mq::tasks
