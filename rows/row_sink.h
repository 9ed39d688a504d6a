// RowSink: where the rows of a table row reader go. The task that reads a table
// chooses it: the counter when counting, grid batches when listing, the row writer
// of writer/ when saving. The reader walks the pages and hands each row over; what a
// row means (a count, a grid line, statements on the target server) is the sink's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/reporter.h"
#include "rows/row_decoder.h"

namespace mq {

class RowSink {
 public:
  virtual ~RowSink() = default;
  // Before the first row, with the save texts of the decoder chosen for the table
  // (nullptr when no decoder reads its rows: they are counted only).
  virtual void Begin(const RowSaveTexts* texts) { (void)texts; }
  // One row. Counting hands over an empty row for every record counted.
  virtual void Take(DecodedRow& row) = 0;
  // Listing: the rows taken next come from this page (page.rows of them).
  virtual void TakePage(const RowSourcePage& page) { (void)page; }
  // Hands on what is held: after the table's last row, and before a stop ends the read.
  virtual void Flush() {}
  // After each data page: a sink that gathers rows hands them on once the oldest has
  // waited long enough (pages without rows do not hold back the rows found).
  virtual void FlushIfDue() {}
  // The rows this sink counted since Begin (listed, counted, or accepted by the server).
  virtual int64_t count() const { return 0; }
};

// Counting: each row adds 1 to the count, reported at every thousandth.
class RowCounter : public RowSink {
 public:
  explicit RowCounter(Reporter& reporter) : rep_(reporter) {}
  void Take(DecodedRow& row) override;
  int64_t count() const override { return count_; }

 private:
  Reporter& rep_;
  int64_t count_ = 0;
};

// Listing: rows per grid batch, the bytes its texts may take, and the longest the first
// row of a batch waits before the batch goes, whichever comes first. The window stores
// a batch in one event, so a batch stays small enough to keep that event short; the
// bytes keep a batch of wide rows from holding many times what one of narrow rows does
// (a few batches are alive at once: filled, queued and stored).
constexpr size_t kRowBatchSize = 4096;
constexpr size_t kRowBatchBytes = size_t(2) << 20;
constexpr std::chrono::milliseconds kRowBatchDelay{30};

// The bytes a row's grid texts take in memory (as the batch counts them).
size_t GridRowBytes(const RowTexts& texts);

// Listing: the grid texts go to the reporter in batches (kRowBatchSize rows, kRowBatchBytes
// or kRowBatchDelay, the one batching point of grid rows; the first batch of the table
// marked so, with the source that reads its pages again), each row counted and named
// with its page; every batch is followed by the record-count and memory reports.
class GridRowSink : public RowSink {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit GridRowSink(Reporter& reporter, Clock clock = [] { return std::chrono::steady_clock::now(); })
      : rep_(reporter), clock_(std::move(clock)) {}
  void SetSource(std::shared_ptr<RowBlockSource> source) { source_ = std::move(source); }
  void TakePage(const RowSourcePage& page) override;
  void Take(DecodedRow& row) override;
  void Flush() override;
  void FlushIfDue() override;
  int64_t count() const override { return count_; }

 private:
  Reporter& rep_;
  Clock clock_;
  std::chrono::steady_clock::time_point opened_;  // when the batch's first row came
  int64_t count_ = 0;
  RowBatch batch_;
  size_t batchBytes_ = 0;
  RowSourcePage page_;      // of the rows taken now (file id 0: not told)
  bool pageOpen_ = false;   // the batch's last page entry is page_
  bool firstBatch_ = true;
  std::shared_ptr<RowBlockSource> source_;
};

}  // namespace mq
