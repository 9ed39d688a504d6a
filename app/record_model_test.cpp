// The record grid's model and the batching of the Qt reporter.
#include "app/record_model.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "app/app_object.h"
#include "app/worker_messages.h"

namespace mq::app {
namespace {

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
  EXPECT_EQ(model.data(model.index(1, 0), Qt::BackgroundRole).value<QBrush>().color(), QColor(252, 207, 167));
  model.ClearRows();
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.columnCount(), 3);
}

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
  QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 50, 2000);
  ASSERT_EQ(inserted.count(), 2) << "49 rows in one insertion";
  EXPECT_EQ(inserted[1][1].toInt(), 1);
  EXPECT_EQ(inserted[1][2].toInt(), 49);
  model.AppendRows({{"50"}, {"51"}});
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
  std::string big(10 << 20, 'z');
  model.AppendRows({{"x", big}});
  EXPECT_EQ(model.CellText(100000, 1).size(), big.size());
}

// Records what the window would receive.
class CountingSink : public WorkerMessageSink {
 public:
  void OnAddLogLine(const std::string& t, bool) override { order.push_back("log:" + t); }
  void OnStatusProgress(ProgressAction action, int64_t n) override {
    if (action != ProgressAction::kStep) return;
    ++stepEvents;
    steps += n;
  }
  void OnUpdateRecordCount(int64_t c) override { lastCount = c; ++countEvents; }
  void OnUpdateMemoryUse() override {}
  void OnAddRecordRows(std::vector<RowTexts>& rows, bool) override {
    ++batches;
    for (auto& r : rows) order.push_back("row:" + r[0]);
  }
  void OnShowDdlScript(const std::string&) override {}
  void BuildObjectTree() override { order.push_back("tree"); }
  void OnRecordCountDialog(int) override {}
  void OnTableSaved(int) override {}
  void OnThreadFinishedReport() override { order.push_back("finished"); }
  bool AskVersion(AppState&) override { return true; }
  void ShowMessage(const std::string&, const std::string&) override {}
  std::vector<std::string> order;
  int batches = 0, countEvents = 0, stepEvents = 0;
  int64_t steps = 0;
  int64_t lastCount = -1;
};

TEST(QtReporterTest, RowsTravelInBatchesInOrderAndCountersAreCoalesced) {
  QObject context;
  CountingSink sink;
  const int kRows = 20000;
  std::thread worker([&] {
    QtReporter rep(&context, &sink);
    rep.AddLogLine("start", false);
    for (int i = 0; i < kRows; ++i) {
      rep.AddRecordRows({{std::to_string(i)}}, i == 0);
      rep.UpdateRecordCount(i + 1);
      rep.StatusProgress(ProgressAction::kStep, 0);
    }
    rep.AddLogLine("end", false);
    rep.ScanComplete();  // blocks until the window's thread has run it
    rep.ThreadFinished();
    rep.Flush();
  });
  while (sink.order.empty() || sink.order.back() != "finished") QCoreApplication::processEvents();
  worker.join();
  ASSERT_EQ(sink.order.size(), size_t(kRows) + 4);
  EXPECT_EQ(sink.order.front(), "log:start");
  for (int i = 0; i < kRows; ++i) ASSERT_EQ(sink.order[size_t(i) + 1], "row:" + std::to_string(i));
  EXPECT_EQ(sink.order[size_t(kRows) + 1], "log:end");
  EXPECT_EQ(sink.order[size_t(kRows) + 2], "tree");
  EXPECT_LE(sink.batches, kRows / 100) << "rows are gathered into batches";
  EXPECT_EQ(sink.lastCount, kRows);
  EXPECT_LT(sink.countEvents, kRows);
  EXPECT_EQ(sink.steps, kRows) << "every step arrives, gathered";
  EXPECT_LT(sink.stepEvents, kRows);
}

TEST(AppObjectTest, ByteSizeTexts) {
  EXPECT_EQ(CMarquonTessalyDIVOvurizedApp::FormatByteSize(1023), "1023.00 bytes");
  EXPECT_EQ(CMarquonTessalyDIVOvurizedApp::FormatByteSize(1024), "1.00 KB");
  EXPECT_EQ(CMarquonTessalyDIVOvurizedApp::FormatByteSize(1048576), "1.00 MB");
  EXPECT_EQ(CMarquonTessalyDIVOvurizedApp::FormatByteSize(1073741824), "1.00 GB");
  EXPECT_EQ(CMarquonTessalyDIVOvurizedApp::FormatByteSize(1536), "1.50 KB");
}

}  // namespace
}  // namespace mq::app
