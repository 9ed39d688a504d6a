// AutoUpdater: the online update agent. It asks the update server whether a newer
// version of the installed program is offered (a short version text) and downloads the
// installer of that version. Addresses below the base address, for ExeName N:
//   N/N.txt              the version text: one or two lines, the first seven characters
//                        of a line a dotted version, the eighth a separator
//   N/N + InstallerSuffix the installer (suffix ".exe" unless the setting names another)
// Its values come from the product's settings: UpdateBaseAddress (no address: "no
// connection"), ExeName, Version (default: this build's version), InstallerSuffix.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>

class QTemporaryFile;

namespace mq::app {

// Result codes of CheckForUpdate and DownloadUpdate.
enum UpdateResult : int {
  kUpdateMalformed = 0,        // check: a version is malformed
  kUpdateDownloaded = 0,       // download: done (or cancelled)
  kUpdateMinor = 1,            // a newer version of the same major number
  kUpdateMajor = 2,            // a newer major version (a paid upgrade)
  kUpdateSecondLine = 3,       // the first line offers a newer version, a second line exists
  kUpdateNoConnection = 4,     // no address, or no version text obtained from the server
  kUpdateCannotOpen = 5,       // the installer request could not be opened
  kUpdateDownloadFailed = 7,   // the installer could not be downloaded
  kUpdateNoInstalled = 8,      // no installed version
  kUpdateUpToDate = 9,
};

// The version text is read up to this many bytes; the rest is ignored.
constexpr int kVersionTextLimit = 4096;
// The download reads and writes in chunks of this size; texts follow every chunk.
constexpr int kDownloadChunk = 4096;

extern const char* const kProgramVersion;

// A value of the product's settings (invalid when missing).
QVariant ProductSetting(const QString& name);

// True when every character is a decimal digit (an empty text too).
bool IsAllDigits(const QString& text);
// 2: offered major greater; 1: offered newer within the major; 0: equal; -1: older;
// -21: the offered version is malformed; -22: the installed one is.
int CompareVersions(const QString& offered, const QString& installed);

struct VersionOffer {
  int result = kUpdateMalformed;
  int lines = 0;  // lines read, at most two
  QString offered, secondLine;
};
// The result of a check from the version text the server sent and the installed version.
VersionOffer EvaluateVersionText(const QByteArray& text, const QString& installed);

// The download page's elapsed and rate lines after `total` bytes of `size` (0: unknown)
// in `elapsedMs`. Seconds are rounded half up; the rate divides by them, or by the last
// non-zero count kept in `divisor` (1 at the start).
struct ProgressTexts {
  QString elapsed, rate;
};
ProgressTexts DownloadProgressTexts(qint64 total, qint64 size, qint64 elapsedMs, qint64& divisor);

// The update's shared flags: cancelled is 1 before any download, 0 while one runs and
// after it ended, 1 again after a confirmed cancel; running is 1 from the start of a
// download until it ends without a cancel. installerPath is set by a complete download.
struct UpdateState {
  std::atomic<int> m_bUpdateRunning{0};
  std::atomic<int> m_bUpdateCancelled{1};
  QString m_strInstallerPath;
};

// The lines of the download page the agent writes.
class DownloadView {
 public:
  virtual ~DownloadView() = default;
  virtual void SetStatusLine(const QString& text) = 0;
  virtual void SetSourceLine(const QString& text) = 0;
  virtual void SetElapsedLine(const QString& text) = 0;
  virtual void SetRateLine(const QString& text) = 0;
  // total 0: the length is unknown.
  virtual void SetProgress(qint64 done, qint64 total) = 0;
};

class AutoUpdater : public QObject {
  Q_OBJECT
 public:
  explicit AutoUpdater(QObject* parent = nullptr);
  ~AutoUpdater() override;

  UpdateState& State() { return state_; }
  QString OfferedVersion() const { return m_szOfferedVersion; }
  QString SecondLineVersion() const { return m_szSecondLineVersion; }

  // The settings' base address, with "/" added when it has none at its end.
  static QString BaseAddress();
  // The address of ExeName's file with the given suffix below base; invalid when base
  // is empty or not http(s).
  static QUrl FileAddress(const QString& base, const QString& exeName, const QString& suffix);

  // Fetches the version text and compares it with the installed version. Waits for the
  // answer, serving the thread's events meanwhile. Every failure to obtain the text
  // (no such host, refused, timed out, TLS, a redirect to another host, an HTTP error
  // status, a cut answer) is kUpdateNoConnection; text that holds no version is
  // kUpdateMalformed.
  int CheckForUpdate(const QString& baseAddress);

  // Starts the installer's download into the user's download (or temporary) folder;
  // downloadFinished carries the result. The view receives the page's texts until the
  // download ends or it is detached.
  void DownloadUpdate(const QString& baseAddress, DownloadView* view);
  bool DownloadRunning() const { return reply_ != nullptr; }
  // Stops the transfer at once; the partial file is deleted.
  void CancelDownload();
  void DetachView(const DownloadView* view);
  // Ends every transfer of the agent (the check's and the download's).
  void CloseSession();

  // Where installers are saved; empty: the user's download folder, else the temporary one.
  void SetDownloadFolder(const QString& folder) { downloadFolder_ = folder; }

  // The clock the download's elapsed time is read from, in milliseconds (tests set one).
  void SetClock(std::function<qint64()> nowMs) { nowMs_ = std::move(nowMs); }

  // Waits at most this long for the server's answers (milliseconds).
  void SetTransferTimeout(int ms) { transferTimeout_ = ms; }

 signals:
  void downloadFinished(int result);

 private:
  // The answer is a success (2xx), not an error page.
  bool AnswerIsInstaller() const;
  void OnDownloadData();
  void OnDownloadFinished();
  void EndDownload(int result);
  void ShowProgress();

  UpdateState state_;
  QNetworkAccessManager session_;
  QString m_szExeName, m_szOfferedVersion, m_szSecondLineVersion;
  qint64 m_dwInstallerSize = 0;
  int transferTimeout_ = 30000;
  QString downloadFolder_;
  QPointer<QNetworkReply> checkReply_;

  // The running download.
  QPointer<QNetworkReply> reply_;
  DownloadView* view_ = nullptr;
  std::unique_ptr<QTemporaryFile> partFile_;
  QString finalPath_;
  std::function<qint64()> nowMs_;
  qint64 started_ = 0;
  qint64 total_ = 0;
  qint64 divisor_ = 1;
  QString failure_;
};

}  // namespace mq::app
