/*
 * Counts rows or gathers them into grid batches for the reporter. A batch opens with its first row
 * and goes out by row count, bytes or age; Flush then resets the batch state for the next row.
 */
#include "rows/row_sink.h"

#include <utility>

namespace mq {

namespace {
// Rows taken between looks at the clock while a batch fills.
constexpr size_t kDueCheckRows = 256;
}  // namespace

size_t GridRowBytes(const RowTexts& texts) {
  // The vector counts with its whole capacity, each text only with its length.
  size_t bytes = sizeof(RowTexts) + texts.capacity() * sizeof(std::string);
  for (const std::string& t : texts) bytes += t.size();
  return bytes;
}

void RowCounter::Take(DecodedRow&) {
  if (++count_ % 1000 == 0) rep_.UpdateRecordCount(count_);
}

void GridRowSink::TakePage(const RowSourcePage& page) {
  page_ = {page.fileId, page.pageId, 0};
  pageOpen_ = false;
}

void GridRowSink::Take(DecodedRow& row) {
  ++count_;
  if (batch_.rows.empty()) opened_ = clock_();
  // A page's entry waits for its first row, so a page without rows adds none. Ten rows cut after 6
  // give entries of 6 and 4, one per batch.
  if (!pageOpen_) {
    batch_.pages.push_back(page_);
    pageOpen_ = true;
  }
  ++batch_.pages.back().rows;
  batchBytes_ += GridRowBytes(row.grid);
  batch_.rows.push_back(std::move(row.grid));
  row.grid.clear();
  if (batch_.rows.size() >= kRowBatchSize || batchBytes_ >= kRowBatchBytes)
    Flush();
  else if (batch_.rows.size() % kDueCheckRows == 0)
    FlushIfDue();
}

void GridRowSink::FlushIfDue() {
  if (!batch_.rows.empty() && clock_() - opened_ >= kRowBatchDelay) Flush();
}

void GridRowSink::Flush() {
  if (batch_.rows.empty()) return;
  batch_.first = firstBatch_;
  if (firstBatch_) batch_.source = std::move(source_);
  rep_.AddRecordBatch(std::move(batch_));
  batch_ = {};
  batchBytes_ = 0;
  pageOpen_ = false;  // a page cut by the batch goes on in the next one
  firstBatch_ = false;
  rep_.UpdateRecordCount(count_);
  rep_.UpdateMemoryUse();
}

}  // namespace mq
