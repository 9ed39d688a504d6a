// SingleInstance: only one instance of the program runs per user. The first instance
// holds a lock file (the counterpart of the mutex "CSingleInstanceApp") and publishes
// its main window through a local socket named after the application (the counterpart
// of the mapping "CInstanceChecker_MMF_" + application name), both in one folder: a
// later start that meets the lock always finds the socket beside it, whatever its
// temporary folder. A second start finds the socket, asks the first instance to bring
// its window to the front (and to open the data file it was given, if any), and ends.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLocalServer;
class QWidget;

namespace mq::app {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // appName forms the socket and lock names; folder holds the lock file and the socket
  // (the user's runtime folder when empty).
  explicit SingleInstance(const QString& appName, const QString& folder = QString(), QObject* parent = nullptr);
  ~SingleInstance() override;

  // "CInstanceChecker_MMF_" + application name, made safe as a socket name and
  // distinct per user.
  QString BuildMappingName() const;
  // The socket's path: the mapping name in the lock's folder.
  QString SocketPath() const;
  // True when a first instance answers on the socket.
  bool FindPreviousInstance();
  // Asks the first instance to bring its window to the front and, when `file` is given,
  // to open it (a relative path is taken from this process's folder); true when it
  // confirmed.
  bool ActivateOtherInstance(const QString& file = QString());
  // Takes the lock of the running instance (the named mutex). False when another
  // process holds it.
  bool AcquireInstanceLock();
  // Publishes `window`: later starts bring it to the front. False when another
  // instance already publishes.
  bool PublishMainWindow(QWidget* window);

  // Brings a window to the front: restored when minimized, raised, activated.
  static void BringToFront(QWidget* window);

 signals:
  // A later start asked for the window (after it was brought to the front).
  void activationRequested();
  // A later start handed over the data file it was given (an absolute path).
  void fileHanded(const QString& path);

 private:
  void OnNewConnection();

  QString appName_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  QPointer<QWidget> window_;
};

enum class StartupGate { kRun, kActivatedOther, kEndSilently };

// Start-up's single-instance check: kActivatedOther when a first instance answered (it
// came to the front), kEndSilently when another process holds the lock without
// answering, kRun when this process is the first (it then holds the lock; publish the
// main window with checker.PublishMainWindow once it exists). `file`: the data file of
// this start, handed to the first instance.
StartupGate CheckSingleInstance(SingleInstance& checker, const QString& file = QString());

}  // namespace mq::app
