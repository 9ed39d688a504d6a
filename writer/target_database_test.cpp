/*
 * Tests the wording of the create database statement and the run around it: log in to master, send
 * the statement, move on to a numbered name when one is taken, then log in to the new database.
 * ScriptedServer stands in for the server in most tests; its connector() hands out connections
 * that record logins, statements and queries and answer from fields set before the run. The last
 * tests go through OdbcConnector instead. Outcomes are read from the returned
 * TargetDatabaseResult, from the SaveTarget, and from the log, counter and progress kept by
 * RecordingReporter.
 */
#include "writer/target_database.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/app_state.h"
#include "platform/odbc_connection.h"
#include "writer/save_target.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/browser_responder.h"
#include "tests/support/tds_responder.h"

namespace mq {
namespace {

// The file clauses appear only without the default location, and the Collate clause only when
// sql70 is false and a collation is given. Escaping depends on the place: in the last case ] is
// doubled inside brackets but not in the file name, and ' is doubled inside the N'...' literals
// but not in brackets.
TEST(CreateDatabaseStatementTest, Forms) {
  struct Case {
    const char* name;
    bool defaultLocation;
    const char* folder;
    bool sql70;
    const char* collation;
    const char* expected;
  };
  const Case cases[] = {
      {"Recovered_Sales", true, "", false, "Latin1_General_CI_AS",
       "create database [Recovered_Sales] Collate Latin1_General_CI_AS"},
      {"Recovered_Sales", false, "D:\\Data\\", false, "Latin1_General_CI_AS",
       "create database [Recovered_Sales] on primary (NAME =[Recovered_Sales_data], filename = "
       "N'D:\\Data\\Recovered_Sales.mdf',size = 30mb)log on (name=[Recovered_Sales_log],filename = "
       "N'D:\\Data\\Recovered_Sales.ldf',size = 20mb) Collate Latin1_General_CI_AS"},
      {"Recovered_Sales", true, "", true, "Latin1_General_CI_AS", "create database [Recovered_Sales]"},
      {"Recovered_Sales", true, "", false, "", "create database [Recovered_Sales]"},
      // No separator is added between folder and name.
      {"R", false, "D:\\Data", true, "",
       "create database [R] on primary (NAME =[R_data], filename = N'D:\\DataR.mdf',size = 30mb)log on "
       "(name=[R_log],filename = N'D:\\DataR.ldf',size = 20mb)"},
      // Brackets and quotes cannot end their name or literal.
      {"a]b;'c", false, "/srv/o'k/", true, "",
       "create database [a]]b;'c] on primary (NAME =[a]]b;'c_data], filename = N'/srv/o''k/a]b;''c.mdf',"
       "size = 30mb)log on (name=[a]]b;'c_log],filename = N'/srv/o''k/a]b;''c.ldf',size = 20mb)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CreateDatabaseStatement(c.name, c.defaultLocation, c.folder, c.sql70, c.collation), c.expected)
        << c.name << " " << c.folder;
}

// A server that answers the creation statements from a script: one refusal (or
// acceptance) per attempt, then acceptance.
struct ScriptedServer {
  // Logins are noted even when refused. The position of a statement in its list is also its
  // attempt number, counted from 0 across all connections of this server.
  std::vector<std::string> connects, statements;
  // Indexed by attempt. An empty entry, or an attempt past the end, means acceptance: with two
  // refusals listed, the third statement succeeds.
  std::vector<std::optional<Diagnostic>> createAnswers;
  // The first applies to a login to master, the second to a login to a database of another name.
  std::optional<Status> masterRefusal, reconnectRefusal;
  std::optional<std::string> defaultPath;  // InstanceDefaultDataPath
  std::optional<std::string> dataFile;     // physical_name of the first data file
  std::vector<std::string> queries;
  // Runs after the refused statement is recorded and before its refusal is returned, so a test can
  // change state between two attempts.
  std::function<void()> onRefusal;

  class Conn : public Connection {
   public:
    explicit Conn(ScriptedServer& s) : server_(s) {}
    bool IsOpen() const override { return true; }
    void Close() override {}
    Status Execute(const std::string& sql) override {
      server_.statements.push_back(sql);
      // The statement is already in the list, so its own index is the size less one; the first one
      // sent reads createAnswers[0].
      size_t attempt = server_.statements.size() - 1;
      if (attempt < server_.createAnswers.size() && server_.createAnswers[attempt]) {
        if (server_.onRefusal) server_.onRefusal();
        return Status::ServerError({*server_.createAnswers[attempt]});
      }
      return Status::Ok();
    }
    // The parameters are dropped, and a prepared statement uses up a script entry like a plain
    // one.
    Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>&) override { return Execute(sql); }
    // Queries go to a list of their own, so asking for a folder does not shift the attempt index.
    // An unset answer comes back as a null value with an Ok status, while an empty string comes
    // back as not null.
    Status QueryText(const std::string& sql, std::string* value, bool* isNull) override {
      server_.queries.push_back(sql);
      // The nullopt branch makes the whole conditional a temporary optional, and binding it to a
      // const reference keeps it alive until the function returns.
      const std::optional<std::string>& answer =
          sql.find("InstanceDefaultDataPath") != std::string::npos ? server_.defaultPath
          : sql.find("physical_name") != std::string::npos         ? server_.dataFile
                                                                   : std::nullopt;
      *isNull = !answer;
      *value = answer.value_or("");
      return Status::Ok();
    }

   private:
    ScriptedServer& server_;
  };

  // The returned function holds a pointer to this server, and the connections it makes hold a
  // reference, so the server has to outlive their use.
  Connector connector() {
    return [this](const std::string& database, std::unique_ptr<Connection>* out) {
      connects.push_back(database);
      if (database == "master" && masterRefusal) return *masterRefusal;
      if (database != "master" && reconnectRefusal) return *reconnectRefusal;
      *out = std::make_unique<Conn>(*this);
      return Status::Ok();
    };
  }
};

// The retry does not depend on the name quoted in this text:
// TwentyRefusalsEndWithTheLocationMessage sends the same "x" for differently named attempts.
Diagnostic Exists(const std::string& name) {
  return {"42000", 1801,
          "[FreeTDS][SQL Server]Database '" + name + "' already exists. Choose a different database name."};
}

// The reporter is declared before the target because the target's constructor takes it, and
// members are built in the order of declaration.
struct TargetDatabaseTest : ::testing::Test {
  TargetDatabaseTest() : target(rep, "Recovered_x") {
    app.m_strCollationName = "Latin1_General_CI_AS";
  }
  TargetDatabaseResult Run() { return ConnectAndCreateDatabase(app, target, server.connector()); }
  // Cuts the collation off so that tests compare only the names tried. A statement without a
  // Collate clause stays whole, since find() then gives npos.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const std::string& s : server.statements) out.push_back(s.substr(0, s.find(" Collate")));
    return out;
  }

  AppState app;
  fixture::RecordingReporter rep;
  SaveTarget target;
  ScriptedServer server;
};

TEST_F(TargetDatabaseTest, FirstStatementAccepted) {
  server.defaultPath = "/var/opt/mssql/data/";
  TargetDatabaseResult r = Run();
  EXPECT_TRUE(r.created);
  ASSERT_TRUE(target.connection);
  EXPECT_EQ(server.statements,
            (std::vector<std::string>{"create database [Recovered_x] Collate Latin1_General_CI_AS"}));
  EXPECT_EQ(server.connects, (std::vector<std::string>{"master", "Recovered_x"}));
  // Nothing was logged between the start and the end of the step, so both halves stand on one
  // line.
  EXPECT_EQ(rep.LogText(), (std::vector<std::string>{"Connection Establishing....Completed"}));
  EXPECT_EQ(target.databaseName, "Recovered_x");
  EXPECT_EQ(target.folder, "/var/opt/mssql/data/");
  // The counter shows refused attempts, not statements sent: 0 here, 2 when the third name is
  // accepted, 20 when the run gives up.
  EXPECT_EQ(rep.lastRecordCount, 0);
  using P = ProgressAction;
  // The bar is started with 20, the same number at which the attempts end in
  // TwentyRefusalsEndWithTheLocationMessage.
  EXPECT_EQ(rep.progress, (std::vector<std::pair<P, int64_t>>{{P::kStart, 20}, {P::kFinish, 0}}));
}

// Errors 1801 and 5170 both lead to the next name. The suffix is put on the original name, not on
// the last one tried: Recovered_x, Recovered_x1, Recovered_x2.
TEST_F(TargetDatabaseTest, ExistingNameOrFileTriesTheNextName) {
  server.createAnswers = {
      Exists("Recovered_x"),
      Diagnostic{"42000", 5170, "[FreeTDS][SQL Server]Cannot create file because it already exists."}};
  server.defaultPath = std::nullopt;  // before 2012
  // A folder left from before must not survive when the server reports none; it ends up empty.
  target.folder = "stale";
  TargetDatabaseResult r = Run();
  EXPECT_TRUE(r.created);
  EXPECT_EQ(Names(), (std::vector<std::string>{"create database [Recovered_x]", "create database [Recovered_x1]",
                                               "create database [Recovered_x2]"}));
  EXPECT_EQ(server.connects.back(), "Recovered_x2");
  EXPECT_EQ(target.databaseName, "Recovered_x2");
  EXPECT_EQ(target.folder, "");
  EXPECT_EQ(rep.lastRecordCount, 2);
  std::vector<std::string> log = rep.LogText();
  // Each refused attempt is logged with the server's text.
  EXPECT_EQ(log.front(), "Connection Establishing....");
  EXPECT_EQ(log[1], "Not saved : database [Recovered_x]");
  // The server's error number is written as eight hex digits: 1801 is 0x709, and 5170 below is
  // 0x1432.
  EXPECT_EQ(log[3], "Code : 0x00000709");
  EXPECT_TRUE(rep.LogContains("Not saved : database [Recovered_x1]"));
  EXPECT_TRUE(rep.LogContains("Code : 0x00001432"));
  // The refusals' lines came after the opening line, so the ending repeats the step's text on a
  // new line instead of completing the first one.
  EXPECT_EQ(log.back(), "Connection Establishing....Completed");
}

// The folder the last log line names: the server's default folder, else the folder
// of the new database's data file; an explicit folder is kept and nothing is asked.
TEST_F(TargetDatabaseTest, TheFolderOfTheNewDatabase) {
  struct Case {
    const char* what;
    int defaultLocation;
    std::optional<std::string> defaultPath, dataFile;
    const char* wantFolder;
    // One query when the default path is enough, two when that is null or empty and the data file
    // has to be asked for, none for an explicit folder. The folder is the file's path up to and
    // including its last separator, whether / or \, so a bare file name gives an empty one.
    size_t wantQueries;
  };
  const std::vector<Case> cases = {
      {"default folder reported", 1, "/var/opt/mssql/data/", "/elsewhere/Recovered_x.mdf", "/var/opt/mssql/data/", 1},
      {"none reported (before 2012)", 1, std::nullopt, "C:\\Program Files\\MSSQL\\DATA\\Recovered_x.mdf",
       "C:\\Program Files\\MSSQL\\DATA\\", 2},
      {"an empty one reported", 1, "", "/var/opt/mssql/data/Recovered_x.mdf", "/var/opt/mssql/data/", 2},
      {"nothing known", 1, std::nullopt, std::nullopt, "", 2},
      {"a file name without a folder", 1, std::nullopt, "Recovered_x.mdf", "", 2},
      {"explicit folder", 0, "/var/opt/mssql/data/", "/srv/chosen/Recovered_x.mdf", "/srv/chosen/", 0},
  };
  for (const Case& c : cases) {
    AppState a;
    fixture::RecordingReporter r;
    // With the default location the target starts with a wrong folder, so a run that failed to
    // replace it would show.
    SaveTarget e(r, "Recovered_x", c.defaultLocation != 0, c.defaultLocation ? "stale" : "/srv/chosen/");
    ScriptedServer s;
    s.defaultPath = c.defaultPath;
    s.dataFile = c.dataFile;
    ASSERT_TRUE(ConnectAndCreateDatabase(a, e, s.connector()).created) << c.what;
    EXPECT_EQ(e.folder, c.wantFolder) << c.what;
    EXPECT_EQ(s.queries.size(), c.wantQueries) << c.what;
  }
}

TEST_F(TargetDatabaseTest, TwentyRefusalsEndWithTheLocationMessage) {
  // More refusals than the limit, so that the run ends by its own count and not because the script
  // begins to accept.
  for (int i = 0; i < 25; ++i) server.createAnswers.push_back(Exists("x"));
  TargetDatabaseResult r = Run();
  EXPECT_FALSE(r.created);
  EXPECT_FALSE(target.connection);
  ASSERT_EQ(server.statements.size(), 20u);  // no 21st
  EXPECT_EQ(Names().front(), "create database [Recovered_x]");
  // The first attempt has no suffix, so the twentieth carries 19.
  EXPECT_EQ(Names().back(), "create database [Recovered_x19]");
  EXPECT_EQ(r.messageLine1, "Unable to establish the connection.");
  // When the names run out, the box shows this fixed advice in place of the server's last text.
  EXPECT_EQ(r.messageLine2, "Please Verify your Database Location.");
  EXPECT_EQ(rep.LogText().back(), "Connection Establishing....Failed");
  EXPECT_EQ(rep.lastRecordCount, 20);
  EXPECT_EQ(rep.progress.back().first, ProgressAction::kFinish);
}

// Error 262 is not about a taken name, so another name would not help: one statement, one login,
// and the server's text in the box without its bracketed prefix.
TEST_F(TargetDatabaseTest, OtherRefusalIsNotRetriedAndShowsTheServersText) {
  server.createAnswers = {
      Diagnostic{"42000", 262, "[FreeTDS][SQL Server]CREATE DATABASE permission denied in database 'master'."}};
  TargetDatabaseResult r = Run();
  EXPECT_FALSE(r.created);
  EXPECT_EQ(server.statements.size(), 1u);
  EXPECT_EQ(server.connects, (std::vector<std::string>{"master"}));
  EXPECT_EQ(r.messageLine1, "Unable to establish the connection.");
  EXPECT_EQ(r.messageLine2, "CREATE DATABASE permission denied in database 'master'.");
  EXPECT_TRUE(rep.LogContains("Code : 0x00000106"));
  EXPECT_EQ(rep.LogText().back(), "Connection Establishing....Failed");
}

// A stop ends the step's line as a stop is told, on the line itself while nothing came
// between, else on a line of its own; no message, no connection left.
TEST(TargetDatabaseStopTest, AStopEndsTheStepsLine) {
  // Built anew for each case, so a stop flag or script entry from one case cannot reach the next.
  struct Run {
    AppState app;
    fixture::RecordingReporter rep;
    SaveTarget target{rep, "Recovered_x"};
    ScriptedServer server;
  };
  struct Case {
    const char* what;
    std::function<void(Run&)> arrange;
    // The number sent before the stop takes effect. In the second case the flag goes up during the
    // first refusal and is seen before the next attempt, so the second scripted refusal stays
    // unused and the count is 1.
    size_t statements;
    bool lineOpenAbove;  // a refusal's lines came between the step's line and its end
  } cases[] = {
      {"before the first attempt", [](Run& t) { t.app.m_bStopRequested = 1; }, 0, false},
      {"at the head of the next attempt",
       [](Run& t) {
         t.server.createAnswers = {Exists("Recovered_x"), Exists("Recovered_x1")};
         t.server.onRefusal = [&t] { t.app.m_bStopRequested = 1; };
       },
       1, true},
      {"the login abandoned",
       [](Run& t) { t.server.masterRefusal = Status::ServerError({{"HY008", 0, kLoginAbandoned}}); }, 0, false},
      {"the login to the new database abandoned",
       [](Run& t) { t.server.reconnectRefusal = Status::ServerError({{"HY008", 0, kLoginAbandoned}}); }, 1, false},
  };
  // The two abandoned logins end as stops although m_bStopRequested is not set; the status alone
  // tells it. In the last case the statement had been accepted, and created is still false.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run t;
    c.arrange(t);
    TargetDatabaseResult r = ConnectAndCreateDatabase(t.app, t.target, t.server.connector());
    EXPECT_FALSE(r.created);
    EXPECT_EQ(t.server.statements.size(), c.statements);
    EXPECT_TRUE(r.messageLine1.empty());
    EXPECT_TRUE(r.messageLine2.empty());
    EXPECT_FALSE(t.target.connection);
    const std::vector<std::string> log = t.rep.LogText();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Connection Establishing....Stopped by user");
    // A single log line means the ending was joined to the opening; more than one means refusal
    // lines stood between them.
    EXPECT_EQ(log.size() == 1, !c.lineOpenAbove);
  }
}

TEST_F(TargetDatabaseTest, NoServerGivesTheDriversText) {
  server.masterRefusal = Status::ServerError(
      {{"08S01", 20009, "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist"}});
  TargetDatabaseResult r = Run();
  EXPECT_FALSE(r.created);
  EXPECT_TRUE(server.statements.empty());
  EXPECT_EQ(r.messageLine1, "Unable to establish the connection.");
  EXPECT_EQ(r.messageLine2,
            "Please Verify your Server\\Instance name.\nPlease run the SQL Server and try again.\n"
            "Unable to connect: Adaptive Server is unavailable or does not exist");
  std::vector<std::string> log = rep.LogText();
  // The step's line is closed with Failed before the details are logged, so it comes first here,
  // unlike after a refused statement.
  EXPECT_EQ(log.front(), "Connection Establishing....Failed");
  EXPECT_TRUE(rep.LogContains("Description : Unable to connect: Adaptive Server is unavailable or does not exist"));
}

// These diagnostics do not bring the advice to verify the server's name, which error 20009 does
// bring in the next test. Their texts are joined by line breaks, with the ticket text last.
TEST_F(TargetDatabaseTest, IntegratedLoginWithoutATicketIsToldSoNotToVerifyTheServer) {
  server.masterRefusal = WithoutKerberosTicket(Status::ServerError(
      {{"08001", 0, "[FreeTDS][SQL Server]Unable to connect to data source"},
       {"08001", 20002, "[FreeTDS][SQL Server]Adaptive Server connection failed"}}));
  TargetDatabaseResult r = Run();
  EXPECT_FALSE(r.created);
  EXPECT_TRUE(server.statements.empty());
  EXPECT_EQ(r.messageLine1, "Unable to establish the connection.");
  EXPECT_EQ(r.messageLine2, std::string("Unable to connect to data source\nAdaptive Server connection failed\n") +
                                kNoKerberosTicket);
  EXPECT_NE(r.messageLine2.find("kinit"), std::string::npos);
  // The bracketed prefix taken off the message is kept in the log as the source.
  EXPECT_TRUE(rep.LogContains("Source : [FreeTDS][SQL Server]"));
  EXPECT_TRUE(rep.LogContains(kNoKerberosTicket));
}

// Nothing listening where the server was named: its name is what to verify first, and
// the missing ticket is said as well.
TEST_F(TargetDatabaseTest, IntegratedLoginWithoutATicketToNoServerIsToldToVerifyTheServer) {
  server.masterRefusal = WithoutKerberosTicket(Status::ServerError(
      {{"08S01", 20009, "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not exist"}}));
  TargetDatabaseResult r = Run();
  EXPECT_FALSE(r.created);
  EXPECT_EQ(r.messageLine1, "Unable to establish the connection.");
  EXPECT_EQ(r.messageLine2, std::string("Please Verify your Server\\Instance name.\nPlease run the SQL Server and try "
                                        "again.\nUnable to connect: Adaptive Server is unavailable or does not exist\n") +
                                kNoKerberosTicket);
}

// The second name was accepted before the login to it failed, so Recovered_x1 exists on the
// server. The result counts as not created, but the message has to name the database so the user
// can find it.
TEST_F(TargetDatabaseTest, FailedReconnectionNamesTheDatabaseLeftBehind) {
  server.createAnswers = {Exists("Recovered_x")};
  server.reconnectRefusal =
      Status::ServerError({{"42000", 4060, "[FreeTDS][SQL Server]Cannot open database \"Recovered_x1\"."}});
  TargetDatabaseResult r = Run();
  EXPECT_FALSE(r.created);
  EXPECT_FALSE(target.connection);
  EXPECT_EQ(r.messageLine1, "Unable to establish the connection.");
  EXPECT_NE(r.messageLine2.find("[Recovered_x1]"), std::string::npos) << r.messageLine2;
  EXPECT_NE(r.messageLine2.find("Cannot open database \"Recovered_x1\"."), std::string::npos);
}

// The same through the real driver: the loopback responder refuses the first name.
TEST(TargetDatabaseOdbcTest, CreateDatabaseRetriesThroughTheDriver) {
  fixture::TdsResponder server;
  ASSERT_TRUE(server.Start());
  // The closing bracket keeps this rule from fitting [Recovered_x1], so only the first name is
  // refused.
  server.AddRule({"create database [Recovered_x]",
                  0,
                  1801,
                  "Database 'Recovered_x' already exists. Choose a different database name.",
                  false,
                  {}});
  server.AddRule({"InstanceDefaultDataPath", 0, {}, {}, true, std::string("C:\\Data\\")});
  AppState app;
  app.m_strCollationName = "Latin1_General_CI_AS";
  fixture::RecordingReporter rep;
  SaveTarget target(rep, "Recovered_x");
  ServerLogin login = fixture::LoopbackLogin(server.port());
  TargetDatabaseResult r = ConnectAndCreateDatabase(app, target, OdbcConnector(login));
  ASSERT_TRUE(r.created) << r.messageLine2;
  std::vector<std::string> creates;
  // The responder also records other requests, such as the one for the default folder, so only the
  // creation statements are picked out.
  for (const fixture::TdsRequest& q : server.requests())
    if (q.text.starts_with("create database")) creates.push_back(q.text);
  EXPECT_EQ(creates, (std::vector<std::string>{"create database [Recovered_x] Collate Latin1_General_CI_AS",
                                               "create database [Recovered_x1] Collate Latin1_General_CI_AS"}));
  std::vector<std::string> databases;
  for (const fixture::TdsLogin& l : server.logins()) databases.push_back(l.database);
  // One refusal gives two logins to master here, where FirstStatementAccepted sees one.
  EXPECT_EQ(databases, (std::vector<std::string>{"master", "master", "Recovered_x1"}));
  EXPECT_EQ(target.databaseName, "Recovered_x1");
  EXPECT_EQ(target.folder, "C:\\Data\\");
  EXPECT_TRUE(
      rep.LogContains("Description : Database 'Recovered_x' already exists. Choose a different database name."));
  EXPECT_EQ(rep.LogText().back(), "Connection Establishing....Completed");
}

// A named instance whose host's browser does not answer: the reason stands after the
// line that says to verify the server's name, in the box and in the log.
TEST(TargetDatabaseOdbcTest, NoInstanceBrowserIsSaidAfterVerifyTheServer) {
  AppState app;
  fixture::RecordingReporter rep;
  SaveTarget target(rep, "Recovered_x");
  ServerLogin login = fixture::LoopbackLogin(1);
  login.server = "127.0.0.1\\SQLEXPRESS";
  // A free UDP port has no listener, so the lookup of the instance gets no answer.
  login.browserPort = fixture::FreeUdpPort();
  TargetDatabaseResult r = ConnectAndCreateDatabase(app, target, OdbcConnector(login));
  EXPECT_FALSE(r.created);
  EXPECT_EQ(r.messageLine1, "Unable to establish the connection.");
  const std::string says = "No SQL Server Browser answered at 127.0.0.1 (UDP port " +
                           std::to_string(login.browserPort) + ")";
  // rfind() with position 0 matches only at the start, so further text may follow the expected
  // lines.
  EXPECT_EQ(r.messageLine2.rfind("Please Verify your Server\\Instance name.\nPlease run the SQL Server and try again.\n" +
                                     says,
                                 0),
            0u)
      << r.messageLine2;
  EXPECT_TRUE(rep.LogContains("Description : " + says)) << rep.LogText().back();
  EXPECT_EQ(rep.LogText().front(), "Connection Establishing....Failed");
}

// A name the connection string cannot carry (from a file named "n};z.mdf") is
// refused before the server is asked anything: no database is left behind.
TEST(TargetDatabaseOdbcTest, AnUnusableNameIsRefusedBeforeTheDatabaseIsCreated) {
  // The responder is running and could answer, so its empty lists show that not even the login to
  // master was tried.
  fixture::TdsResponder server;
  ASSERT_TRUE(server.Start());
  AppState app;
  fixture::RecordingReporter rep;
  SaveTarget target(rep, "Recovered_n};z");
  ServerLogin login = fixture::LoopbackLogin(server.port());
  TargetDatabaseResult r = ConnectAndCreateDatabase(app, target, OdbcConnector(login));
  EXPECT_FALSE(r.created);
  EXPECT_FALSE(target.connection);
  EXPECT_TRUE(server.logins().empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(r.messageLine1, "Unable to establish the connection.");
  EXPECT_EQ(r.messageLine2.rfind("The name of the new database [Recovered_n};z] cannot be used.\n", 0), 0u)
      << r.messageLine2;
  EXPECT_EQ(rep.LogText().front(), "Connection Establishing....Failed");
}

}  // namespace
}  // namespace mq
