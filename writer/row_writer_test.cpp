// RowWriter on a scripted connection: each row's IDENTITY_INSERT ON/INSERT/OFF, refused
// INSERTs in the save's tally and log, the counters moved only by accepted rows, and
// rows abandoned after a stop or a lost connection.
#include "writer/row_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/app_state.h"
#include "writer/save_target.h"
#include "platform/connection.h"
#include "writer/statement_runner.h"
#include "tests/support/numbered_rows.h"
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

// The writer of [dbo].[T] (table 7) on a connection of type C, which conn points to.
template <typename C>
struct ScriptedSave {
  ScriptedSave() {
    auto c = std::make_unique<C>();
    conn = c.get();
    target.connection = std::move(c);
  }

  AppState app;
  fixture::RecordingReporter rep;
  SaveTarget target{rep, "Recovered"};
  C* conn = nullptr;
  RowWriter writer{app, target, 7, "[dbo].[T]"};
};

struct RowWriterTest : ::testing::Test, ScriptedSave<RefusingConnection> {
  // Saves rows "insert ... values (i)" for i in [0, n), with the identity statements
  // when identity is set.
  void Save(int n, bool identity) {
    RowSaveTexts texts;
    if (identity) {
      texts.identityOn = "SET IDENTITY_INSERT [dbo].[T] ON";
      texts.identityOff = "SET IDENTITY_INSERT [dbo].[T] OFF";
    }
    writer.Begin(&texts);
    fixture::TakeNumberedRows(writer, 0, n);
  }
};

TEST_F(RowWriterTest, IdentityRowsAreWrappedAndARefusedInsertReachesTheTally) {
  conn->refusals["values (1)"] = kDuplicate;
  conn->refusals["values (2)"] = kDuplicate;
  Save(4, true);
  std::vector<std::string> want;
  for (int i = 0; i < 4; ++i) {
    want.push_back("SET IDENTITY_INSERT [dbo].[T] ON");
    want.push_back("insert into [dbo].[T] ([n]) values (" + std::to_string(i) + ")");
    want.push_back("SET IDENTITY_INSERT [dbo].[T] OFF");
  }
  EXPECT_EQ(conn->sent, want);
  EXPECT_EQ(writer.written(), 2);
  EXPECT_EQ(writer.refused(), 2);
  EXPECT_EQ(rep.lastRecordCount, 2);
  EXPECT_EQ(rep.recordCountUpdates, 2);
  const SaveTally& t = target.tally;
  EXPECT_EQ(t.RecordsRefused(7), 2);
  EXPECT_EQ(t.statementsRefused, 0);
  // The table's first refusal in full, the second only counted.
  EXPECT_EQ(rep.LogText(), (std::vector<std::string>{"Not saved : a record of [dbo].[T]", "Message : 23000",
                                                      "Code : 0x00000a43", "Source : [FreeTDS][SQL Server]",
                                                      "Description : Violation of PRIMARY KEY constraint 'PK_T'."}));
}

TEST_F(RowWriterTest, RefusedIdentityStatementsAreSilentAndTheInsertIsStillTried) {
  conn->refusals["IDENTITY_INSERT"] = {"42000", 8106, "[FreeTDS][SQL Server]Table has no identity property."};
  Save(2, true);
  EXPECT_EQ(conn->sent.size(), 6u);
  EXPECT_EQ(writer.written(), 2);
  EXPECT_TRUE(rep.LogText().empty());
  EXPECT_FALSE(target.tally.AnythingRefused());
}

TEST_F(RowWriterTest, MemoryReportFollowsEveryHundredthAcceptedRowNotRow) {
  conn->refusals["values (0)"] = kDuplicate;
  Save(100, false);
  EXPECT_EQ(rep.memoryUpdates, 0);
  DecodedRow row;
  row.insert = "insert into [dbo].[T] ([n]) values (100)";
  writer.Take(row);
  EXPECT_EQ(rep.memoryUpdates, 1);
  EXPECT_EQ(writer.written(), 100);
  EXPECT_EQ(rep.lastRecordCount, 100);
}

TEST_F(RowWriterTest, ParametersArePreparedInOrder) {
  writer.Begin(nullptr);
  DecodedRow row;
  row.insert = "insert into [dbo].[T] ([a],[b]) values (?,?)";
  row.params.resize(2);
  writer.Take(row);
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
    ScriptedSave<RefusingConnection> save;
    if (c.loseConnection) save.conn->refusals["values (1)"] = kLinkFailure;
    RowWriter& w = save.writer;
    w.Begin(nullptr);
    fixture::TakeNumberedRows(w, 0, 2);
    if (c.stop) save.app.m_bStopRequested = 1;
    fixture::TakeNumberedRows(w, 2, 3);
    EXPECT_EQ(save.conn->sent.size(), c.sent) << c.what;
    EXPECT_EQ(w.written(), c.written) << c.what;
    EXPECT_EQ(save.rep.LogText().size(), c.logLines) << c.what;
    EXPECT_EQ(save.target.tally.connectionLost, c.loseConnection) << c.what;
    EXPECT_EQ(w.unknown(), c.loseConnection ? 1 : 0) << c.what;
    EXPECT_EQ(save.target.tally.recordsRefused, 0) << c.what;
  }
}

// A group's row that the connection reports as refused, but by the link failing and
// not by the server, may have run: it is counted as unknown, by the writer as by the
// tally, never as refused; a row alone meets the same answer the same way.
TEST(RowWriterOutcomeTest, ARowRefusedByALostLinkIsUnknownInAGroupAndAlone) {
  struct GroupingConnection : RefusingConnection {
    bool CanGroupRow(const std::vector<SqlParam>&) const override { return grouping; }
    void SendRowGroup(const std::vector<GroupedRow>& rows, std::vector<GroupedRowOutcome>* outcomes) override {
      outcomes->assign(rows.size(), GroupedRowOutcome());
      (*outcomes)[1].kind = GroupedRowOutcome::Kind::kRefused;
      (*outcomes)[1].error = Status::ServerError({kLinkFailure});
    }
    bool grouping = true;
  };
  for (bool grouped : {true, false}) {
    SCOPED_TRACE(grouped ? "in a group" : "alone");
    ScriptedSave<GroupingConnection> save;
    save.conn->grouping = grouped;
    save.conn->refusals["values (1)"] = kLinkFailure;
    RowWriter& w = save.writer;
    w.Begin(nullptr);
    fixture::TakeNumberedRows(w, 0, 3, ";");
    w.Flush();
    EXPECT_EQ(w.unknown(), 1);
    EXPECT_EQ(w.refused(), 0);
    EXPECT_EQ(save.target.tally.RecordsUnknown(7), 1);
    EXPECT_EQ(save.target.tally.recordsRefused, 0);
  }
}

// Rows held for a group when the connection is already known to be lost are never
// sent, and each of them, not one for the group, is counted as not sent.
TEST(RowWriterOutcomeTest, HeldRowsMetByALostConnectionAreEachCountedNotSent) {
  struct GroupingConnection : RefusingConnection {
    bool CanGroupRow(const std::vector<SqlParam>&) const override { return true; }
    void SendRowGroup(const std::vector<GroupedRow>& rows, std::vector<GroupedRowOutcome>* outcomes) override {
      groups += rows.size();
      outcomes->assign(rows.size(), GroupedRowOutcome());
    }
    size_t groups = 0;
  };
  for (int held : {1, 2, 30}) {
    SCOPED_TRACE(held);
    ScriptedSave<GroupingConnection> save;
    RowWriter& w = save.writer;
    w.Begin(nullptr);
    fixture::TakeNumberedRows(w, 0, held, ";");
    // Another statement of the save found the connection gone while the rows waited.
    save.target.tally.connectionLost = true;
    fixture::TakeNumberedRows(w, held, 5, ";");
    w.Flush();
    EXPECT_EQ(save.conn->groups, 0u);
    EXPECT_TRUE(save.conn->sent.empty());
    EXPECT_EQ(save.target.tally.RecordsNotReached(), held + 5);
    EXPECT_EQ(w.written() + w.refused() + w.unknown(), 0);
  }
}

}  // namespace
}  // namespace mq
