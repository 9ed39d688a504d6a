// The Save task on one thread: its steps and log lines in order, the dialogs, the
// tables by object id, refusals and the summary, stop and lost connections. The
// writers and the row reader are scripted; the samples' recorded saves use the real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/files/database_files.h"
#include "tasks/recover_tasks.h"
#include "tests/support/recording_reporter.h"
#include "writer/save_target.h"
#include "writer/statement_runner.h"

namespace mq::tasks {
namespace {

// What happened to the connection the connection step gave the target; kept by the
// test, since the target and its connection end with the save.
struct ConnectionSeen {
  std::atomic<int> cancels{0};
  bool closed = false;
};

class SeenConnection : public RecordingConnection {
 public:
  explicit SeenConnection(ConnectionSeen& seen) : seen_(seen) {}
  void Close() override {
    seen_.closed = true;
    RecordingConnection::Close();
  }
  void Cancel() override { ++seen_.cancels; }

 private:
  ConnectionSeen& seen_;
};

struct SaveRun {
  AppState state;
  WorkerSession session;
  fixture::RecordingReporter rep;
  DatabaseFiles files{state, rep};
  EngineHooks hooks;
  std::vector<std::string> steps;          // steps and row reads, in order
  std::map<int32_t, int> rowsOf;           // rows each table's reader accepts
  std::map<int32_t, int> refusedOf;        // rows each table's reader has refused
  std::map<int32_t, LossCounts> lostOf;    // what each table's reader could not read
  std::set<int32_t> notCreated;            // tables whose CREATE TABLE the server refused
  bool tablesStepOk = true;
  std::vector<int32_t> tableIds = {10, 11};  // the checked tables, as the window hands them
  TargetConnectResult target;
  // Where the server put the database: a folder of its machine, not of this one.
  std::string serverFolder = "D:\\Data\\";
  std::string createdName = "Recovered_x";  // the database the creation step ends with
  ServerLogin connectedTo;  // the login the connection step was given
  // The target the connection step was given, as it found it.
  std::string requestedName, requestedFolder;
  bool requestedDefaultLocation = false;
  ConnectionSeen seen;

  SaveRun() {
    state.m_version.sql2005Plus = true;
    rep.serverAnswer = [](SaveRequest& request) {
      request.login.server = "srv";
      return true;
    };
    target.created = true;
    AddTable(10, "dbo.T", 2);
    AddTable(11, "dbo.t", 3);
    hooks.localDataFolder = ::testing::TempDir() + "save_task_test";
    hooks.connectTarget = [this](DatabaseFiles&, SaveTarget& t, const SaveRequest& request) {
      connectedTo = request.login;
      requestedName = t.requestedName;
      requestedFolder = t.folder;
      requestedDefaultLocation = t.defaultFileLocation;
      if (target.created) {
        // As the creation step leaves it: connected, the database named, its folder read.
        t.connection = std::make_unique<SeenConnection>(seen);
        t.databaseName = createdName;
        t.folder = serverFolder;
      }
      return target;
    };
    hooks.runSaveStep = [this](SaveStep step, const SaveStepInputs& in) {
      steps.push_back("step " + std::to_string(int(step)));
      if (step == SaveStep::kTables) {
        for (int32_t id : in.tableIds)
          if (!notCreated.count(id)) in.target.tally.TableCreated(id);
        return tablesStepOk;
      }
      return true;
    };
    // A count has no target; a save counts its refusals in the target's tally.
    auto rows = [this](SaveTarget* t, const StructTable& table, RowReadMode mode) {
      int32_t id = table.m_nTableId;
      steps.push_back("rows " + std::to_string(id) + " mode " + std::to_string(int(mode)));
      if (t)
        for (int i = 0; i < refusedOf[id]; ++i) t->tally.CountRecordRefused(id);
      RowsRead read;
      read.rows = rowsOf[id];
      read.lost = lostOf[id];
      return read;
    };
    hooks.countRows = [rows](DatabaseFiles&, const StructTable& table) {
      return rows(nullptr, table, RowReadMode::kCount);
    };
    hooks.saveRows = [rows](DatabaseFiles&, SaveTarget& t, const StructTable& table) {
      return rows(&t, table, RowReadMode::kSave);
    };
  }
  void AddTable(int32_t id, const std::string& name, int columns) {
    StructTable& t = files.catalog().AddTable();
    t.m_nTableId = id;
    t.m_strTableName = name;
    t.m_nColumnCount = columns;
  }
  void Run() {
    RunRecoverTask(files, rep, session, hooks, SaveTask{tableIds, "Recovered_x"},
                   [] { return std::time_t(0); });
  }
  std::vector<std::string> Log() const { return rep.LogText(); }
};

std::string Step(SaveStep s) { return "step " + std::to_string(int(s)); }

TEST(SaveTaskTest, StepsAndLogLinesInOrder) {
  SaveRun r;
  r.files.catalog().m_listViews.resize(1);
  r.files.catalog().m_listFunctions.resize(2);
  r.files.catalog().m_listProcedures.resize(30);  // thirty procedures are written like any other number
  r.files.catalog().m_listSynonyms.resize(1);
  r.rowsOf = {{10, 5}, {11, 0}};
  r.Run();
  const std::string date = FormatLogDate(0);
  std::vector<std::string> want = {
      "Repair process started on " + date,
      "Failure files folder : " + ::testing::TempDir() + "save_task_test/Recovered_x",
      "Repairing Tables....Completed",
      "Total table(s)  selected :  2",
      kDashesLine,
      "Repairing Table.....  [dbo].[T]",
      "Total field(s) present  :  2",
      "Total record(s) recovered  :  5",
      "Total record(s) rejected  :  0",
      kDashesLine,
      "Repairing Table.....  [dbo].[t]",
      "Total field(s) present  :  3",
      "Total record(s) recovered  :  0",
      "Total record(s) rejected  :  0",
      kDashesLine,
      "Repairing Synonyms",
      "Repairing Views",
      "Repairing Stored Procedures",
      "Repairing User Defined Functions",
      kDashesLine,
      "Repair process completed on " + date,
      "Recovery process is successfully completed.",
      "Recovered file saved at location : D:\\Data\\",
  };
  EXPECT_EQ(r.Log(), want);
  std::vector<std::string> steps = {Step(SaveStep::kUserTypes),     Step(SaveStep::kFunctions),
                                    Step(SaveStep::kTables),        "rows 10 mode 3",
                                    "rows 11 mode 3",               Step(SaveStep::kSynonyms),
                                    Step(SaveStep::kViews),         Step(SaveStep::kProcedures),
                                    Step(SaveStep::kFunctions),     Step(SaveStep::kTableDefaults),
                                    Step(SaveStep::kBindDefaultsAndRules), Step(SaveStep::kCheckConstraints),
                                    Step(SaveStep::kForeignKeys)};
  EXPECT_EQ(r.steps, steps);
  EXPECT_EQ(r.rep.savedTables, (std::vector<int32_t>{10, 11}));
  EXPECT_EQ(r.session.m_bTablesSaved.load(), 1);
  EXPECT_EQ(r.session.m_bSaveSucceeded.load(), 1);
  // The window's last line names the folder the server put the database in.
  EXPECT_EQ(r.session.m_strSavedFolder, "D:\\Data\\");
  EXPECT_EQ(r.requestedName, "Recovered_x");
  EXPECT_TRUE(r.seen.closed) << "the save closes its connection";
  EXPECT_TRUE(r.rep.messages.empty());
  EXPECT_EQ(r.rep.threadFinished, 1);
}

TEST(SaveTaskTest, HeadedStepsRunOnlyWithTheirObjects) {
  struct Case {
    int views, procedures, rules, functions, defaults, triggers, sequences, synonyms, extProps;
    std::vector<std::string> tail;  // log lines after the last table's dashes, before the close
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
      {0, 1, 0, 0, 0, 0, 0, 0, 0, {"Repairing Stored Procedures", kDashesLine}},
      {0, 0, 1, 0, 1, 1, 1, 0, 0,
       {"Repairing Sequence", "Repairing Rules", "Repairing Defaults", "Repairing Trigger", kDashesLine}},
      {0, 0, 0, 0, 0, 0, 0, 0, 4, {"Repairing Sp_addextended property", kDashesLine}},
      {1, 0, 0, 0, 0, 0, 0, 0, 2, {"Repairing Views", "Repairing Sp_addextended property", kDashesLine}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SaveRun r;
    r.tableIds = {};
    r.files.catalog().m_listViews.resize(size_t(c.views));
    r.files.catalog().m_listProcedures.resize(size_t(c.procedures));
    r.files.catalog().m_listRules.resize(size_t(c.rules));
    r.files.catalog().m_listFunctions.resize(size_t(c.functions));
    r.files.catalog().m_listDefaults.resize(size_t(c.defaults));
    r.files.catalog().m_listTriggers.resize(size_t(c.triggers));
    r.files.catalog().m_listSequences.resize(size_t(c.sequences));
    r.files.catalog().m_listSynonyms.resize(size_t(c.synonyms));
    r.files.catalog().m_listExtProperties.resize(size_t(c.extProps));
    r.Run();
    auto log = r.Log();
    ASSERT_GE(log.size(), 6u) << i;
    ASSERT_GE(log.size(), 8u) << i;
    std::vector<std::string> tail(log.begin() + 5, log.end() - 3);
    EXPECT_EQ(tail, c.tail) << "case " << i;
    EXPECT_EQ(log[log.size() - 3], "Repair process completed on " + FormatLogDate(0)) << i;
    bool procedures = std::find(r.steps.begin(), r.steps.end(), Step(SaveStep::kProcedures)) != r.steps.end();
    EXPECT_EQ(procedures, c.procedures != 0) << i;
  }
}

// What the table defaults' step logs (a default whose text is lost) stands under the
// defaults' heading, logged for it when no default object made the defaults step run;
// a step that logs nothing adds no heading.
TEST(SaveTaskTest, TheTableDefaultsLinesStandUnderTheDefaultsHeading) {
  const std::string lost = "Damaged data skipped: Default DF_T_a: no row of its text could be read; it is not created";
  struct Case {
    int procedures, defaults;
    bool logs;
    std::vector<std::string> tail;
  } cases[] = {
      {1, 0, true, {"Repairing Stored Procedures", "Repairing Defaults", lost, kDashesLine}},
      {0, 0, true, {"Repairing Defaults", lost, kDashesLine}},
      {1, 1, true, {"Repairing Stored Procedures", "Repairing Defaults", lost, kDashesLine}},
      {1, 0, false, {"Repairing Stored Procedures", kDashesLine}},
      {0, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.procedures) + " " + std::to_string(c.defaults) + " " + std::to_string(c.logs));
    SaveRun r;
    r.tableIds = {};
    r.files.catalog().m_listProcedures.resize(size_t(c.procedures));
    r.files.catalog().m_listDefaults.resize(size_t(c.defaults));
    auto steps = r.hooks.runSaveStep;
    r.hooks.runSaveStep = [&](SaveStep step, const SaveStepInputs& in) {
      if (step == SaveStep::kTableDefaults && c.logs) in.db.reporter.AddLogLine(lost, false);
      return steps(step, in);
    };
    r.Run();
    const auto log = r.Log();
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 5, log.end() - 3), c.tail);
  }
}

TEST(SaveTaskTest, TablesAreFoundByIdAndUnknownOnesSkippedSilently) {
  SaveRun r;
  r.tableIds = {11, 999, 10};
  r.rowsOf = {{10, 1}, {11, 2}};
  r.Run();
  EXPECT_EQ(r.rep.savedTables, (std::vector<int32_t>{11, 10}));
  std::vector<std::string> reads;
  for (const auto& s : r.steps)
    if (s.rfind("rows", 0) == 0) reads.push_back(s);
  EXPECT_EQ(reads, (std::vector<std::string>{"rows 11 mode 3", "rows 10 mode 3"}));
  EXPECT_TRUE(r.rep.LogContains("Total table(s)  selected :  3"));
  EXPECT_FALSE(r.rep.LogContains("gone"));
}

TEST(SaveTaskTest, DialogsAndConnectionDecideWhetherTheSaveStarts) {
  struct Case {
    const char* what;
    bool dialogOk;
    std::string server;
    uint8_t fileStream;
    bool connects;
    int fileStreamQuestions;
    size_t messages;
  };
  const std::vector<Case> cases = {
      {"cancelled", false, "srv", 1, true, 0, 0},
      {"no server", true, "", 0, true, 0, 0},
      {"FILESTREAM asked", true, "srv", 1, true, 1, 0},
      {"cannot connect", true, "srv", 0, false, 0, 1},
  };
  for (const Case& c : cases) {
    SaveRun r;
    r.state.m_bHasFileStream = c.fileStream;
    r.rep.serverAnswer = [&](SaveRequest& request) {
      request.login.server = c.server;
      return c.dialogOk;
    };
    if (!c.connects) {
      r.target = {};
      r.target.messageLine1 = "Connection Establishing....Failed";
      r.target.messageLine2 = "[FreeTDS][SQL Server]Unable to connect to data source";
    }
    r.Run();
    EXPECT_EQ(r.rep.serverQuestions, 1) << c.what;
    EXPECT_EQ(r.rep.fileStreamQuestions, c.fileStreamQuestions) << c.what;
    ASSERT_EQ(r.rep.messages.size(), c.messages) << c.what;
    if (c.messages) {
      EXPECT_EQ(r.rep.messages[0].second, r.target.messageLine2);
    }
    bool started = r.rep.LogContains("Repair process started on");
    EXPECT_EQ(started, c.connects && c.dialogOk && !c.server.empty()) << c.what;
    EXPECT_EQ(r.session.m_bSaveSucceeded.load(), started ? 1 : 0) << c.what;
    EXPECT_EQ(r.rep.threadFinished, 1) << c.what;
  }
}

// The login and the folder choice go from the dialog's answer to the connection step,
// and the next save's dialog opens with them.
TEST(SaveTaskTest, TheDialogsLoginReachesTheConnectionAndOpensTheNextSave) {
  SaveRun r;
  std::vector<std::string> shownUsers, shownFolders;
  r.rep.serverAnswer = [&](SaveRequest& request) {
    shownUsers.push_back(request.login.user);
    shownFolders.push_back(request.targetFolder);
    request.login.server = "host\\inst";
    request.login.integrated = false;
    request.login.user = "sa";
    request.login.password = "secret";
    request.defaultFileLocation = false;
    request.targetFolder = "/data/mine/";
    return true;
  };
  r.Run();
  EXPECT_EQ(r.connectedTo.server, "host\\inst");
  EXPECT_FALSE(r.connectedTo.integrated);
  EXPECT_EQ(r.connectedTo.user, "sa");
  EXPECT_EQ(r.connectedTo.password, "secret");
  EXPECT_FALSE(r.requestedDefaultLocation);
  EXPECT_EQ(r.requestedFolder, "/data/mine/");
  r.Run();
  EXPECT_EQ(shownUsers, (std::vector<std::string>{"", "sa"}));
  EXPECT_EQ(shownFolders, (std::vector<std::string>{"", "/data/mine/"}));
}

// The table writers log through the engine's reporter (users not created) and the
// target's (refusals): either way the step's start is written again with its end.
TEST(SaveTaskTest, TheTablesLineIsCompletedOnALineOfItsOwnAfterTheWritersLines) {
  for (bool throughTarget : {false, true}) {
    SCOPED_TRACE(throughTarget ? "target's reporter" : "the files' reporter");
    SaveRun r;
    r.tableIds = {};
    auto steps = r.hooks.runSaveStep;
    r.hooks.runSaveStep = [&](SaveStep step, const SaveStepInputs& in) {
      if (step == SaveStep::kTables)
        (throughTarget ? in.target.reporter() : in.db.reporter).AddLogLine("Not created : Windows user [D\\u]", false);
      return steps(step, in);
    };
    r.Run();
    auto log = r.Log();
    auto at = std::find(log.begin(), log.end(), "Repairing Tables....");
    ASSERT_NE(at, log.end());
    ASSERT_LT(at + 2, log.end());
    EXPECT_EQ(*(at + 1), "Not created : Windows user [D\\u]");
    EXPECT_EQ(*(at + 2), "Repairing Tables....Completed");
  }
}

// The message's second line says why the tables are not all there: a stop, or a failure.
TEST(SaveTaskTest, AStoppedTableStepEndsWithTheMessage) {
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped" : "failed");
    SaveRun r;
    r.tablesStepOk = false;
    if (stopped) {
      auto steps = r.hooks.runSaveStep;
      // steps is taken by value: the hook outlives this block.
      r.hooks.runSaveStep = [&r, steps](SaveStep step, const SaveStepInputs& in) {
        if (step == SaveStep::kTables) r.state.m_bStopRequested = 1;
        return steps(step, in);
      };
    }
    r.Run();
    ASSERT_EQ(r.rep.messages.size(), 1u);
    EXPECT_EQ(r.rep.messages[0].first, "Unable to save repaired database file.");
    EXPECT_EQ(r.rep.messages[0].second, stopped ? "The save was stopped before its tables were all created."
                                                : "Its tables could not be created; see the log.");
    EXPECT_EQ(r.session.m_bTablesSaved.load(), 0);
    EXPECT_EQ(r.steps.back(), Step(SaveStep::kTables));
    EXPECT_TRUE(r.seen.closed);  // the connection ends with the save
  }
}

TEST(SaveTaskTest, RefusalsAreCountedAndSummedUpInsteadOfSuccess) {
  SaveRun r;
  r.notCreated = {11};
  r.rowsOf = {{10, 7}, {11, 4}};
  r.refusedOf = {{10, 3}};
  r.Run();
  EXPECT_TRUE(r.rep.LogContains("Total record(s) rejected  :  3"));
  EXPECT_TRUE(r.rep.LogContains("Not saved : the records of [dbo].[t], its table was not created"));
  // The table whose CREATE TABLE failed is not saved, only counted.
  EXPECT_EQ(std::count(r.steps.begin(), r.steps.end(), "rows 11 mode 3"), 0);
  EXPECT_EQ(std::count(r.steps.begin(), r.steps.end(), "rows 11 mode 1"), 1);
  EXPECT_TRUE(r.rep.LogContains("Records not saved in [dbo].[t] : 4"));
  EXPECT_EQ(r.rep.savedTables, (std::vector<int32_t>{10, 11}));
  ASSERT_EQ(r.rep.messages.size(), 1u);
  EXPECT_EQ(r.rep.messages[0].first, "Recovery process completed with errors.");
  EXPECT_EQ(r.rep.messages[0].second,
            "The database Recovered_x is incomplete: 0 statement(s) and 3 record(s) were refused; 4 record(s) of "
            "tables not created were not sent; see the log.\nRecovered file saved at location : D:\\Data\\");
  EXPECT_EQ(r.session.m_bSaveSucceeded.load(), 0);
  EXPECT_TRUE(r.rep.LogContains("Repair process completed on"));
}

// What the file did not yield ends the save as incomplete, each kind counted over the
// tables, with the refusals.
TEST(SaveTaskTest, LossesAreSummedUpInsteadOfSuccess) {
  struct Case {
    LossCounts first, second;  // of the two tables
    const char* summary;
  };
  auto of = [](int64_t LossCounts::*kind, int64_t n) {
    LossCounts c;
    c.*kind = n;
    return c;
  };
  LossCounts mixed;
  mixed.damagedRecords = 2;
  mixed.tablesNotRead = 1;
  mixed.valuesReadAsNull = 5;
  const Case cases[] = {
      {of(&LossCounts::damagedRecords, 1), of(&LossCounts::damagedRecords, 2), "3 damaged record(s) could not be read"},
      {of(&LossCounts::tablesNotRead, 1), of(&LossCounts::tablesNotRead, 1), "2 table(s) could not be read"},
      {of(&LossCounts::columnsLeftOut, 2), {}, "2 column(s) were left out of their table's INSERTs"},
      {{}, of(&LossCounts::largeValuesLost, 4), "4 large value(s) could not be read and were saved as NULL"},
      {of(&LossCounts::largeValuesCut, 1), {}, "1 large value(s) were saved cut short"},
      {of(&LossCounts::valuesReadAsNull, 2), of(&LossCounts::valuesReadAsNull, 1), "3 damaged value(s) were saved as NULL"},
      {of(&LossCounts::pagesLost, 1), of(&LossCounts::pagesLost, 2), "3 page(s) could not be read"},
      {of(&LossCounts::damagedRecords, 4), of(&LossCounts::pagesLost, 1),
       "4 damaged record(s) could not be read; 1 page(s) could not be read"},
      {mixed, of(&LossCounts::columnsLeftOut, 1),
       "2 damaged record(s) could not be read; 1 table(s) could not be read; 1 column(s) were left out of their "
       "table's INSERTs; 5 damaged value(s) were saved as NULL"},
  };
  for (const Case& c : cases) {
    SaveRun r;
    r.rowsOf = {{10, 7}, {11, 4}};
    r.lostOf = {{10, c.first}, {11, c.second}};
    r.Run();
    ASSERT_EQ(r.rep.messages.size(), 1u) << c.summary;
    EXPECT_EQ(r.rep.messages[0].first, "Recovery process completed with errors.");
    // Only the kinds that are not zero: nothing was refused.
    EXPECT_EQ(r.rep.messages[0].second, "The database Recovered_x is incomplete: " + std::string(c.summary) +
                                            "; see the log.\nRecovered file saved at location : D:\\Data\\");
    EXPECT_EQ(r.session.m_bSaveSucceeded.load(), 0) << c.summary;
    EXPECT_TRUE(r.rep.LogContains("Repair process completed on")) << c.summary;
  }
}

TEST(SaveTaskTest, RecordCountsAboveThirtyTwoBitsAreWrittenInFull) {
  SaveRun r;
  r.hooks.saveRows = [](DatabaseFiles&, SaveTarget&, const StructTable&) {
    RowsRead read;
    read.rows = 5000000000LL;
    return read;
  };
  r.Run();
  EXPECT_TRUE(r.rep.LogContains("Total record(s) recovered  :  5000000000"));
}

TEST(SaveTaskTest, ALostConnectionEndsTheSaveWithOneMessage) {
  SaveRun r;
  r.hooks.saveRows = [](DatabaseFiles&, SaveTarget& t, const StructTable&) {
    t.tally.connectionLost = true;
    return RowsRead();
  };
  r.files.catalog().m_listViews.resize(1);
  r.Run();
  EXPECT_TRUE(r.seen.closed) << "a lost connection is closed";
  ASSERT_EQ(r.rep.messages.size(), 1u);
  EXPECT_EQ(r.rep.messages[0].first, "The connection to the server was lost.");
  EXPECT_EQ(r.rep.messages[0].second,
            "The database Recovered_x is incomplete: see the log.\nRecovered file saved at location : D:\\Data\\");
  EXPECT_TRUE(r.rep.savedTables.empty());
  // The later steps run without sending, to count what they did not write; their
  // headings are not logged.
  EXPECT_EQ(std::count(r.steps.begin(), r.steps.end(), Step(SaveStep::kViews)), 1);
  EXPECT_FALSE(r.rep.LogContains("Repairing Views"));
  EXPECT_FALSE(r.rep.LogContains("Repair process completed"));
  EXPECT_EQ(r.session.m_bSaveSucceeded.load(), 0);
}

// The connection lost in the first table's rows: 50 sent without reply, 30 never sent;
// the second table is never reached, and two views are never written.
TEST(SaveTaskTest, ALostConnectionCountsWhatWasNeverSentAndEndsWithTheVerdict) {
  SaveRun r;
  r.rowsOf = {{10, 100}, {11, 4}};
  r.files.catalog().m_listViews.resize(2);
  r.hooks.saveRows = [](DatabaseFiles&, SaveTarget& target, const StructTable& t) {
    SaveTally& tally = target.tally;
    tally.CountRecordsUnknown(t.m_nTableId, 50);
    tally.CountRecordsNotReached(t.m_nTableId, 30);
    tally.connectionLost = true;
    RowsRead read;
    read.rows = 20;
    return read;
  };
  auto steps = r.hooks.runSaveStep;
  r.hooks.runSaveStep = [&](SaveStep step, const SaveStepInputs& in) {
    if (step == SaveStep::kViews) {
      for (const char* v : {"CREATE VIEW a AS SELECT 1", "CREATE VIEW b AS SELECT 2"})
        EXPECT_EQ(RunTargetStatement(in.target, v, "view"), StatementOutcome::kNotSent);
    }
    return steps(step, in);
  };
  r.Run();
  auto log = r.Log();
  auto at = std::find(log.begin(), log.end(), "Total record(s) rejected  :  0");
  ASSERT_NE(at, log.end());
  const std::vector<std::string> tail(at + 1, log.end());
  const std::string summary =
      "The database Recovered_x is incomplete: 50 record(s) may or may not be on the server; 34 record(s) of 2 "
      "table(s) were not sent; 2 statement(s) were not sent; see the log.";
  EXPECT_EQ(tail, (std::vector<std::string>{"Record(s) that may or may not be on the server  :  50",
                                            "The connection to the server was lost.",
                                            "Repair process ended on " + FormatLogDate(0), summary,
                                            "Recovered file saved at location : D:\\Data\\"}));
  ASSERT_EQ(r.rep.messages.size(), 1u);
  EXPECT_EQ(r.rep.messages[0].first, "The connection to the server was lost.");
  EXPECT_EQ(r.rep.messages[0].second, summary + "\nRecovered file saved at location : D:\\Data\\");
  EXPECT_EQ(r.session.m_saveTotals.saved, 20);
  EXPECT_EQ(r.session.m_saveTotals.unknown, 50);
  EXPECT_EQ(r.session.m_bSaveSucceeded.load(), 0);
}

// Whatever the outcome, the log's last lines say what the message box says, and where
// the database's files went.
TEST(SaveTaskTest, TheLogEndsWithTheVerdictAndTheFolder) {
  struct Case {
    const char* what;
    std::map<int32_t, int> refused;
    LossCounts lost;
    std::vector<std::string> tail;  // after the dated end line
    std::string created = "Recovered_x";
  };
  LossCounts pages;
  pages.pagesLost = 2;
  const std::string folder = "Recovered file saved at location : D:\\Data\\";
  const Case cases[] = {
      {"saved whole", {}, {}, {"Recovery process is successfully completed.", folder}},
      {"pages lost",
       {},
       pages,
       {"Recovery process completed with errors.",
        "The database Recovered_x is incomplete: 2 page(s) could not be read; see the log.", folder}},
      {"records refused",
       {{11, 1}},
       pages,
       {"Recovery process completed with errors.",
        "The database Recovered_x is incomplete: 0 statement(s) and 1 record(s) were refused; 2 page(s) could not be "
        "read; see the log.",
        folder}},
      // The first name was taken: the verdict names the database the rows went into.
      {"saved whole into the next name",
       {},
       {},
       {"Recovery process is successfully completed.", "Database used : Recovered_x1 (Recovered_x was taken)", folder},
       "Recovered_x1"},
      {"pages lost in the next name",
       {},
       pages,
       {"Recovery process completed with errors.",
        "The database Recovered_x2 is incomplete: 2 page(s) could not be read; see the log.",
        "Database used : Recovered_x2 (Recovered_x was taken)", folder},
       "Recovered_x2"},
  };
  for (const Case& c : cases) {
    SaveRun r;
    r.createdName = c.created;
    r.refusedOf = c.refused;
    r.lostOf = {{10, c.lost}};
    r.Run();
    auto log = r.Log();
    ASSERT_GT(log.size(), c.tail.size()) << c.what;
    const std::vector<std::string> tail(log.end() - long(c.tail.size()), log.end());
    EXPECT_EQ(tail, c.tail) << c.what;
    EXPECT_EQ(*(log.end() - long(c.tail.size()) - 1), "Repair process completed on " + FormatLogDate(0)) << c.what;
    if (c.tail[0] != "Recovery process is successfully completed.") {
      ASSERT_EQ(r.rep.messages.size(), 1u) << c.what;
      EXPECT_EQ(r.rep.messages[0].first, c.tail[0]);
      EXPECT_EQ(r.rep.messages[0].second, c.tail[1] + "\n" + c.tail.back());
    } else {
      EXPECT_TRUE(r.rep.messages.empty()) << "the window shows the box of a success";
    }
  }
}

// Stop, on the window's thread, asks the running save's connection to abandon its
// statement; before the save, while it connects and after it, there is none to ask.
TEST(SaveTaskTest, StopFromAnotherThreadCancelsTheRunningSavesStatement) {
  SaveRun r;
  auto stopFromAnotherThread = [&] { std::thread([&] { r.session.CancelSaveStatement(); }).join(); };
  stopFromAnotherThread();
  auto connect = r.hooks.connectTarget;
  r.hooks.connectTarget = [&](DatabaseFiles& files, SaveTarget& t, const SaveRequest& request) {
    stopFromAnotherThread();
    return connect(files, t, request);
  };
  std::vector<int> cancelsSeen;
  r.hooks.saveRows = [&](DatabaseFiles&, SaveTarget&, const StructTable&) {
    stopFromAnotherThread();
    cancelsSeen.push_back(r.seen.cancels.load());
    return RowsRead();
  };
  r.Run();
  EXPECT_EQ(cancelsSeen, (std::vector<int>{1, 2}));
  stopFromAnotherThread();
  EXPECT_EQ(r.seen.cancels.load(), 2);
  EXPECT_EQ(r.session.m_bSaveSucceeded.load(), 1);
}

TEST(SaveTaskTest, AStopDuringTheRowsEndsBeforeTheNextTable) {
  SaveRun r;
  r.hooks.countRows = [&](DatabaseFiles&, const StructTable&) {
    r.state.m_bStopRequested = 1;
    return RowsRead();
  };
  r.hooks.saveRows = [&](DatabaseFiles& files, SaveTarget&, const StructTable& t) { return r.hooks.countRows(files, t); };
  r.Run();
  EXPECT_TRUE(r.rep.LogContains("Total record(s) recovered  :  0"));
  EXPECT_TRUE(r.rep.savedTables.empty());
  EXPECT_FALSE(r.rep.LogContains("Repair process completed"));
  EXPECT_EQ(r.session.m_bTablesSaved.load(), 1);
  EXPECT_EQ(r.session.m_bSaveSucceeded.load(), 0);
  EXPECT_TRUE(r.rep.messages.empty());
  EXPECT_TRUE(r.seen.closed);  // a stopped save closes its connection too
}

}  // namespace
}  // namespace mq::tasks
