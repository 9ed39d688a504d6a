// AppObject: the application object, the hub of what the window,
// the worker and the engine share. It owns the engine's AppState, the engine of the
// opened database and the running worker; it starts a worker only when idle and becomes
// idle again only when the worker thread has really ended, so the engine is never used
// after it is deleted and no second worker runs beside the first.
#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "app/recover_thread.h"
#include "engine/app_state.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "platform/file_reader.h"
#include "tasks/recover_tasks.h"
#include "tasks/worker_session.h"

namespace mq {
class DatabaseFiles;
struct Page;
}  // namespace mq

namespace mq::app {

class AutoUpdater;

class AppObject : public QObject {
  Q_OBJECT
 public:
  explicit AppObject(QObject* parent = nullptr);
  // Stops a running worker and waits for it.
  ~AppObject() override;

  AppState& state() { return state_; }
  const AppState& state() const { return state_; }
  tasks::WorkerSession& session() { return session_; }
  tasks::EngineHooks& hooks() { return hooks_; }
  // The data files of the chosen database, their pages and the catalog the last scan
  // read; null before a file is chosen.
  DatabaseFiles* files() { return files_.get(); }
  const DatabaseFiles* files() const { return files_.get(); }
  // The opened database as the window reads it (its catalog and state); null before a scan.
  std::optional<OpenedDatabase> database() const;
  bool IsIdle() const { return state_.m_bIdle.load() != 0; }
  bool WorkerRunning() const { return worker_ != nullptr; }
  // How data files are opened (tests give in-memory files).
  void SetFileOpener(FileOpener opener) { opener_ = std::move(opener); }

  // Opens path as the next scan will and lets it go: Ok, or why it cannot be opened
  // (NotFound, AccessDenied, any other status). Nothing of the open database changes.
  Status TryOpenDataFile(const std::string& path) const;

  // Sets the version label and flags of a chosen file (DatabaseFiles::DetectDatabaseVersion),
  // its boot page kept for the engine OpenDataFile makes next for the same path, so that the
  // scan does not read that page again.
  void DetectChosenVersion(const std::string& path);

  // Chooses the primary data file of the next scan: the file fields of the state and a
  // new, empty engine (the old one is emptied and deleted). REQUIRES: idle.
  bool OpenDataFile(const std::string& path);

  // Starts the worker on the requested task. False when a worker runs, the program is
  // not idle or there is no engine.
  bool StartWorker(QObject* context, WorkerMessageSink* sink, const tasks::RecoverRequest& request);

  // Sets the stop request and runs the event loop until the worker has ended (the
  // worker's questions and reports are served meanwhile). Returns at once when idle.
  void RequestStopAndWait();
  // Runs the event loop until the worker has ended, without asking it to stop.
  void WaitForWorker();

  // Start-up creates the update agent, the end of the program deletes it.
  void InitInstance();
  int ExitInstance();
  std::unique_ptr<AutoUpdater> m_pAutoUpdater;

  // Fields of the user interface's own.
  int m_bKeepSession = 0;
  int m_bTreeSearchUsed = 0;
  std::string m_strMessageLine1, m_strMessageLine2;

  // "%.2f GB", "%.2f MB", "%.2f KB" or "%.2f bytes" of a byte count.
  static std::string FormatByteSize(int64_t count);
  // Runs the calling thread's waiting events; false when the application is quitting.
  static int PumpWaitingMessages();

 signals:
  // The worker thread has ended and the program is idle again.
  void workerEnded();

 private:
  void OnWorkerFinished();

  AppState state_;
  tasks::WorkerSession session_;
  tasks::EngineHooks hooks_;
  FileOpener opener_;
  NullReporter idleReporter_;
  std::unique_ptr<DatabaseFiles> files_;
  std::unique_ptr<RecoverThread> worker_;
  // The boot page DetectChosenVersion read, and the file it is of.
  std::unique_ptr<Page> chosenBoot_;
  std::string chosenBootPath_;
};

}  // namespace mq::app
