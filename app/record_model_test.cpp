// The record grid's model and the batching of the Qt reporter.
#include "app/record_model.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <malloc.h>

#include <atomic>
#include <thread>
#include <utility>

#include "app/app_object.h"
#include "app/status_panes.h"
#include "app/worker_messages.h"

namespace mq::app {
namespace {

// The third row has no texts at all and the fourth has four for three headings, so the blocks'
// packing is tried at both ends: an empty row must still take a row number, and a wide one must
// not shift the cells of the rows before it.
TEST(RecordModelTest, ShortAndLongRowsKeepTheirCellsInPlace) {
  RecordTableModel model;
  model.Reset({"a", "b", "c"});
  model.AppendRows({{"1", "2", "3"}, {"x"}, {}, {"p", "q", "r", "s"}});
  EXPECT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.columnCount(), 4) << "a wider row adds a column";
  EXPECT_EQ(model.CellText(1, 0), "x");
  EXPECT_EQ(model.CellText(1, 1), "");
  EXPECT_EQ(model.CellText(2, 0), "");
  EXPECT_EQ(model.CellText(3, 0), "p");
  EXPECT_EQ(model.CellText(3, 3), "s");
  EXPECT_EQ(model.data(model.index(3, 1), Qt::DisplayRole).toString(), "q");
  EXPECT_EQ(model.data(model.index(0, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
  // Row 0 is white and row 1 orange, so the background depends on the row and not on whether the
  // cell has text.
  EXPECT_EQ(model.data(model.index(1, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(252, 207, 167));
  model.ClearRows();
  EXPECT_EQ(model.rowCount(), 0);
  // The fourth column came from the widest row, so it goes with the rows; the three headings stay.
  EXPECT_EQ(model.columnCount(), 3);
}

// RowCount() counts what is stored and rowCount() what the grid has been told of. The test follows
// the two as they part and meet again, and relies on the 49 appends taking less than
// kShowInterval.
TEST(RecordModelTest, TheGridLearnsOfNewRowsAtMostEveryInterval) {
  RecordTableModel model;
  model.Reset({"n"});
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.AppendRows({{"0"}});
  EXPECT_EQ(model.rowCount(), 1) << "the first rows are shown at once";
  for (int i = 1; i < 50; ++i) model.AppendRows({{std::to_string(i)}});
  EXPECT_EQ(model.RowCount(), 50) << "stored at once";
  EXPECT_EQ(model.CellText(49, 0), "49");
  EXPECT_EQ(model.rowCount(), 1) << "shown later";
  EXPECT_EQ(inserted.count(), 1);
  // The wait runs the event loop, without which the model's timer could not fire.
  QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 50, 2000);
  ASSERT_EQ(inserted.count(), 2) << "49 rows in one insertion";
  // The arguments of rowsInserted are parent, first and last: row 0 was announced before, so the
  // second insertion runs from 1 to 49.
  EXPECT_EQ(inserted[1][1].toInt(), 1);
  EXPECT_EQ(inserted[1][2].toInt(), 49);
  model.AppendRows({{"50"}, {"51"}});
  // Two rows appended right after an insertion may still be waiting for the timer; this call shows
  // them without it.
  model.ShowStoredRows();
  EXPECT_EQ(model.rowCount(), 52);
  model.ClearRows();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.RowCount(), 0);
}

TEST(RecordModelTest, MemoryFollowsTheData) {
  RecordTableModel model;
  model.Reset({"n", "s"});
  std::vector<RowTexts> batch;
  for (int i = 0; i < 100000; ++i) batch.push_back({std::to_string(i), "abcdefghij"});
  model.AppendRows(batch);
  EXPECT_EQ(model.CellText(99999, 0), "99999");
  // About 16 bytes of text and 32 of bookkeeping per row, plus the last block's spare room.
  EXPECT_LT(model.MemoryBytes(), size_t(100000) * 64 + (size_t(4) << 20));
  // One text of 10 MiB must fit in a cell whole. It is added after the memory check because, with
  // the 100000 rows before it, it would break that bound.
  std::string big(10 << 20, 'z');
  model.AppendRows({{"x", big}});
  EXPECT_EQ(model.CellText(100000, 1).size(), big.size());
}

// A listing's rows as a source gives them: the texts name the page and the row.
RowTexts PageRow(uint32_t pageId, uint32_t k) {
  // The lengths vary with k and each fifth row ends in an empty text, so a cell boundary that is
  // off by one row or cell shows up as a wrong text. Row 5 of page 100 gives "100/5", 45 times "w"
  // and "".
  return {std::to_string(pageId) + "/" + std::to_string(k), std::string(40 + k % 7, char('a' + pageId % 26)),
          k % 5 ? "x" : ""};
}

class PageSource : public RowBlockSource {
 public:
  std::vector<RowTexts> ReadRows(const std::vector<RowSourcePage>& pages) override {
    // Reads run on a thread of the model's, while the test looks at the count from its own, hence
    // the atomic.
    ++reads;
    std::vector<RowTexts> rows;
    // Rows are numbered from 0 for each entry, so the texts match only if a page cut by a batch is
    // asked for as one entry with its full row count.
    for (const RowSourcePage& p : pages)
      for (uint32_t k = 0; k < p.rows; ++k) rows.push_back(PageRow(p.pageId, k));
    return rows;
  }
  std::atomic<int> reads{0};
};

// A listing of 600 pages (20 to 36 rows each) in batches of 300 rows that cut pages.
// Each row's expected texts go to *expected.
void FeedListing(RecordTableModel& model, std::shared_ptr<PageSource> source, std::vector<RowTexts>* expected,
                 const std::function<void()>& afterBatch) {
  RowBatch batch;
  batch.first = true;
  batch.source = std::move(source);
  // Only the first batch carries the source and the first flag; the model has to keep the source
  // for the later ones. A fresh batch also starts with an empty page list.
  auto send = [&] {
    model.AppendBatch(batch);
    batch = {};
    afterBatch();
  };
  for (uint32_t page = 100; page < 700; ++page) {
    const uint32_t rows = 20 + page % 17;
    for (uint32_t k = 0; k < rows; ++k) {
      // A page cut by a batch gets a second entry in the next one. The first batch is full after
      // 13 of the 29 rows of page 111, so the second opens with that page again and its other 16
      // rows.
      if (batch.pages.empty() || batch.pages.back().pageId != page) batch.pages.push_back({1, page, 0});
      ++batch.pages.back().rows;
      batch.rows.push_back(PageRow(page, k));
      expected->push_back(batch.rows.back());
      if (batch.rows.size() == 300) send();
    }
  }
  // The 16794 rows fill 55 batches, and this sends the 294 left over.
  send();
  model.ShowStoredRows();
}

// A listing larger than the budget: the model never holds more than its budget, and
// every row, its block dropped and read again from its pages, shows the texts it came
// with, cell by cell, wherever the grid goes.
TEST(RecordModelTest, BlocksFarFromTheViewAreDroppedAndReadAgainAsTheyWere) {
  RecordTableModel::Limits limits;
  limits.budgetBytes = 64 << 10;
  limits.blockRows = 64;
  RecordTableModel model(limits);
  model.Reset({"id", "text", "flag"});
  auto source = std::make_shared<PageSource>();
  std::vector<RowTexts> expected;
  size_t most = 0;
  // The memory is sampled after each batch, so a peak in the middle of the listing counts as well
  // as the end.
  FeedListing(model, source, &expected, [&] { most = std::max(most, model.MemoryBytes()); });
  ASSERT_EQ(model.RowCount(), int64_t(expected.size()));
  EXPECT_EQ(model.rowCount(), int(expected.size())) << "the scroll range covers every row";
  EXPECT_LE(most, limits.budgetBytes);
  EXPECT_GT(expected.size() * 60, 10 * limits.budgetBytes) << "the listing is far larger than the budget";
  EXPECT_FALSE(model.RowHeld(int64_t(expected.size()) / 2));

  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // The walk jumps to both ends and the middle first, then goes forward in steps of 7, short
  // enough to enter every block of 64 rows or more, and back in steps of 300.
  std::vector<int64_t> walk = {int64_t(expected.size()) - 1, 0, int64_t(expected.size()) / 2, 5000};
  for (int64_t r = 0; r < int64_t(expected.size()); r += 7) walk.push_back(r);
  for (int64_t r = int64_t(expected.size()) - 1; r >= 0; r -= 300) walk.push_back(r);
  for (int64_t row : walk) {
    if (!model.RowHeld(row)) {
      const int before = changed.count();
      // Asking for a cell of a dropped block returns an empty text and starts the read;
      // WaitForReads then runs the events that bring the block in.
      EXPECT_EQ(model.data(model.index(int(row), 0), Qt::DisplayRole).toString(), QString()) << "blank until read";
      model.WaitForReads();
      ASSERT_TRUE(model.RowHeld(row)) << row;
      ASSERT_GT(changed.count(), before) << "the grid is told of the rows read";
      const QModelIndex top = changed.back()[0].value<QModelIndex>(), bottom = changed.back()[1].value<QModelIndex>();
      EXPECT_LE(top.row(), row);
      EXPECT_GE(bottom.row(), row);
    }
    for (int c = 0; c < 3; ++c) ASSERT_EQ(model.CellText(row, c), expected[size_t(row)][size_t(c)]) << row << ":" << c;
    // Each block read again must push others out, so the budget is checked at every step and not
    // only while the listing arrives.
    ASSERT_LE(model.MemoryBytes(), limits.budgetBytes);
  }
  EXPECT_GT(source->reads.load(), 20);
}

// Another listing gives the rows' memory back to the system, not only to the allocator.
TEST(RecordModelTest, ClearingTheRowsGivesTheirMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
  // Memory that earlier tests freed is given back first, so that it cannot count as part of the
  // drop measured below.
  malloc_trim(0);
  const size_t inUse0 = mallinfo2().uordblks;
  RecordTableModel model;
  model.Reset({"a", "b"});
  // The 200000 rows hold about 60 MB of texts, under the default budget of 128 MiB, so they stay
  // in memory until ClearRows.
  for (int b = 0; b < 100; ++b) {
    RowBatch batch;
    batch.first = b == 0;
    if (b == 0) batch.source = std::make_shared<PageSource>();
    for (uint32_t k = 0; k < 2000; ++k) {
      batch.rows.push_back({std::to_string(k), std::string(300, 'v')});
      // The page entry must exist before its row is counted: k = 0 opens the first, and a new one
      // follows every 40 rows, 50 in a batch.
      if (k % 40 == 0) batch.pages.push_back({1, uint32_t(b * 100 + k / 40), 0});
      ++batch.pages.back().rows;
    }
    model.AppendBatch(batch);
  }
  const int64_t residentFull = ResidentMemoryKiB();
  ASSERT_GT(mallinfo2().uordblks, inUse0 + (size_t(50) << 20));
  model.ClearRows();
  // The two figures differ: this one falls once the blocks are freed to the allocator, the
  // resident size only when the allocator returns its pages to the system.
  EXPECT_LT(mallinfo2().uordblks, inUse0 + (size_t(1) << 20));
  EXPECT_LT(ResidentMemoryKiB(), residentFull - 40 * 1024) << "the freed rows leave the process";
  EXPECT_EQ(model.MemoryBytes(), 0u);
}

// Records what the window would receive.
class CountingSink : public WorkerMessageSink {
 public:
  void OnAddLogLine(const std::string& t, bool) override { order.push_back("log:" + t); }
  void OnStatusProgress(ProgressAction action, int64_t n) override {
    // Other progress actions are left out, so that steps adds up step counts alone.
    if (action != ProgressAction::kStep) return;
    ++stepEvents;
    steps += n;
  }
  void OnUpdateRecordCount(int64_t c) override { lastCount = c; ++countEvents; }
  void OnUpdateMemoryUse() override {}
  void OnAddRecordRows(RowBatch& batch) override {
    ++batches;
    for (auto& r : batch.rows) order.push_back("row:" + r[0]);
  }
  void OnShowDdlScript(const std::string&) override {}
  void BuildObjectTree() override { order.push_back("tree"); }
  void OnRecordCountDialog(int) override {}
  void OnTableSaved(int32_t) override {}
  void OnThreadFinishedReport() override { order.push_back("finished"); }
  bool AskVersion(DatabaseVersion&) override { return true; }
  void ShowMessage(const std::string&, const std::string&) override {}
  std::vector<std::string> order;
  int batches = 0, countEvents = 0, stepEvents = 0;
  int64_t steps = 0;
  int64_t lastCount = -1;
};

// The worker only posts; the sink is called while this thread runs its events, which is why the
// sink needs no lock.
TEST(QtReporterTest, RowsTravelInBatchesInOrderAndCountersAreCoalesced) {
  QObject context;
  CountingSink sink;
  const int kRows = 20000;
  const size_t kBatch = 100;  // rows come gathered (GridRowSink)
  std::thread worker([&] {
    QtReporter rep(&context, &sink);
    rep.AddLogLine("start", false);
    std::vector<RowTexts> rows;
    for (int i = 0; i < kRows; ++i) {
      rows.push_back({std::to_string(i)});
      // The exchange hands the gathered rows over and leaves an empty vector for the next hundred.
      // The flag is true for the first batch only, sent when i is 99.
      if (rows.size() == kBatch) rep.AddRecordRows(std::exchange(rows, {}), i + 1 == int(kBatch));
      rep.UpdateRecordCount(i + 1);
      // The amount passed is 0, yet each call counts as one step in the sum checked below.
      rep.StatusProgress(ProgressAction::kStep, 0);
    }
    rep.AddLogLine("end", false);
    rep.ScanComplete();  // blocks until the window's thread has run it
    rep.ThreadFinished();
  });
  while (sink.order.empty() || sink.order.back() != "finished") QCoreApplication::processEvents();
  // Joining before "finished" has arrived would hang: ScanComplete waits for this thread to run
  // its events.
  worker.join();
  // The four entries besides the rows are the two log lines, the tree and the finish.
  ASSERT_EQ(sink.order.size(), size_t(kRows) + 4);
  EXPECT_EQ(sink.order.front(), "log:start");
  for (int i = 0; i < kRows; ++i) ASSERT_EQ(sink.order[size_t(i) + 1], "row:" + std::to_string(i));
  EXPECT_EQ(sink.order[size_t(kRows) + 1], "log:end");
  EXPECT_EQ(sink.order[size_t(kRows) + 2], "tree");
  EXPECT_EQ(sink.batches, kRows / int(kBatch)) << "each batch goes whole, as it comes";
  // Counts in between may be skipped, but the last one must arrive.
  EXPECT_EQ(sink.lastCount, kRows);
  EXPECT_LT(sink.countEvents, kRows);
  EXPECT_EQ(sink.steps, kRows) << "every step arrives, gathered";
  EXPECT_LT(sink.stepEvents, kRows);
}

// The unit changes at exactly 1024, not after it, and the two decimals are kept even for plain
// bytes.
TEST(AppObjectTest, ByteSizeTexts) {
  EXPECT_EQ(AppObject::FormatByteSize(1023), "1023.00 bytes");
  EXPECT_EQ(AppObject::FormatByteSize(1024), "1.00 KB");
  EXPECT_EQ(AppObject::FormatByteSize(1048576), "1.00 MB");
  EXPECT_EQ(AppObject::FormatByteSize(1073741824), "1.00 GB");
  EXPECT_EQ(AppObject::FormatByteSize(1536), "1.50 KB");
}

}  // namespace
}  // namespace mq::app
