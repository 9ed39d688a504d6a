#include "target/row_writer.h"

#include "engine/app_state.h"
#include "engine/engine.h"
#include "rows/table_row_reader.h"

namespace mq {

void RowWriter::Begin(const RowSaveTexts* texts) {
  texts_ = texts ? *texts : RowSaveTexts();
  written_ = refused_ = 0;
}

void RowWriter::Take(DecodedRow& row) {
  if (row.insert.empty()) return;
  if (!texts_.identityOn.empty()) (void)conn_.Execute(texts_.identityOn);
  Status st = row.params.empty() ? conn_.Execute(row.insert) : conn_.ExecutePrepared(row.insert, row.params);
  if (st.ok()) {
    ++written_;
    int64_t n = ++app_.m_nRecordCount;
    rep_.UpdateRecordCount(n);
    if (n % 100 == 0) rep_.UpdateMemoryUse();
  } else {
    ++refused_;
  }
  if (!texts_.identityOff.empty()) (void)conn_.Execute(texts_.identityOff);
}

void SaveTableRows(CDivOvurizedTool& engine, StructTable& table, Connection& connection) {
  RowWriter writer(connection, engine.app(), engine.reporter());
  ReadTableRows(engine, table, ROWREAD_SAVE, &writer);
}

}  // namespace mq
