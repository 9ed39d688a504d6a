// SaveTarget: what one save writes to and keeps, apart from the database it reads:
// the target server's connection, the save's tally, the folder of its failure files,
// the target database's name and folder as the server dialog and then the server
// answered them, and the functions its first function pass created.
//
// The save task creates one from its request and gives it to each writer; a scan or a
// preview has none, so a writer saves exactly when it was given one. The tally counts
// refused statements, refused records per table, what the file did not yield
// (LossCounts), and which tables were created, so that a table whose CREATE TABLE was
// refused gets no INSERTs and the end of the save can say what was refused and what
// was lost (SaveSummaryText).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "platform/connection.h"
#include "rows/loss_counts.h"

namespace mq {

class Reporter;

class SaveTally {
 public:
  // Statements refused, CREATE TABLE included (records are counted apart).
  int64_t statementsRefused = 0;
  int64_t createTablesRefused = 0;
  int64_t recordsRefused = 0;
  // Records the server accepted.
  int64_t recordsSaved = 0;
  // Statements of objects not sent because the connection was lost before them.
  int64_t statementsNotSent = 0;
  // What of the saved tables did not reach the server without a refusal: rows of
  // tables not created, and what the file did not yield.
  LossCounts lost;
  // Set by the first refusal that says the connection is gone; later statements are
  // not sent and not logged.
  bool connectionLost = false;
  // Failure files that could not be created, written or closed (their paths): what the
  // server refused is not kept where the log says.
  std::set<std::string> failureFilesNotWritten;

  bool IsTableCreated(int32_t tableId) const { return tablesCreated_.count(tableId) != 0; }
  // The server refused the table's CREATE TABLE in this save.
  bool IsTableRefused(int32_t tableId) const { return tablesRefused_.count(tableId) != 0; }
  const std::set<int32_t>& tablesCreated() const { return tablesCreated_; }
  int64_t RecordsRefused(int32_t tableId) const;
  bool AnythingRefused() const { return statementsRefused != 0 || recordsRefused != 0 || lost.recordsNotSent != 0; }
  // True when something of the file did not reach the server.
  bool AnythingLost() const {
    return AnythingRefused() || lost.Any() || statementsNotSent != 0 || !notReachedByTable_.empty() ||
           !failureFilesNotWritten.empty();
  }

  void TableCreated(int32_t tableId) { tablesCreated_.insert(tableId); }
  void TableRefused(int32_t tableId) { tablesRefused_.insert(tableId); }
  // Counts one refused record; true when it is the first of its table.
  bool CountRecordRefused(int32_t tableId);
  int64_t RecordsUnknown(int32_t tableId) const;
  void CountRecordsUnknown(int32_t tableId, int64_t n);
  // Records of a created table never sent because the connection was lost first: the
  // rest of the table it was saving, and every row of the tables it never reached.
  void CountRecordsNotReached(int32_t tableId, int64_t n);
  int64_t RecordsNotReached() const;
  size_t TablesNotReached() const { return notReachedByTable_.size(); }

 private:
  std::set<int32_t> tablesCreated_, tablesRefused_;
  std::map<int32_t, int64_t> recordsByTable_, unknownByTable_, notReachedByTable_;
};

// The end of a save that lost something, each part only when its count is not zero:
// "S statement(s) and R record(s) were refused", each kind of loss counted ("3 damaged
// record(s) could not be read"), "N record(s) of M table(s) were not sent" and
// "N statement(s) were not sent" after a lost connection, "N failure file(s) could not
// be written"; joined by "; ", then "; see the log.".
std::string SaveSummaryText(const SaveTally& tally);

struct SaveTarget {
  // requestedName: the database the save asks for ("Recovered_<name>"); defaultLocation
  // and folder: where the server dialog put its files (folder ends with a separator).
  SaveTarget(Reporter& reporter, std::string requestedName, bool defaultLocation = true, std::string folder = {})
      : requestedName(std::move(requestedName)),
        defaultFileLocation(defaultLocation),
        folder(std::move(folder)),
        reporter_(&reporter) {}
  SaveTarget(const SaveTarget&) = delete;
  SaveTarget& operator=(const SaveTarget&) = delete;

  // An open connection that has not been lost: statements may be sent.
  bool CanSend() const { return connection && connection->IsOpen() && !tally.connectionLost; }

  // Where refusals are logged.
  Reporter& reporter() const { return *reporter_; }
  // Closes the connection when open (the end of a save, or a lost connection).
  void CloseConnection() {
    if (connection && connection->IsOpen()) connection->Close();
  }

  std::string requestedName;
  // true: the database's files go to the server's default folder, which the creation
  // step then reads into folder; false: into folder.
  bool defaultFileLocation;
  std::string folder;
  // The target database: the name of the last creation attempt, and after success the
  // database that exists.
  std::string databaseName;
  // The connection to the target database (null until the creation step opens it).
  // Stop cancels through it from the window's thread.
  ConnectionSlot connection;
  SaveTally tally;
  // Folder of the save's failure files.
  std::string outputFolder;
  // Functions the first function pass created; the second pass sends only the others.
  std::set<int32_t> functionsCreated;
  // Modules none of whose text rows was read: named and counted once.
  std::set<int32_t> modulesUnread;

 private:
  Reporter* reporter_;
};

}  // namespace mq
