// The worker messages as the main window receives them, and QtReporter: the engine's
// Reporter and the tasks' TaskReporter on the worker thread, forwarding each report to
// the window's thread.
//
// Reports travel as queued calls in order; rows are gathered into batches (a few
// thousand rows or a few milliseconds) and counters are coalesced, so that a listing of
// a million rows costs a few hundred events, not a million. The questions (version,
// message) and the tree build are blocking calls: the worker waits for the answer or
// for the tree, while the window's thread keeps running its event loop.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/reporter.h"
#include "tasks/task_reporter.h"

namespace mq::app {

// The main window's handlers of the worker messages; all run on its thread.
class WorkerMessageSink {
 public:
  virtual ~WorkerMessageSink() = default;
  virtual void OnAddLogLine(const std::string& text, bool continueLine) = 0;
  // steps: the number of steps at a start; for kStep the steps taken since the last
  // report (reports of steps are gathered while the window is busy).
  virtual void OnStatusProgress(ProgressAction action, int64_t steps) = 0;
  virtual void OnUpdateRecordCount(int64_t count) = 0;
  virtual void OnUpdateMemoryUse() = 0;
  virtual void OnAddRecordRows(RowBatch& batch) = 0;
  virtual void OnShowDdlScript(const std::string& script) = 0;
  virtual void BuildObjectTree() = 0;
  virtual void OnRecordCountDialog(int action) = 0;
  virtual void OnTableSaved(int32_t tableId) = 0;
  // The task's "finished" report; the window becomes idle only when the worker thread
  // has ended.
  virtual void OnThreadFinishedReport() = 0;
  virtual bool AskVersion(DatabaseVersion& version) = 0;
  virtual void ShowMessage(const std::string& line1, const std::string& line2) = 0;
  // Who answers the save's questions on this thread; none cancels the save.
  virtual tasks::SaveQuestions* Questions() { return nullptr; }
};

class QtReporter : public Reporter, public tasks::TaskReporter {
 public:
  // context: a QObject living on the window's thread; the sink is called there.
  QtReporter(QObject* context, WorkerMessageSink* sink);
  ~QtReporter() override;

  void AddLogLine(const std::string& text, bool continueLine) override;
  void StatusProgress(ProgressAction action, int64_t steps) override;
  void UpdateRecordCount(int64_t count) override;
  void UpdateMemoryUse() override;
  void AddRecordBatch(RowBatch batch) override;
  void ShowScript(const std::string& script) override;
  void ScanComplete() override;
  void RecordCountDialog(int action) override;
  void TableSaved(int32_t tableId) override;
  void ThreadFinished() override;
  bool AskVersion(DatabaseVersion& version) override;
  void ShowMessage(const std::string& line1, const std::string& line2) override;
  bool AskServer(tasks::SaveRequest& request) override;
  void AskFileStream(AppState& state) override;

  // Row batches come gathered (GridRowSink) and are posted as they come; the grid
  // repaints for new rows on its own rhythm (RecordTableModel), not per batch.
  static constexpr int kMaxBatchesInFlight = 2;

 private:
  template <typename F>
  void Post(F&& fn);
  template <typename F>
  void Call(F&& fn);

  QPointer<QObject> context_;
  WorkerMessageSink* sink_;
  // Batches sent to the window, kept until it has taken them: their texts are freed
  // here on the worker, not on the window's thread.
  std::deque<std::shared_ptr<RowBatch>> sentBatches_;
  // Coalesced counters: a new value is posted only when the last one was taken. Shared
  // with the posted calls, which may run after the reporter is gone.
  struct Counters {
    std::atomic<int64_t> recordCount{0};
    std::atomic<bool> recordCountPosted{false};
    std::atomic<bool> memoryPosted{false};
    std::atomic<int64_t> pendingSteps{0};
    // Row batches posted and not yet taken by the window: the worker waits while
    // kMaxBatchesInFlight are on their way, so the window's queue never fills with rows
    // and it keeps answering the user while a fast reader lists a large table.
    std::mutex mutex;
    std::condition_variable taken;
    int batchesInFlight = 0;
  };
  std::shared_ptr<Counters> counters_ = std::make_shared<Counters>();
};

}  // namespace mq::app
