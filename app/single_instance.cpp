#include "app/single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QApplication>
#include <QWidget>

namespace mq::app {
namespace {
constexpr int kConnectTimeoutMs = 1000;
constexpr int kReplyTimeoutMs = 2000;
// A later start sends one line: "activate", or "open " and the file's path
// percent-encoded (so a path holding a line break stays one line); the first instance
// answers "activated".
const QByteArray kActivate = "activate\n";
const QByteArray kOpen = "open ";
const QByteArray kActivated = "activated\n";
// The longest line taken: a path of PATH_MAX bytes, each encoded in three.
constexpr qint64 kMostLineBytes = 16 * 1024;
}  // namespace

SingleInstance::SingleInstance(const QString& appName, const QString& folder, QObject* parent)
    : QObject(parent), appName_(appName), folder_(folder) {
  if (folder_.isEmpty()) folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder_.isEmpty()) folder_ = QDir::tempPath();
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::BuildMappingName() const {
  QString name = QStringLiteral("CInstanceChecker_MMF_") + appName_;
  name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
  // One instance per user, as a session-local name on the original platform.
  return name + QStringLiteral("-") + QString::number(getuid());
}

QString SingleInstance::SocketPath() const { return QDir(folder_).filePath(BuildMappingName()); }

bool SingleInstance::FindPreviousInstance() {
  QLocalSocket socket;
  socket.connectToServer(SocketPath());
  const bool found = socket.waitForConnected(kConnectTimeoutMs);
  socket.abort();
  return found;
}

bool SingleInstance::ActivateOtherInstance(const QString& file) {
  QLocalSocket socket;
  socket.connectToServer(SocketPath());
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  if (file.isEmpty())
    socket.write(kActivate);
  else
    socket.write(kOpen + QFileInfo(file).absoluteFilePath().toUtf8().toPercentEncoding() + '\n');
  if (!socket.waitForBytesWritten(kReplyTimeoutMs)) return false;
  QByteArray reply;
  while (!reply.contains('\n') && socket.waitForReadyRead(kReplyTimeoutMs)) reply += socket.readAll();
  socket.disconnectFromServer();
  return reply == kActivated;
}

bool SingleInstance::AcquireInstanceLock() {
  if (lock_ && lock_->isLocked()) return true;
  QDir().mkpath(folder_);
  QString name = QStringLiteral("CSingleInstanceApp-") + BuildMappingName() + QStringLiteral(".lock");
  lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(name));
  // A lock left by a process that no longer runs is taken over.
  lock_->setStaleLockTime(0);
  return lock_->tryLock(0);
}

bool SingleInstance::PublishMainWindow(QWidget* window) {
  window_ = window;
  if (server_) return true;
  if (FindPreviousInstance()) return false;
  QDir().mkpath(folder_);
  const QString name = SocketPath();
  // A socket file left by an instance that ended abnormally would refuse the listen.
  QLocalServer::removeServer(name);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
  return true;
}

void SingleInstance::OnNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMostLineBytes) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(kMostLineBytes + 1);
      QString file;
      if (line.startsWith(kOpen) && line.endsWith('\n'))
        file = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(kOpen.size()).chopped(1)));
      if (line != kActivate && file.isEmpty()) {
        socket->abort();
        return;
      }
      BringToFront(window_);
      socket->write(kActivated);
      socket->flush();
      emit activationRequested();
      // Told from the event loop: opening the file may run dialogs, which must not run
      // inside this socket's signal.
      if (!file.isEmpty())
        QMetaObject::invokeMethod(this, [this, file] { emit fileHanded(file); }, Qt::QueuedConnection);
    });
  }
}

void SingleInstance::BringToFront(QWidget* window) {
  if (!window) return;
  // The last active popup of the window (a modal dialog) is the one to bring forward.
  QWidget* target = QApplication::activeModalWidget();
  if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
  if (target && target != window) {
    target->raise();
    target->activateWindow();
  }
}

StartupGate CheckSingleInstance(SingleInstance& checker, const QString& file) {
  if (checker.FindPreviousInstance()) {
    checker.ActivateOtherInstance(file);
    return StartupGate::kActivatedOther;
  }
  if (!checker.AcquireInstanceLock()) return StartupGate::kEndSilently;
  return StartupGate::kRun;
}

}  // namespace mq::app
