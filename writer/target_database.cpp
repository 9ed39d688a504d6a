#include "writer/target_database.h"

#include <exception>

#include "engine/app_state.h"
#include "engine/reporter.h"
#include "platform/sql_literal.h"
#include "values/sql_names.h"
#include "writer/error_text.h"
#include "writer/statement_runner.h"

namespace mq {
namespace {

constexpr const char* kStartLine = "Connection Establishing....";
constexpr const char* kCannotConnect = "Unable to establish the connection.";
constexpr const char* kCheckServer =
    "Please Verify your Server\\Instance name.\nPlease run the SQL Server and try again.";
constexpr const char* kCheckLocation = "Please Verify your Database Location.";
// The end of the step's line when Stop ended the step, in the words the stop is told with.
constexpr const char* kStoppedEnd = "Stopped by user";

// The server's or the driver's own words: each record's message without the
// driver's bracketed prefix, one per line.
std::string MessagesOf(const Status& error) {
  std::string out;
  for (const Diagnostic& d : error.diagnostics()) {
    std::string_view text = SplitDriverMessage(d.message).description;
    if (text.empty()) text = d.message;
    if (text.empty()) continue;
    if (!out.empty()) out.push_back('\n');
    out.append(text);
  }
  return out.empty() ? error.message() : out;
}

bool RefusedForExistingNameOrFile(const Status& error) {
  for (const Diagnostic& d : error.diagnostics())
    if (d.nativeError == 1801 || d.nativeError == 5170) return true;
  return false;
}

std::string FileLiteral(const std::string& path) { return SqlLiteral(path); }

// The folder of path with its final separator ("\" or "/"); empty without one.
std::string FolderOf(const std::string& path) {
  size_t end = path.find_last_of("\\/");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// Where the server put the new database (the connection is open on it): its default
// data folder, and where it reports none (before 2012) the folder of the database's
// first data file, as sys.database_files lists it on every version since 2005.
std::string DefaultPlacementFolder(Connection& connection) {
  std::string folder;
  bool isNull = true;
  Status q = connection.QueryText("select cast(serverproperty('InstanceDefaultDataPath') as nvarchar(4000))",
                                  &folder, &isNull);
  if (q.ok() && !isNull && !folder.empty()) return folder;
  std::string file;
  q = connection.QueryText("select top (1) physical_name from sys.database_files where type = 0 order by file_id",
                           &file, &isNull);
  return q.ok() && !isNull ? FolderOf(file) : std::string();
}

// The log line of the connection step: "Completed", "Failed" or, after a stop, "Stopped
// by user" continues it, unless
// refusals were logged since, in which case the step's line is written again.
class StepLine {
 public:
  explicit StepLine(Reporter& r) : reporter_(r) { reporter_.AddLogLine(kStartLine, false); }
  void Interrupted() { interrupted_ = true; }
  void End(const char* word) {
    if (interrupted_)
      reporter_.AddLogLine(std::string(kStartLine) + word, false);
    else
      reporter_.AddLogLine(word, true);
  }

 private:
  Reporter& reporter_;
  bool interrupted_ = false;
};

}  // namespace

Connector OdbcConnector(ServerLogin login) {
  return [login = std::move(login)](const std::string& database, std::unique_ptr<Connection>* out) {
    std::unique_ptr<OdbcConnection> c;
    Status s = OdbcConnection::Open(login, database, &c);
    *out = std::move(c);
    return s;
  };
}

std::string CreateDatabaseStatement(const std::string& name, bool defaultLocation, const std::string& folder,
                                    bool sql70, const std::string& collation) {
  std::string s;
  if (defaultLocation) {
    s = "create database " + BracketName(name);
  } else {
    s = "create database " + BracketName(name) + " on primary (NAME =" + BracketName(name + "_data") +
        ", filename = " + FileLiteral(folder + name + ".mdf") +
        ",size = 30mb)log on (name=" + BracketName(name + "_log") +
        ",filename = " + FileLiteral(folder + name + ".ldf") + ",size = 20mb)";
  }
  if (!sql70 && !collation.empty()) s += " Collate " + collation;
  return s;
}

TargetDatabaseResult ConnectAndCreateDatabase(const AppState& app, SaveTarget& target, const Connector& connect) {
  Reporter& rep = target.reporter();
  TargetDatabaseResult result;
  auto fail = [&](StepLine& line, std::string line2) {
    line.End("Failed");
    rep.StatusProgress(ProgressAction::kFinish, 0);
    result.messageLine1 = kCannotConnect;
    result.messageLine2 = std::move(line2);
    return result;
  };

  target.connection.reset();
  rep.UpdateRecordCount(0);
  rep.StatusProgress(ProgressAction::kStart, kMaxCreateDatabaseAttempts);
  StepLine line(rep);
  std::string suffix;
  std::string name;
  // The target's slot is filled only with a whole connection: Stop may cancel through it.
  auto open = [&](const std::string& database) {
    std::unique_ptr<Connection> c;
    Status st = connect(database, &c);
    target.connection = std::move(c);
    return st;
  };
  for (int refused = 0;;) {
    if (app.StopRequested()) {
      target.connection.reset();
      line.End(kStoppedEnd);
      return result;
    }
    // A name the connection step cannot pass would leave behind a database that no
    // connection can open: it is refused before anything is created.
    std::string connectionString;
    Status s = OdbcConnectionString(ServerLogin{}, target.requestedName + suffix, &connectionString);
    if (!s.ok()) {
      result = fail(line, "The name of the new database " + BracketName(target.requestedName + suffix) +
                              " cannot be used.\n" + MessagesOf(s));
      LogErrorText(rep, s);
      return result;
    }
    s = open("master");
    if (!s.ok() || !target.connection) {
      target.connection.reset();
      // A stop abandoned the login: the stop is what the save ends with, not a failure.
      if (LoginAbandoned(s)) {
        line.End(kStoppedEnd);
        return result;
      }
      // Without a ticket the server's name is not what to verify, unless nothing answered there.
      const bool verifyServer = !LacksKerberosTicket(s) || NoServerAnswered(s);
      result = fail(line, verifyServer ? std::string(kCheckServer) + "\n" + MessagesOf(s) : MessagesOf(s));
      LogErrorText(rep, s);
      return result;
    }
    name = target.requestedName + suffix;
    target.databaseName = name;
    std::string statement = CreateDatabaseStatement(name, target.defaultFileLocation, target.folder,
                                                    app.m_version.sql70, app.m_strCollationName);
    try {
      s = target.connection->Execute(statement);
    } catch (const std::exception& e) {
      target.connection.reset();
      return fail(line, std::string(kCheckLocation) + "\n" + e.what());
    }
    if (s.ok()) break;
    // Every refused attempt is logged; only an existing name or file tries the next name.
    line.Interrupted();
    LogRefusal(rep, "database " + BracketName(name), s);
    target.connection.reset();
    if (!RefusedForExistingNameOrFile(s)) return fail(line, MessagesOf(s));
    ++refused;
    suffix = std::to_string(refused);
    rep.UpdateRecordCount(refused);  // the record counter shows the attempts refused
    rep.StatusProgress(ProgressAction::kStep, 0);
    if (refused == kMaxCreateDatabaseAttempts) return fail(line, kCheckLocation);
  }

  target.connection.reset();
  Status s = open(name);
  if (!s.ok() || !target.connection) {
    target.connection.reset();
    // A stop that abandoned the login ends the step as a stop, the new database left as it is.
    if (LoginAbandoned(s)) {
      line.End(kStoppedEnd);
      return result;
    }
    // The new database stays on the server: the message says which one.
    LogErrorText(rep, s);
    result.messageLine1 = kCannotConnect;
    result.messageLine2 = "The database " + BracketName(name) +
                          " was created but could not be opened; it is left on the server.\n" + MessagesOf(s);
    return result;
  }
  if (target.defaultFileLocation) target.folder = DefaultPlacementFolder(*target.connection);
  line.End("Completed");
  rep.StatusProgress(ProgressAction::kFinish, 0);
  result.created = true;
  return result;
}

}  // namespace mq
