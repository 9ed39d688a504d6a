#include "writer/statement_runner.h"

#include <exception>
#include <string_view>

#include "engine/database_files.h"
#include "platform/connection.h"
#include "writer/error_text.h"

namespace mq {
namespace {

struct TallySlot : DatabaseFiles::Extension {
  SaveTally tally;
};

constexpr const char* kTallyKey = "save_tally";

}  // namespace

int64_t SaveTally::RecordsRefused(int32_t tableId) const {
  auto it = recordsByTable_.find(tableId);
  return it == recordsByTable_.end() ? 0 : it->second;
}

bool SaveTally::CountRecordRefused(int32_t tableId) {
  ++recordsRefused;
  return ++recordsByTable_[tableId] == 1;
}

int64_t SaveTally::RecordsUnknown(int32_t tableId) const {
  auto it = unknownByTable_.find(tableId);
  return it == unknownByTable_.end() ? 0 : it->second;
}

void SaveTally::CountRecordsUnknown(int32_t tableId, int64_t n) {
  lost.recordsUnknown += n;
  unknownByTable_[tableId] += n;
}

std::string SaveSummaryText(const SaveTally& tally) {
  std::string text = std::to_string(tally.statementsRefused) + " statement(s) and " +
                     std::to_string(tally.recordsRefused) + " record(s) were refused";
  for (const LossKind& k : kLossKinds) {
    const int64_t n = tally.lost.*k.count;
    if (n != 0) text += "; " + std::to_string(n) + " " + k.words;
  }
  return text + "; see the log.";
}

SaveTally& SaveTallyOf(DatabaseFiles& engine) {
  auto& slot = engine.m_extensions[kTallyKey];
  if (!slot) slot = std::make_unique<TallySlot>();
  return static_cast<TallySlot&>(*slot).tally;
}

void ResetSaveTally(DatabaseFiles& engine) { engine.m_extensions[kTallyKey] = std::make_unique<TallySlot>(); }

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

StatementOutcome RunTargetStatement(DatabaseFiles& engine, const std::string& text, const StatementSubject& what) {
  return RunTargetStatement(engine, text, {}, what);
}

StatementOutcome RunTargetStatement(DatabaseFiles& engine, const std::string& text,
                                    const std::vector<SqlParam>& params, const StatementSubject& what) {
  if (text.empty()) return StatementOutcome::kNotSent;
  if (!engine.m_pConnection || !engine.m_pConnection->IsOpen()) return StatementOutcome::kRejected;
  SaveTally& tally = SaveTallyOf(engine);
  if (tally.connectionLost) return StatementOutcome::kNotSent;
  Status result;
  StatementOutcome refused = StatementOutcome::kRejected;
  try {
    result = params.empty() ? engine.m_pConnection->Execute(text) : engine.m_pConnection->ExecutePrepared(text, params);
  } catch (const std::exception& e) {
    // A driver failure is never fatal: it is reported as the statement's error.
    result = Status::IoError(e.what());
    refused = StatementOutcome::kNotSent;
  }
  if (result.ok()) {
    if (what.kind == StatementSubject::Kind::kCreateTable) tally.TableCreated(what.tableId);
    return StatementOutcome::kAccepted;
  }
  if (what.firstTry && !IsConnectionLost(result)) return refused;
  switch (what.kind) {
    case StatementSubject::Kind::kRecord:
      ReportRecordRefused(tally, engine.reporter(), what.tableId, what.what, result);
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
  LogRefusal(engine.reporter(), what.what, result);
  return refused;
}

void ReportRecordRefused(SaveTally& tally, Reporter& reporter, int32_t tableId, const std::string& tableText,
                         const Status& error) {
  if (IsConnectionLost(error)) {
    const bool told = tally.connectionLost;
    tally.connectionLost = true;
    if (!HasServerRefusal(error)) {
      tally.CountRecordsUnknown(tableId, 1);
      return;
    }
    if (told) return;
  }
  if (tally.CountRecordRefused(tableId)) LogRefusal(reporter, "a record of " + tableText, error);
}

void ReportTableRecordsRefused(const SaveTally& tally, Reporter& reporter, int32_t tableId,
                               const std::string& tableText) {
  int64_t n = tally.RecordsRefused(tableId);
  if (n != 0) reporter.AddLogLine("Records not saved in " + tableText + " : " + std::to_string(n), false);
}

}  // namespace mq
