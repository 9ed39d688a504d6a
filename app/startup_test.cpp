#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <atomic>
#include <string>
#include <vector>
#include <thread>

#include "app/app_object.h"
#include "app/frame_command_handlers.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/message_dialog.h"
#include "app/message_log.h"
#include "app/object_tree.h"
#include "app/record_view.h"
#include "app/scripted_prompts.h"
#include "app/select_database_dialog.h"
#include "app/single_instance.h"
#include "app/user_dialogs.h"
#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/page_reads.h"

namespace mq::app {
namespace {

// Keeps the order of what start-up shows.
class OrderDialogs : public UserDialogs {
 public:
  void ShowMessage(QWidget*, const QString& a, const QString&) override { events << "message: " + a; }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  bool AskVersion(QWidget*, DatabaseVersion&) override { return false; }
  void OpenRecordCountNote(QWidget*, AppState&) override {}
  void CloseRecordCountNote() override {}
  void ShowCaution(QWidget* parent) override {
    events << "caution";
    windowMaximizedBehind = parent->isVisible() && parent->windowState().testFlag(Qt::WindowMaximized);
  }
  QStringList events;
  bool windowMaximizedBehind = false;
};

struct Startup {
  Startup() {
    handlers()->SetPrompts(&prompts);
    handlers()->SetDialogRunner([this](SelectDatabaseDialog&) {
      dialogs.events << "Select Database";
      return kIdCancel;
    });
  }
  FrameCommandHandlers* handlers() { return frame.Commands()->handlers; }
  AppObject app;
  OrderDialogs dialogs;
  ScriptedPrompts prompts;
  MainFrame frame{app, &dialogs};
};

TEST(Startup, CautionThenTheSelectDatabaseDialog) {
  Startup s;
  RunStartup(s.frame, s.dialogs, QString(), true);
  EXPECT_EQ(s.dialogs.events, QStringList({"caution", "Select Database"}));
  EXPECT_TRUE(s.dialogs.windowMaximizedBehind);
  EXPECT_TRUE(s.frame.windowState().testFlag(Qt::WindowMaximized));
  EXPECT_EQ(s.app.files(), nullptr);
}

TEST(Startup, TheProgramsOwnCautionCarriesItsTextBeforeTheDialog) {
  AppObject app;
  WidgetDialogs dialogs;
  ScriptedPrompts prompts;
  MainFrame frame(app, &dialogs);
  frame.Commands()->handlers->SetPrompts(&prompts);
  QStringList events;
  frame.Commands()->handlers->SetDialogRunner([&](SelectDatabaseDialog&) {
    events << "Select Database";
    return kIdCancel;
  });
  // The caution is modal: read it and press OK once it is up.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* caution = qobject_cast<CInstructionDlg*>(QApplication::activeModalWidget());
    if (!caution) return;
    events << "caution: " + caution->Text();
    EXPECT_TRUE(frame.isVisible());
    caution->OkButton()->click();
  });
  poll.start(10);
  RunStartup(frame, dialogs, QString(), true);
  poll.stop();
  EXPECT_EQ(events, QStringList({"caution: Please make sure if MS SQL Server is running, stop it and then copy "
                                 "database to different location.\n\nAfter copying database you have to start the "
                                 "MS SQL Server again before starting repair process.\n\nPerform repair process on "
                                 "copy of database.",
                                 "Select Database"}));
}

TEST(Startup, NamedFileIsScannedWithoutTheDialog) {
  const std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  Startup s;
  RunStartup(s.frame, s.dialogs, QString::fromStdString(path), true);
  s.app.WaitForWorker();
  EXPECT_EQ(s.dialogs.events, QStringList({"caution"}));
  EXPECT_TRUE(s.handlers()->FileChosen());
  EXPECT_EQ(s.app.state().m_version.detectedLabel, "MSSQL Server 2008");
  ASSERT_NE(s.frame.GetLeftPane()->topLevelItem(0), nullptr);
  EXPECT_GT(s.frame.GetLeftPane()->topLevelItem(0)->childCount(), 0);
}

TEST(Startup, NamedFileThatIsNoMdfIsRefused) {
  Startup s;
  RunStartup(s.frame, s.dialogs, "/tmp/notes.txt", true);
  EXPECT_EQ(s.dialogs.events, QStringList({"caution"}));
  ASSERT_EQ(s.prompts.messages.size(), 1u);
  EXPECT_EQ(s.prompts.messages[0].line1, "This File is not a valid .MDF file");
  EXPECT_EQ(s.app.files(), nullptr);
}

// A data file for a handed-over start: a page of zeros, which its scan refuses quickly.
QString WriteDataFile(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(8192, '\0'));
  return path;
}

// The menu entry's second start hands its file to the running program over the
// single-instance socket; the running window opens it after the caution, as a file
// named on the command line, without the Select Database dialog.
TEST(Startup, AFileHandedOverByALaterStartIsOpenedAfterTheCaution) {
  QTemporaryDir dir;
  const QString file = WriteDataFile(dir.filePath("handed over.mdf"));
  Startup s;
  const QString name = "Marquon Test " + QUuid::createUuid().toString(QUuid::Id128);
  SingleInstance first(name, dir.path());
  ASSERT_EQ(CheckSingleInstance(first), StartupGate::kRun);
  ASSERT_TRUE(first.PublishMainWindow(&s.frame));
  AcceptHandedFiles(first, s.frame);
  std::atomic<bool> confirmed{false};
  std::thread later([&] {
    SingleInstance second(name, dir.path());
    confirmed = second.ActivateOtherInstance(file);
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return s.app.state().m_strFilePath == file.toStdString(); }, 10000));
  later.join();
  s.app.WaitForWorker();
  EXPECT_TRUE(confirmed);
  ASSERT_FALSE(s.dialogs.events.isEmpty());
  EXPECT_EQ(s.dialogs.events[0], "caution");
  EXPECT_FALSE(s.dialogs.events.contains("Select Database"));
  EXPECT_TRUE(s.handlers()->FileChosen());
  EXPECT_EQ(s.app.state().m_strOpenFileName, "handed over.mdf");
}

// While a task runs, a handed file is refused with a message; a file that is no .mdf
// gets the Select Database dialog's message. Either way the open file stays.
TEST(Startup, AHandedFileWhileBusyOrOfAnotherKindOpensNothing) {
  struct Case {
    const char* name;
    bool busy;
    QString file;
    QStringList events;
    QString line1, line2;
  };
  const Case cases[] = {
      {"busy", true, "/data/sales.mdf", {}, "Can not open the file!",
       "Please first stop the current process before opening\n/data/sales.mdf"},
      {"no mdf", false, "/data/notes.txt", {"caution"}, "This File is not a valid .MDF file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Startup s;
    ASSERT_TRUE(s.app.OpenDataFile("/data/open.mdf"));
    const DatabaseFiles* files = s.app.files();
    s.app.state().m_bIdle = c.busy ? 0 : 1;
    s.handlers()->OpenHandedFile(c.file);
    s.app.state().m_bIdle = 1;
    EXPECT_EQ(s.dialogs.events, c.events);
    ASSERT_EQ(s.prompts.messages.size(), 1u);
    EXPECT_EQ(s.prompts.messages[0].line1, c.line1);
    EXPECT_EQ(s.prompts.messages[0].line2, c.line2);
    EXPECT_EQ(s.app.files(), files);
    EXPECT_EQ(s.app.state().m_strFilePath, "/data/open.mdf");
    EXPECT_FALSE(s.app.WorkerRunning());
  }
}

// A named file that cannot be opened says why and keeps the open database: its engine,
// its tree, its grid and the log stay as they were, and no scan starts.
TEST(Startup, ANamedFileThatCannotBeOpenedKeepsTheOpenDatabase) {
  QTemporaryDir dir;
  const QString refused = WriteDataFile(dir.filePath("refused.mdf"));
  const QString held = WriteDataFile(dir.filePath("held.mdf"));
  // Paths that are there but are no file: never blamed on the server, and a named pipe
  // (which an open would wait on for a writer) is not opened.
  const QString folder = dir.filePath("folder.mdf");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString pipe = dir.filePath("pipe.mdf");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  struct Case {
    const char* name;
    QString file;
    QString line1, line2;
  };
  const Case cases[] = {
      {"does not exist", dir.filePath("missing.mdf"), "The file does not exist.", dir.filePath("missing.mdf")},
      {"no permission", refused, "You have no permission to read the file.", refused},
      {"in use", held, "The file is being used by MS SQL Server.",
       "Please stop MS SQL Server, copy file to different location and start MS SQL Server again ."},
      {"a folder", folder, "This is a folder, not a data file.", folder},
      {"a named pipe", pipe, "This is a named pipe, not a data file.", pipe},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Startup s;
    // The files open as the system opens them, but for the two the system is made to refuse.
    s.app.SetFileOpener([&](const std::string& path, Status* status) -> std::unique_ptr<FileReader> {
      if (path == refused.toStdString()) {
        *status = Status::AccessDenied(path + ": Permission denied");
        return nullptr;
      }
      if (path == held.toStdString()) {
        *status = Status::IoError(path + ": Device or resource busy");
        return nullptr;
      }
      return OpenPosixFile(path, status);
    });
    ASSERT_TRUE(s.app.OpenDataFile("/data/open.mdf"));
    s.handlers()->SetFileChosen(true);
    s.app.state().m_version.detectedLabel = "MSSQL Server 2008";
    StructTable& table = s.app.files()->catalog().AddTable();
    table.m_strTableName = "dbo.Kept";
    s.frame.BuildObjectTree();
    s.frame.GetRightPane()->SetDisplayMode(RecordView::kGrid);
    const RecordTableModel* grid = s.frame.GetRightPane()->GridModel();
    s.frame.OnAddLogLine("Detected database version : MSSQL Server 2008", false);
    const QString log = s.frame.Log()->GetLogText();
    const DatabaseFiles* files = s.app.files();

    s.handlers()->OpenHandedFile(c.file);
    s.app.WaitForWorker();
    ASSERT_EQ(s.prompts.messages.size(), 1u);
    EXPECT_EQ(s.prompts.messages[0].line1, c.line1);
    EXPECT_EQ(s.prompts.messages[0].line2, c.line2);
    EXPECT_FALSE(s.app.WorkerRunning());
    EXPECT_EQ(s.app.files(), files);
    EXPECT_EQ(s.app.state().m_strFilePath, "/data/open.mdf");
    EXPECT_EQ(s.app.state().m_strOpenFileName, "open.mdf");
    EXPECT_EQ(s.app.state().m_version.detectedLabel, "MSSQL Server 2008");
    QTreeWidgetItem* root = s.frame.GetLeftPane()->RootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "/data/open.mdf");
    QTreeWidgetItem* tables = ObjectTree::ChildLabelled(root, "Tables");
    ASSERT_NE(tables, nullptr);
    EXPECT_NE(ObjectTree::ChildLabelled(tables, "dbo.Kept"), nullptr);
    EXPECT_EQ(s.frame.GetRightPane()->DisplayMode(), RecordView::kGrid);
    EXPECT_EQ(s.frame.GetRightPane()->GridModel(), grid);
    EXPECT_EQ(s.frame.Log()->GetLogText(), log);
    EXPECT_TRUE(s.handlers()->FileChosen());
  }
}

// The Select Database dialog gives way to a handed file (closed as cancelled); another
// dialog is waited for.
TEST(Startup, AHandedFileClosesTheSelectDatabaseDialogAndWaitsForOthers) {
  QTemporaryDir dir;
  const QString file = WriteDataFile(dir.filePath("handed.mdf"));
  {
    SCOPED_TRACE("Select Database");
    Startup s;
    int result = -1;
    s.handlers()->SetDialogRunner([&](SelectDatabaseDialog& dialog) {
      QTimer::singleShot(0, &dialog, [&] { s.handlers()->OpenHandedFile(file); });
      result = dialog.exec();
      return result;
    });
    EXPECT_FALSE(s.handlers()->OpenDatabaseFile());
    s.app.WaitForWorker();
    EXPECT_EQ(result, kIdCancel);
    ASSERT_FALSE(s.dialogs.events.isEmpty());
    EXPECT_EQ(s.dialogs.events[0], "caution");
    EXPECT_EQ(s.app.state().m_strFilePath, file.toStdString());
    EXPECT_TRUE(s.handlers()->FileChosen());
  }
  {
    SCOPED_TRACE("another dialog");
    Startup s;
    QDialog other(&s.frame);
    bool waited = false;
    QTimer::singleShot(0, &other, [&] {
      s.handlers()->OpenHandedFile(file);
      QTimer::singleShot(400, &other, [&] {
        waited = s.dialogs.events.isEmpty() && s.app.files() == nullptr;
        other.accept();
      });
    });
    other.exec();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.app.state().m_strFilePath == file.toStdString(); }, 5000));
    s.app.WaitForWorker();
    ASSERT_FALSE(s.dialogs.events.isEmpty());
    EXPECT_EQ(s.dialogs.events[0], "caution");
  }
}

// Opening a file in the window, named or chosen in the Select Database dialog, reads no
// page of it twice through the scan and its count of every table: the boot page the
// version label was read from is the scan's.
TEST(Startup, OpeningAFileReadsNoPageOfItTwice) {
  const std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "named" : "chosen in the dialog");
    Startup s;
    fixture::PageReads reads;
    s.app.SetFileOpener(reads.Counting(path));
    const QString file = QString::fromStdString(path);
    if (named) {
      s.handlers()->OpenHandedFile(file);
    } else {
      s.handlers()->SetDialogRunner([&](SelectDatabaseDialog& dialog) {
        if (!dialog.ChooseFile(file)) return kIdCancel;
        dialog.OnOK();
        return dialog.result();
      });
      EXPECT_TRUE(s.handlers()->OpenDatabaseFile());
    }
    s.app.WaitForWorker();
    EXPECT_EQ(s.app.state().m_version.detectedLabel, "MSSQL Server 2008");
    ASSERT_NE(s.app.files(), nullptr);
    EXPECT_FALSE(s.app.files()->catalog().m_listTables.empty());
    EXPECT_TRUE(reads.Read(9));
    EXPECT_EQ(reads.ReadAgain(), std::vector<std::string>());
  }
}

}  // namespace
}  // namespace mq::app
