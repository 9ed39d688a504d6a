#include "app/app_object.h"

#include "app/auto_updater.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "engine/reporter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStandardPaths>
#include <cstdio>

namespace mq::app {

AppObject::AppObject(QObject* parent)
    : QObject(parent), hooks_(tasks::DefaultEngineHooks(
          QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation).toStdString())), opener_(PosixFileOpener()) {
  state_.m_bIdle = 1;
}

AppObject::~AppObject() {
  if (worker_) {
    state_.m_bStopRequested = 1;
    // The worker may wait for an answer from this thread: serve events until it ends.
    while (!worker_->isFinished()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      worker_->wait(5);
    }
    worker_.reset();
  }
  if (files_) files_->SetReporter(idleReporter_);
}

Status AppObject::TryOpenDataFile(const std::string& path) const {
  Status status;
  if (!opener_(path, &status) && status.ok()) status = Status::IoError(path + ": cannot be opened");
  return status;
}

void AppObject::DetectChosenVersion(const std::string& path) {
  DatabaseFiles::DetectDatabaseVersion(state_, path, opener_, {}, &chosenBoot_);
  chosenBootPath_ = path;
}

bool AppObject::OpenDataFile(const std::string& path) {
  if (!IsIdle() || worker_) return false;
  if (files_) {
    files_->ClosePrimaryFile();
    files_.reset();
  }
  state_.m_arrDataFiles.clear();
  state_.m_bCatalogReadFailed = 0;
  state_.m_strFilePath = path;
  size_t slash = path.find_last_of('/');
  state_.m_strFileName = slash == std::string::npos ? path : path.substr(slash + 1);
  state_.m_strFileFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  state_.m_strOpenFileName = state_.m_strFileName;
  session_.m_bCatalogRead = 0;
  session_.m_arrCountTableNames.clear();
  session_.m_arrCountTableIds.clear();
  files_ = std::make_unique<DatabaseFiles>(state_, idleReporter_, opener_);
  if (chosenBoot_ && chosenBootPath_ == path) files_->store().Keep(*chosenBoot_);
  chosenBoot_.reset();
  return true;
}

bool AppObject::StartWorker(QObject* context, WorkerMessageSink* sink, const tasks::RecoverRequest& request) {
  if (!IsIdle() || worker_ || !files_) return false;
  state_.m_bIdle = 0;
  state_.m_bStopRequested = 0;
  // Nothing but a scan has a catalog to work on: an engine without tables that has not
  // read its catalog (a new one, or one whose read failed) scans, whatever was clicked.
  // A catalog read whole that holds no table is saved for its other objects.
  const bool unread = files_->catalog().m_listTables.empty() && !session_.m_bCatalogRead;
  const tasks::RecoverRequest task = unread ? tasks::RecoverRequest(tasks::ScanTask{}) : request;
  worker_ = std::make_unique<RecoverThread>(*files_, session_, hooks_, task, context, sink);
  connect(worker_.get(), &QThread::finished, this, &AppObject::OnWorkerFinished,
          Qt::QueuedConnection);
  worker_->start();
  return true;
}

void AppObject::OnWorkerFinished() {
  if (!worker_ || !worker_->isFinished()) return;
  worker_->wait();
  if (files_) files_->SetReporter(idleReporter_);
  worker_.reset();
  state_.m_bIdle = 1;
  emit workerEnded();
}

void AppObject::WaitForWorker() {
  if (!worker_) return;
  QEventLoop loop;
  connect(this, &AppObject::workerEnded, &loop, &QEventLoop::quit);
  if (worker_) loop.exec();
}

void AppObject::RequestStopAndWait() {
  if (!worker_) return;
  state_.m_bStopRequested = 1;
  // A statement can run for minutes on the server: abandon it so that the worker sees
  // the stop now. The save closes its connection as it ends.
  session_.CancelSaveStatement();
  WaitForWorker();
}

std::string AppObject::FormatByteSize(int64_t count) {
  char buf[64];
  if (count / 1073741824 != 0) {
    std::snprintf(buf, sizeof buf, "%.2f GB", double(count) / 1073741824.0);
  } else if (count / 1048576 != 0) {
    std::snprintf(buf, sizeof buf, "%.2f MB", double(count) / 1048576.0);
  } else if (count / 1024 != 0) {
    std::snprintf(buf, sizeof buf, "%.2f KB", double(count) / 1024.0);
  } else {
    std::snprintf(buf, sizeof buf, "%.2f bytes", double(count));
  }
  return buf;
}

int AppObject::PumpWaitingMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return QCoreApplication::closingDown() ? 0 : 1;
}

void AppObject::InitInstance() {
  if (!m_pAutoUpdater) m_pAutoUpdater = std::make_unique<AutoUpdater>();
}

int AppObject::ExitInstance() {
  m_pAutoUpdater.reset();
  return 0;
}

std::optional<OpenedDatabase> AppObject::database() const {
  if (!files_) return std::nullopt;
  return OpenedDatabase(*files_);
}

}  // namespace mq::app
