// Running one statement on the target server under the save's error policy: every
// statement stands alone; a refusal is logged ("Not saved : " + what, then the server's
// error text) and tallied, and the save goes on with what follows.
//
// The tally of a save lives with the engine (SaveTallyOf) and is emptied when a save
// starts (ResetSaveTally). It counts refused statements, refused records per table,
// what the file did not yield (LossCounts), and which tables were created, so that a
// table whose CREATE TABLE was refused gets no INSERTs and the end of the save can say
// what was refused and what was lost (SaveSummaryText).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/connection.h"
#include "platform/status.h"
#include "rows/loss_counts.h"

namespace mq {

class DatabaseFiles;
class Reporter;

enum class StatementOutcome {
  kNotSent,  // empty text, the connection already lost, or an error that is not the server's
  kAccepted,
  kRejected,  // the server (or a missing connection) refused it
};

// What a statement writes, for the log and the tally. A plain text ("view [dbo].[v]")
// converts implicitly; CreateTable marks a table's CREATE TABLE statement, Record a
// row's INSERT (what: the bracketed table), Unreported a statement whose refusal only
// matters through what follows it (a row's IDENTITY_INSERT).
struct StatementSubject {
  enum class Kind : uint8_t { kStatement, kCreateTable, kRecord, kUnreported };

  StatementSubject(std::string text) : what(std::move(text)) {}  // NOLINT: implicit on purpose
  StatementSubject(const char* text) : what(text) {}             // NOLINT
  static StatementSubject CreateTable(int32_t tableId, std::string what) {
    StatementSubject s(std::move(what));
    s.kind = Kind::kCreateTable;
    s.tableId = tableId;
    return s;
  }
  static StatementSubject Record(int32_t tableId, std::string tableText) {
    StatementSubject s(std::move(tableText));
    s.kind = Kind::kRecord;
    s.tableId = tableId;
    return s;
  }
  static StatementSubject Unreported() {
    StatementSubject s("");
    s.kind = Kind::kUnreported;
    return s;
  }

  // A first try that is sent again in another form when refused: its refusal is
  // neither logged nor tallied (the last try's is), unless the connection is lost.
  StatementSubject FirstTry() const {
    StatementSubject s = *this;
    s.firstTry = true;
    return s;
  }

  std::string what;
  Kind kind = Kind::kStatement;
  int32_t tableId = 0;  // object id of the table, for kCreateTable and kRecord
  bool firstTry = false;
};

class SaveTally {
 public:
  // Statements refused, CREATE TABLE included (records are counted apart).
  int64_t statementsRefused = 0;
  int64_t createTablesRefused = 0;
  int64_t recordsRefused = 0;
  // What of the saved tables did not reach the server without a refusal: rows of
  // tables not created, and what the file did not yield.
  LossCounts lost;
  // Set by the first refusal that says the connection is gone; later statements are
  // not sent and not logged.
  bool connectionLost = false;

  bool IsTableCreated(int32_t tableId) const { return tablesCreated_.count(tableId) != 0; }
  // The server refused the table's CREATE TABLE in this save.
  bool IsTableRefused(int32_t tableId) const { return tablesRefused_.count(tableId) != 0; }
  const std::set<int32_t>& tablesCreated() const { return tablesCreated_; }
  int64_t RecordsRefused(int32_t tableId) const;
  bool AnythingRefused() const { return statementsRefused != 0 || recordsRefused != 0 || lost.recordsNotSent != 0; }
  // True when something of the file did not reach the server.
  bool AnythingLost() const { return AnythingRefused() || lost.Any(); }

  void TableCreated(int32_t tableId) { tablesCreated_.insert(tableId); }
  void TableRefused(int32_t tableId) { tablesRefused_.insert(tableId); }
  // Counts one refused record; true when it is the first of its table.
  bool CountRecordRefused(int32_t tableId);
  int64_t RecordsUnknown(int32_t tableId) const;
  void CountRecordsUnknown(int32_t tableId, int64_t n);

 private:
  std::set<int32_t> tablesCreated_, tablesRefused_;
  std::map<int32_t, int64_t> recordsByTable_, unknownByTable_;
};

// The end of a save that lost something: "S statement(s) and R record(s) were refused",
// then each kind of loss counted ("; 3 damaged record(s) could not be read"), then
// "; see the log.".
std::string SaveSummaryText(const SaveTally& tally);

// The tally of the engine's current save (created on first use).
SaveTally& SaveTallyOf(DatabaseFiles& engine);
void ResetSaveTally(DatabaseFiles& engine);

// Sends text on the engine's target connection. An empty text is not sent. Without an
// open connection (statements built at scan time) the statement counts as refused
// but is neither logged nor tallied. A refusal by the server, or an exception from the
// driver (kNotSent), is logged and tallied; an accepted CREATE TABLE records its table.
// A refused record goes to ReportRecordRefused instead; an unreported statement's
// refusal only marks a lost connection.
StatementOutcome RunTargetStatement(DatabaseFiles& engine, const std::string& text, const StatementSubject& what);
// The same for a statement with "?" markers, prepared and run with params in order
// (sent as plain text when params is empty).
StatementOutcome RunTargetStatement(DatabaseFiles& engine, const std::string& text,
                                    const std::vector<SqlParam>& params, const StatementSubject& what);

// Logs the lines of the error text (FormatServerError), each as a new log line.
void LogErrorText(Reporter& reporter, const Status& error);

// Logs "Not saved : " + what and then the lines of the error text.
void LogRefusal(Reporter& reporter, const std::string& what, const Status& error);

// A refused record (INSERT) of a table named tableText ("[dbo].[T]"): tallied; the
// first of its table is logged in full as "Not saved : a record of " + tableText, the
// others only counted. A lost connection without the server's own refusal is no
// refusal: the record may or may not have run, and is counted as unknown.
void ReportRecordRefused(SaveTally& tally, Reporter& reporter, int32_t tableId, const std::string& tableText,
                         const Status& error);
// After a table's rows: "Records not saved in <tableText> : <n>" when any was refused.
void ReportTableRecordsRefused(const SaveTally& tally, Reporter& reporter, int32_t tableId,
                               const std::string& tableText);

}  // namespace mq
