#include "rows/row_sink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A grid batch goes when it holds kRowBatchSize rows or when its first row has waited
// kRowBatchDelay, whichever comes first; each batch is followed by the count and memory
// reports, and only the table's first batch is marked first.
TEST(GridRowSinkTest, ABatchGoesFullOrWhenItsFirstRowHasWaited) {
  fixture::RecordingReporter rep;
  steady_clock::time_point now;
  GridRowSink grid(rep, [&] { return now; });
  DecodedRow row;
  auto take = [&](size_t n) {
    for (size_t i = 0; i < n; ++i) {
      row.grid = {std::to_string(grid.count())};
      grid.Take(row);
    }
  };
  grid.TakePage({1, 40, 0});
  take(10);
  now += milliseconds(29);
  grid.FlushIfDue();
  EXPECT_EQ(rep.rowBatches, 0) << "not yet due";
  now += milliseconds(1);
  take(1);
  grid.FlushIfDue();
  EXPECT_EQ(rep.rowBatches, 1);
  EXPECT_EQ(rep.rows.size(), 11u);
  EXPECT_EQ(rep.lastRecordCount, 11);
  EXPECT_EQ(rep.memoryUpdates, 1);

  // The next batch's clock starts at its own first row.
  now += milliseconds(100);
  take(kRowBatchSize - 1);
  now += milliseconds(29);
  grid.FlushIfDue();
  EXPECT_EQ(rep.rowBatches, 1);
  take(1);
  EXPECT_EQ(rep.rowBatches, 2) << "a full batch goes at once";
  EXPECT_EQ(rep.rows.size(), 11 + kRowBatchSize);
  EXPECT_EQ(rep.lastRecordCount, int64_t(11 + kRowBatchSize));

  take(3);
  grid.Flush();
  EXPECT_EQ(rep.rowBatches, 3);
  EXPECT_EQ(grid.count(), int64_t(14 + kRowBatchSize));
  EXPECT_EQ(rep.rows.size(), 14 + kRowBatchSize) << "only the first batch is marked first";
}

// Wide rows: a batch goes once its texts take kRowBatchBytes, long before it holds
// kRowBatchSize rows, so a listing of wide rows holds no more in its batches than one
// of narrow rows.
TEST(GridRowSinkTest, ABatchOfWideRowsGoesAtItsBytes) {
  fixture::RecordingReporter rep;
  GridRowSink grid(rep, [] { return steady_clock::time_point(); });
  DecodedRow row;
  grid.TakePage({1, 40, 0});
  const RowTexts wide(200, std::string(100, 'w'));
  const size_t perBatch = (kRowBatchBytes + GridRowBytes(wide) - 1) / GridRowBytes(wide);
  ASSERT_LT(perBatch, kRowBatchSize / 4);
  for (size_t i = 0; i + 1 < perBatch; ++i) {
    row.grid = wide;
    grid.Take(row);
  }
  EXPECT_EQ(rep.rowBatches, 0);
  row.grid = wide;
  grid.Take(row);
  EXPECT_EQ(rep.rowBatches, 1);
  EXPECT_EQ(rep.rows.size(), perBatch);
  // The next batch counts its own bytes from nothing.
  for (size_t i = 0; i + 1 < perBatch; ++i) {
    row.grid = wide;
    grid.Take(row);
  }
  EXPECT_EQ(rep.rowBatches, 1);
  grid.Flush();
  EXPECT_EQ(rep.rowBatches, 2);
  EXPECT_EQ(rep.rows.size(), 2 * perBatch - 1);
}

}  // namespace
}  // namespace mq
