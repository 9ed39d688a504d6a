// Recorded saves of the sample databases through the Save task with the program's own
// row readers and writers: every checked table logged and reported saved, each row's
// INSERT (parameters inline) exactly the statement the row reader makes of it (the
// rows tests hold those equal to the scripts' rows), SET IDENTITY_INSERT ON/OFF around
// every row of an identity table, and the connection closed at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <set>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tasks/recover_tasks.h"
#include "tasks/save_writers.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sample_scan.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/sample_save_run.h"
#include "tests/support/scratch_mount.h"
#include "values/sql_names.h"
#include "writer/row_writer.h"

namespace mq::tasks {
namespace {

class InliningConnection : public RecordingConnection {
 public:
  Status Execute(const std::string& sql) override {
    sent.push_back(sql);
    if (copy) copy->push_back(sql);
    return RecordingConnection::Execute(sql);
  }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override {
    sent.push_back(fixture::InlineParameters(sql, params));
    return RecordingConnection::ExecutePrepared(sql, params);
  }
  std::vector<std::string> sent;
  std::vector<std::string>* copy = nullptr;  // also gets the plain statements
};

bool StartsWith(const std::string& s, const char* head) { return s.rfind(head, 0) == 0; }
bool IsInsert(const std::string& s) { return StartsWith(s, "insert ") || StartsWith(s, "INSERT "); }

// The statements the row reader makes of one table's rows, parameters inline.
std::vector<std::string> TableStatements(DatabaseFiles& files, StructTable& table) {
  auto conn = std::make_unique<InliningConnection>();
  InliningConnection* c = conn.get();
  SaveTarget target(files.reporter(), "Recovered_sample");
  target.connection = std::move(conn);
  fixture::SaveRows(files, target, table);
  return c->sent;
}

void RecordedSave(const char* file) {
  std::string path = fixture::SamplePath(file);
  ASSERT_FALSE(path.empty()) << file << " is missing from the samples";
  auto s = fixture::OpenSample(path);
  ASSERT_TRUE(s->ok) << file;
  DatabaseFiles& files = *s->engine;
  AppState& app = s->app;
  std::vector<StructTable*> tables;
  for (auto& t : files.catalog().m_listTables) tables.push_back(t.get());
  ASSERT_FALSE(tables.empty()) << file;

  // What each table's rows must become, and how many rows that is.
  std::vector<std::string> want;
  std::vector<int64_t> rowsOf;
  for (StructTable* t : tables) {
    std::vector<std::string> stmts = TableStatements(files, *t);
    int64_t inserts = 0;
    for (size_t i = 0; i < stmts.size(); ++i) {
      if (!IsInsert(stmts[i])) continue;
      ++inserts;
      if (t->m_bHasIdentity) {
        ASSERT_GE(i, 1u);
        ASSERT_LT(i + 1, stmts.size());
        EXPECT_TRUE(StartsWith(stmts[i - 1], "SET IDENTITY_INSERT ") && stmts[i - 1].ends_with("ON"));
        EXPECT_TRUE(StartsWith(stmts[i + 1], "SET IDENTITY_INSERT ") && stmts[i + 1].ends_with("OFF"));
      }
    }
    rowsOf.push_back(inserts);
    want.insert(want.end(), stmts.begin(), stmts.end());
  }

  std::shared_ptr<InliningConnection> conn;  // the connection to the new database
  std::vector<std::string> master;            // what the master connection was sent
  WorkerSession session;
  fixture::TempDir dir;
  auto started = std::chrono::steady_clock::now();
  SaveEveryTable(files, s->rep, session, "Recovered_sample", dir.path(), [&](const std::string& database) {
    auto c = std::make_shared<InliningConnection>();
    if (database == "master") c->copy = &master;
    conn = c;
    return c;
  });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_NE(conn, nullptr);
  std::printf("%s: %zu statements, %.3f s\n", file, conn->sent.size(), seconds);
  // The database in the source's collation (7.0 has none to give).
  std::string create = "create database [Recovered_sample]";
  if (!app.m_version.sql70 && !app.m_strCollationName.empty()) create += " Collate " + app.m_strCollationName;
  EXPECT_EQ(master, std::vector<std::string>{create}) << file;
  EXPECT_FALSE(app.m_strCollationName.empty()) << file;

  std::vector<std::string> rows;
  for (const auto& st : conn->sent)
    if (IsInsert(st) || StartsWith(st, "SET IDENTITY_INSERT")) rows.push_back(st);
  EXPECT_EQ(rows.size(), want.size()) << file;
  for (size_t i = 0; i < rows.size() && i < want.size(); ++i) {
    ASSERT_EQ(rows[i], want[i]) << file << " statement " << i;
  }
  EXPECT_FALSE(conn->IsOpen()) << "the save closes its connection";
  // The window's Records counter ends at the rows saved, not at the last step's objects.
  EXPECT_EQ(s->rep.lastRecordCount, std::accumulate(rowsOf.begin(), rowsOf.end(), int64_t(0))) << file;

  std::vector<int32_t> ids;
  for (const StructTable* t : tables) ids.push_back(t->m_nTableId);
  EXPECT_EQ(s->rep.savedTables, ids) << file;
  auto log = s->rep.LogText();
  size_t at = 0;
  for (size_t k = 0; k < tables.size(); ++k) {
    const std::string name = app.m_version.sql2005Plus ? TableText(*tables[k], true) : tables[k]->m_strTableName;
    auto it = std::find(log.begin() + long(at), log.end(), "Repairing Table.....  " + name);
    ASSERT_NE(it, log.end()) << file << " " << name;
    at = size_t(it - log.begin());
    ASSERT_LT(at + 3, log.size());
    EXPECT_EQ(log[at + 1], "Total field(s) present  :  " + std::to_string(tables[k]->m_nColumnCount));
    EXPECT_EQ(log[at + 2], "Total record(s) recovered  :  " + std::to_string(rowsOf[k])) << name;
    EXPECT_EQ(log[at + 3], "Total record(s) rejected  :  0") << name;
  }
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"Repair process completed on " + FormatLogDate(0),
                                      "Recovery process is successfully completed.",
                                      "Recovered file saved at location : "}))
      << file;
  EXPECT_EQ(session.m_bSaveSucceeded.load(), 1) << file;
  EXPECT_TRUE(s->rep.messages.empty()) << file;
}

TEST(SaveSamplesTest, RecordedSaves) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "pubs.mdf", "northwnd-2000.mdf", "bltoolkit-2005.mdf", "halloween-2012.mdf");
  for (const char* file : {"northwnd.mdf", "pubs.mdf", "northwnd-2000.mdf", "bltoolkit-2005.mdf", "halloween-2012.mdf"})
    RecordedSave(file);
}

TEST(SaveSamplesTest, RefusedInsertsAreCountedLoggedAndSummedUp) {
  MQ_REQUIRE_SAMPLES("pubs.mdf");
  std::string path = fixture::SamplePath("pubs.mdf");
  ASSERT_FALSE(path.empty()) << "pubs.mdf is missing from the samples";
  auto s = fixture::OpenSample(path);
  ASSERT_TRUE(s->ok);
  WorkerSession session;
  fixture::TempDir dir;
  SaveEveryTable(*s->engine, s->rep, session, "Recovered_pubs", dir.path(), [](const std::string&) {
    auto c = std::make_unique<RecordingConnection>();
    c->failWhenContains = {"insert into [dbo].[jobs]"};  // the 14 rows of jobs
    return c;
  });
  auto log = s->rep.LogText();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Not saved : a record of [dbo].[jobs]"), 1);
  auto at = std::find(log.begin(), log.end(), "Repairing Table.....  [dbo].[jobs]");
  ASSERT_NE(at, log.end());
  auto recovered = std::find(at, log.end(), "Total record(s) recovered  :  0");
  ASSERT_NE(recovered, log.end());
  ASSERT_NE(recovered + 1, log.end());
  EXPECT_EQ(*(recovered + 1), "Total record(s) rejected  :  14");
  ASSERT_EQ(s->rep.messages.size(), 1u);
  EXPECT_EQ(s->rep.messages[0].first, "Recovery process completed with errors.");
  EXPECT_EQ(s->rep.messages[0].second,
            "The database Recovered_pubs is incomplete: 0 statement(s) and 14 record(s) were refused; see the log.\n"
            "Recovered file saved at location : ");
  EXPECT_EQ(session.m_bSaveSucceeded.load(), 0);
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 4], "Repair process completed on " + FormatLogDate(0));
  EXPECT_EQ(log.back(), "Recovered file saved at location : ");
}

// The failure files cannot be written: a folder on a read-only disk, where neither the
// folder nor any file can be made, and a full disk, where the view's refused statement
// does not fit. Each is told with its path and reason, and the save ends incomplete,
// counting them.
TEST(SaveSamplesTest, FailureFilesNotWrittenKeepTheSaveFromSucceeding) {
  MQ_REQUIRE_SAMPLES("pubs.mdf");
  fixture::ScratchMount full(fixture::ScratchMount::Kind::kFull), readOnly(fixture::ScratchMount::Kind::kReadOnly);
  if (!full.ok()) GTEST_SKIP() << full.why();
  if (!readOnly.ok()) GTEST_SKIP() << readOnly.why();
  for (const fixture::ScratchMount* disk : {&full, &readOnly}) {
    SCOPED_TRACE(disk->KindName());
    auto s = fixture::ScanFile(fixture::SamplePath("pubs.mdf"));
    WorkerSession session;
    session.m_scanStatements = s->composed;  // as the Scan task leaves them
    SaveEveryTable(*s->engine, s->rep, session, "Recovered_pubs", disk->path(), [](const std::string&) {
      auto c = std::make_unique<RecordingConnection>();
      c->failWhenContains = {"CREATE VIEW"};
      return c;
    });
    const std::string folder = disk->path() + "/Recovered_pubs";
    const auto log = s->rep.LogText();
    const auto told = std::count_if(log.begin(), log.end(), [](const std::string& l) { return StartsWith(l, "Unable"); });
    if (disk == &full) {
      EXPECT_EQ(told, 1);
      EXPECT_TRUE(s->rep.LogContains("Unable to write the file " + folder + "/Views.txt: No space left on device"));
    } else {
      EXPECT_TRUE(s->rep.LogContains("Unable to create the folder " + folder + ": Read-only file system"));
      EXPECT_TRUE(
          s->rep.LogContains("Unable to create the file " + folder + "/Views.txt: No such file or directory"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/Views.txt"));
    EXPECT_EQ(session.m_bSaveSucceeded.load(), 0);
    ASSERT_EQ(s->rep.messages.size(), 1u);
    const std::string files = std::to_string(disk == &full ? 1 : told - 1);  // the folder's line is no file
    EXPECT_EQ(s->rep.messages[0].second, "The database Recovered_pubs is incomplete: 1 statement(s) and 0 record(s) "
                                         "were refused; " + files + " failure file(s) could not be written; see the "
                                         "log.\nRecovered file saved at location : ");
  }
}

// A data page lost (zeroed, another owner, another type): named, and the save ends in
// an error that counts it; an IAM page lost: its table's rows are all saved all the same;
// a page of object rows lost: the tables it held are counted as not read.
TEST(SaveSamplesTest, LostPagesKeepTheSaveFromSucceeding) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  const std::string path = fixture::SamplePath("northwnd.mdf");
  const std::string clean = fixture::ReadWholeFile(path);
  struct Case {
    size_t at;
    std::string bytes;  // empty: the page zeroed
    int64_t inserts;    // of Order Details
    const char* summary;
  };
  const Case cases[] = {
      {231 * 8192, "", 2155 - 261,
       "The database Recovered_northwnd is incomplete: 1 page(s) could not be read; 261 record(s) that the catalog "
       "counts were not found; see the log."},
      {231 * 8192 + 24, std::string(1, char(62)), 2155 - 261,
       "The database Recovered_northwnd is incomplete: 1 page(s) could not be read; 261 record(s) that the catalog "
       "counts were not found; 1 page(s) failed their checksum or torn-page check; see the log."},
      {231 * 8192 + 1, std::string(1, char(3)), 2155 - 261,
       "The database Recovered_northwnd is incomplete: 1 page(s) could not be read; 261 record(s) that the catalog "
       "counts were not found; 1 page(s) failed their checksum or torn-page check; see the log."},
      {256 * 8192, "", 2155, nullptr},
      {116 * 8192, "", 0,
       "The database Recovered_northwnd is incomplete: 1 page(s) could not be read; 7 table(s) could not be read; see "
       "the log."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    std::string bytes = clean;
    if (c.bytes.empty())
      std::fill(bytes.begin() + long(c.at), bytes.begin() + long(c.at + 8192), '\0');
    else
      bytes.replace(c.at, c.bytes.size(), c.bytes);
    auto s = fixture::OpenSample(path, &bytes);
    ASSERT_TRUE(s->ok);
    WorkerSession session;
    fixture::TempDir dir;
    std::vector<std::string> sent;
    SaveEveryTable(*s->engine, s->rep, session, "Recovered_northwnd", dir.path(), [&](const std::string&) {
      auto conn = std::make_unique<InliningConnection>();
      conn->copy = &sent;
      return conn;
    });
    int64_t inserts = 0;
    for (const std::string& st : sent) inserts += StartsWith(st, "insert into [dbo].[Order Details]");
    EXPECT_EQ(inserts, c.inserts);
    if (c.summary) {
      ASSERT_EQ(s->rep.messages.size(), 1u);
      EXPECT_EQ(s->rep.messages[0].first, "Recovery process completed with errors.");
      EXPECT_EQ(s->rep.messages[0].second, c.summary + std::string("\nRecovered file saved at location : "));
      EXPECT_EQ(session.m_bSaveSucceeded.load(), 0);
    } else {
      EXPECT_TRUE(s->rep.messages.empty());
      EXPECT_EQ(session.m_bSaveSucceeded.load(), 1);
    }
  }
}

// A table the server would not create: nothing of it is sent after its CREATE TABLE,
// one line says so, and its 830 rows are counted as not sent, the only refusal being
// the CREATE TABLE itself.
TEST(SaveSamplesTest, ATableNotCreatedGetsNothingMoreAndItsRowsAreCounted) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  std::string path = fixture::SamplePath("northwnd.mdf");
  ASSERT_FALSE(path.empty()) << "northwnd.mdf is missing from the samples";
  auto s = fixture::OpenSample(path);
  ASSERT_TRUE(s->ok);
  WorkerSession session;
  fixture::TempDir dir;
  std::vector<std::string> sent;
  SaveEveryTable(*s->engine, s->rep, session, "Recovered_northwnd", dir.path(), [&](const std::string&) {
    auto c = std::make_unique<InliningConnection>();
    c->copy = &sent;
    c->failWhenContains = {"create table [dbo].[Orders]("};
    return c;
  });
  size_t refusedAt = sent.size();
  for (size_t i = 0; i < sent.size(); ++i)
    if (StartsWith(sent[i], "create table [dbo].[Orders]")) refusedAt = i;
  ASSERT_LT(refusedAt, sent.size());
  for (size_t i = refusedAt + 1; i < sent.size(); ++i)
    EXPECT_EQ(sent[i].find("[dbo].[Orders]"), std::string::npos) << sent[i];
  auto log = s->rep.LogText();
  int notSaved = 0;
  for (const std::string& line : log) notSaved += StartsWith(line, "Not saved : ");
  EXPECT_EQ(notSaved, 2) << "the CREATE TABLE and the records of the table";
  EXPECT_TRUE(s->rep.LogContains("Not saved : table [dbo].[Orders]"));
  EXPECT_TRUE(s->rep.LogContains("Table [dbo].[Orders] was not created: its keys, indexes, defaults, CHECK "
                                 "constraints, foreign keys and extended properties are not sent"));
  EXPECT_TRUE(s->rep.LogContains("Records not saved in [dbo].[Orders] : 830"));
  ASSERT_EQ(s->rep.messages.size(), 1u);
  EXPECT_EQ(s->rep.messages[0].second,
            "The database Recovered_northwnd is incomplete: 1 statement(s) and 0 record(s) were refused; 830 "
            "record(s) of tables not created were not sent; see the log.\nRecovered file saved at location : ");
}

// Loses the connection at the (okInserts + 1)th row of Order Details: that statement
// and every later one fail as a dropped link does.
class DroppingConnection : public InliningConnection {
 public:
  Status Execute(const std::string& sql) override { return Answer(InliningConnection::Execute(sql), sql); }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override {
    return Answer(InliningConnection::ExecutePrepared(sql, params), sql);
  }
  int okInserts = 700;

 private:
  Status Answer(Status recorded, const std::string& sql) {
    if (StartsWith(sql, "insert into [dbo].[Order Details]") && okInserts-- == 0) dropped_ = true;
    return dropped_ ? Status::ServerError({{"08S01", 0, "[FreeTDS][SQL Server]Write to the server failed"}}) : recorded;
  }
  bool dropped_ = false;
};

// The connection lost in the middle of Order Details: the row sent without reply may or
// may not be on the server; the table's other rows, every row of the tables after it
// and every statement of the objects after it are counted as not sent, as a whole save
// would have sent them; the log ends with a dated line and the verdict.
TEST(SaveSamplesTest, ALostConnectionCountsWhatWasNeverSent) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  const std::string path = fixture::SamplePath("northwnd.mdf");
  auto saveWith = [&](auto makeConnection, WorkerSession& session, std::vector<std::string>* log) {
    auto s = fixture::OpenSample(path);
    EXPECT_TRUE(s->ok);
    std::vector<std::shared_ptr<InliningConnection>> made;
    fixture::TempDir dir;
    SaveEveryTable(*s->engine, s->rep, session, "Recovered_northwnd", dir.path(), [&](const std::string&) {
      made.push_back(makeConnection());
      return made.back();
    });
    *log = s->rep.LogText();
    std::vector<std::string> sent;
    for (const auto& c : made) sent.insert(sent.end(), c->sent.begin(), c->sent.end());
    return std::make_pair(sent, s->rep.messages);
  };
  // What a whole save sends after the 701st row of Order Details.
  WorkerSession wholeSession;
  std::vector<std::string> wholeLog;
  const auto whole = saveWith([] { return std::make_shared<InliningConnection>(); }, wholeSession, &wholeLog).first;
  int seen = 0;
  auto after = std::find_if(whole.begin(), whole.end(), [&](const std::string& st) {
    return StartsWith(st, "insert into [dbo].[Order Details]") && ++seen == 701;
  });
  ASSERT_NE(after, whole.end());
  int64_t rows = 0, statements = 0;
  std::set<std::string> tables;
  for (auto it = after + 1; it != whole.end(); ++it) {
    if (IsInsert(*it)) {
      ++rows;
      tables.insert(it->substr(0, it->find('(')));
    } else if (!StartsWith(*it, "SET IDENTITY_INSERT") && !StartsWith(*it, "set identity_insert")) {
      ++statements;
    }
  }
  ASSERT_GT(statements, 0);
  EXPECT_GE(rows, 2155 - 701);

  WorkerSession session;
  std::vector<std::string> log;
  const auto [sent, messages] = saveWith([] { return std::make_shared<DroppingConnection>(); }, session, &log);
  const std::string summary = "The database Recovered_northwnd is incomplete: 1 record(s) may or may not be on the "
                              "server; " + std::to_string(rows) + " record(s) of " + std::to_string(tables.size()) +
                              " table(s) were not sent; " + std::to_string(statements) +
                              " statement(s) were not sent; see the log.";
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "The connection to the server was lost.");
  EXPECT_EQ(messages[0].second, summary + "\nRecovered file saved at location : ");
  auto at = std::find(log.begin(), log.end(), "Repairing Table.....  [dbo].[Order Details]");
  ASSERT_NE(at, log.end());
  EXPECT_EQ(std::vector<std::string>(at + 2, log.end()),
            (std::vector<std::string>{"Total record(s) recovered  :  700", "Total record(s) rejected  :  0",
                                      "Record(s) that may or may not be on the server  :  1",
                                      "The connection to the server was lost.",
                                      "Repair process ended on " + FormatLogDate(0), summary,
                                      "Recovered file saved at location : "}));
  EXPECT_EQ(session.m_saveTotals.unknown, 1);
  EXPECT_EQ(session.m_bSaveSucceeded.load(), 0);
}

// Loses the connection at the first statement that holds `at`, before its reply: that
// statement and every later one fail as a dropped link does.
class DroppingAtConnection : public InliningConnection {
 public:
  explicit DroppingAtConnection(std::string at) : at_(std::move(at)) {}
  Status Execute(const std::string& sql) override { return Answer(InliningConnection::Execute(sql), sql); }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override {
    return Answer(InliningConnection::ExecutePrepared(sql, params), sql);
  }

 private:
  Status Answer(Status recorded, const std::string& sql) {
    if (!IsInsert(sql) && sql.find(at_) != std::string::npos) dropped_ = true;
    return dropped_ ? Status::ServerError({{"08S01", 0, "[FreeTDS][SQL Server]Write to the server failed"}}) : recorded;
  }
  std::string at_;
  bool dropped_ = false;
};

// An index, a constraint, a view or a procedure whose reply was lost with the connection
// may be on the server: it is not known whether saved, and the verdict counts it so,
// not as refused.
TEST(SaveSamplesTest, AStatementInFlightWhenTheConnectionIsLostIsNotCountedRefused) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  const std::string bytes = fixture::ReadWholeFile(fixture::SamplePath("northwnd.mdf"));
  for (const char* at : {"create index [PostalCode]", "ADD CONSTRAINT [DF_Orders_Freight]",
                         "create view \"Summary of Sales by Year\"", "create procedure \"Sales by Year\""}) {
    SCOPED_TRACE(at);
    auto s = SaveDamagedCopy("northwnd.mdf", bytes, "Recovered_northwnd", {},
                             std::make_shared<DroppingAtConnection>(at));
    const std::vector<std::string>& log = s->log;
    auto unknown = std::find_if(log.begin(), log.end(),
                                [](const std::string& l) { return StartsWith(l, "Not known whether saved : "); });
    ASSERT_NE(unknown, log.end());
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return StartsWith(l, "Not saved : "); }),
              0);
    EXPECT_NE(std::find(unknown, log.end(), "The connection to the server was lost."), log.end());
    const std::string verdict = s->EndMessage();
    EXPECT_EQ(verdict.rfind("The database Recovered_northwnd is incomplete: 1 statement(s) may or may not have run on "
                            "the server; ",
                            0),
              0u)
        << verdict;
    EXPECT_EQ(verdict.find("refused"), std::string::npos) << verdict;
  }
}

}  // namespace
}  // namespace mq::tasks
