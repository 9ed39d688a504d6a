#include "writer/statement_runner.h"

#include <exception>
#include <string_view>

#include "engine/reporter.h"
#include "platform/connection.h"
#include "writer/error_text.h"
#include "writer/sql_tokenizer.h"

namespace mq {
namespace {

// Whether text names something by an empty delimited name ("[]"). Every name comes
// from the data file: an empty one is a name the damage took.
// Why no server may be sent the statement for the names it holds: an empty name, or one
// holding U+0000 or U+FFFF (a noncharacter), which no name holds; empty when none.
std::string NameFaultOfStatement(const std::string& text) {
  SqlTokenizer tokens(text);
  for (SqlToken t = tokens.Next(); t.kind != SqlTokenKind::kEnd; t = tokens.Next()) {
    if (t.kind != SqlTokenKind::kBracketName) continue;
    if (t.text == "[]") return "the statement names something by an empty name";
    for (const std::string_view c : {std::string_view("\0", 1), std::string_view("\xEF\xBF\xBF")})
      if (t.text.find(c) != std::string_view::npos)
        return std::string("the statement names something by a name holding ") + (c.size() == 1 ? "U+0000" : "U+FFFF") +
               ", which no name holds";
  }
  return {};
}

}  // namespace

void LogRefusal(Reporter& reporter, const std::string& what, const Status& error) {
  reporter.AddLogLine("Not saved : " + what, false);
  LogErrorText(reporter, error);
}

void LogErrorText(Reporter& reporter, const Status& error) {
  std::string text = FormatServerError(error);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    reporter.AddLogLine(text.substr(pos, end - pos), false);
    pos = end + 1;
  }
}

StatementOutcome RunTargetStatement(SaveTarget& target, const std::string& text, const StatementSubject& what) {
  return RunTargetStatement(target, text, {}, what);
}

StatementOutcome RunTargetStatement(SaveTarget& target, const std::string& text,
                                    const std::vector<SqlParam>& params, const StatementSubject& what,
                                    Status* error) {
  if (text.empty()) return StatementOutcome::kNotSent;
  SaveTally& tally = target.tally;
  if (tally.connectionLost) {
    // The end of the save says what never reached the server: an object's statement is
    // counted (a record's is counted by its writer, a first try by its last).
    if ((what.kind == StatementSubject::Kind::kStatement || what.kind == StatementSubject::Kind::kCreateTable) &&
        !what.firstTry)
      ++tally.statementsNotSent;
    return StatementOutcome::kNotSent;
  }
  if (!target.connection || !target.connection->IsOpen()) return StatementOutcome::kRejected;
  // An object is never created, nor named, by an empty name: not sent, and not saved.
  // (A record's names are its table's, which the catalog never lists without them.)
  if (const std::string nameFault =
          what.kind == StatementSubject::Kind::kStatement || what.kind == StatementSubject::Kind::kCreateTable
              ? NameFaultOfStatement(text)
              : std::string();
      !nameFault.empty()) {
    if (what.kind == StatementSubject::Kind::kCreateTable) {
      ++tally.createTablesRefused;
      tally.TableRefused(what.tableId);
    }
    ++tally.statementsRefused;
    target.reporter().AddLogLine("Not saved : " + what.what, false);
    target.reporter().AddLogLine("Description : " + nameFault, false);
    return StatementOutcome::kNotSent;
  }
  Status result;
  StatementOutcome refused = StatementOutcome::kRejected;
  try {
    result = params.empty() ? target.connection->Execute(text) : target.connection->ExecutePrepared(text, params);
  } catch (const std::exception& e) {
    // A driver failure is never fatal: it is reported as the statement's error.
    result = Status::IoError(e.what());
    refused = StatementOutcome::kNotSent;
  }
  if (error) *error = result;
  if (result.ok()) {
    if (what.kind == StatementSubject::Kind::kCreateTable) tally.TableCreated(what.tableId);
    return StatementOutcome::kAccepted;
  }
  if (what.firstTry && !IsConnectionLost(result)) return refused;
  if (what.kind != StatementSubject::Kind::kRecord && IsConnectionLost(result) && !HasServerRefusal(result)) {
    tally.connectionLost = true;
    if (what.kind == StatementSubject::Kind::kUnreported) return refused;
    // The reply went with the connection: the server may have run it before the loss.
    ReportStatementUnknown(tally, target.reporter(), what.what, result);
    return StatementOutcome::kUnknown;
  }
  switch (what.kind) {
    case StatementSubject::Kind::kRecord:
      if (ReportRecordRefused(tally, target.reporter(), what.tableId, what.what, result) == StatementOutcome::kUnknown)
        return StatementOutcome::kUnknown;
      return refused;
    case StatementSubject::Kind::kUnreported:
      if (IsConnectionLost(result)) tally.connectionLost = true;
      return refused;
    case StatementSubject::Kind::kCreateTable:
      ++tally.createTablesRefused;
      tally.TableRefused(what.tableId);
      break;
    case StatementSubject::Kind::kStatement:
      break;
  }
  ++tally.statementsRefused;
  if (IsConnectionLost(result)) tally.connectionLost = true;
  LogRefusal(target.reporter(), what.what, result);
  return refused;
}

void ReportStatementUnknown(SaveTally& tally, Reporter& reporter, const std::string& what, const Status& error) {
  ++tally.lost.statementsUnknown;
  reporter.AddLogLine("Not known whether saved : " + what, false);
  LogErrorText(reporter, error);
}

StatementOutcome ReportRecordRefused(SaveTally& tally, Reporter& reporter, int32_t tableId,
                                     const std::string& tableText, const Status& error) {
  if (IsConnectionLost(error)) {
    const bool told = tally.connectionLost;
    tally.connectionLost = true;
    if (!HasServerRefusal(error)) {
      tally.CountRecordsUnknown(tableId, 1);
      return StatementOutcome::kUnknown;
    }
    if (told) return StatementOutcome::kRejected;
  }
  if (tally.CountRecordRefused(tableId)) LogRefusal(reporter, "a record of " + tableText, error);
  return StatementOutcome::kRejected;
}

void ReportTableRecordsRefused(const SaveTally& tally, Reporter& reporter, int32_t tableId,
                               const std::string& tableText) {
  int64_t n = tally.RecordsRefused(tableId);
  if (n != 0) reporter.AddLogLine("Records not saved in " + tableText + " : " + std::to_string(n), false);
}

}  // namespace mq
