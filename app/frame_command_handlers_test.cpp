// The main window's commands driven headless: Open through the Select Database dialog,
// Start Repair's table collection, Save Log, Clear Log, Find, Help, Exit and the keys.
#include "app/frame_command_handlers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "app/app_object.h"
#include "app/frame_commands.h"
#include "app/log_file.h"
#include "app/main_frame.h"
#include "app/message_log.h"
#include "app/object_tree.h"
#include "app/opened_urls.h"
#include "app/scripted_prompts.h"
#include "app/select_database_dialog.h"
#include "app/user_dialogs.h"
#include "engine/files/database_files.h"
#include "tasks/worker_session.h"
#include "tests/fixture/fixture_builder.h"

namespace mq::app {
namespace {

// The frame's questions are answered through the prompts the handlers are given.
class SilentDialogs : public UserDialogs {
 public:
  void ShowMessage(QWidget*, const QString& a, const QString& b) override { messages.push_back({a, b}); }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  bool AskVersion(QWidget*, DatabaseVersion&) override { return false; }
  void OpenRecordCountNote(QWidget*, AppState&) override {}
  void CloseRecordCountNote() override {}
  void ShowCaution(QWidget*) override {}
  // The server question is counted; without a server set it cancels the save.
  bool AskServer(tasks::SaveRequest& request) override {
    ++serverQuestions;
    if (server.empty()) return false;
    request.login.server = server;
    return true;
  }
  std::vector<std::pair<QString, QString>> messages;
  int serverQuestions = 0;
  std::string server;
};

struct Window {
  Window() {
    frame = std::make_unique<MainFrame>(app, &dialogs);
    handlers = frame->Commands()->handlers;
    handlers->SetPrompts(&prompts);
    // The dialog is driven, not shown: pick `choice` (when set) and press Scan file.
    handlers->SetDialogRunner([this](SelectDatabaseDialog& dlg) {
      ++dialogRuns;
      if (choice.isEmpty()) return kIdCancel;
      dlg.ChooseFile(choice);
      dlg.OnOK();
      return dlg.result();
    });
  }
  void Update() { handlers->UpdateCommandStates(*frame->Commands()); }
  bool Open(const QString& path) {
    choice = path;
    if (!handlers->OpenDatabaseFile()) return false;
    app.WaitForWorker();
    Update();
    return true;
  }
  QTreeWidgetItem* Root() const { return frame->GetLeftPane()->RootItem(); }
  QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& label) const {
    return ObjectTree::ChildLabelled(parent, label);
  }

  AppObject app;
  SilentDialogs dialogs;
  ScriptedPrompts prompts;
  std::unique_ptr<MainFrame> frame;
  FrameCommandHandlers* handlers = nullptr;
  QString choice;
  int dialogRuns = 0;
};

QString Sample(const char* name) { return QString::fromStdString(fixture::SamplePath(name)); }

TEST(FrameCommands, OpenScansTheChosenFileAndEnablesTheCommands) {
  const QString path = Sample("northwnd.mdf");
  if (path.isEmpty()) MQ_SAMPLE_MISSING("sample");
  Window w;
  w.Update();
  FrameCommands& c = *w.frame->Commands();
  EXPECT_TRUE(c.open->isEnabled());
  EXPECT_FALSE(c.startRepair->isEnabled());
  EXPECT_TRUE(c.updates->isEnabled());
  EXPECT_TRUE(c.about->isEnabled());

  ASSERT_TRUE(w.Open(path));
  EXPECT_EQ(w.dialogRuns, 1);
  EXPECT_TRUE(w.handlers->FileChosen());
  EXPECT_EQ(w.app.state().m_strOpenFileName, "northwnd.mdf");
  EXPECT_EQ(w.app.state().m_version.detectedLabel, "MSSQL Server 2008");
  EXPECT_EQ(w.Root()->text(0), path);
  ASSERT_NE(w.Child(w.Root(), "Tables"), nullptr);
  EXPECT_TRUE(c.open->isEnabled());
  EXPECT_FALSE(c.stop->isEnabled());
  EXPECT_TRUE(c.startRepair->isEnabled());
  EXPECT_TRUE(c.saveLog->isEnabled());
  EXPECT_TRUE(c.clearLog->isEnabled());
  // The log names the version the dialog detected.
  EXPECT_TRUE(w.frame->Log()->GetLogText().contains("Detected database version : MSSQL Server 2008"));

  // A cancelled Open changes nothing.
  w.choice.clear();
  EXPECT_FALSE(w.handlers->OpenDatabaseFile());
  EXPECT_EQ(w.Root()->text(0), path);
  EXPECT_TRUE(w.handlers->FileChosen());
}

TEST(FrameCommands, RefusedFileEmptiesTheSessionAndOpensNothing) {
  QTemporaryDir dir;
  QFile(dir.filePath("notes.txt")).open(QIODevice::WriteOnly);
  Window w;
  EXPECT_FALSE(w.Open(dir.filePath("notes.txt")));
  ASSERT_EQ(w.prompts.messages.size(), 1u);
  EXPECT_EQ(w.prompts.messages[0].line1, "This File is not a valid .MDF file");
  EXPECT_EQ(w.Root()->text(0), "Marquon Tessaly SQL Recovery");
  EXPECT_FALSE(w.handlers->FileChosen());
  EXPECT_EQ(w.app.files(), nullptr);
}

TEST(FrameCommands, StartRepairCollectsTheCheckedTablesAndNamesTheTarget) {
  const QString path = Sample("northwnd.mdf");
  if (path.isEmpty()) MQ_SAMPLE_MISSING("sample");
  Window w;
  ASSERT_TRUE(w.Open(path));
  // The server is answered; the connection step notes the database the save asks for
  // and connects nowhere; the table step notes the tables it is handed and ends the save.
  w.dialogs.server = "127.0.0.1,1433";
  std::string requested;
  std::vector<int32_t> handed;
  tasks::EngineHooks& hooks = w.app.hooks();
  hooks.localDataFolder = ::testing::TempDir() + "frame_command_handlers_test";
  hooks.connectTarget = [&requested](DatabaseFiles&, SaveTarget& target, const tasks::SaveRequest&) {
    requested = target.requestedName;
    tasks::TargetConnectResult connected;
    connected.created = true;
    return connected;
  };
  hooks.runSaveStep = [&handed](tasks::SaveStep step, const tasks::SaveStepInputs& in) {
    if (step != tasks::SaveStep::kTables) return true;
    handed = in.tableIds;
    return false;
  };
  QTreeWidgetItem* tables = w.Child(w.Root(), "Tables");
  ASSERT_NE(tables, nullptr);
  // Uncheck every table but the first two.
  for (int i = 2; i < tables->childCount(); ++i) w.frame->GetLeftPane()->ClickCheckBox(tables->child(i));
  ASSERT_EQ(ObjectTree::CheckStateOf(tables), 3);
  std::vector<int32_t> expected;
  for (int i = 0; i < 2; ++i) expected.push_back(tables->child(i)->data(0, kRoleObjectId).toInt());

  w.handlers->StartRepair();
  w.app.WaitForWorker();
  EXPECT_EQ(handed, expected);
  EXPECT_TRUE(w.app.IsIdle());
  EXPECT_EQ(w.dialogs.serverQuestions, 1);
  EXPECT_EQ(requested, "Recovered_northwnd");
}

// Start Repair's menu entry and button follow the root's box as soon as it changes, by
// a click or by Space, and Ctrl+S with nothing checked starts nothing.
TEST(FrameCommands, StartRepairFollowsTheCheckBoxesAtOnce) {
  const QString path = Sample("northwnd.mdf");
  if (path.isEmpty()) MQ_SAMPLE_MISSING("sample");
  Window w;
  w.frame->show();
  ASSERT_TRUE(w.Open(path));
  ObjectTree* tree = w.frame->GetLeftPane();
  QAction* repair = w.frame->Commands()->startRepair;
  ASSERT_TRUE(repair->isEnabled());
  QTreeWidgetItem* tables = w.Child(w.Root(), "Tables");
  ASSERT_NE(tables, nullptr);

  // A click on the root's box unchecks everything: the command is greyed at once.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->CheckBoxRect(w.Root()).center());
  ASSERT_EQ(ObjectTree::CheckStateOf(w.Root()), 1);
  EXPECT_FALSE(repair->isEnabled());
  EXPECT_FALSE(w.frame->findChild<QToolBar*>("mainToolbar")->widgetForAction(repair)->isEnabled());

  // Ctrl+S with nothing checked: no save starts.
  QTest::keyClick(tree, Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(w.app.IsIdle());
  w.app.WaitForWorker();
  EXPECT_EQ(w.dialogs.serverQuestions, 0);

  // Space on the current item toggles its box like a click: the root checks every table.
  tree->setCurrentItem(w.Root());
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_EQ(ObjectTree::CheckStateOf(w.Root()), 2);
  EXPECT_EQ(ObjectTree::CheckStateOf(tables->child(0)), 2);
  EXPECT_TRUE(repair->isEnabled());

  // On a table it toggles only that table; the root becomes partly checked.
  tree->setCurrentItem(tables->child(0));
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_EQ(ObjectTree::CheckStateOf(tables->child(0)), 1);
  EXPECT_EQ(ObjectTree::CheckStateOf(w.Root()), 3);
  EXPECT_TRUE(repair->isEnabled());
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_EQ(ObjectTree::CheckStateOf(tables->child(0)), 2);
}

TEST(FrameCommands, SaveLogWritesTheLogAndClearLogLeavesTheHeader) {
  QTemporaryDir dir;
  Window w;
  w.frame->OnAddLogLine("Scanning process start on Saturday", false);
  w.frame->OnAddLogLine(std::string(3000, 'y'), false);
  w.Update();
  EXPECT_TRUE(w.frame->Commands()->saveLog->isEnabled());

  w.prompts.saveNames = {dir.filePath("report")};
  w.handlers->SaveLog();
  QFile file(dir.filePath("report.log"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const QString text = w.frame->Log()->GetLogText();
  EXPECT_EQ(bytes, EncodeLogText(text));
  EXPECT_TRUE(text.startsWith(QString::fromUtf8(kLogReportHeader) + "\nScanning process start on Saturday\n"));
  EXPECT_TRUE(bytes.contains(EncodeLogText(QString(3000, 'y') )));

  w.handlers->OnClearLog();
  EXPECT_EQ(w.frame->Log()->GetLogText(), QString::fromUtf8(kLogReportHeader));
  EXPECT_FALSE(w.frame->LogHasText());
  EXPECT_FALSE(w.frame->Commands()->saveLog->isEnabled());
  EXPECT_FALSE(w.frame->Commands()->clearLog->isEnabled());
}

// Save Log onto a name that leads to the open data file (here a hard link) is refused,
// naming both; the data file is left as it was.
TEST(FrameCommands, SaveLogNeverWritesTheOpenDataFile) {
  const QString sample = Sample("northwnd.mdf");
  if (sample.isEmpty()) MQ_SAMPLE_MISSING("sample");
  QTemporaryDir dir;
  const QString path = dir.filePath("northwnd.mdf");
  ASSERT_TRUE(QFile::copy(sample, path));
  Window w;
  ASSERT_TRUE(w.Open(path));
  const QString link = dir.filePath("northwnd.log");
  ASSERT_EQ(::link(path.toStdString().c_str(), link.toStdString().c_str()), 0);
  w.prompts.saveNames = {link};
  w.handlers->SaveLog();
  ASSERT_EQ(w.prompts.messages.size(), 1u);
  EXPECT_EQ(w.prompts.messages[0].line2, link + " is the data file " + path + ", which is read and never written");
  QFile copy(path), original(sample);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
  EXPECT_TRUE(copy.readAll() == original.readAll());
}

TEST(FrameCommands, FindAndFindNextWalkTheTree) {
  const QString path = Sample("northwnd.mdf");
  if (path.isEmpty()) MQ_SAMPLE_MISSING("sample");
  Window w;
  ASSERT_TRUE(w.Open(path));
  ObjectTree* tree = w.frame->GetLeftPane();
  w.frame->SearchEdit()->setText("order");
  w.handlers->OnSearchTextChanged("order");
  EXPECT_TRUE(w.frame->FindButton()->isEnabled());
  EXPECT_EQ(tree->currentItem(), w.Root());

  w.handlers->OnFindItem();
  EXPECT_EQ(w.frame->FindButton()->text(), "Find Next");
  ASSERT_NE(tree->currentItem(), nullptr);
  EXPECT_EQ(tree->currentItem()->text(0), "dbo.Order Details");
  // Find Next goes on into the found table's columns.
  w.handlers->OnFindItem();
  EXPECT_EQ(tree->currentItem()->text(0), "OrderID(int ,NOT NULL)");
  EXPECT_EQ(tree->currentItem()->parent()->parent()->text(0), "dbo.Order Details");

  // Whole word and case: "Order" stands alone only in "Order Details" labels.
  w.frame->SearchEdit()->setText("Order");
  w.handlers->OnSearchTextChanged("Order");
  w.frame->MatchCaseBox()->setChecked(true);
  w.frame->WholeWordBox()->setChecked(true);
  w.handlers->OnFindItem();
  EXPECT_EQ(tree->currentItem()->text(0), "dbo.Order Details");
  // Shift+F3 from there walks backward to nothing and turns forward again.
  w.handlers->FindStep(false);
  EXPECT_TRUE(w.handlers->SearchState().findForward);

  w.frame->SearchEdit()->setText("no such object");
  w.handlers->OnSearchTextChanged("no such object");
  w.prompts.messages.clear();
  w.handlers->OnFindItem();
  ASSERT_EQ(w.prompts.messages.size(), 1u);
  EXPECT_EQ(w.prompts.messages[0].line1, "");
  EXPECT_EQ(w.prompts.messages[0].line2, "Search is finished, No results available.");

  w.frame->SearchEdit()->clear();
  w.handlers->OnSearchTextChanged("");
  EXPECT_FALSE(w.frame->FindButton()->isEnabled());
  EXPECT_EQ(w.frame->FindButton()->text(), "Find");
}

TEST(FrameCommands, ExitAsksWhenIdleAndRefusesWhileBusy) {
  Window w;
  w.prompts.yesNo = {false};
  EXPECT_FALSE(w.handlers->ConfirmClose());
  ASSERT_EQ(w.prompts.questions.size(), 1u);
  EXPECT_EQ(w.prompts.questions[0].line2, "Exit Marquon Tessaly SQL Recovery v4.1 ?");

  w.app.state().m_bIdle = 0;
  w.prompts.yesNo = {true};
  EXPECT_FALSE(w.handlers->ConfirmClose());
  ASSERT_EQ(w.prompts.messages.size(), 1u);
  EXPECT_EQ(w.prompts.messages[0].line1, "Can not exit!");
  w.app.state().m_bIdle = 1;
}

TEST(FrameCommands, ExitAsksAndEndsTheProgramNormally) {
  Window w;
  w.frame->show();
  // No: the window stays.
  w.prompts.yesNo = {false};
  EXPECT_FALSE(w.frame->close());
  EXPECT_TRUE(w.frame->isVisible());
  // Busy: refused without a question.
  w.app.state().m_bIdle = 0;
  EXPECT_FALSE(w.frame->close());
  EXPECT_EQ(w.prompts.messages.back().line1, "Can not exit!");
  w.app.state().m_bIdle = 1;
  EXPECT_EQ(w.prompts.questions.size(), 1u);

  // Yes through the Exit command: the window closes and the event loop ends with 0.
  w.prompts.yesNo = {true};
  QTimer::singleShot(0, w.frame.get(), [&] { w.frame->Commands()->exit->trigger(); });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
  guard.start(10000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(w.frame->isVisible());
  EXPECT_EQ(w.prompts.questions.size(), 2u);
}

TEST(FrameCommands, KeysOfTheFrame) {
  Window w;
  w.frame->show();
  QTest::keyClick(w.frame->GetLeftPane(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(w.dialogRuns, 1);
  // Ctrl+S before a file was chosen does nothing.
  bool connected = false;
  w.app.hooks().connectTarget = [&connected](DatabaseFiles&, SaveTarget&, const tasks::SaveRequest&) {
    connected = true;
    return tasks::TargetConnectResult{};
  };
  QTest::keyClick(w.frame->GetLeftPane(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(connected);
  w.app.WaitForWorker();
  EXPECT_EQ(w.dialogs.serverQuestions, 0);
  // F1 runs Help once and goes on: the help page is handed to the desktop.
  w.prompts.messages.clear();
  OpenedUrls urls({QStringLiteral("file")});
  QTest::keyClick(w.frame->GetLeftPane(), Qt::Key_F1);
  EXPECT_EQ(urls.Take().size(), 1);
  EXPECT_TRUE(w.prompts.messages.empty());
  // Busy: Ctrl+O opens nothing.
  w.app.state().m_bIdle = 0;
  QTest::keyClick(w.frame->GetLeftPane(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(w.dialogRuns, 1);
  w.app.state().m_bIdle = 1;
  // With the focus in the log, Ctrl+O does nothing.
  QTest::keyClick(w.frame->Log()->Edit(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(w.dialogRuns, 1);
}

TEST(FrameCommands, HelpWithoutItsFileSaysSo) {
  QSettings settings(QStringLiteral("Marquon"), QStringLiteral("Marquon Tessaly SQL Recovery"));
  const QVariant saved = settings.value("Path");
  QTemporaryDir dir;
  settings.setValue("Path", dir.path());
  settings.sync();
  Window w;
  w.handlers->OnHelp();
  ASSERT_EQ(w.prompts.messages.size(), 1u);
  EXPECT_EQ(w.prompts.messages[0].line1, "The help file could not be found.");
  EXPECT_EQ(w.prompts.messages[0].line2, dir.filePath("DIVOvurized.html"));
  if (saved.isValid())
    settings.setValue("Path", saved);
  else
    settings.remove("Path");
}

}  // namespace
}  // namespace mq::app
