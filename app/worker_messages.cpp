/*
 * Carries the worker's reports and questions to the sink on the window's thread. Reports go
 * through Post, which queues a call and returns; the tree build, messages and questions go through
 * Call, which waits until the sink has finished. Both run the function directly when already on
 * the window's thread and drop it when the context object is gone. Row batches are limited by a
 * count under a mutex, and counters are merged through atomics, in a block of state shared with
 * the queued calls.
 */
#include "app/worker_messages.h"

#include <QMetaObject>
#include <QThread>

namespace mq::app {

// context_ turns null when its object is destroyed, but sink_ is a plain pointer, so the sink must
// stay valid as long as the context does.
QtReporter::QtReporter(QObject* context, WorkerMessageSink* sink) : context_(context), sink_(sink) {}

QtReporter::~QtReporter() = default;

// The caller may have returned before fn runs, so fn must own what it uses: callers capture copies
// or shared pointers, not references or this.
template <typename F>
void QtReporter::Post(F&& fn) {
  QObject* ctx = context_.data();
  if (!ctx) return;
  if (QThread::currentThread() == ctx->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(ctx, std::forward<F>(fn), Qt::QueuedConnection);
}

// The caller is blocked until fn has run, so fn may capture references to its locals. The thread
// check is essential, since a blocking queued call to one's own thread deadlocks.
template <typename F>
void QtReporter::Call(F&& fn) {
  QObject* ctx = context_.data();
  if (!ctx) return;
  if (QThread::currentThread() == ctx->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(ctx, std::forward<F>(fn), Qt::BlockingQueuedConnection);
}

void QtReporter::AddRecordBatch(RowBatch batch) {
  if (batch.rows.empty() && !batch.first) return;
  auto rows = std::make_shared<RowBatch>(std::move(batch));
  WorkerMessageSink* sink = sink_;
  QObject* ctx = context_.data();
  if (!ctx) return;
  // Delivered without counting: waiting here for the window to take batches would block the thread
  // that takes them.
  if (QThread::currentThread() == ctx->thread()) {
    sink->OnAddRecordRows(*rows);
    return;
  }
  auto counters = counters_;
  {
    std::unique_lock<std::mutex> lock(counters->mutex);
    while (counters->batchesInFlight >= kMaxBatchesInFlight) {
      // The window may go away meanwhile; then nobody takes the batches.
      counters->taken.wait_for(lock, std::chrono::milliseconds(50));
      if (context_.isNull()) return;
    }
    ++counters->batchesInFlight;
  }
  while (!sentBatches_.empty() && sentBatches_.front().use_count() == 1) sentBatches_.pop_front();
  // The deque holds one share of the batch and the posted call another. A use count of 1, tested
  // above, thus means that the call has been run and destroyed.
  sentBatches_.push_back(rows);
  Post([sink, rows, counters] {
    sink->OnAddRecordRows(*rows);
    {
      std::lock_guard<std::mutex> lock(counters->mutex);
      --counters->batchesInFlight;
    }
    counters->taken.notify_one();
  });
}

void QtReporter::AddLogLine(const std::string& text, bool continueLine) {
  WorkerMessageSink* sink = sink_;
  Post([sink, text, continueLine] { sink->OnAddLogLine(text, continueLine); });
}

void QtReporter::StatusProgress(ProgressAction action, int64_t steps) {
  WorkerMessageSink* sink = sink_;
  if (action == ProgressAction::kStep) {
    auto counters = counters_;
    // A kStep call counts as one step whatever steps says. Three calls before the event runs see
    // 0, 1 and 2, so the first alone posts, and the event then reports 3.
    if (counters->pendingSteps.fetch_add(1) != 0) return;  // an event is on its way; it takes this step too
    Post([counters, sink] {
      // The bar repaints at once when it moves: one move for all steps gathered.
      int64_t n = counters->pendingSteps.exchange(0);
      if (n > 0) sink->OnStatusProgress(ProgressAction::kStep, n);
    });
    return;
  }
  Post([sink, action, steps] { sink->OnStatusProgress(action, steps); });
}

void QtReporter::UpdateRecordCount(int64_t count) {
  auto counters = counters_;
  counters->recordCount.store(count);
  if (counters->recordCountPosted.exchange(true)) return;
  WorkerMessageSink* sink = sink_;
  Post([counters, sink] {
    // The flag is cleared before the count is read. A count stored after the read then finds the
    // flag clear and posts again; in the other order the last count could be lost.
    counters->recordCountPosted.store(false);
    sink->OnUpdateRecordCount(counters->recordCount.load());
  });
}

void QtReporter::UpdateMemoryUse() {
  auto counters = counters_;
  if (counters->memoryPosted.exchange(true)) return;
  WorkerMessageSink* sink = sink_;
  Post([counters, sink] {
    counters->memoryPosted.store(false);
    sink->OnUpdateMemoryUse();
  });
}

void QtReporter::ShowScript(const std::string& script) {
  WorkerMessageSink* sink = sink_;
  Post([sink, script] { sink->OnShowDdlScript(script); });
}

void QtReporter::ScanComplete() {
  WorkerMessageSink* sink = sink_;
  Call([sink] { sink->BuildObjectTree(); });
}

void QtReporter::RecordCountDialog(int action) {
  WorkerMessageSink* sink = sink_;
  Post([sink, action] { sink->OnRecordCountDialog(action); });
}

void QtReporter::TableSaved(int32_t tableId) {
  WorkerMessageSink* sink = sink_;
  Post([sink, tableId] { sink->OnTableSaved(tableId); });
}

void QtReporter::ThreadFinished() {
  WorkerMessageSink* sink = sink_;
  Post([sink] { sink->OnThreadFinishedReport(); });
}

// The answer stays false, as if cancelled, when the window is gone and the call is dropped.
bool QtReporter::AskVersion(DatabaseVersion& version) {
  bool answer = false;
  WorkerMessageSink* sink = sink_;
  Call([sink, &version, &answer] { answer = sink->AskVersion(version); });
  return answer;
}

bool QtReporter::AskServer(tasks::SaveRequest& request) {
  bool answer = false;
  WorkerMessageSink* sink = sink_;
  Call([sink, &request, &answer] {
    tasks::SaveQuestions* questions = sink->Questions();
    answer = questions && questions->AskServer(request);
  });
  return answer;
}

void QtReporter::AskFileStream(AppState& state) {
  WorkerMessageSink* sink = sink_;
  Call([sink, &state] {
    if (tasks::SaveQuestions* questions = sink->Questions()) questions->AskFileStream(state);
  });
}

void QtReporter::ShowMessage(const std::string& line1, const std::string& line2) {
  WorkerMessageSink* sink = sink_;
  Call([sink, &line1, &line2] { sink->ShowMessage(line1, line2); });
}

}  // namespace mq::app
