// The Save task of every table of a scanned data file, on the calling thread, for the
// tests that save a sample (or an edited copy of one) through recording connections.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "tasks/recover_tasks.h"
#include "tasks/save_writers.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/recording_reporter.h"

namespace mq::tasks {

// Makes the connection to one database: "master" first, then the new database. The
// caller may keep the connection: the save's target holds it only through the save.
using MakeTestConnection = std::function<std::shared_ptr<Connection>(const std::string& database)>;

// Hands every call on to a connection the test shares, so that what it recorded can be
// read after the save's target (and this) are gone.
class SharedTestConnection : public Connection {
 public:
  explicit SharedTestConnection(std::shared_ptr<Connection> inner) : in_(std::move(inner)) {}
  bool IsOpen() const override { return in_->IsOpen(); }
  void Close() override { in_->Close(); }
  Status Execute(const std::string& sql) override { return in_->Execute(sql); }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override {
    return in_->ExecutePrepared(sql, params);
  }
  Status QueryText(const std::string& sql, std::string* value, bool* isNull) override {
    return in_->QueryText(sql, value, isNull);
  }
  void Cancel() override { in_->Cancel(); }
  bool CanGroupRow(const std::vector<SqlParam>& params) const override { return in_->CanGroupRow(params); }
  size_t GroupRequestBytes(size_t rowBytes) const override { return in_->GroupRequestBytes(rowBytes); }
  void SendRowGroup(const std::vector<GroupedRow>& rows, std::vector<GroupedRowOutcome>* outcomes) override {
    in_->SendRowGroup(rows, outcomes);
  }

 private:
  std::shared_ptr<Connection> in_;
};

// Checks every table, answers the server dialog with a local instance, names the new
// database and runs the Save task to its end; session keeps what the task left.
inline void SaveEveryTable(DatabaseFiles& files, fixture::RecordingReporter& rep, WorkerSession& session,
                           const std::string& databaseName, const std::string& localDataFolder,
                           const MakeTestConnection& make) {
  std::vector<int32_t> tableIds;
  for (auto& t : files.catalog().m_listTables) tableIds.push_back(t->m_nTableId);
  rep.serverAnswer = [](SaveRequest& request) {
    request.login.server = "127.0.0.1,1433";
    return true;
  };
  EngineHooks hooks = DefaultEngineHooks(localDataFolder);
  hooks.connectTarget = [&](DatabaseFiles&, SaveTarget& target, const SaveRequest&) {
    return ConnectTargetThrough(files.app(), target, [&](const std::string& database, std::unique_ptr<Connection>* out) {
      std::shared_ptr<Connection> made = make(database);
      if (made) *out = std::make_unique<SharedTestConnection>(std::move(made));
      return Status::Ok();
    });
  };
  RunRecoverTask(files, rep, session, hooks, SaveTask{std::move(tableIds), databaseName},
                 [] { return std::time_t(0); });
}

// The scan and the save of every table of a copy of a sample whose bytes a test edited,
// and what they logged. Master's connection is one of its own; the new database's is
// kept in target.
struct DamagedCopySave {
  std::unique_ptr<fixture::OpenedSample> sample;
  WorkerSession session;
  std::vector<std::string> log;
  std::shared_ptr<RecordingConnection> target = std::make_shared<RecordingConnection>();

  bool Logged(const std::string& line) const;
  size_t LinesStartingWith(const std::string& head) const;
  // The rows the save logged as recovered for the table ("[dbo].[T]"), -1 when not logged.
  int64_t Recovered(const std::string& table) const;
  // The text of the save's last message, empty when there is none.
  std::string EndMessage() const;
};

// Scans bytes, a copy of the sample file named sample, and saves every table into a new
// database named databaseName, as `mdfbench save` and the window do: the scan, then the
// save in the same session; the log holds both. A copy whose scan does not end with its
// tables fails the test and is not saved. versionAnswer, when given, answers the version
// question; target, when given, is the new database's connection.
std::unique_ptr<DamagedCopySave> SaveDamagedCopy(const std::string& sample, const std::string& bytes,
                                                 const std::string& databaseName,
                                                 const std::function<bool(DatabaseVersion&)>& versionAnswer = {},
                                                 std::shared_ptr<RecordingConnection> target = nullptr);

}  // namespace mq::tasks
