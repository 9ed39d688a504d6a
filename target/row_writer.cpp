/*
 * Writes decoded rows one at a time as they come from the table reader: Begin takes the table's
 * texts and resets the counts, then Take sends each INSERT between the identity statements.
 */
#include "target/row_writer.h"

#include "engine/app_state.h"
#include "engine/engine.h"
#include "engine/sql_names.h"
#include "rows/table_row_reader.h"
#include "target/statement_runner.h"

namespace mq {

// Null gives default texts, so nothing is carried over from the table before.
void RowWriter::Begin(const RowSaveTexts* texts) {
  texts_ = texts ? *texts : RowSaveTexts();
  written_ = refused_ = 0;
}

void RowWriter::Take(DecodedRow& row) {
  if (row.insert.empty()) return;
  AppState& app = engine_.app();
  // Tested before ON is sent; after that no path returns early, so OFF follows even a refused
  // INSERT.
  if (app.StopRequested() || SaveTallyOf(engine_).connectionLost) return;
  // A refused ON shows as the refusal of the INSERT that needed it.
  (void)RunTargetStatement(engine_, texts_.identityOn, StatementSubject::Unreported());
  StatementOutcome outcome =
      RunTargetStatement(engine_, row.insert, row.params, StatementSubject::Record(tableId_, tableText_));
  if (outcome == StatementOutcome::kAccepted) {
    ++written_;
    int64_t n = ++app.m_nRecordCount;
    engine_.reporter().UpdateRecordCount(n);
    // The count runs on across tables, so the hundredth row is not counted per table.
    if (n % 100 == 0) engine_.reporter().UpdateMemoryUse();
  } else {
    ++refused_;
  }
  (void)RunTargetStatement(engine_, texts_.identityOff, StatementSubject::Unreported());
}

void SaveTableRows(CDivOvurizedTool& engine, StructTable& table) {
  if (!engine.m_pConnection) return;
  RowWriter writer(engine, table.m_nTableId, TableText(table, engine.app().m_bSql2005Plus != 0));
  ReadTableRows(engine, table, ROWREAD_SAVE, &writer);
}

}  // namespace mq
