// Running one statement on the target server under the save's error policy: every
// statement stands alone; a refusal is logged ("Not saved : " + what, then the server's
// error text) and tallied, and the save goes on with what follows.
//
// The tally of a save lives with its target (writer/save_target.h).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/connection.h"
#include "platform/status.h"
#include "writer/save_target.h"

namespace mq {

class Reporter;

enum class StatementOutcome {
  kNotSent,  // empty text, the connection already lost, or an error that is not the server's
  kAccepted,
  kRejected,  // the server (or a missing connection) refused it
  kUnknown,   // a statement or record whose reply was lost with the connection: it may or may not have run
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



// Sends text on the target's connection. An empty text is not sent; nor is an object's
// statement that names something by an empty name ("[]"): it is logged and tallied as refused. Without an open
// connection the statement counts as refused but is neither logged nor tallied. A refusal by the server, or an exception from the
// driver (kNotSent), is logged and tallied; an accepted CREATE TABLE records its table.
// A statement whose reply was lost with the connection, without the server's refusal,
// is no refusal: it is logged and counted as not known whether saved (kUnknown).
// A refused record goes to ReportRecordRefused instead; an unreported statement's
// refusal only marks a lost connection.
StatementOutcome RunTargetStatement(SaveTarget& target, const std::string& text, const StatementSubject& what);
// The same for a statement with "?" markers, prepared and run with params in order
// (sent as plain text when params is empty). error, when given, receives the server's
// reply to a statement sent.
StatementOutcome RunTargetStatement(SaveTarget& target, const std::string& text,
                                    const std::vector<SqlParam>& params, const StatementSubject& what,
                                    Status* error = nullptr);

// Logs the lines of the error text (FormatServerError), each as a new log line.
void LogErrorText(Reporter& reporter, const Status& error);

// Logs "Not saved : " + what and then the lines of the error text.
void LogRefusal(Reporter& reporter, const std::string& what, const Status& error);

// A statement whose reply was lost with the connection: "Not known whether saved : " +
// what and the error text, counted among the statements that may or may not have run.
void ReportStatementUnknown(SaveTally& tally, Reporter& reporter, const std::string& what, const Status& error);

// A refused record (INSERT) of a table named tableText ("[dbo].[T]"): tallied; the
// first of its table is logged in full as "Not saved : a record of " + tableText, the
// others only counted. A lost connection without the server's own refusal is no
// refusal: the record may or may not have run, and is counted as unknown (kUnknown;
// otherwise kRejected).
StatementOutcome ReportRecordRefused(SaveTally& tally, Reporter& reporter, int32_t tableId, const std::string& tableText,
                         const Status& error);
// After a table's rows: "Records not saved in <tableText> : <n>" when any was refused.
void ReportTableRecordsRefused(const SaveTally& tally, Reporter& reporter, int32_t tableId,
                               const std::string& tableText);

}  // namespace mq
