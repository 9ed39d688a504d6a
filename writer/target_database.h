// ConnectAndCreateDatabase: the first step of a save. Connects to the server's master
// database, creates the target database ("Recovered_<name>", then with 1 to 19 after
// it while the name or a file already exists), connects again to the new database and
// leaves that connection in the save target.
//
// Statement: "create database [N]" in the server's default folder, or with its data
// and log files in the target's folder (joined to the name without a separator):
//   create database [N] on primary (NAME =[N_data], filename = N'<F>N.mdf',size = 30mb)
//   log on (name=[N_log],filename = N'<F>N.ldf',size = 20mb)
// then " Collate <collation>" unless the source is 7.0 or the collation is unknown.
// Names are bracketed with "]" doubled; file paths are N'' literals with "'" doubled.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/status.h"
#include "platform/odbc_connection.h"
#include "platform/connection.h"

namespace mq {

struct AppState;
struct SaveTarget;

// Opens a connection to a database of the chosen server. The program's connector is
// OdbcConnector; tests give one that records and scripts the server's answers.
using Connector = std::function<Status(const std::string& database, std::unique_ptr<Connection>* out)>;

// The connector over ODBC for this login (kept in memory, never written anywhere).
Connector OdbcConnector(ServerLogin login);

// The creation statement of the database `name` (see above).
std::string CreateDatabaseStatement(const std::string& name, bool defaultLocation, const std::string& folder,
                                    bool sql70, const std::string& collation);

// At most this many creation statements are sent (names N, N1, ..., N19).
constexpr int kMaxCreateDatabaseAttempts = 20;

struct TargetDatabaseResult {
  bool created = false;  // the database exists and the target's connection is open on it
  // The two texts of the message dialog when created is false (both empty after a stop).
  std::string messageLine1, messageLine2;
};

// Reads the target's requested name, file location and folder, and of the application
// state m_version.sql70, m_strCollationName and the stop request; writes the target's
// databaseName, the record counter (refused attempts), and with the default location
// the target's folder (the server's InstanceDefaultDataPath; before 2012 the folder
// of the new database's first data file, from sys.database_files).
// Logs "Connection Establishing...." then "Completed" or "Failed" with the reason.
// Only 1801 (the database exists) and 5170 (a file exists) lead to the next name;
// any other refusal ends at once with the server's message. A name that no connection
// string can carry ends the step before the server is asked anything.
TargetDatabaseResult ConnectAndCreateDatabase(const AppState& app, SaveTarget& target, const Connector& connect);

}  // namespace mq
