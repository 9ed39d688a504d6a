#include "rows/row_sink.h"

#include <utility>

#include "engine/app_state.h"

namespace mq {

void RowCounter::Take(DecodedRow&) {
  int64_t n = ++app_.m_nRecordCount;
  if (n % 1000 == 0) rep_.UpdateRecordCount(n);
}

void GridRowSink::TakePage(const RowSourcePage& page) {
  page_ = {page.fileId, page.pageId, 0};
  pageOpen_ = false;
}

void GridRowSink::Take(DecodedRow& row) {
  ++app_.m_nRecordCount;
  if (!pageOpen_) {
    batch_.pages.push_back(page_);
    pageOpen_ = true;
  }
  ++batch_.pages.back().rows;
  batch_.rows.push_back(std::move(row.grid));
  row.grid.clear();
  if (batch_.rows.size() >= kRowBatchSize) Flush();
}

void GridRowSink::Flush() {
  if (batch_.rows.empty()) return;
  batch_.first = firstBatch_;
  if (firstBatch_) batch_.source = std::move(source_);
  rep_.AddRecordBatch(std::move(batch_));
  batch_ = {};
  pageOpen_ = false;  // a page cut by the batch goes on in the next one
  firstBatch_ = false;
  rep_.UpdateRecordCount(app_.m_nRecordCount.load());
  rep_.UpdateMemoryUse();
}

}  // namespace mq
