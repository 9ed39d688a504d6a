#include "writer/row_writer.h"

#include <exception>

#include "engine/app_state.h"
#include "engine/database_files.h"
#include "values/sql_names.h"
#include "writer/error_text.h"
#include "rows/table_row_reader.h"
#include "writer/statement_runner.h"

namespace mq {

RowWriter::RowWriter(DatabaseFiles& engine, const StructTable& table)
    : RowWriter(engine, table.m_nTableId, TableText(table, engine.app().m_version.sql2005Plus)) {}

void RowWriter::Begin(const RowSaveTexts* texts) {
  texts_ = texts ? *texts : RowSaveTexts();
  written_ = refused_ = unknown_ = 0;
  held_.clear();
  heldParams_ = heldBytes_ = 0;
}

void RowWriter::Take(DecodedRow& row) {
  if (row.insert.empty()) return;
  if (engine_.app().StopRequested() || SaveTallyOf(engine_).connectionLost) return;
  Connection* c = engine_.m_pConnection.get();
  if (c == nullptr || !c->IsOpen() || !c->CanGroupRow(row.insert, row.params)) {
    // Rows reach the server in the order they were read.
    Flush();
    SaveAlone(row.insert, row.params);
    return;
  }
  size_t params = row.params.size() + 1;  // the row's statements travel as one more
  size_t bytes = texts_.identityOn.size() + row.insert.size() + texts_.identityOff.size();
  for (const SqlParam& p : row.params) bytes += 2 * p.bytes.size();  // written inline as hex or text
  if (!held_.empty() && (heldParams_ + params > kGroupParams || heldBytes_ + bytes > kGroupBytes)) Flush();
  held_.push_back({std::move(row.insert), std::move(row.params)});
  heldParams_ += params;
  heldBytes_ += bytes;
  if (held_.size() >= kGroupRows) Flush();
}

void RowWriter::Flush() {
  std::vector<HeldRow> rows;
  rows.swap(held_);
  heldParams_ = heldBytes_ = 0;
  if (rows.empty()) return;
  if (engine_.app().StopRequested() || SaveTallyOf(engine_).connectionLost) return;
  if (rows.size() == 1) {
    SaveAlone(rows[0].insert, rows[0].params);
    return;
  }
  std::vector<GroupedRow> group;
  for (const HeldRow& r : rows) group.push_back({texts_.identityOn, r.insert, &r.params, texts_.identityOff});
  std::vector<GroupedRowOutcome> outcomes;
  try {
    engine_.m_pConnection->SendRowGroup(group, &outcomes);
  } catch (const std::exception&) {
    outcomes.clear();  // the driver failed before it sent anything: each row goes alone
  }
  outcomes.resize(rows.size());
  SaveTally& tally = SaveTallyOf(engine_);
  for (size_t i = 0; i < rows.size(); ++i) {
    switch (outcomes[i].kind) {
      case GroupedRowOutcome::Kind::kSaved:
        Accepted();
        break;
      case GroupedRowOutcome::Kind::kRefused:
        ++refused_;
        ReportRecordRefused(tally, engine_.reporter(), tableId_, tableText_, outcomes[i].error);
        break;
      case GroupedRowOutcome::Kind::kNotRun:
        // Stopped: what did not run is not sent.
        if (engine_.app().StopRequested()) return;
        SaveAlone(rows[i].insert, rows[i].params);
        break;
      case GroupedRowOutcome::Kind::kUnknown:
        if (IsConnectionLost(outcomes[i].error)) tally.connectionLost = true;
        ++unknown_;
        tally.CountRecordsUnknown(tableId_, 1);
        break;
    }
  }
}

void RowWriter::SaveAlone(const std::string& insert, const std::vector<SqlParam>& params) {
  if (SaveTallyOf(engine_).connectionLost) return;
  const int64_t unknownBefore = SaveTallyOf(engine_).RecordsUnknown(tableId_);
  // A refused ON shows as the refusal of the INSERT that needed it.
  (void)RunTargetStatement(engine_, texts_.identityOn, StatementSubject::Unreported());
  StatementOutcome outcome = RunTargetStatement(engine_, insert, params, StatementSubject::Record(tableId_, tableText_));
  if (outcome == StatementOutcome::kAccepted)
    Accepted();
  else if (SaveTallyOf(engine_).RecordsUnknown(tableId_) != unknownBefore)
    ++unknown_;
  else
    ++refused_;
  (void)RunTargetStatement(engine_, texts_.identityOff, StatementSubject::Unreported());
}

void RowWriter::Accepted() {
  const int64_t n = ++written_;
  engine_.reporter().UpdateRecordCount(n);
  if (n % 100 == 0) engine_.reporter().UpdateMemoryUse();
}

RowsRead SaveRows(TablePageSource& source, const StructTable& table, RowWriter& writer) {
  return ReadTableRows(source, table, RowReadMode::kSave, &writer);
}

}  // namespace mq
