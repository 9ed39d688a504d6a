// RowWriter on a scripted connection: each row's IDENTITY_INSERT ON/INSERT/OFF, refused
// INSERTs in the save's tally and log, the counters moved only by accepted rows, and
// rows abandoned after a stop or a lost connection.
#include "writer/row_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/database_files.h"
#include "platform/connection.h"
#include "writer/statement_runner.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

// Refuses every statement that contains one of its keys, with that key's record.
class RefusingConnection : public Connection {
 public:
  bool IsOpen() const override { return true; }
  void Close() override {}
  Status Execute(const std::string& sql) override { return Answer(sql, false); }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override {
    preparedParams += params.size();
    return Answer(sql, true);
  }

  std::map<std::string, Diagnostic> refusals;
  std::vector<std::string> sent;  // prepared ones marked "P "
  size_t preparedParams = 0;

 private:
  Status Answer(const std::string& sql, bool prepared) {
    sent.push_back((prepared ? "P " : "") + sql);
    for (const auto& [key, record] : refusals)
      if (sql.find(key) != std::string::npos) return Status::ServerError({record});
    return Status::Ok();
  }
};

const Diagnostic kDuplicate{"23000", 2627, "[FreeTDS][SQL Server]Violation of PRIMARY KEY constraint 'PK_T'."};
const Diagnostic kLinkFailure{"08S01", 0, "[FreeTDS][SQL Server]Write to the server failed"};

struct RowWriterTest : ::testing::Test {
  RowWriterTest() : engine(app, rep) {
    auto c = std::make_unique<RefusingConnection>();
    conn = c.get();
    engine.m_pConnection = std::move(c);
  }
  // Saves rows "insert ... values (i)" for i in [0, n), with the identity statements
  // when identity is set.
  void Save(RowWriter& w, int n, bool identity, int from = 0) {
    RowSaveTexts texts;
    if (identity) {
      texts.identityOn = "SET IDENTITY_INSERT [dbo].[T] ON";
      texts.identityOff = "SET IDENTITY_INSERT [dbo].[T] OFF";
    }
    w.Begin(&texts);
    for (int i = from; i < from + n; ++i) {
      DecodedRow row;
      row.insert = "insert into [dbo].[T] ([n]) values (" + std::to_string(i) + ")";
      w.Take(row);
    }
  }

  AppState app;
  fixture::RecordingReporter rep;
  DatabaseFiles engine;
  RefusingConnection* conn = nullptr;
};

TEST_F(RowWriterTest, IdentityRowsAreWrappedAndARefusedInsertReachesTheTally) {
  conn->refusals["values (1)"] = kDuplicate;
  conn->refusals["values (2)"] = kDuplicate;
  RowWriter w(engine, 7, "[dbo].[T]");
  Save(w, 4, true);
  std::vector<std::string> want;
  for (int i = 0; i < 4; ++i) {
    want.push_back("SET IDENTITY_INSERT [dbo].[T] ON");
    want.push_back("insert into [dbo].[T] ([n]) values (" + std::to_string(i) + ")");
    want.push_back("SET IDENTITY_INSERT [dbo].[T] OFF");
  }
  EXPECT_EQ(conn->sent, want);
  EXPECT_EQ(w.written(), 2);
  EXPECT_EQ(w.refused(), 2);
  EXPECT_EQ(rep.lastRecordCount, 2);
  EXPECT_EQ(rep.recordCountUpdates, 2);
  const SaveTally& t = SaveTallyOf(engine);
  EXPECT_EQ(t.RecordsRefused(7), 2);
  EXPECT_EQ(t.statementsRefused, 0);
  // The table's first refusal in full, the second only counted.
  EXPECT_EQ(rep.LogText(), (std::vector<std::string>{"Not saved : a record of [dbo].[T]", "Message : 23000",
                                                      "Code : 0x00000a43", "Source : [FreeTDS][SQL Server]",
                                                      "Description : Violation of PRIMARY KEY constraint 'PK_T'."}));
}

TEST_F(RowWriterTest, RefusedIdentityStatementsAreSilentAndTheInsertIsStillTried) {
  conn->refusals["IDENTITY_INSERT"] = {"42000", 8106, "[FreeTDS][SQL Server]Table has no identity property."};
  RowWriter w(engine, 7, "[dbo].[T]");
  Save(w, 2, true);
  EXPECT_EQ(conn->sent.size(), 6u);
  EXPECT_EQ(w.written(), 2);
  EXPECT_TRUE(rep.LogText().empty());
  EXPECT_FALSE(SaveTallyOf(engine).AnythingRefused());
}

TEST_F(RowWriterTest, MemoryReportFollowsEveryHundredthAcceptedRowNotRow) {
  conn->refusals["values (0)"] = kDuplicate;
  RowWriter w(engine, 7, "[dbo].[T]");
  Save(w, 100, false);
  EXPECT_EQ(rep.memoryUpdates, 0);
  DecodedRow row;
  row.insert = "insert into [dbo].[T] ([n]) values (100)";
  w.Take(row);
  EXPECT_EQ(rep.memoryUpdates, 1);
  EXPECT_EQ(w.written(), 100);
  EXPECT_EQ(rep.lastRecordCount, 100);
}

TEST_F(RowWriterTest, ParametersArePreparedInOrder) {
  RowWriter w(engine, 7, "[dbo].[T]");
  w.Begin(nullptr);
  DecodedRow row;
  row.insert = "insert into [dbo].[T] ([a],[b]) values (?,?)";
  row.params.resize(2);
  w.Take(row);
  EXPECT_EQ(conn->sent, (std::vector<std::string>{"P insert into [dbo].[T] ([a],[b]) values (?,?)"}));
  EXPECT_EQ(conn->preparedParams, 2u);
}

TEST_F(RowWriterTest, AStopOrALostConnectionAbandonsTheNextRows) {
  struct Case {
    const char* what;
    bool stop;           // the stop request arrives after row 1
    bool loseConnection; // row 1's INSERT finds the connection gone
    size_t sent;
    int64_t written;
    size_t logLines;
  };
  const Case cases[] = {
      {"stop", true, false, 2, 2, 0},
      // The row that met the lost connection may or may not have run: no refusal.
      {"lost connection", false, true, 2, 1, 0},
  };
  for (const Case& c : cases) {
    AppState state;
    fixture::RecordingReporter r;
    DatabaseFiles e(state, r);
    auto owned = std::make_unique<RefusingConnection>();
    RefusingConnection* conn2 = owned.get();
    e.m_pConnection = std::move(owned);
    if (c.loseConnection) conn2->refusals["values (1)"] = kLinkFailure;
    RowWriter w(e, 7, "[dbo].[T]");
    w.Begin(nullptr);
    for (int i = 0; i < 5; ++i) {
      if (c.stop && i == 2) state.m_bStopRequested = 1;
      DecodedRow row;
      row.insert = "insert into [dbo].[T] ([n]) values (" + std::to_string(i) + ")";
      w.Take(row);
    }
    EXPECT_EQ(conn2->sent.size(), c.sent) << c.what;
    EXPECT_EQ(w.written(), c.written) << c.what;
    EXPECT_EQ(r.LogText().size(), c.logLines) << c.what;
    EXPECT_EQ(SaveTallyOf(e).connectionLost, c.loseConnection) << c.what;
    EXPECT_EQ(w.unknown(), c.loseConnection ? 1 : 0) << c.what;
    EXPECT_EQ(SaveTallyOf(e).recordsRefused, 0) << c.what;
  }
}

}  // namespace
}  // namespace mq
