// WorkerSession: the application object's fields that the user interface and the
// recovery worker share besides the engine's AppState: the tables of a save (written
// before the worker starts), what the tree build leaves for the row count (written
// while the worker waits for it), the flags Stop reads afterwards, the folder a
// successful save names, and the running save's target, through which Stop cancels the
// statement the server is running.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "definitions/scan_statements.h"
#include "platform/odbc_connection.h"
#include "rows/table_row_reader.h"
#include "writer/save_target.h"

namespace mq {
class DatabaseFiles;
struct OpenedDatabase;
struct StructTable;
}  // namespace mq

namespace mq::tasks {

// What the server dialog answers for one save: the target server as typed ("host",
// "host\instance", "host,port") and its login, integrated (Kerberos) or a login name
// with a password that lives in memory only (never in settings, the log or a recording);
// and where the new database's files go: the server's default folder, or targetFolder
// (ending with a separator).
struct SaveRequest {
  ServerLogin login;
  bool defaultFileLocation = true;
  std::string targetFolder;
};

// The writers the Save task runs, in the order it runs them: user types and a first
// function pass, the tables (their rows follow them), then the objects that may use
// them; a step whose catalog counts none is passed over.
enum class SaveStep {
  kUserTypes,
  kFunctions,
  kTables,  // creates the checked tables; false from it means stopped
  kSequences,
  kSynonyms,
  kViews,
  kProcedures,
  kRules,
  kDefaults,
  kTableDefaults,
  kBindDefaultsAndRules,
  kCheckConstraints,
  kForeignKeys,
  kTriggers,
  kExtendedProperties,
};

// What every step of a save is given: the opened database, the statements its scan
// composed, the save's target and the checked tables (by object id).
struct SaveStepInputs {
  const OpenedDatabase& db;
  const ScanStatements& composed;
  SaveTarget& target;
  const std::vector<int32_t>& tableIds;
};

// What the connection step of a save left: the database created (named in the
// target, whose connection is open on it), or the two texts of the message that says
// why not (both empty after a stop).
struct TargetConnectResult {
  bool created = false;
  std::string messageLine1, messageLine2;
};

// The engine operations the worker drives that other parts of the program provide:
// the table row readers and the definition preview. Tests and the benchmark put their
// own in; DefaultEngineHooks() wires the program's readers and writers, with the
// program's own data folder (the window knows where that is).
struct EngineHooks {
  // The rows of one table: counted (the count and the records skipped as damaged),
  // listed (they go to the reporter in batches), or saved on the target's connection
  // (the rows the server accepted and the records skipped as damaged).
  std::function<RowsRead(DatabaseFiles& files, const StructTable& table)> countRows;
  std::function<void(DatabaseFiles& files, const StructTable& table)> listRows;
  std::function<RowsRead(DatabaseFiles& files, SaveTarget& target, const StructTable& table)> saveRows;
  // The script of one object of a tree group (kind 1..15); found = false when the
  // writers know no such object.
  std::function<std::string(DatabaseFiles& files, int kind, int32_t objectId, const std::string& name,
                            bool* found)>
      previewScript;
  // Save: connects to the requested server and creates the target database.
  std::function<TargetConnectResult(DatabaseFiles& files, SaveTarget& target, const SaveRequest& request)>
      connectTarget;
  // Save: runs one writer; false when a stop ended it.
  std::function<bool(SaveStep step, const SaveStepInputs& in)> runSaveStep;
  // Save: the program's own data folder, where failure files go when the server's
  // folder cannot be written from here.
  std::string localDataFolder;
};
EngineHooks DefaultEngineHooks(const std::string& localDataFolder);

struct WorkerSession {
  // Labels of the children of the tree's "Tables" node, filled by the tree build; the
  // Scan's row count walks them. m_arrCountTableIds holds the same tables' object ids
  // (the count finds each table by id, so tables whose names differ only in case or
  // hold "(" are counted as themselves).
  std::vector<std::string> m_arrCountTableNames;
  std::vector<int32_t> m_arrCountTableIds;
  // What the last scan composed for a save (the worker writes and reads it).
  ScanStatements m_scanStatements;
  // The server dialog's last answer: the next save's dialog opens with its login.
  SaveRequest m_saveRequest;

  std::atomic<int> m_bScanCompleted{0};
  // The opened file's catalog was read to its end (the window clears m_bScanCompleted
  // once it has built the tree; this stays until another scan or file): a catalog that
  // holds no table is still one a save can work on.
  std::atomic<int> m_bCatalogRead{0};
  std::atomic<int> m_bTablesSaved{0};
  std::atomic<int> m_bSaveSucceeded{0};
  // The folder of the database a successful save created (written before
  // m_bSaveSucceeded).
  std::string m_strSavedFolder;
  // The records of the last save that reached its end, as its tally counted them.
  struct SaveTotals {
    int64_t saved = 0;
    int64_t refused = 0;
    int64_t unknown = 0;  // sent, but the connection was lost before the reply
    int64_t notSent = 0;  // never sent: the connection was lost first, or their table not created
  };
  SaveTotals m_saveTotals;

  // The running save's target, held while the save runs so that Stop can cancel the
  // statement the server is running, from the window's thread.
  void SetRunningSave(SaveTarget* target) {
    std::lock_guard<std::mutex> lock(runningSaveMutex_);
    runningSave_ = target;
  }
  // Any thread: asks the server to abandon the running save's statement, if any.
  void CancelSaveStatement() {
    std::lock_guard<std::mutex> lock(runningSaveMutex_);
    if (runningSave_ != nullptr) runningSave_->connection.Cancel();
  }

 private:
  std::mutex runningSaveMutex_;
  SaveTarget* runningSave_ = nullptr;
};

}  // namespace mq::tasks
