// RowSink: where the rows of a table row reader go. The task that reads a table
// chooses it: the counter when counting, grid batches when listing, the row writer
// of target/ when saving. The reader walks the pages and hands each row over; what a
// row means (a count, a grid line, statements on the target server) is the sink's.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/reporter.h"
#include "rows/row_decoder.h"

namespace mq {

struct AppState;

class RowSink {
 public:
  virtual ~RowSink() = default;
  // Before the first row, with the save texts of the decoder chosen for the table
  // (nullptr when no decoder reads its rows: they are counted only).
  virtual void Begin(const RowSaveTexts* texts) { (void)texts; }
  // One row. Counting hands over an empty row for every record counted.
  virtual void Take(DecodedRow& row) = 0;
  // Hands on what is held: after the table's last row, and before a stop ends the read.
  virtual void Flush() {}
};

// Counting: each row adds 1 to m_nRecordCount, reported at every thousandth.
class RowCounter : public RowSink {
 public:
  RowCounter(AppState& app, Reporter& reporter) : app_(app), rep_(reporter) {}
  void Take(DecodedRow& row) override;

 private:
  AppState& app_;
  Reporter& rep_;
};

// Rows per AddRecordRows call while listing.
constexpr size_t kRowBatchSize = 256;

// Listing: the grid texts go to the reporter in batches of kRowBatchSize rows (the
// first batch of the table marked so), each row counted in m_nRecordCount; every
// batch is followed by the record-count and memory reports.
class GridRowSink : public RowSink {
 public:
  GridRowSink(AppState& app, Reporter& reporter) : app_(app), rep_(reporter) {}
  void Take(DecodedRow& row) override;
  void Flush() override;

 private:
  AppState& app_;
  Reporter& rep_;
  std::vector<RowTexts> batch_;
  bool firstBatch_ = true;
};

}  // namespace mq
