#include "app/recover_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include "engine/files/database_files.h"
#include "tasks/recover_tasks.h"

namespace mq::app {

namespace {
constexpr int kWorkerNice = 5;
}  // namespace

RecoverThread::RecoverThread(DatabaseFiles& files, tasks::WorkerSession& session, const tasks::EngineHooks& hooks,
                             tasks::RecoverRequest request, QObject* context, WorkerMessageSink* sink)
    : files_(files), session_(session), hooks_(hooks), request_(std::move(request)), reporter_(context, sink) {}

RecoverThread::~RecoverThread() { wait(); }

void RecoverThread::run() {
  // The worker (and the decoding threads it starts, which inherit this) yields to the
  // window's thread, so that the window answers at once while rows are read.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
  files_.SetReporter(reporter_);
  tasks::RunRecoverTask(files_, reporter_, session_, hooks_, request_);
}

}  // namespace mq::app
