/*
 * Runs the dialog against real temporary files and real search threads, but without modal boxes.
 * The fixture supplies hooks that count calls or store flags, and scripted prompts that give
 * answers and record what was asked; the tests then compare widgets, AppState and those records.
 * Tests that need a search's result wait for searchEnded, and that wait runs the event loop which
 * delivers the thread's queued reports. Answers must be scripted before the handler that asks is
 * called, since an empty queue means No or a cancelled box.
 */
#include "app/select_database_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "app/scripted_prompts.h"
#include "engine/app_state.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/temp_files.h"

namespace mq::app {
namespace {

using fixture::MakeFile;

// The hooks capture this fixture, so it must outlive the dialogs using them; the tests keep their
// dialogs as locals, which are destroyed first.
class SelectDatabaseTest : public ::testing::Test {
 protected:
  // detectVersion stays unset, so accepting a file runs the built-in version detection on it.
  SelectDatabaseTest() {
    hooks.resetSession = [this] { ++resets; };
    hooks.treeHasChildren = [this] { return treeHasChildren; };
    hooks.setFileChosen = [this](bool chosen) { fileChosen = chosen; };
    hooks.releaseWorker = [this] { ++releases; };
    hooks.closeEngineFile = [this] { ++engineCloses; };
  }

  // Look in the temporary folder, search it and wait for the end message.
  void Search(SelectDatabaseDialog& dlg, bool subFolders = true) {
    // The added slash gives OnSearchInFolder something to strip; the search test expects the Look
    // in entry without it.
    prompts.folders.push_back(dir.path() + "/");
    dlg.OnSearchInFolder();
    dlg.SubFolders()->setChecked(subFolders);
    // The spy must exist before the search starts in order to record its end.
    QSignalSpy ended(&dlg, &SelectDatabaseDialog::searchEnded);
    dlg.OnSearchDatabase();
    // These checks do not race with the thread: its end is a queued call, handled only once the
    // wait below runs the event loop, even if the search is already over.
    EXPECT_TRUE(dlg.SearchRunning());
    // The dialog is never shown, so isVisible() would be false for every control. isVisibleTo asks
    // whether the control would appear if the dialog did.
    EXPECT_TRUE(dlg.StopButton()->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.SearchButton()->isEnabled());
    EXPECT_FALSE(dlg.SearchInFolderButton()->isEnabled());
    EXPECT_FALSE(dlg.ClearListButton()->isEnabled());
    // A failed ASSERT leaves only this helper, which therefore returns void; the calling test
    // continues. The wait is limited to 20 seconds.
    ASSERT_TRUE(ended.wait(20000));
  }

  // Reads the cells from the top row down, so the result reflects the current sort order.
  static QStringList Column(const SelectDatabaseDialog& dlg, int column) {
    QStringList out;
    for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i) out << dlg.List()->topLevelItem(i)->text(column);
    return out;
  }

  QTemporaryDir dir;
  AppState state;
  ScriptedPrompts prompts;
  SelectDatabaseHooks hooks;
  int resets = 0, releases = 0, engineCloses = 0;
  bool treeHasChildren = false, fileChosen = false;
};

TEST_F(SelectDatabaseTest, OpensWithThePartsControlsInTheirFirstState) {
  SelectDatabaseDialog dlg(state, prompts, hooks);
  EXPECT_FALSE(dlg.ScanButton()->isEnabled());
  EXPECT_EQ(dlg.ScanButton()->text(), "Scan file");
  EXPECT_FALSE(dlg.PathEdit()->isEnabled());
  EXPECT_TRUE(dlg.PathEdit()->isReadOnly());
  EXPECT_FALSE(dlg.StopButton()->isVisibleTo(&dlg));
  EXPECT_FALSE(dlg.Progress()->isVisibleTo(&dlg));
  EXPECT_FALSE(dlg.TotalFound()->isVisibleTo(&dlg));
  EXPECT_FALSE(dlg.ClearListButton()->isEnabled());
  EXPECT_TRUE(dlg.SubFolders()->isChecked());
  // The first volume after sorting; "/" comes before every longer path.
  EXPECT_EQ(dlg.LookIn()->currentText(), "/");
  EXPECT_EQ(dlg.FileType()->currentText(), "MS SQL Database File(*.mdf)");
  QStringList headers;
  for (int c = 0; c < dlg.List()->columnCount(); ++c) headers << dlg.List()->headerItem()->text(c);
  EXPECT_EQ(headers, QStringList({"File Path", "Size(KB)", "Modified", "Created", "Accessed"}));

  // The dialog's own texts, each where the user reads it.
  QStringList labels, buttons, groups;
  // findChildren searches the whole widget tree, so labels and buttons inside the group boxes are
  // included.
  for (const QLabel* l : dlg.findChildren<QLabel*>()) labels << l->text();
  for (const QPushButton* b : dlg.findChildren<QPushButton*>()) buttons << b->text();
  for (const QGroupBox* g : dlg.findChildren<QGroupBox*>()) groups << g->title();
  // Labels are checked one by one because others, such as the version and total labels, are also
  // in the tree. Buttons and groups must match their full lists.
  for (const char* text : {"To Repair Corrupted SQL database click 'Select Database' Button.To search a database file "
                           "from drive click 'Search Database' button.",
                           "Double click in the below list to select the database.", "Look in", "File Type"})
    EXPECT_TRUE(labels.contains(text)) << text;
  // Sorted because the order of the found children depends on how the widgets are nested and
  // created, which does not matter here.
  buttons.sort();
  EXPECT_EQ(buttons, QStringList({"Cancel", "Clear List", "Help", "Scan file", "Search Database", "Search in Folder",
                                  "Select Database", "Stop"}));
  groups.sort();
  EXPECT_EQ(groups, QStringList({"Search Database", "Select Database"}));
  EXPECT_EQ(dlg.SubFolders()->text(), "Search in Subfolders");
  EXPECT_EQ(dlg.windowTitle(), "");
}

TEST_F(SelectDatabaseTest, SearchListsExactlyTheMdfFilesWithEndTexts) {
  // The sizes 9, 10 and 100 KB are such that number order and text order differ, which the sorting
  // checks below rely on.
  MakeFile(dir.filePath("one.mdf"), 9 * 1024);
  MakeFile(dir.filePath("sub/Two.MDF"), 10 * 1024);
  MakeFile(dir.filePath("sub/deeper/three.mdf"), 100 * 1024);
  // This file and the next three must not be listed: a hidden file, a file in a hidden folder, a
  // name that only contains ".mdf", and another extension.
  MakeFile(dir.filePath("sub/.hidden.mdf"), 10);
  MakeFile(dir.filePath(".private/four.mdf"), 10);
  MakeFile(dir.filePath("sub/five.mdf.bak"), 10);
  MakeFile(dir.filePath("sub/six.ndf"), 10);
  // Times apart, so that a column showing another time than its header shows.
  const QDateTime modified(QDate(2020, 1, 2), QTime(3, 4, 5)), accessed(QDate(2021, 6, 7), QTime(8, 9, 10));
  {
    // Qt sets file times through an open file. The inner block closes it again before the search
    // reads the times.
    QFile file(dir.filePath("one.mdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    ASSERT_TRUE(file.setFileTime(accessed, QFileDevice::FileAccessTime));
  }
  SelectDatabaseDialog dlg(state, prompts, hooks);
  Search(dlg);
  EXPECT_EQ(prompts.lastFolderTitle, "Select a Folder");
  EXPECT_EQ(dlg.LookIn()->currentText(), dir.path());

  QStringList paths = Column(dlg, SelectDatabaseDialog::kColPath);
  // The order in which the search meets the files is not part of the check. The sort is
  // case-sensitive, so "sub/Two.MDF" comes before "sub/deeper/three.mdf".
  paths.sort();
  EXPECT_EQ(paths, QStringList({dir.filePath("one.mdf"), dir.filePath("sub/Two.MDF"),
                                dir.filePath("sub/deeper/three.mdf")}));
  // Each row: path, size in KB, then the modified, created and accessed times.
  for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = dlg.List()->topLevelItem(i);
    const QFileInfo file(row->text(SelectDatabaseDialog::kColPath));
    SCOPED_TRACE(file.fileName().toStdString());
    // The shift divides by 1024 and rounds down, so 9 * 1024 bytes show as 9.
    EXPECT_EQ(row->text(SelectDatabaseDialog::kColSize), QString::number(file.size() >> 10));
    EXPECT_EQ(row->text(SelectDatabaseDialog::kColModified), FormatFileTime(file.lastModified()));
    EXPECT_EQ(row->text(SelectDatabaseDialog::kColCreated), FormatFileTime(file.birthTime()));
    EXPECT_EQ(row->text(SelectDatabaseDialog::kColAccessed), FormatFileTime(file.lastRead()));
    // Without this, the modified time comparison above could pass with both sides empty.
    EXPECT_FALSE(row->text(SelectDatabaseDialog::kColModified).isEmpty());
    if (file.fileName() == "one.mdf") {
      // Checked against the times set above rather than those read back, which would reveal
      // swapped columns.
      EXPECT_EQ(row->text(SelectDatabaseDialog::kColModified), FormatFileTime(modified));
      EXPECT_EQ(row->text(SelectDatabaseDialog::kColAccessed), FormatFileTime(accessed));
    }
  }
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].line1, "Search process completed successfully.");
  EXPECT_EQ(prompts.messages[0].line2, "3 MS SQL database file(s)(*.mdf) found.");
  EXPECT_EQ(dlg.TotalFound()->text(), "Total File(s) Found : 3");
  EXPECT_TRUE(dlg.TotalFound()->isVisibleTo(&dlg));
  EXPECT_FALSE(dlg.StopButton()->isVisibleTo(&dlg));
  EXPECT_FALSE(dlg.Progress()->isVisibleTo(&dlg));
  EXPECT_TRUE(dlg.SearchButton()->isEnabled());
  EXPECT_TRUE(dlg.ClearListButton()->isEnabled());
  EXPECT_FALSE(dlg.SearchRunning());
  // The path is the first cell's tool tip.
  EXPECT_EQ(dlg.List()->GetItemToolTipText(0, 0), dlg.List()->ItemText(0, 0));

  // Size(KB) sorts as a number, a second click reverses it.
  dlg.List()->header()->sectionClicked(SelectDatabaseDialog::kColSize);
  // Compared as text, the ascending order would be 10, 100, 9.
  EXPECT_EQ(Column(dlg, SelectDatabaseDialog::kColSize), QStringList({"9", "10", "100"}));
  dlg.List()->header()->sectionClicked(SelectDatabaseDialog::kColSize);
  EXPECT_EQ(Column(dlg, SelectDatabaseDialog::kColSize), QStringList({"100", "10", "9"}));

  dlg.OnClearList();
  EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
  EXPECT_FALSE(dlg.ClearListButton()->isEnabled());
  EXPECT_EQ(dlg.TotalFound()->text(), "");
}

TEST_F(SelectDatabaseTest, DateColumnsSortChronologically) {
  // Name order and date order differ, and a.mdf and d.mdf share a day, so only the hour puts d
  // (8:00) before a (9:00). The expected order is b, d, a, c.
  const struct {
    const char* name;
    QDateTime modified;
  } files[] = {{"a.mdf", QDateTime(QDate(2020, 1, 1), QTime(9, 0))},
               {"b.mdf", QDateTime(QDate(2019, 6, 1), QTime(23, 0))},
               {"c.mdf", QDateTime(QDate(2021, 3, 1), QTime(12, 30))},
               {"d.mdf", QDateTime(QDate(2020, 1, 1), QTime(8, 0))}};
  for (const auto& f : files) {
    MakeFile(dir.filePath(f.name), 10);
    QFile file(dir.filePath(f.name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(f.modified, QFileDevice::FileModificationTime));
  }
  SelectDatabaseDialog dlg(state, prompts, hooks);
  Search(dlg, false);
  dlg.List()->header()->sectionClicked(SelectDatabaseDialog::kColModified);
  EXPECT_EQ(Column(dlg, SelectDatabaseDialog::kColPath),
            QStringList({dir.filePath("b.mdf"), dir.filePath("d.mdf"), dir.filePath("a.mdf"), dir.filePath("c.mdf")}));
}

TEST_F(SelectDatabaseTest, SearchWithoutSubFoldersStaysInTheFolder) {
  MakeFile(dir.filePath("one.mdf"), 1024);
  MakeFile(dir.filePath("sub/two.mdf"), 1024);
  SelectDatabaseDialog dlg(state, prompts, hooks);
  Search(dlg, false);
  EXPECT_EQ(Column(dlg, SelectDatabaseDialog::kColPath), QStringList({dir.filePath("one.mdf")}));
  EXPECT_EQ(prompts.messages.back().line2, "1 MS SQL database file(s)(*.mdf) found.");
}

TEST_F(SelectDatabaseTest, StoppedSearchSaysSoAndListsNothingAfterTheStop) {
  // Twenty folders with one matching file each, so a search that was not stopped would have rows
  // to list.
  for (int i = 0; i < 20; ++i) MakeFile(dir.filePath(QString("d%1/f.mdf").arg(i)), 10);
  SelectDatabaseDialog dlg(state, prompts, hooks);
  prompts.folders.push_back(dir.path());
  dlg.OnSearchInFolder();
  QSignalSpy ended(&dlg, &SelectDatabaseDialog::searchEnded);
  dlg.OnSearchDatabase();
  // Each OnStopSearch call takes one answer: the first is refused and leaves the search running,
  // the second stops it.
  prompts.yesNo = {false, true};
  dlg.OnStopSearch();  // No: goes on
  dlg.OnStopSearch();  // Yes
  ASSERT_EQ(prompts.questions.size(), 2u);
  EXPECT_EQ(prompts.questions[0].line1, "This process can not be resumed from current\nstate and has to be restarted.");
  EXPECT_EQ(prompts.questions[0].line2, "Do you want to stop the current process ?");
  ASSERT_TRUE(ended.wait(20000));
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].line1, "Current  process stopped by user.");
  // Zero is certain whatever the thread's speed: no event loop runs between the start and the
  // confirmed stop, so every file report is still queued when the stop flag is set, and is then
  // ignored.
  EXPECT_EQ(prompts.messages[0].line2, "0 MS SQL database file(s)(*.mdf) found.");
  EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
  EXPECT_EQ(dlg.result(), 0);  // the dialog stays open
}

TEST_F(SelectDatabaseTest, CancelDuringASearchAsksThenCloses) {
  for (int i = 0; i < 20; ++i) MakeFile(dir.filePath(QString("d%1/f.mdf").arg(i)), 10);
  SelectDatabaseDialog dlg(state, prompts, hooks);
  prompts.folders.push_back(dir.path());
  dlg.OnSearchInFolder();
  dlg.OnSearchDatabase();
  prompts.yesNo = {false, true};
  dlg.OnCancelButton();
  EXPECT_EQ(dlg.result(), 0);
  // The dialog still counts as searching, because no queued end report has been handled, so this
  // second press asks again and gets Yes.
  dlg.OnCancelButton();
  EXPECT_EQ(dlg.result(), kIdCancel);
  EXPECT_EQ(prompts.questions.size(), 2u);
  // Cancelling must not write a path to AppState.
  EXPECT_TRUE(state.m_strFilePath.empty());
}

TEST_F(SelectDatabaseTest, CancelWithoutADatabaseClearsTheChoiceFlag) {
  struct Case {
    bool treeHasChildren, fileChosenAfter;
  };
  // With no database loaded the flag drops to false; with one loaded it keeps the true set
  // beforehand. No search is running, so closing asks nothing.
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SelectDatabaseDialog dlg(state, prompts, hooks);
    treeHasChildren = c.treeHasChildren;
    fileChosen = true;
    dlg.OnCancelButton();
    EXPECT_EQ(dlg.result(), kIdCancel);
    EXPECT_EQ(fileChosen, c.fileChosenAfter);
    EXPECT_TRUE(prompts.questions.empty());
  }
}

TEST_F(SelectDatabaseTest, PickedFileShowsItsVersionAndScanStoresTheChoice) {
  const std::string sample = fixture::SamplePath("northwnd.mdf");
  if (sample.empty()) MQ_SAMPLE_MISSING("sample data file");
  // The found-file list sees the sample through a link in the searched folder.
  const QString linked = dir.filePath("Northwind.mdf");
  ASSERT_EQ(symlink(sample.c_str(), linked.toLocal8Bit().constData()), 0);
  SelectDatabaseDialog dlg(state, prompts, hooks);
  Search(dlg);
  ASSERT_EQ(dlg.List()->topLevelItemCount(), 1);
  // The expected size comes from the sample itself, so the row must show the size of the link's
  // target and not of the link.
  EXPECT_EQ(dlg.List()->topLevelItem(0)->text(SelectDatabaseDialog::kColSize),
            QString::number(QFileInfo(QString::fromStdString(sample)).size() >> 10));

  dlg.OnListDblClk(dlg.List()->topLevelItem(0));
  EXPECT_EQ(dlg.PathEdit()->text(), linked);
  EXPECT_TRUE(dlg.ScanButton()->isEnabled());
  EXPECT_TRUE(fileChosen);
  EXPECT_EQ(state.m_version.detectedLabel, "MSSQL Server 2008");
  EXPECT_EQ(dlg.VersionLabel()->text(), "MSSQL Server 2008");

  dlg.ScanButton()->click();
  EXPECT_EQ(dlg.result(), kIdOk);
  EXPECT_EQ(state.m_strFilePath, linked.toStdString());
  EXPECT_EQ(state.m_strFileName, "Northwind.mdf");
  EXPECT_EQ(state.m_strOpenFileName, "Northwind.mdf");
  // The stored folder ends in a slash, unlike dir.path().
  EXPECT_EQ(state.m_strFileFolder, (dir.path() + "/").toStdString());
  // The double click resets nothing; the single reset and the single engine close both come from
  // the scan button.
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(engineCloses, 1);
}

TEST_F(SelectDatabaseTest, FileBoxChoiceIsCheckedForTheMdfExtension) {
  const QString good = dir.filePath("Sales.MDF");
  MakeFile(good, 8192 * 16);
  const QString bad = dir.filePath("Sales.ndf");
  MakeFile(bad, 10);
  SelectDatabaseDialog dlg(state, prompts, hooks);
  // A visible earlier value, so that the refusal below can be seen to clear it. Accepting the
  // first file leaves it alone.
  state.m_strOpenFileName = "previous.mdf";

  // Each click on the button takes one of these, the accepted file first.
  prompts.openNames = {good, bad};
  dlg.SelectButton()->click();
  EXPECT_EQ(prompts.lastFilter, "MSSQL Files (*.mdf)");
  EXPECT_EQ(dlg.PathEdit()->text(), good);
  EXPECT_TRUE(dlg.ScanButton()->isEnabled());
  EXPECT_EQ(releases, 1);
  EXPECT_TRUE(prompts.messages.empty());

  dlg.SelectButton()->click();
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].line1, "This File is not a valid .MDF file");
  EXPECT_EQ(prompts.messages[0].line2, "");
  EXPECT_EQ(state.m_strOpenFileName, "");
  // This one reset comes from the refusal; accepting the first file caused none.
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(dlg.ScanButton()->isEnabled());  // stays as it was

  // Scan opens the accepted file, never the refused one.
  dlg.OnOK();
  EXPECT_EQ(state.m_strFilePath, good.toStdString());
  EXPECT_EQ(state.m_strFileName, "Sales.MDF");

  // A cancelled file box changes nothing.
  SelectDatabaseDialog again(state, prompts, hooks);
  // The scripted names are used up, so the box returns an empty path, just as a cancelled one
  // does.
  again.OnSelectDatabase();
  EXPECT_FALSE(again.ScanButton()->isEnabled());
  EXPECT_EQ(prompts.messages.size(), 1u);
}

TEST_F(SelectDatabaseTest, RefusedFirstChoiceLeavesScanDisabled) {
  SelectDatabaseDialog dlg(state, prompts, hooks);
  // The file need not exist, since the refusal depends on the name alone.
  prompts.openNames = {dir.filePath("notes.txt")};
  dlg.OnSelectDatabase();
  EXPECT_FALSE(dlg.ScanButton()->isEnabled());
  EXPECT_EQ(dlg.PathEdit()->text(), "");
  // The flag is set in Accept, which a refused file never reaches.
  EXPECT_FALSE(fileChosen);
}

}  // namespace
}  // namespace mq::app
