/*
 * Runs FolderSearch, without its thread, on a real temporary tree and checks which files, reports
 * and progress steps come back. SetUp builds the tree, the fixture's Run does one search and
 * returns its reports, and it leaves the folder list and the progress counts in the fixture for
 * the test to read. Tests set progressInterval or root before calling Run to change the
 * conditions.
 */
#include "app/folder_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "tests/support/temp_files.h"

namespace mq::app {
namespace {

using fixture::MakeFile;

// A tree with .mdf files in every case, hidden files and folders, look-alike names,
// a folder named like a data file and a symbolic link cycle.
class FolderSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path();
    MakeFile(root + "/top.mdf", 3 * 1024);
    MakeFile(root + "/a/Sales.MDF", 10 * 1024);
    MakeFile(root + "/a/b/deep.Mdf", 9 * 1024 + 1000);
    MakeFile(root + "/a/b/c/deepest.mdf", 0);
    MakeFile(root + "/a/notes.mdf.txt", 10);
    MakeFile(root + "/a/log.ldf", 10);
    MakeFile(root + "/a/mdf", 10);
    MakeFile(root + "/a/.hidden.mdf", 10);
    MakeFile(root + "/.secret/inside.mdf", 10);
    MakeFile(root + "/z/.hid/inside2.mdf", 10);
    MakeFile(root + "/z/ok.mdf", 2048);
    QDir().mkpath(root + "/folder.mdf");
    // Without the record of visited folders, a/b/c/loop would lead the descent back into a again
    // and again.
    ASSERT_EQ(symlink((root + "/a").toLocal8Bit().constData(), (root + "/a/b/c/loop").toLocal8Bit().constData()), 0);
    // The link text is relative to z, so z/up is the root itself. Only the root's own mark keeps
    // it from being listed a second time.
    ASSERT_EQ(symlink("..", (root + "/z/up").toLocal8Bit().constData()), 0);
  }

  struct Report {
    bool last;
    int index;
    std::vector<fileProperty> files;
  };

  // The callbacks run inside search.Run, so everything is complete on return. The progress counts
  // add up over several calls in one test, as nothing here resets them.
  std::vector<Report> Run(bool subFolders, std::atomic<int>* stopFlag = nullptr,
                          std::function<void(int)> onProgress = {}) {
    std::atomic<int> localStop{0};
    std::atomic<int>& stop = stopFlag ? *stopFlag : localStop;
    std::vector<Report> reports;
    FolderSearch::Callbacks cb;
    cb.filesFound = [&](bool last, int index, std::vector<fileProperty> files) {
      reports.push_back({last, index, std::move(files)});
    };
    cb.progress = [&](int steps) {
      progressSteps += steps;
      ++progressReports;
      if (onProgress) onProgress(steps);
    };
    FolderSearch search(stop, cb);
    search.SetProgressInterval(progressInterval);
    search.Run(root, subFolders);
    // The search is local to this method, so its list is copied out before it goes away.
    folders = search.folders();
    return reports;
  }

  // A set hides duplicates, which is why the test for single visits also adds up the sizes of the
  // reports.
  static QSet<QString> Paths(const std::vector<Report>& reports) {
    QSet<QString> out;
    for (const Report& r : reports)
      for (const fileProperty& f : r.files) out.insert(f.strFilePath);
    return out;
  }

  QTemporaryDir dir;
  QString root;
  QStringList folders;
  int progressSteps = 0, progressReports = 0;
  // At 0 no step is held back: each directory entry makes a report of its own.
  int progressInterval = 0;
};

TEST_F(FolderSearchTest, SubFolderSearchFindsExactlyTheVisibleMdfFilesOnce) {
  const auto reports = Run(true);
  EXPECT_EQ(Paths(reports), QSet<QString>({root + "/top.mdf", root + "/a/Sales.MDF", root + "/a/b/deep.Mdf",
                                           root + "/a/b/c/deepest.mdf", root + "/z/ok.mdf"}));
  size_t total = 0;
  for (const Report& r : reports) total += r.files.size();
  EXPECT_EQ(total, 5u);  // the link cycle and the link to the root add nothing twice

  // One report before the folders, then one per folder, the last flagged.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front().index, -1);
  EXPECT_TRUE(reports.front().files.empty());
  // The list holds the root, a, a/b, a/b/c, z and folder.mdf: six folders, so seven reports with
  // indexes -1 to 5. The folder named like a data file is searched but not reported as a file.
  EXPECT_EQ(int(reports.size()), int(folders.size()) + 1);
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].index, int(i) - 1);
    EXPECT_EQ(reports[i].last, i + 1 == reports.size());
  }
  // The root first, then depth first; hidden folders are not searched.
  EXPECT_EQ(folders.front(), root);
  EXPECT_LT(folders.indexOf(root + "/a"), folders.indexOf(root + "/a/b"));
  EXPECT_LT(folders.indexOf(root + "/a/b"), folders.indexOf(root + "/a/b/c"));
  EXPECT_FALSE(folders.contains(root + "/.secret"));
  EXPECT_FALSE(folders.contains(root + "/z/.hid"));
  // One directory entry, one progress step.
  EXPECT_GT(progressSteps, 10);
}

TEST_F(FolderSearchTest, FileTextsHoldSizeInKbAndTimes) {
  const auto reports = Run(true);
  for (const Report& r : reports)
    for (const fileProperty& f : r.files) {
      SCOPED_TRACE(f.strFilePath.toStdString());
      const qint64 size = QFileInfo(f.strFilePath).size();
      // The size is cut, not rounded: deep.Mdf has 9 * 1024 + 1000 bytes and must show 9, and the
      // empty file 0.
      EXPECT_EQ(f.strSize, QString::number(size >> 10));
      EXPECT_EQ(f.sizeKb, size >> 10);
      EXPECT_FALSE(f.strModified.isEmpty());
      EXPECT_FALSE(f.strAccessed.isEmpty());
      EXPECT_EQ(f.strModified, FormatFileTime(QFileInfo(f.strFilePath).lastModified()));
    }
}

// Without sub-folders there is neither an opening report nor a collecting pass, hence no progress,
// and the single report does not carry the last flag.
TEST_F(FolderSearchTest, ThisFolderOnlyReportsOnce) {
  const auto reports = Run(false);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_FALSE(reports[0].last);
  EXPECT_EQ(reports[0].index, 0);
  EXPECT_EQ(Paths(reports), QSet<QString>({root + "/top.mdf"}));
  EXPECT_EQ(progressSteps, 0);
}

TEST_F(FolderSearchTest, StopDuringCollectionSearchesNothingMore) {
  std::atomic<int> stop{0};
  // The stop is set from the first progress report, that is, after the first entry. The next entry
  // sees it and clears the folder list.
  const auto reports = Run(true, &stop, [&](int) { stop = 1; });
  EXPECT_TRUE(folders.isEmpty());
  // The start report, then the root's (emptied by the stop) report.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].index, 0);
  EXPECT_TRUE(reports[1].files.empty());
}

TEST_F(FolderSearchTest, ProgressIsThrottled) {
  // An hour, so that no second report can fall due while the test runs.
  progressInterval = 60 * 60 * 1000;
  Run(true);
  // The first entry reports at once, the rest once at the end of the collection.
  EXPECT_EQ(progressReports, 2);
  EXPECT_GT(progressSteps, 10);
}

// The root stays in the folder list although it cannot be opened, so reports do arrive, but
// without files.
TEST_F(FolderSearchTest, UnreadableRootReportsNothing) {
  root = dir.path() + "/missing";
  const auto reports = Run(true);
  EXPECT_TRUE(Paths(reports).isEmpty());
}

TEST(FolderSearchNames, HiddenAndTimes) {
  EXPECT_TRUE(IsHiddenName(".x.mdf"));
  EXPECT_FALSE(IsHiddenName("x.mdf"));
  EXPECT_EQ(FormatFileTime(QDateTime()), "");
  // The epoch itself counts as an unknown time, not as a date in 1970.
  EXPECT_EQ(FormatFileTime(QDateTime::fromMSecsSinceEpoch(0)), "");
  EXPECT_FALSE(FormatFileTime(QDateTime::fromSecsSinceEpoch(1700000000)).isEmpty());
  EXPECT_EQ(MountedVolumeRoots().value(0), "/");
}

}  // namespace
}  // namespace mq::app
