/*
 * Checks a server for a newer version and downloads the installer, with both addresses built from
 * the product's settings. A check blocks its caller in a local event loop, reads a short version
 * text and turns its first two lines into a result code. A download runs on signals: data goes in
 * chunks to a temporary file, the view is told of the progress, and the file gets its final name
 * only once the transfer has passed its checks. A started download ends in EndDownload, which
 * clears the shared state (reply_, partFile_, view_) before it emits downloadFinished, while an
 * attempt that fails before the request emits the signal from the event loop.
 */
#include "app/auto_updater.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <array>
#include <cstdio>

#include "app/app_object.h"

namespace mq::app {

#ifdef MQ_PROGRAM_VERSION
// The build may set the version. It counts as the installed one when the settings hold no Version.
const char* const kProgramVersion = MQ_PROGRAM_VERSION;
#else
const char* const kProgramVersion = "4.1.0.0";
#endif

namespace {

QString SizeText(qint64 count) { return QString::fromStdString(AppObject::FormatByteSize(count)); }

// Up to four components; a run of dots is one separator, dots at the ends are ignored.
bool ParseVersion(const QString& text, std::array<int, 4>& out) {
  const QStringList parts = text.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.size() > 4) return false;
  out = {0, 0, 0, 0};
  for (int i = 0; i < parts.size(); ++i) {
    // Needed before toInt, which would also accept a sign, as in "-1".
    if (!IsAllDigits(parts[i])) return false;
    bool ok = false;
    out[static_cast<size_t>(i)] = parts[i].toInt(&ok, 10);
    if (!ok) return false;  // too large for an int
  }
  return true;
}

// The next line of the text as a text reader hands it out: a line exists while bytes
// are left; its break (and a carriage return before it) is not part of it.
bool NextLine(const QByteArray& text, qsizetype& pos, QByteArray& line) {
  // pos is one past the last break, so a text that ends in a line break gives no extra empty line
  // after it.
  if (pos >= text.size()) return false;
  qsizetype end = text.indexOf('\n', pos);
  if (end < 0) end = text.size();
  line = text.mid(pos, end - pos);
  if (line.endsWith('\r')) line.chop(1);
  pos = end + 1;
  return true;
}

QString InstallerSuffix() {
  // A setting that is present but empty is kept, so an installer can have no suffix; only a
  // missing one gives ".exe".
  const QVariant v = ProductSetting(QStringLiteral("InstallerSuffix"));
  return v.isValid() ? v.toString() : QStringLiteral(".exe");
}

QString ExeName() { return ProductSetting(QStringLiteral("ExeName")).toString(); }

// A Version setting that is present but empty gives an empty string, which CheckForUpdate answers
// with kUpdateNoInstalled.
QString InstalledVersion() {
  const QVariant v = ProductSetting(QStringLiteral("Version"));
  return v.isValid() ? v.toString() : QString::fromUtf8(kProgramVersion);
}

QNetworkRequest MakeRequest(const QUrl& url, int timeout) {
  QNetworkRequest request(url);
  // A redirect may not lead to another host; that counts as a failure to open.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  // A cached text could hide a version published since.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // Ends a transfer that stalls, so the local loop in CheckForUpdate doesn't wait for ever on a
  // silent server.
  request.setTransferTimeout(timeout);
  // The bytes as the server stores them: a length then counts what is written.
  request.setRawHeader("Accept-Encoding", "identity");
  return request;
}

// A name in the folder that no file has yet: "N.exe", then "N (1).exe", ...
QString UniquePath(const QString& folder, const QString& fileName) {
  const QDir dir(folder);
  QString candidate = dir.filePath(fileName);
  const QFileInfo info(fileName);
  // Only the last suffix is split off, so "setup.1.exe" becomes "setup.1 (1).exe".
  const QString base = info.completeBaseName();
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  for (int i = 1; QFileInfo::exists(candidate); ++i)
    candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(i).arg(suffix));
  return candidate;
}

QString DownloadFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // The temporary folder takes over when the system names no download folder or the named one
  // doesn't exist.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::tempPath();
  return folder;
}

}  // namespace

// Opens the settings anew on each call, so callers see changes made while the program runs. A
// missing name gives an invalid QVariant, which callers use to choose their fallback.
QVariant ProductSetting(const QString& name) {
  QSettings settings(QStringLiteral("Marquon"), QStringLiteral("Marquon Tessaly SQL Recovery"));
  return settings.value(name);
}

// Accepts only 0 to 9, not the digits of other scripts. An empty text passes, so callers that need
// a number must rule it out first, as ParseVersion does by skipping empty parts.
bool IsAllDigits(const QString& text) {
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// Gives 2 for a higher first component, 1 for a higher later one, 0 for equal and -1 for older;
// -21 and -22 mean that the offered or the installed text is not a version. Components compare as
// numbers, so "4.10" against "4.9" gives 1.
int CompareVersions(const QString& offered, const QString& installed) {
  std::array<int, 4> o{}, i{};
  if (!ParseVersion(offered, o)) return -21;
  if (!ParseVersion(installed, i)) return -22;
  if (o[0] > i[0]) return 2;
  if (o[0] < i[0]) return -1;
  for (size_t k = 1; k < 4; ++k)
    if (o[k] != i[k]) return o[k] > i[k] ? 1 : -1;
  return 0;
}

VersionOffer EvaluateVersionText(const QByteArray& text, const QString& installed) {
  const QByteArray bounded = text.left(kVersionTextLimit);
  VersionOffer offer;
  qsizetype pos = 0;
  QByteArray line;
  int r1 = 0;
  if (NextLine(bounded, pos, line)) {
    offer.lines = 1;
    offer.offered = QString::fromLatin1(line.left(7));
    r1 = CompareVersions(offer.offered, installed);
  }
  int result = r1;
  if (NextLine(bounded, pos, line)) {
    const QString offered2 = QString::fromLatin1(line.left(7));
    const int r2 = CompareVersions(offered2, installed);
    offer.lines = 2;
    offer.secondLine = offered2;
    result = r1 == 1 ? 3 : r2;
    if (r2 == 1 || r2 == -1) offer.offered = offered2;
  }
  // The negative parse codes end up as kUpdateMalformed. A text without any line leaves the result
  // at 0 and so counts as up to date.
  if (result == 1 || result == 2 || result == 3)
    offer.result = result;
  else if (result == 0 || result == -1)
    offer.result = kUpdateUpToDate;
  else
    offer.result = kUpdateMalformed;
  return offer;
}

ProgressTexts DownloadProgressTexts(qint64 total, qint64 size, qint64 elapsedMs, qint64& divisor) {
  // Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2. Below half a second the
  // result is 0 and divisor keeps its earlier value, so the rate never divides by zero.
  const qint64 seconds = (elapsedMs + 500) / 1000;
  if (seconds != 0) divisor = seconds;
  ProgressTexts t;
  if (size > 0)
    t.elapsed = QStringLiteral("%1 sec(%2 of %3 copied)").arg(seconds).arg(SizeText(total), SizeText(size));
  else
    t.elapsed = QStringLiteral("%1 Ko in %2 sec").arg(total / 1024).arg(seconds);
  // 3000000 bytes after 2600 ms are divided by 3 seconds: 1000000 bytes, shown as "976.56 KB/sec".
  t.rate = SizeText(total / std::max<qint64>(divisor, 1)) + QStringLiteral("/sec");
  return t;
}

AutoUpdater::AutoUpdater(QObject* parent) : QObject(parent) {
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // The function shares ownership of the clock, which therefore lives as long as nowMs_ holds it.
  nowMs_ = [clock] { return clock->elapsed(); };
}

AutoUpdater::~AutoUpdater() {
  // Dropped first, so that ending the transfer can't reach a view that may already be gone.
  view_ = nullptr;
  CloseSession();
}

QString AutoUpdater::BaseAddress() {
  QString base = ProductSetting(QStringLiteral("UpdateBaseAddress")).toString().trimmed();
  // FileAddress joins the parts without checking for a slash, so the base must end in one.
  if (!base.isEmpty() && !base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  return base;
}

// The file lies in a folder of its own name: the name "N" with ".txt" ends in "N/N.txt". An empty
// base, a missing host or a scheme other than http and https gives an invalid URL, which callers
// test with isValid().
QUrl AutoUpdater::FileAddress(const QString& base, const QString& exeName, const QString& suffix) {
  if (base.isEmpty()) return {};
  QUrl url(base + exeName + QLatin1Char('/') + exeName + suffix, QUrl::TolerantMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return {};
  return url;
}

int AutoUpdater::CheckForUpdate(const QString& baseAddress) {
  if (baseAddress.isEmpty()) return kUpdateNoConnection;
  const QString installed = InstalledVersion();
  if (installed.isEmpty()) return kUpdateNoInstalled;
  m_szExeName = ExeName();
  const QUrl url = FileAddress(baseAddress, m_szExeName, QStringLiteral(".txt"));
  if (!url.isValid()) return kUpdateNoConnection;
  if (checkReply_) return kUpdateCannotOpen;  // one check at a time

  QNetworkReply* reply = session_.get(MakeRequest(url, transferTimeout_));
  // Kept in a member so that CloseSession can abort the check while the loop below runs; the abort
  // emits finished, which ends the loop.
  checkReply_ = reply;
  QByteArray text;
  bool full = false;
  QEventLoop loop;
  connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    const qint64 room = kVersionTextLimit - text.size();
    text += reply->read(room);
    // A longer text is cut here; the rest is not fetched.
    if (text.size() >= kVersionTextLimit && !full) {
      // Set before abort(), which leaves a cancel error on the reply: full is what tells this
      // deliberate stop from a failed transfer in the test of ok.
      full = true;
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A reply that has already finished won't emit the signal again, and the loop would never end.
  if (!reply->isFinished()) loop.exec();
  // Only a 2xx answer carries a version text; an error page, a redirect that was not
  // followed, or no answer at all is a server that could not be reached.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const bool ok = (full || reply->error() == QNetworkReply::NoError) && status >= 200 && status < 300;
  if (!ok && reply->error() != QNetworkReply::OperationCanceledError)
    std::printf("ERROR!  %s\n", qPrintable(reply->errorString()));
  reply->deleteLater();
  checkReply_ = nullptr;
  if (!ok) return kUpdateNoConnection;

  const VersionOffer offer = EvaluateVersionText(text, installed);
  // With no line in the answer, the versions of an earlier check stay as they are.
  if (offer.lines > 0) m_szOfferedVersion = offer.offered;
  if (offer.lines > 1) m_szSecondLineVersion = offer.secondLine;
  return offer.result;
}

void AutoUpdater::DownloadUpdate(const QString& baseAddress, DownloadView* view) {
  // Queued, so the caller gets control back before the signal arrives, as it does when a transfer
  // has started.
  auto endLater = [this](int result) {
    QMetaObject::invokeMethod(this, [this, result] { emit downloadFinished(result); }, Qt::QueuedConnection);
  };
  // One download at a time: a call during a running transfer changes nothing and emits no signal
  // of its own.
  if (reply_) return;
  m_szExeName = ExeName();
  // Saved under the name's last part only: a name with folders in it stays in the folder.
  const QString fileName = QFileInfo(m_szExeName + InstallerSuffix()).fileName();
  const QUrl url = FileAddress(baseAddress, m_szExeName, InstallerSuffix());
  if (!url.isValid()) return endLater(kUpdateNoConnection);
  view_ = view;
  if (view_) view_->SetStatusLine(QStringLiteral("Getting Internet Session"));
  m_dwInstallerSize = 0;
  // A cancel flag that is already set stops the attempt before a file is created or a request is
  // sent.
  if (state_.m_bUpdateCancelled) {
    view_ = nullptr;
    return endLater(kUpdateCannotOpen);
  }

  // Written under a temporary name beside its final place; renamed only when complete.
  const QString folder = downloadFolder_.isEmpty() ? DownloadFolder() : downloadFolder_;
  partFile_ = std::make_unique<QTemporaryFile>(QDir(folder).filePath(QStringLiteral(".update-XXXXXX.part")));
  if (!partFile_->open()) {
    if (view_) view_->SetStatusLine(QStringLiteral("Download failed: ") + partFile_->errorString());
    partFile_.reset();
    view_ = nullptr;
    return endLater(kUpdateDownloadFailed);
  }
  finalPath_ = QDir(folder).filePath(fileName);
  total_ = 0;
  // Starts at 1 so that the rate has a divisor until the first rounded second has passed.
  divisor_ = 1;
  failure_.clear();
  started_ = nowMs_();
  reply_ = session_.get(MakeRequest(url, transferTimeout_));
  // Limits how much unread data Qt holds in memory if the disk is slower than the network.
  reply_->setReadBufferSize(16 * kDownloadChunk);
  if (view_) {
    view_->SetProgress(0, 0);
    view_->SetStatusLine(QStringLiteral("Downloading files ..."));
    view_->SetSourceLine(fileName + QStringLiteral(" from ") + url.host());
  }
  connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
    // An error answer's length is its page's, not the installer's.
    const QVariant length =
        reply_ && AnswerIsInstaller() ? reply_->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    // 0 stands for an unknown length: the progress line then shows no total, and
    // OnDownloadFinished skips its size check.
    m_dwInstallerSize = length.isValid() ? length.toLongLong() : 0;
    if (view_) view_->SetProgress(0, m_dwInstallerSize);
  });
  connect(reply_, &QNetworkReply::readyRead, this, &AutoUpdater::OnDownloadData);
  connect(reply_, &QNetworkReply::finished, this, &AutoUpdater::OnDownloadFinished);
}

// Needs a non-null reply_. Without an HTTP status the attribute converts to 0, which is not a
// success either.
bool AutoUpdater::AnswerIsInstaller() const {
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  return status >= 200 && status < 300;
}

void AutoUpdater::OnDownloadData() {
  if (!reply_ || !partFile_) return;
  // The page of an error answer is not copied: the download fails with the status.
  if (!AnswerIsInstaller()) {
    reply_->skip(reply_->bytesAvailable());
    return;
  }
  // reply_ is tested again on each pass because ShowProgress calls into the view, and a cancel
  // from there would clear it.
  while (reply_ && reply_->bytesAvailable() > 0) {
    if (state_.m_bUpdateCancelled) {
      CancelDownload();
      return;
    }
    const QByteArray chunk = reply_->read(kDownloadChunk);
    if (chunk.isEmpty()) break;
    if (partFile_->write(chunk) != chunk.size()) {
      // Stored before abort(), which emits finished: OnDownloadFinished then reports the write
      // error and not the abort's own text.
      failure_ = partFile_->errorString();
      reply_->abort();
      return;
    }
    total_ += chunk.size();
    ShowProgress();
  }
}

void AutoUpdater::ShowProgress() {
  if (!view_) return;
  const ProgressTexts texts = DownloadProgressTexts(total_, m_dwInstallerSize, nowMs_() - started_, divisor_);
  view_->SetElapsedLine(texts.elapsed);
  view_->SetRateLine(texts.rate);
  view_->SetProgress(total_, m_dwInstallerSize);
}

void AutoUpdater::OnDownloadFinished() {
  if (!reply_) return;
  // A cancel that coincides with the end still discards the data: the part file goes and
  // m_strInstallerPath is not set.
  if (state_.m_bUpdateCancelled) return EndDownload(kUpdateDownloaded);
  // Takes what is still in the reply's buffer, which must be written before the sizes are
  // compared.
  OnDownloadData();
  if (!reply_) return;
  // Each test runs only while failure_ is empty, so the first cause found is the one shown.
  if (failure_.isEmpty() && reply_->error() != QNetworkReply::NoError) failure_ = reply_->errorString();
  if (failure_.isEmpty() && !AnswerIsInstaller())
    failure_ = QStringLiteral("the server answered %1")
                   .arg(reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
  // Catches a transfer that ended without an error but too early or too late, such as 700 bytes
  // where 1000 were announced.
  if (failure_.isEmpty() && m_dwInstallerSize > 0 && total_ != m_dwInstallerSize)
    failure_ = QStringLiteral("the transfer ended after %1 of %2 bytes").arg(total_).arg(m_dwInstallerSize);
  // Data may still sit in the file's buffer; a full disk can show up only here, before the file
  // gets its final name.
  if (failure_.isEmpty() && !partFile_->flush()) failure_ = partFile_->errorString();
  if (failure_.isEmpty()) {
    partFile_->close();
    const QFileInfo target(finalPath_);
    // Chosen only now, so a file that appeared under that name during the transfer is taken into
    // account.
    const QString path = UniquePath(target.path(), target.fileName());
    if (partFile_->rename(path)) {
      // Without this, EndDownload would delete the finished installer together with partFile_.
      partFile_->setAutoRemove(false);
      finalPath_ = path;
    } else {
      failure_ = partFile_->errorString();
    }
  }
  if (!failure_.isEmpty()) {
    // The lines and the bar keep what was copied of what was expected.
    ShowProgress();
    if (view_) view_->SetStatusLine(QStringLiteral("Download failed: ") + failure_);
    return EndDownload(kUpdateDownloadFailed);
  }
  if (view_) {
    // Fills the bar even when the length was unknown and m_dwInstallerSize is 0.
    view_->SetProgress(total_, total_);
    view_->SetStatusLine(QStringLiteral("Download completed"));
  }
  // Set before EndDownload, so that receivers of downloadFinished can already read the path.
  state_.m_strInstallerPath = finalPath_;
  EndDownload(kUpdateDownloaded);
}

void AutoUpdater::EndDownload(int result) {
  QNetworkReply* reply = reply_;
  // Cleared before anything else, so a nested call finds no transfer to end.
  reply_ = nullptr;
  if (reply) {
    // Must come before abort(), which would otherwise call OnDownloadFinished through the finished
    // signal.
    reply->disconnect(this);
    if (!reply->isFinished()) reply->abort();
    // Deferred because this can run inside one of the reply's own signals.
    reply->deleteLater();
  }
  partFile_.reset();  // a partial file is removed with it
  view_ = nullptr;
  // Comes last, when all state is cleared, so a receiver may start the next download directly.
  emit downloadFinished(result);
}

void AutoUpdater::CancelDownload() {
  if (reply_) EndDownload(kUpdateDownloaded);
}

void AutoUpdater::DetachView(const DownloadView* view) {
  // Compares first, so a view from an earlier download can't detach the one in use now.
  if (view_ == view) view_ = nullptr;
}

void AutoUpdater::CloseSession() {
  if (checkReply_) checkReply_->abort();
  CancelDownload();
}

}  // namespace mq::app
