#include "app/recover_thread.h"

#include "app/recover_tasks.h"
#include "engine/engine.h"

namespace mq::app {

CRecoverThread::CRecoverThread(CDivOvurizedTool& engine, WorkerSession& session, const EngineHooks& hooks,
                               QObject* context, WorkerMessageSink* sink)
    : engine_(engine), session_(session), hooks_(hooks), reporter_(context, sink) {}

CRecoverThread::~CRecoverThread() { wait(); }

void CRecoverThread::run() {
  engine_.SetReporter(reporter_);
  RunRecoverTask(engine_, session_, hooks_);
  reporter_.Flush();
}

}  // namespace mq::app
