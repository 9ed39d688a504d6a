// RecoverThread: the one worker thread. It runs the one task it was given
// (recover_tasks.h), reports through its own QtReporter and ends; the application
// object deletes it once the thread has really finished.
#pragma once

#include <QThread>
#include <memory>

#include "app/worker_messages.h"
#include "tasks/recover_tasks.h"
#include "tasks/worker_session.h"

namespace mq {
class DatabaseFiles;
}

namespace mq::app {

class RecoverThread : public QThread {
  Q_OBJECT
 public:
  // REQUIRES: engine, session and hooks outlive the thread.
  RecoverThread(DatabaseFiles& files, tasks::WorkerSession& session, const tasks::EngineHooks& hooks,
                 tasks::RecoverRequest request, QObject* context, WorkerMessageSink* sink);
  ~RecoverThread() override;

  QtReporter& reporter() { return reporter_; }

 protected:
  void run() override;

 private:
  DatabaseFiles& files_;
  tasks::WorkerSession& session_;
  const tasks::EngineHooks& hooks_;
  const tasks::RecoverRequest request_;
  QtReporter reporter_;
};

}  // namespace mq::app
