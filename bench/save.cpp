// mdfbench save FILE --server HOST[,PORT] [--user U --password-env VAR] [--database NAME]
//                    [--log FILE] [--record DIR]
// Scans FILE and runs the Save task of every table without the window: to a server over
// ODBC, or (--record) into DIR/statements.sql, one statement a line with its parameters
// inline, and the log into DIR/log.txt (--log: into FILE, with a server too), the
// window's log lines as they come. Prints statements, rows, the rows saved, refused,
// unknown (sent, the reply lost with the connection) and not sent (the connection lost
// before them, or their table not created), seconds, rows/s and requests per
// row: the requests the save sent per row saved, as this client counts them (each
// statement one, a group of rows one; `tds-responder --count` counts what arrived, the
// driver's own requests included).
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_command.h"
#include "bench/file_connection.h"
#include "engine/catalog.h"
#include "definitions/definition_texts.h"
#include "definitions/foreign_key_writer.h"
#include "definitions/module_writer.h"
#include "definitions/user_type_writer.h"
#include "engine/files/database_files.h"
#include "platform/output_file.h"
#include "tasks/recover_tasks.h"
#include "tasks/save_writers.h"

namespace mq::bench {
namespace {

// Counts the rows saved (the record count each table ends with) and keeps the log.
class SaveReporter : public NullReporter, public tasks::NullTaskReporter {
 public:
  // Each line goes into the file as it comes: an interrupted save's log tells how far it got.
  void AddLogLine(const std::string& text, bool continueLine) override {
    if (!log_) return;
    if (log_->Write(continueLine ? "" : "\n") && log_->Write(text)) log_->Flush();
  }
  void UpdateRecordCount(int64_t count) override { tableRows_ = count; }
  // The Records counter: after a stop, the rows the save saved.
  int64_t Shown() const { return tableRows_; }
  void TableSaved(int32_t) override { rows += tableRows_; }
  bool AskVersion(DatabaseVersion& v) override { return version.Ask(v); }
  // The window's message box, its two lines; a half the box leaves empty is not printed.
  void ShowMessage(const std::string& a, const std::string& b) override {
    std::string text = a.empty() ? b : b.empty() ? a : a + " / " + b;
    std::fprintf(stderr, "message: %s\n", text.c_str());
    if (b.find("Please select the appropriate Database file version.") != std::string::npos)
      std::fprintf(stderr, "(mdfbench answers the version question with --version-answer NAME)\n");
    lastMessage = std::move(text);
  }
  bool AskServer(tasks::SaveRequest& request) override {
    request.login = Login();
    request.defaultFileLocation = true;
    return true;
  }
  ServerLogin Login() const {
    ServerLogin login;
    login.server = server;
    login.integrated = user.empty();
    login.user = user;
    login.password = password;
    return login;
  }
  void SetLog(OutputFile* log) { log_ = log; }

  BenchVersionAnswer version;
  std::string server, user, password;
  int64_t rows = 0;
  std::string lastMessage;

 private:
  OutputFile* log_ = nullptr;
  int64_t tableRows_ = 0;
};

// Counts what it passes on to the connection it wraps.
class CountingConnection : public Connection {
 public:
  CountingConnection(std::unique_ptr<Connection> inner, int64_t* count, int64_t* requests)
      : in_(std::move(inner)), count_(count), requests_(requests) {}
  bool IsOpen() const override { return in_->IsOpen(); }
  void Close() override { in_->Close(); }
  Status Execute(const std::string& sql) override {
    ++*count_;
    ++*requests_;
    return in_->Execute(sql);
  }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override {
    ++*count_;
    ++*requests_;
    return in_->ExecutePrepared(sql, params);
  }
  Status QueryText(const std::string& sql, std::string* value, bool* isNull) override {
    ++*count_;
    ++*requests_;
    return in_->QueryText(sql, value, isNull);
  }
  void Cancel() override { in_->Cancel(); }
  bool CanGroupRow(const std::vector<SqlParam>& params) const override { return in_->CanGroupRow(params); }
  size_t GroupRequestBytes(size_t rowBytes) const override { return in_->GroupRequestBytes(rowBytes); }
  void SendRowGroup(const std::vector<GroupedRow>& rows, std::vector<GroupedRowOutcome>* outcomes) override {
    for (const GroupedRow& r : rows) *count_ += 1 + !r.identityOn.empty() + !r.identityOff.empty();
    ++*requests_;
    in_->SendRowGroup(rows, outcomes);
  }

 private:
  std::unique_ptr<Connection> in_;
  int64_t* count_;     // statements
  int64_t* requests_;  // requests: a group of rows is one
};

// SIGINT, SIGTERM and SIGHUP (a closed terminal) stop the save as the window's Stop does: the task ends its table
// with the records saved so far and stops, the statement the server runs is abandoned,
// and the files are closed whole. The signals are blocked before the save's threads
// start, so that they all inherit it, and taken by a thread of their own.
class StopOnSignal {
 public:
  StopOnSignal(AppState& app, tasks::WorkerSession& session) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    waiter_ = std::thread([this, &app, &session] {
      int got = 0;
      while (sigwait(&signals_, &got) == 0 && !ended_) {
        taken_ = got;
        app.m_bStopRequested = 1;
        session.CancelSaveStatement();
      }
    });
  }
  // The signals stay blocked: one that comes now finds the command at its end.
  ~StopOnSignal() {
    ended_ = true;
    pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  // The signal that stopped the save ("SIGINT"), or null.
  const char* Taken() const {
    const int got = taken_;
    return got == SIGINT ? "SIGINT" : got == SIGTERM ? "SIGTERM" : got == SIGHUP ? "SIGHUP" : nullptr;
  }

 private:
  sigset_t signals_;
  std::atomic<bool> ended_{false};
  std::atomic<int> taken_{0};
  std::thread waiter_;
};

// What the window logs after Stop, and the stop said on stderr.
void TellStopped(const char* signal, SaveReporter& rep, const tasks::WorkerSession& session) {
  rep.AddLogLine("Process stopped by user on " + tasks::FormatStopDate(std::time(nullptr)), false);
  if (session.m_bTablesSaved) rep.AddLogLine("File partialy repaired. ", false);
  std::fprintf(stderr, "%s: the save was stopped; the log tells how far it got\n", signal);
}

// Where the program keeps its own data when run without a window: the user's data folder
// (failure files go there when the server's folder cannot be written from here).
std::string LocalDataFolder() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return data;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share";
}

// The --server text without the blanks a paste brings, its port (after ",") a whole
// number from 1 to 65535; else the reason, said on stderr, and false.
bool TakeServer(const std::string& text, std::string* server) {
  const size_t first = text.find_first_not_of(" \t");
  const size_t last = text.find_last_not_of(" \t");
  *server = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  if (server->empty()) {
    std::fprintf(stderr, "--server names no server\n");
    return false;
  }
  const size_t comma = server->find(',');
  uint64_t port = 0;
  if (comma != std::string::npos && !NumberArg(server->substr(comma + 1), 1, 65535, &port)) {
    std::fprintf(stderr, "--server %s: the port \"%s\" is not a number from 1 to 65535\n", server->c_str(),
                 server->substr(comma + 1).c_str());
    return false;
  }
  return true;
}

// The files a save --record DIR writes, beside the log: DIR/statements.sql and the failure
// files of its database's folder, DIR/DATABASE.
std::vector<PlannedOutput> RecordOutputs(const std::string& record, const std::string& database) {
  const std::string folder = record + "/" + database;
  std::vector<std::string> paths = {record, record + "/statements.sql", folder};
  for (const char* name : {kDefaultsFailureFile, kRulesFailureFile, kTriggersFailureFile, kDataTypesFailureFile,
                           kViewsFailureFile, kFunctionsFailureFile, kProceduresFailureFile, kForeignKeyFailureFile})
    paths.push_back(folder + "/" + name);
  std::vector<PlannedOutput> outputs;
  for (const std::string& path : paths) outputs.push_back({path, false, "--record's " + path});
  return outputs;
}

int Save(std::vector<std::string> args) {
  SaveReporter rep;
  if (!rep.version.Take(args)) return 2;
  std::string file, database, record, logPath;
  bool passwordGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--server" && i + 1 < args.size()) {
      if (!TakeServer(args[++i], &rep.server)) return UsageError("save");
    } else if (args[i] == "--user" && i + 1 < args.size()) rep.user = args[++i];
    else if (args[i] == "--password-env" && i + 1 < args.size()) {
      // A variable not set is no empty password: the login would go out without a word.
      const char* v = std::getenv(args[++i].c_str());
      if (!v) {
        std::fprintf(stderr, "--password-env %s: the environment variable %s is not set\n", args[i].c_str(),
                     args[i].c_str());
        return UsageError("save");
      }
      rep.password = v;
      passwordGiven = true;
    } else if (args[i] == "--database" && i + 1 < args.size()) database = args[++i];
    else if (args[i] == "--record" && i + 1 < args.size()) record = args[++i];
    else if (args[i] == "--log" && i + 1 < args.size()) logPath = args[++i];
    else if (IsOption(args[i]) || !file.empty()) return UsageError("save");
    else file = args[i];
  }
  if (file.empty() || (rep.server.empty() && record.empty())) return UsageError("save");
  // A login the user half gave is not completed by a guess: the empty password, the
  // integrated login, or a recording where a server was named.
  if (!rep.user.empty() && !passwordGiven) {
    std::fprintf(stderr, "--user %s needs --password-env VAR, the environment variable that holds the password\n",
                 rep.user.c_str());
    return UsageError("save");
  }
  if (rep.user.empty() && passwordGiven) {
    std::fprintf(stderr, "--password-env needs --user, the login the password is for\n");
    return UsageError("save");
  }
  if (!rep.server.empty() && !record.empty()) {
    std::fprintf(stderr, "--record and --server: a save either records its statements or sends them to a server\n");
    return UsageError("save");
  }
  if (!DataFileOpens(file)) return 1;
  if (rep.server.empty()) rep.server = "recorded";

  AppState app;
  std::filesystem::path p(file);
  const std::string targetName = database.empty() ? "Recovered_" + p.stem().string() : database;
  // Nothing is opened for writing before each output is known to be a file of its own.
  std::vector<PlannedOutput> outputs = record.empty() ? std::vector<PlannedOutput>{} : RecordOutputs(record, targetName);
  if (!logPath.empty()) {
    outputs.push_back({logPath, false, "--log " + logPath});
  } else if (!record.empty()) {
    logPath = record + "/log.txt";
    outputs.push_back({logPath, false, "--record's " + logPath});
  }
  app.m_strFilePath = file;
  app.m_strFileName = app.m_strOpenFileName = p.filename().string();
  app.m_strFileFolder = (p.has_parent_path() ? p.parent_path().string() : std::string(".")) + "/";
  // The engine that saves takes the version and the data files' paths itself: the pages
  // those reads take (the boot page, page 0) are kept for its scan, not read again.
  DatabaseFiles files(app, rep);
  files.DetectPrimaryVersion();
  if (!OutputsApart(files.DataFilePaths(), outputs)) return UsageError("save");
  tasks::WorkerSession session;
  tasks::EngineHooks hooks = tasks::DefaultEngineHooks(LocalDataFolder());
  auto now = [] { return std::time(nullptr); };

  // The log and the statements are written as the save goes; a write either refuses
  // ends the command in failure, the file removed.
  OutputFile statements, log;
  bool statementsFailureLogged = false;
  int64_t sent = 0, requests = 0;
  Connector connector;
  if (!record.empty() && !MakeOutputFolder(record)) return 1;
  if (!logPath.empty()) {
    if (!log.Open(logPath, OutputFile::Mode::kAsItGoes)) {
      std::fprintf(stderr, "%s\n", log.error().c_str());
      return 1;
    }
    rep.SetLog(&log);
  }
  if (record.empty()) {
    ServerLogin login = rep.Login();
    login.abandon = [&app] { return app.StopRequested(); };
    connector = OdbcConnector(std::move(login));
  } else {
    if (!statements.Open(record + "/statements.sql", OutputFile::Mode::kAsItGoes)) {
      std::fprintf(stderr, "%s\n", statements.error().c_str());
      return 1;
    }
    hooks.localDataFolder = record;
    // Both connections of the save (master, then the new database) write to the one file.
    connector = [&](const std::string&, std::unique_ptr<Connection>* out) {
      *out = std::make_unique<FileConnection>(statements, [&](const std::string& error) {
        rep.AddLogLine(error, false);
        statementsFailureLogged = true;
      });
      return Status::Ok();
    };
  }
  hooks.connectTarget = [&](DatabaseFiles& opened, SaveTarget& target, const tasks::SaveRequest&) {
    tasks::TargetConnectResult r =
        tasks::ConnectTargetThrough(opened.app(), target, [&](const std::string& db, std::unique_ptr<Connection>* out) {
          std::unique_ptr<Connection> c;
          Status st = connector(db, &c);
          if (c) *out = std::make_unique<CountingConnection>(std::move(c), &sent, &requests);
          return st;
        });
    // No server tells a recording where the database went: it is in DIR.
    if (!record.empty() && r.created) target.folder = record.back() == '/' ? record : record + "/";
    return r;
  };

  // The first connection's outcome: a save that never connected sent none of the rows.
  bool connected = false;
  auto connectTarget = hooks.connectTarget;
  hooks.connectTarget = [&](DatabaseFiles& opened, SaveTarget& target, const tasks::SaveRequest& request) {
    tasks::TargetConnectResult r = connectTarget(opened, target, request);
    connected = connected || r.created;
    return r;
  };

  // Every way the command ends prints the JSON line: both files are closed before the
  // verdict, a file cut short being no success. The log tells the failure of the
  // statements' file where it came, or at its end when it came at the close.
  double seconds = 0;
  auto finish = [&]() {
    bool written = statements.Close();
    if (!written) std::fprintf(stderr, "%s\n", statements.error().c_str());
    if (!written && !statementsFailureLogged && log.is_open()) log.Write("\n" + statements.error());
    if (log.is_open()) log.Write("\n");
    if (!log.Close()) {
      std::fprintf(stderr, "%s\n", log.error().c_str());
      written = false;
    }
    const bool succeeded = session.m_bSaveSucceeded && written;
    const tasks::WorkerSession::SaveTotals& totals = session.m_saveTotals;
    std::printf("{\"file\": %s, \"statements\": %lld, \"rows\": %lld, \"saved\": %lld, \"refused\": %lld, "
                "\"unknown\": %lld, \"not_sent\": %lld, \"seconds\": %.3f, \"rows_per_second\": %.0f, \"requests_per_row\": %.4f, "
                "\"succeeded\": %s}\n",
                JsonString(file).c_str(), static_cast<long long>(sent), static_cast<long long>(rep.rows),
                static_cast<long long>(totals.saved), static_cast<long long>(totals.refused),
                static_cast<long long>(totals.unknown), static_cast<long long>(totals.notSent), seconds,
                seconds > 0 ? double(rep.rows) / seconds : 0.0, rep.rows > 0 ? double(requests) / double(rep.rows) : 0.0,
                succeeded ? "true" : "false");
    return succeeded ? 0 : 1;
  };

  StopOnSignal stop(app, session);
  tasks::RunRecoverTask(files, rep, session, hooks, tasks::ScanTask{}, now);
  if (const char* signal = stop.Taken()) {
    TellStopped(signal, rep, session);
    return finish();
  }
  if (!session.m_bScanCompleted) {
    // The log would end at "Detected database version : ": it says what was asked too.
    if (const std::string asked = rep.version.Unanswered(file, app); !asked.empty()) {
      std::fprintf(stderr, "%s\n", asked.c_str());
      if (log.is_open()) log.Write("\n" + asked);
    }
    std::fprintf(stderr, "the catalog of %s could not be read\n", file.c_str());
    return finish();
  }
  // A catalog without a user table still holds what the save makes besides tables
  // (procedures, functions, views, types): the save runs for them.
  if (files.catalog().m_listTables.empty()) std::fprintf(stderr, "%s holds no user table\n", file.c_str());
  std::vector<int32_t> tableIds;
  for (const auto& t : files.catalog().m_listTables) tableIds.push_back(t->m_nTableId);
  auto t0 = std::chrono::steady_clock::now();
  tasks::RunRecoverTask(files, rep, session, hooks, tasks::SaveTask{tableIds, targetName}, now);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (const char* signal = stop.Taken()) {
    TellStopped(signal, rep, session);
    // The window's Records counter after a stop: the rows the save saved.
    rep.rows = rep.Shown();
  }
  if (!connected && !stop.Taken()) {
    // No row reached a server: each is one not sent, so that the counts add up to the
    // rows the file yields. Where the save ended without a verdict, the log gets its box.
    if (!rep.lastMessage.empty() && log.is_open()) log.Write("\n" + rep.lastMessage);
    int64_t rows = 0;
    for (int32_t id : tableIds)
      if (const StructTable* t = files.catalog().FindTableById(id); t && hooks.countRows) rows += hooks.countRows(files, *t).rows;
    session.m_saveTotals = {0, 0, 0, rows};
  }
  return finish();
}

MQ_BENCH_COMMAND("save",
                 "FILE --server HOST[,PORT] [--user U --password-env VAR] [--database NAME] [--log FILE] [--record DIR] " +
                     BenchVersionAnswer::Usage(),
                 "scans FILE and saves every table to the server (without --user: the integrated login), into the new\n"
                 "database NAME (default Recovered_ and the file's name); --log: the window's log into FILE. With\n"
                 "--record DIR, no server: DIR/statements.sql, the statements with their parameters inline, and\n"
                 "DIR/log.txt. Prints one JSON line; exit 0 when the save succeeded",
                 Save);

}  // namespace
}  // namespace mq::bench
