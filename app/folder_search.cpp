/*
 * Runs the search in two passes over the same tree. Run has CollectFolders fill folders_ depth
 * first, then lets SearchFolder read each listed folder again for data files, and after each one
 * hands found_ to the filesFound callback and starts over with an empty list. A stop noticed in
 * either pass empties what that pass has gathered, so a half-read folder is not reported. Only the
 * collecting pass counts progress. FindThread runs all this on its own thread and turns the
 * callbacks into signals.
 */
#include "app/folder_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QStorageInfo>

namespace mq::app {
namespace {

constexpr long kMsdosMagic = 0x4d44;
constexpr long kNtfs3Magic = 0x7366746e;
constexpr long kFuseBlkMagic = 0x65735546;  // ntfs-3g mounts as fuseblk
constexpr uint32_t kAttrHidden = 0x2;       // FAT and NTFS agree on the bit

enum class AttrKind { kNone, kFat, kNtfs };

// A failed statfs gives kNone, so on such a folder entries can be hidden by name only.
AttrKind FolderAttrKind(const QByteArray& folder) {
  struct statfs fs {};
  if (statfs(folder.constData(), &fs) != 0) return AttrKind::kNone;
  if (long(fs.f_type) == kMsdosMagic) return AttrKind::kFat;
  if (long(fs.f_type) == kNtfs3Magic || long(fs.f_type) == kFuseBlkMagic) return AttrKind::kNtfs;
  return AttrKind::kNone;
}

// An attribute that cannot be read counts as not hidden, so the entry stays in the search.
// O_NONBLOCK keeps the open from waiting when the path is a named pipe without a writer.
bool HasHiddenAttribute(const QByteArray& path, AttrKind kind) {
  if (kind == AttrKind::kFat) {
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    uint32_t attrs = 0;
    const bool ok = ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attrs) == 0;
    close(fd);
    return ok && (attrs & kAttrHidden);
  }
  if (kind == AttrKind::kNtfs) {
    uint32_t attrs = 0;
    if (getxattr(path.constData(), "system.ntfs_attrib", &attrs, sizeof attrs) == ssize_t(sizeof attrs))
      return attrs & kAttrHidden;
  }
  return false;
}

// type is readdir's d_type, which some file systems leave at DT_UNKNOWN; IsFolderEntry settles
// those cases.
struct Entry {
  QString name;
  unsigned char type;
};

// Reads a folder's entries whole, so that no folder stays open during the descent.
bool ListFolder(const QString& folder, std::vector<Entry>* out) {
  const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder);
  DIR* dir = opendir(path.constData());
  if (!dir) return false;
  while (const dirent* e = readdir(dir)) out->push_back({QFile::decodeName(e->d_name), e->d_type});
  closedir(dir);
  return true;
}

QString Join(const QString& folder, const QString& name) { return folder + QLatin1Char('/') + name; }

// Only links and unknown types cost a stat call. stat follows links, so a link to a folder counts
// as a folder and a dangling link does not.
bool IsFolderEntry(const QString& path, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_LNK && type != DT_UNKNOWN) return false;
  struct stat st {};
  return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Nanoseconds are cut to whole milliseconds: 5 s and 250999999 ns give 5250.
QDateTime FromTimestamp(const statx_timestamp& t) {
  return QDateTime::fromMSecsSinceEpoch(int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

// Milliseconds since the first call, from a clock that starts once per process. The first result
// can be 0, which is why lastProgressMs_ uses -1 for "nothing reported yet".
int64_t NowMs() {
  static const QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

}  // namespace

QString FormatFileTime(const QDateTime& time) {
  if (!time.isValid() || time.toMSecsSinceEpoch() <= 0) return {};
  return QLocale::system().toString(time.toLocalTime(), QLocale::ShortFormat);
}

bool IsHiddenName(const QString& name) { return name.startsWith(QLatin1Char('.')); }

bool IsHiddenEntry(const QString& path, const QString& name) {
  if (IsHiddenName(name)) return true;
  const QByteArray p = QFile::encodeName(path);
  const qsizetype slash = p.lastIndexOf('/');
  // For "/x.mdf" the slash is at 0 and the part before it would be empty, so the folder is "/".
  const QByteArray folder = slash <= 0 ? QByteArray("/") : p.left(slash);
  return HasHiddenAttribute(p, FolderAttrKind(folder));
}

QStringList MountedVolumeRoots() {
  QStringList roots{QStringLiteral("/")};
  for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
    if (!v.isValid() || !v.isReady()) continue;
    const QString root = v.rootPath();
    if (!roots.contains(root)) roots.append(root);
  }
  return roots;
}

FolderSearch::FolderSearch(const std::atomic<int>& stop, Callbacks callbacks) : stop_(stop), cb_(std::move(callbacks)) {}

// stat follows links, so a link and its target give the same device and inode pair. False also
// means that the folder could not be read, and CollectFolders skips it either way.
bool FolderSearch::FirstVisit(const QString& folder) {
  struct stat st {};
  if (stat(QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder).constData(), &st) != 0) return false;
  return visited_.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second;
}

// With an interval of 100 ms and a report at 0, steps at 40 and 90 are only counted, and a step at
// 105 reports 3.
void FolderSearch::Step() {
  ++pendingSteps_;
  const int64_t now = NowMs();
  if (lastProgressMs_ >= 0 && now - lastProgressMs_ < progressIntervalMs_) return;
  lastProgressMs_ = now;
  FlushProgress();
}

void FolderSearch::FlushProgress() {
  if (pendingSteps_ == 0) return;
  if (cb_.progress) cb_.progress(pendingSteps_);
  pendingSteps_ = 0;
}

void FolderSearch::CollectFolders(const QString& folder) {
  std::vector<Entry> entries;
  if (!ListFolder(folder, &entries)) return;
  // Listing the hidden attribute needs the file system's kind, once per folder.
  const AttrKind kind = FolderAttrKind(QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder));
  for (const Entry& e : entries) {
    // The callers up the recursion see the same flag at their next entry and clear the list again,
    // so nothing is added after a stop.
    if (Stopped()) {
      folders_.clear();
      return;
    }
    // FirstVisit comes last because it records the folder. One skipped for its hidden name stays
    // unrecorded and can still be reached through a visible link.
    if (e.name != QLatin1String(".") && e.name != QLatin1String("..") && !IsHiddenName(e.name)) {
      const QString path = Join(folder, e.name);
      if (IsFolderEntry(path, e.type) && !HasHiddenAttribute(QFile::encodeName(path), kind) && FirstVisit(path)) {
        folders_.append(path);
        CollectFolders(path);
      }
    }
    Step();
  }
}

void FolderSearch::SearchFolder(const QString& folder) {
  std::vector<Entry> entries;
  if (!ListFolder(folder, &entries)) return;
  const AttrKind kind = FolderAttrKind(QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder));
  for (const Entry& e : entries) {
    if (!e.name.endsWith(QLatin1String(".mdf"), Qt::CaseInsensitive)) continue;
    if (Stopped()) {
      found_.clear();
      return;
    }
    if (IsHiddenName(e.name)) continue;
    const QString path = Join(folder, e.name);
    const QByteArray native = QFile::encodeName(path);
    struct statx sx {};
    // With flags 0 statx follows links, so a link to a regular file is listed under the link's own
    // path. A file that has vanished since the listing is passed over.
    if (statx(AT_FDCWD, native.constData(), 0, STATX_TYPE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME,
              &sx) != 0)
      continue;
    if (!S_ISREG(sx.stx_mode) || HasHiddenAttribute(native, kind)) continue;
    fileProperty f;
    f.strFilePath = path;
    // Whole kilobytes, rounded down: 10216 bytes give 9.
    f.sizeKb = int64_t(sx.stx_size >> 10);
    f.strSize = QString::number(f.sizeKb);
    // A file system may not supply every time, birth time above all. The date then stays invalid
    // and its text empty.
    if (sx.stx_mask & STATX_BTIME) f.created = FromTimestamp(sx.stx_btime);
    if (sx.stx_mask & STATX_ATIME) f.accessed = FromTimestamp(sx.stx_atime);
    if (sx.stx_mask & STATX_MTIME) f.modified = FromTimestamp(sx.stx_mtime);
    f.strCreated = FormatFileTime(f.created);
    f.strAccessed = FormatFileTime(f.accessed);
    f.strModified = FormatFileTime(f.modified);
    found_.push_back(std::move(f));
  }
}

void FolderSearch::Run(const QString& root, bool subFolders) {
  auto report = [this](bool last, int index) {
    std::vector<fileProperty> files;
    files.swap(found_);
    if (cb_.filesFound) cb_.filesFound(last, index, std::move(files));
  };
  if (!subFolders) {
    SearchFolder(root);
    report(false, 0);
    return;
  }
  if (cb_.filesFound) cb_.filesFound(false, -1, {});
  folders_.append(root);
  // Marks the root as visited, so that a link back to it from below does not list it twice.
  FirstVisit(root);
  CollectFolders(root);
  FlushProgress();
  const int n = int(folders_.size());
  for (int i = 0; i < n; ++i) {
    SearchFolder(folders_[i]);
    report(i == n - 1, i);
    if (Stopped()) break;
  }
  // Reached when a stop during the collection has emptied the list, root included. The caller
  // still gets a report with index 0 after the opening one.
  if (folders_.isEmpty()) {
    SearchFolder(root);
    report(false, 0);
  }
}

// The signals cross threads, and a queued connection can only carry types known to the meta-object
// system.
FindThread::FindThread(QString root, bool subFolders, QObject* parent)
    : QThread(parent), root_(std::move(root)), subFolders_(subFolders) {
  qRegisterMetaType<mq::app::fileProperty>();
  qRegisterMetaType<QList<mq::app::fileProperty>>();
}

// run uses root_ and stop_, and a QThread must not be destroyed while it runs, so the destructor
// blocks until the search has ended.
FindThread::~FindThread() {
  RequestStop();
  wait();
}

void FindThread::run() {
  FolderSearch::Callbacks cb;
  cb.filesFound = [this](bool last, int index, std::vector<fileProperty> files) {
    emit filesFound(last, index, QList<fileProperty>(std::make_move_iterator(files.begin()),
                                                     std::make_move_iterator(files.end())));
  };
  cb.progress = [this](int steps) { emit searchProgress(steps); };
  FolderSearch search(stop_, std::move(cb));
  search.Run(root_, subFolders_);
  emit searchFinished();
  // StopRequested is therefore true after a search that ran to its end as well, not only after a
  // request.
  stop_.store(1);
}

}  // namespace mq::app
