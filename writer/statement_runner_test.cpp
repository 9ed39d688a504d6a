/*
 * Sends statements through RunTargetStatement to a scripted connection and checks the outcome
 * returned, the log lines and the tally together. The fixture's target owns the connection and its
 * tally, while the test keeps a raw pointer to script refusals and read what was sent. The tally
 * lasts as long as its target: counts add up within a test, and a lost connection stops later
 * statements, so the cases of a loss each build their own target. Record refusals are reported
 * directly, without sending, and a last test takes the refusal path through the ODBC driver to a
 * local responder.
 */
#include "writer/statement_runner.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "platform/connection.h"
#include "platform/odbc_connection.h"
#include "writer/error_text.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/tds_responder.h"

namespace mq {
namespace {

// Refuses the statements it is told to, with the server's diagnostic record.
class ScriptedConnection : public Connection {
 public:
  bool IsOpen() const override { return open; }
  void Close() override { open = false; }
  // Notes the text before deciding the answer, so sent also holds statements that were refused or
  // threw. A text without a scripted refusal is accepted.
  Status Execute(const std::string& sql) override {
    sent.push_back(sql);
    if (sql == "throw") throw std::runtime_error("driver failure");
    // The whole text must match, case included: "create table [dbo].[T]" is refused while "create
    // table [dbo].[t]" passes.
    auto it = refusals.find(sql);
    if (it == refusals.end()) return Status::Ok();
    // A dropped link is answered this way too; the SQLSTATE of its record, 08S01, is what makes
    // the runner take it for a lost connection.
    return Status::ServerError({it->second});
  }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>&) override { return Execute(sql); }

  bool open = true;
  std::map<std::string, Diagnostic> refusals;
  std::vector<std::string> sent;
};

struct RunnerTest : ::testing::Test {
  RunnerTest() : target(rep, "Recovered_x") {
    auto c = std::make_unique<ScriptedConnection>();
    // Taken before the move, which leaves c null. It stays valid only while target.connection
    // keeps this object.
    conn = c.get();
    target.connection = std::move(c);
    conn->refusals["create view v"] = {"42S01", 2714, "[FreeTDS][SQL Server]There is already an object named 'v'."};
    conn->refusals["create table [dbo].[T]"] = {"42000", 2716, "[FreeTDS][SQL Server]Column has no type."};
    conn->refusals["lost"] = {"08S01", 0, "[FreeTDS][SQL Server]Write to the server failed"};
  }
  std::vector<std::string> Log() const { return rep.LogText(); }

  // Declared before target, which is constructed with it: members are built in this order and
  // destroyed in reverse, so the reporter outlives the target.
  fixture::RecordingReporter rep;
  SaveTarget target;
  ScriptedConnection* conn = nullptr;
};

TEST_F(RunnerTest, RefusalIsLoggedWithTheServersTextAndTallied) {
  EXPECT_EQ(RunTargetStatement(target, "create view v", "view [dbo].[v]"), StatementOutcome::kRejected);
  EXPECT_EQ(RunTargetStatement(target, "create view w", "view [dbo].[w]"), StatementOutcome::kAccepted);
  // One diagnostic record becomes four lines after the heading: the SQLSTATE, the number in hex
  // (2714 is 0x0a9a), the bracketed prefix as the source and the rest as the description.
  EXPECT_EQ(Log(), (std::vector<std::string>{"Not saved : view [dbo].[v]", "Message : 42S01", "Code : 0x00000a9a",
                                             "Source : [FreeTDS][SQL Server]",
                                             "Description : There is already an object named 'v'."}));
  const SaveTally& t = target.tally;
  EXPECT_EQ(t.statementsRefused, 1);
  EXPECT_TRUE(t.AnythingRefused());
}

TEST_F(RunnerTest, EmptyTextAndMissingConnectionSendNothingAndLogNothing) {
  // The connection is still open here, so it is the empty text alone that gives kNotSent.
  EXPECT_EQ(RunTargetStatement(target, "", "view [dbo].[v]"), StatementOutcome::kNotSent);
  conn->open = false;
  // Statements built at scan time meet no connection: refused, silently.
  EXPECT_EQ(RunTargetStatement(target, "create view v", "view [dbo].[v]"), StatementOutcome::kRejected);
  // A null connection is a separate condition from a closed one and must end the same way. From
  // here conn points to a destroyed object.
  target.connection.reset();
  EXPECT_EQ(RunTargetStatement(target, "create view v", "view [dbo].[v]"), StatementOutcome::kRejected);
  EXPECT_TRUE(Log().empty());
  EXPECT_FALSE(target.tally.AnythingRefused());
}

TEST_F(RunnerTest, DriverExceptionIsReportedNotFatal) {
  // The exception is caught around the send and turned into an error status; the outcome is
  // kNotSent rather than kRejected because the error is not the server's.
  EXPECT_EQ(RunTargetStatement(target, "throw", "index [i]"), StatementOutcome::kNotSent);
  EXPECT_EQ(Log().front(), "Not saved : index [i]");
  EXPECT_EQ(Log()[1], "Message : driver failure");
  // The exception did not mark the connection as lost, so the following statement still goes out.
  EXPECT_EQ(RunTargetStatement(target, "next", "index [j]"), StatementOutcome::kAccepted);
}

// A name the damage took is never sent: an object's statement that names something by
// an empty name is logged and tallied as not saved; brackets in a literal or a longer
// name are no empty name.
TEST_F(RunnerTest, AnObjectsStatementWithAnEmptyNameIsNotSent) {
  struct Case {
    const char* text;
    bool sent;
  };
  // The check looks at whole tokens. In the third text "[]" lies inside a string token; in the
  // fourth "[x]]]" is one name, its first two closing brackets standing for one and the third
  // ending it.
  const Case cases[] = {
      {"create index [] on [dbo].[T] ([a])", false},
      {"create index [i] on [dbo].[T] ([])", false},
      {"alter table [dbo].[T] add constraint [c] check ([a] like '[]')", true},
      {"create view [v] as select 1 as [x]]]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Log and sent texts are emptied for each case but the tally is not, which is why the loop
    // ends with two refusals for its two unsent statements.
    rep.log.clear();
    conn->sent.clear();
    const StatementOutcome out = RunTargetStatement(target, c.text, "index [i]");
    EXPECT_EQ(out, c.sent ? StatementOutcome::kAccepted : StatementOutcome::kNotSent);
    EXPECT_EQ(conn->sent.size(), c.sent ? 1u : 0u);
    EXPECT_EQ(Log().empty(), c.sent);
    if (!c.sent) {
      EXPECT_EQ(Log().front(), "Not saved : index [i]");
    }
  }
  EXPECT_EQ(target.tally.statementsRefused, 2);
  // A table created by no name is a table refused.
  EXPECT_EQ(RunTargetStatement(target, "create table [dbo].[]([a] int)", StatementSubject::CreateTable(9, "table")),
            StatementOutcome::kNotSent);
  // The table's id is marked refused as well, without the server having seen the statement.
  EXPECT_EQ(target.tally.createTablesRefused, 1);
  EXPECT_FALSE(target.tally.IsTableCreated(9));
}

TEST_F(RunnerTest, CreatedTablesAreKnownByIdAndARefusedOneIsNot) {
  EXPECT_EQ(RunTargetStatement(target, "create table [dbo].[t]", StatementSubject::CreateTable(7, "table [dbo].[t]")),
            StatementOutcome::kAccepted);
  EXPECT_EQ(RunTargetStatement(target, "create table [dbo].[T]", StatementSubject::CreateTable(8, "table [dbo].[T]")),
            StatementOutcome::kRejected);
  // A refused CREATE TABLE counts in both counters, as a table and as a statement; the accepted
  // one touches neither.
  const SaveTally& t = target.tally;
  EXPECT_TRUE(t.IsTableCreated(7));
  EXPECT_FALSE(t.IsTableCreated(8));
  EXPECT_EQ(t.createTablesRefused, 1);
  EXPECT_EQ(t.statementsRefused, 1);
}

// A statement whose reply went with the connection may have run: whatever it makes
// (an index, a table, a view), it is not known whether saved, not refused; nothing is
// sent after it, and what follows counts as not sent. A server's own refusal that
// comes with the loss stays a refusal.
TEST_F(RunnerTest, AStatementInFlightWhenTheConnectionIsLostIsNotKnownWhetherSaved) {
  // Each statement is sent as "lost", which the connection answers as a dropped link.
  const std::pair<StatementSubject, const char*> cases[] = {
      {"index [i] of table [dbo].[T]", "Not known whether saved : index [i] of table [dbo].[T]"},
      {StatementSubject::CreateTable(8, "table [dbo].[T]"), "Not known whether saved : table [dbo].[T]"},
      {StatementSubject::CreateTable(8, "table [dbo].[T]").FirstTry(), "Not known whether saved : table [dbo].[T]"},
      {"view [dbo].[v]", "Not known whether saved : view [dbo].[v]"},
  };
  for (const auto& [what, firstLine] : cases) {
    SCOPED_TRACE(firstLine);
    fixture::RecordingReporter caseRep;
    SaveTarget caseTarget(caseRep, "Recovered_x");
    // Copying the fixture's connection brings its scripted refusals along, "lost" among them; its
    // record of sent texts is cleared so that it shows this case alone.
    auto owned = std::make_unique<ScriptedConnection>(*conn);
    ScriptedConnection* caseConn = owned.get();
    caseConn->sent.clear();
    caseTarget.connection = std::move(owned);
    // The first-try case must end like the others: a first try is silent when merely refused, but
    // not when the connection is lost.
    EXPECT_EQ(RunTargetStatement(caseTarget, "lost", what), StatementOutcome::kUnknown);
    const std::vector<std::string> log = caseRep.LogText();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), firstLine);
    EXPECT_EQ(log.back(), "Description : Write to the server failed");
    const SaveTally& t = caseTarget.tally;
    EXPECT_TRUE(t.connectionLost);
    EXPECT_EQ(t.lost.statementsUnknown, 1);
    EXPECT_EQ(t.statementsRefused, 0);
    EXPECT_EQ(t.createTablesRefused, 0);
    // Table 8 is neither refused nor created: with the reply gone, neither can be claimed.
    EXPECT_FALSE(t.IsTableRefused(8));
    EXPECT_FALSE(t.IsTableCreated(8));
    EXPECT_FALSE(t.AnythingRefused());
    EXPECT_TRUE(t.AnythingLost());
    // The scripted connection still reports itself open, so what stops this statement is the
    // tally's connectionLost, tested before the connection is asked.
    EXPECT_EQ(RunTargetStatement(caseTarget, "create view w", "view [dbo].[w]"), StatementOutcome::kNotSent);
    EXPECT_EQ(caseRep.LogText().size(), log.size());
    EXPECT_EQ(caseConn->sent, (std::vector<std::string>{"lost"}));
    EXPECT_EQ(t.statementsNotSent, 1);
  }

  // The server refused it before the connection went: refused, as any refusal.
  Status refusedThenLost = Status::ServerError({{"42000", 1913, "[FreeTDS][SQL Server]The operation failed."},
                                                {"08S01", 0, "[FreeTDS][SQL Server]Write to the server failed"}});
  // Asserted first because the branch under test needs both: a loss without a refusal would give
  // kUnknown, and a refusal without a loss would not set connectionLost.
  ASSERT_TRUE(IsConnectionLost(refusedThenLost));
  ASSERT_TRUE(HasServerRefusal(refusedThenLost));
  // Gives the same two-record reply to any text, which the scripted map cannot do as it holds one
  // record for a text.
  struct RefusingThenLost : ScriptedConnection {
    Status reply;
    Status Execute(const std::string& sql) override {
      sent.push_back(sql);
      return reply;
    }
  };
  auto refusing = std::make_unique<RefusingThenLost>();
  refusing->reply = refusedThenLost;
  // Replaces and destroys the fixture's connection, so conn must not be used after this.
  target.connection = std::move(refusing);
  EXPECT_EQ(RunTargetStatement(target, "create index i", "index [i]"), StatementOutcome::kRejected);
  EXPECT_EQ(Log().front(), "Not saved : index [i]");
  EXPECT_EQ(target.tally.statementsRefused, 1);
  EXPECT_EQ(target.tally.lost.statementsUnknown, 0);
  EXPECT_TRUE(target.tally.connectionLost);
}

TEST_F(RunnerTest, RecordRefusalsFirstInFullThenACountPerTable) {
  SaveTally& t = target.tally;
  Status refused = Status::ServerError({{"23000", 2627, "[FreeTDS][SQL Server]Violation of PRIMARY KEY."}});
  // Table 5 is refused three times but logged in full once; the count is kept per table, so table
  // 6 still gets its own full entry.
  for (int i = 0; i < 3; ++i) ReportRecordRefused(t, rep, 5, "[dbo].[A]", refused);
  ReportRecordRefused(t, rep, 6, "[dbo].[B]", refused);
  ReportTableRecordsRefused(t, rep, 5, "[dbo].[A]");
  ReportTableRecordsRefused(t, rep, 6, "[dbo].[B]");
  ReportTableRecordsRefused(t, rep, 9, "[dbo].[C]");  // nothing refused: no line
  std::vector<std::string> log = Log();
  std::vector<std::string> expectedA = {"Not saved : a record of [dbo].[A]", "Message : 23000", "Code : 0x00000a43",
                                        "Source : [FreeTDS][SQL Server]", "Description : Violation of PRIMARY KEY."};
  // Five lines for the first refusal of each table, then one count line for each: 5 + 5 + 1 + 1.
  ASSERT_EQ(log.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 5), expectedA);
  EXPECT_EQ(log[5], "Not saved : a record of [dbo].[B]");
  EXPECT_EQ(log[10], "Records not saved in [dbo].[A] : 3");
  EXPECT_EQ(log[11], "Records not saved in [dbo].[B] : 1");
  // The total spans both tables, 3 + 1. Records have their own counter, so statementsRefused stays
  // at 0.
  EXPECT_EQ(t.recordsRefused, 4);
  EXPECT_EQ(t.RecordsRefused(5), 3);
  EXPECT_EQ(t.statementsRefused, 0);
}

// The same log through the real driver: the server's refusal as FreeTDS reports it.
TEST(RunnerOverDriverTest, ScriptedErrorReachesTheLogAsItsText) {
  // Declared before the target, so the connection the target owns is destroyed while the responder
  // still exists.
  fixture::TdsResponder server;
  ASSERT_TRUE(server.Start());
  // The rule holds only the start of the statement sent below, and still applies to it; the view
  // [w] does not match and is accepted.
  server.AddRule(
      {"create view [dbo].[v]", 0, 2714, "There is already an object named 'v' in the database.", false, {}});
  fixture::RecordingReporter rep;
  SaveTarget target(rep, "Recovered_x");
  std::unique_ptr<OdbcConnection> c;
  Status opened = OdbcConnection::Open(fixture::LoopbackLogin(server.port()), "master", &c);
  ASSERT_TRUE(opened.ok()) << FormatServerError(opened);
  target.connection = std::move(c);
  EXPECT_EQ(RunTargetStatement(target, "create view [dbo].[v] as select 1", "view [dbo].[v]"),
            StatementOutcome::kRejected);
  EXPECT_EQ(RunTargetStatement(target, "create view [dbo].[w] as select 1", "view [dbo].[w]"),
            StatementOutcome::kAccepted);
  std::vector<std::string> log = rep.LogText();
  // Exactly the five lines of the one refusal: the accepted view logs nothing.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "Not saved : view [dbo].[v]");
  // The rule supplies only the number and the message text; the SQLSTATE and this bracketed prefix
  // are added on the way through the driver.
  EXPECT_EQ(log[1], "Message : 42S01");
  EXPECT_EQ(log[2], "Code : 0x00000a9a");
  EXPECT_EQ(log[3], "Source : [FreeTDS][SQL Server]");
  EXPECT_EQ(log[4], "Description : There is already an object named 'v' in the database.");
}

}  // namespace
}  // namespace mq
