// FindThread: searches a folder, and optionally its sub-folders, for primary data files
// (names ending in ".mdf", any case) on a thread of its own and reports to the Select
// Database dialog with queued signals. Hidden files and folders (names starting with
// "." or carrying the file system's hidden attribute) are skipped; symbolic links to
// folders are followed, but every real folder is visited once, so a link cycle ends.
// The stop request is polled after every directory entry.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace mq::app {

// One found file: the five texts of the list's row, and the values they came from
// (for sorting).
struct fileProperty {
  QString strFilePath, strSize, strCreated, strAccessed, strModified;
  int64_t sizeKb = 0;
  QDateTime created, accessed, modified;
};

// A file time as the list shows it: local time in the user's locale; empty when the
// time is unknown or not after the epoch.
QString FormatFileTime(const QDateTime& time);
// The last entry's name when it names a hidden entry ("." prefix); the file system's
// hidden attribute is checked by IsHiddenEntry.
bool IsHiddenName(const QString& name);
// Hidden by name, or by the hidden attribute of FAT and NTFS volumes.
bool IsHiddenEntry(const QString& path, const QString& name);
// The mounted volumes' roots (the counterpart of the drive list), "/" first.
QStringList MountedVolumeRoots();

// The search itself, independent of threads: calls the callbacks in the order of
// the original messages.
class FolderSearch {
 public:
  struct Callbacks {
    // WM_FILES_FOUND: files found since the last report (last: last folder of a
    // sub-folder search; index: folder index, -1 once at the start of such a search).
    std::function<void(bool last, int index, std::vector<fileProperty> files)> filesFound;
    // WM_SEARCH_PROGRESS, throttled: the number of directory entries visited since the
    // last report.
    std::function<void(int steps)> progress;
  };

  FolderSearch(const std::atomic<int>& stop, Callbacks callbacks);
  // root: the folder without its trailing "/" ("" for the file system's root).
  void Run(const QString& root, bool subFolders);
  // Minimum time between two progress reports.
  void SetProgressInterval(int ms) { progressIntervalMs_ = ms; }

  // Exposed for tests.
  void CollectFolders(const QString& folder);
  void SearchFolder(const QString& folder);
  const QStringList& folders() const { return folders_; }

 private:
  bool Stopped() const { return stop_.load(std::memory_order_relaxed) != 0; }
  bool FirstVisit(const QString& folder);
  void Step();
  void FlushProgress();

  const std::atomic<int>& stop_;
  Callbacks cb_;
  QStringList folders_;
  std::vector<fileProperty> found_;
  std::set<std::pair<uint64_t, uint64_t>> visited_;  // (device, inode) of folders listed
  int progressIntervalMs_ = 100;
  int pendingSteps_ = 0;
  int64_t lastProgressMs_ = -1;
};

class FindThread : public QThread {
  Q_OBJECT
 public:
  FindThread(QString root, bool subFolders, QObject* parent = nullptr);
  ~FindThread() override;

  // Asks the search to stop after the directory entry in hand.
  void RequestStop() { stop_.store(1); }
  bool StopRequested() const { return stop_.load() != 0; }

 signals:
  void filesFound(bool last, int index, QList<mq::app::fileProperty> files);
  void searchProgress(int steps);
  void searchFinished();

 protected:
  void run() override;

 private:
  QString root_;
  bool subFolders_;
  std::atomic<int> stop_{0};
};

}  // namespace mq::app

Q_DECLARE_METATYPE(mq::app::fileProperty)
