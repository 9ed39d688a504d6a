// The Save task of every table of a scanned data file, on the calling thread, for the
// tests that save a sample (or an edited copy of one) through recording connections.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "engine/database_files.h"
#include "platform/connection.h"
#include "tasks/recover_tasks.h"
#include "tasks/save_writers.h"
#include "tests/support/recording_reporter.h"

namespace mq::tasks {

// Makes the connection to one database: "master" first, then the new database.
using MakeTestConnection = std::function<std::unique_ptr<Connection>(const std::string& database)>;

// Checks every table, answers the server dialog with a local instance, names the new
// database and runs the Save task to its end; session keeps what the task left.
inline void SaveEveryTable(DatabaseFiles& engine, fixture::RecordingReporter& rep, WorkerSession& session,
                           const std::string& databaseName, const std::string& localDataFolder,
                           const MakeTestConnection& make) {
  engine.app().m_bSaveMode = 1;
  for (auto& t : engine.catalog().m_listTables) {
    session.m_arrTablesToSave.push_back(t->m_strTableName);
    session.m_arrTablesToSaveIds.push_back(t->m_nTableId);
  }
  rep.serverAnswer = [](AppState&, SaveRequest& request) {
    request.login.server = "127.0.0.1,1433";
    return true;
  };
  EngineHooks hooks = DefaultEngineHooks(localDataFolder);
  engine.m_strDatabaseName = databaseName;
  hooks.connectTarget = [&](DatabaseFiles& e, const SaveRequest&) {
    return ConnectTargetThrough(e, [&](const std::string& database, std::unique_ptr<Connection>* out) {
      *out = make(database);
      return Status::Ok();
    });
  };
  RunRecoverTask(engine, rep, session, hooks, SaveTask{session.m_arrTablesToSaveIds}, [] { return std::time_t(0); });
}

}  // namespace mq::tasks
