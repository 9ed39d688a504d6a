#include "target/row_writer.h"

#include "engine/app_state.h"
#include "engine/engine.h"
#include "engine/sql_names.h"
#include "rows/table_row_reader.h"
#include "target/statement_runner.h"

namespace mq {

void RowWriter::Begin(const RowSaveTexts* texts) {
  texts_ = texts ? *texts : RowSaveTexts();
  written_ = refused_ = 0;
}

void RowWriter::Take(DecodedRow& row) {
  if (row.insert.empty()) return;
  if (tally_ && (tally_->connectionLost || app_.StopRequested())) return;
  if (!texts_.identityOn.empty()) (void)conn_.Execute(texts_.identityOn);
  Status st = row.params.empty() ? conn_.Execute(row.insert) : conn_.ExecutePrepared(row.insert, row.params);
  if (st.ok()) {
    ++written_;
    int64_t n = ++app_.m_nRecordCount;
    rep_.UpdateRecordCount(n);
    if (n % 100 == 0) rep_.UpdateMemoryUse();
  } else {
    ++refused_;
    if (tally_) {
      ReportRecordRefused(*tally_, rep_, tableId_, tableText_, st);
    }
  }
  if (!texts_.identityOff.empty()) (void)conn_.Execute(texts_.identityOff);
}

void SaveTableRows(CDivOvurizedTool& engine, StructTable& table, Connection& connection) {
  RowWriter writer(connection, engine.app(), engine.reporter());
  writer.ReportTo(&SaveTallyOf(engine), table.m_nTableId, TableText(table, engine.app().m_bSql2005Plus != 0));
  ReadTableRows(engine, table, ROWREAD_SAVE, &writer);
}

}  // namespace mq
