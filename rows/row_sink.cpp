#include "rows/row_sink.h"

#include <utility>

#include "engine/app_state.h"

namespace mq {

void RowCounter::Take(DecodedRow&) {
  int64_t n = ++app_.m_nRecordCount;
  if (n % 1000 == 0) rep_.UpdateRecordCount(n);
}

void GridRowSink::Take(DecodedRow& row) {
  ++app_.m_nRecordCount;
  batch_.push_back(std::move(row.grid));
  row.grid.clear();
  if (batch_.size() >= kRowBatchSize) Flush();
}

void GridRowSink::Flush() {
  if (batch_.empty()) return;
  rep_.AddRecordRows(std::move(batch_), firstBatch_);
  batch_.clear();
  firstBatch_ = false;
  rep_.UpdateRecordCount(app_.m_nRecordCount.load());
  rep_.UpdateMemoryUse();
}

}  // namespace mq
