// Screenshots of the start-up dialogs on a real display: the caution, the Select
// Database dialog after a search of the sample folder, the version question, and the
// save's server and FILESTREAM dialogs.
// Runs only when MQ_SCREENSHOT_DIR names the folder for the pictures (see
// bench/dialog-screenshots, which starts it under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include "app/about_dialog.h"
#include "app/app_object.h"
#include "app/controls/update_wizard.h"
#include "app/filestream_dialog.h"
#include "app/frame_command_handlers.h"
#include "app/frame_commands.h"
#include "app/loopback_http_server.h"
#include "app/main_frame.h"
#include "app/message_dialog.h"
#include "app/message_log.h"
#include "app/product_settings_scope.h"
#include "app/scripted_prompts.h"
#include "app/select_database_dialog.h"
#include "app/server_dialog.h"
#include "app/user_dialogs.h"
#include "app/version_dialog.h"
#include "engine/app_state.h"
#include "engine/files/database_files.h"
#include "tasks/save_writers.h"
#include "tests/fixture/fixture_builder.h"

namespace mq::app {
namespace {

// Gives the window system time to map, raise and paint a window, which happens outside this
// process and is not finished when show() returns. Each of the 20 rounds handles events for up to
// 25 ms and then sleeps 25 ms, so a call takes at least 500 ms and about a second when the
// handlers are quick.
void Settle() {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 25);
    QThread::msleep(25);
  }
}

// Pictures the whole screen with `w` on top and saves it under MQ_SCREENSHOT_DIR, replacing a
// picture of the same name. A failed save ends only this helper: the test is marked failed, but
// its caller goes on.
void Shoot(QWidget& w, const QString& file) {
  w.show();
  w.raise();
  w.activateWindow();
  Settle();
  // Window 0 stands for the entire screen, so the picture includes the title bar and frame, which
  // a grab of the widget itself would leave out.
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  ASSERT_TRUE(screen.save(QDir(qEnvironmentVariable("MQ_SCREENSHOT_DIR")).filePath(file)));
  // Hidden again because the next picture takes in the whole screen and would show this window
  // behind the new one.
  w.hide();
}

TEST(DialogScreenshots, Capture) {
  // An empty variable counts as not set, so an ordinary test run opens none of these windows.
  if (qEnvironmentVariableIsEmpty("MQ_SCREENSHOT_DIR")) GTEST_SKIP() << "MQ_SCREENSHOT_DIR not set";
  AppState state;
  {
    CInstructionDlg caution;
    Shoot(caution, "caution.png");
  }
  {
    // The search wants a folder, so the sample's file name is cut off its path.
    const QString samples = QFileInfo(QString::fromStdString(fixture::SamplePath("northwnd.mdf"))).path();
    ScriptedPrompts prompts;
    // The answer is queued before OnSearchInFolder asks for a folder; no folder chooser opens.
    prompts.folders.push_back(samples);
    SelectDatabaseDialog dlg(state, prompts, SelectDatabaseHooks{});
    dlg.OnSearchInFolder();
    // The spy has to be connected before the search starts. Its wait() counts only signals that
    // arrive while it waits, so the end of the search must be reported from the event loop, after
    // OnSearchDatabase has returned.
    QSignalSpy ended(&dlg, &SelectDatabaseDialog::searchEnded);
    dlg.OnSearchDatabase();
    ASSERT_TRUE(ended.wait(30000));
    // Double-clicks the sample's row as a user would. The slash in the suffix keeps out files
    // whose names merely end the same, such as oldnorthwnd.mdf.
    for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i)
      if (dlg.List()->topLevelItem(i)->text(0).endsWith("/northwnd.mdf")) dlg.OnListDblClk(dlg.List()->topLevelItem(i));
    Shoot(dlg, "select-database.png");
    // The closing message went to the scripted prompts instead of the screen, so a real box is
    // built from the two recorded lines to picture it.
    MessageDialog end(prompts.messages.at(0).line1, prompts.messages.at(0).line2);
    Shoot(end, "search-finished.png");
  }
  {
    VersionDialog version(state.m_version);
    Shoot(version, "version.png");
  }
}

// The save's questions: the server dialog with a SQL login and a typed folder, with an
// integrated login and the server's default folder, and the FILESTREAM folder.
TEST(DialogScreenshots, SaveDialogs) {
  if (qEnvironmentVariableIsEmpty("MQ_SCREENSHOT_DIR")) GTEST_SKIP() << "MQ_SCREENSHOT_DIR not set";
  // Browsing yields an empty path and messages are dropped, so no second window can block the test
  // or cover the picture.
  auto noBrowse = [](QWidget*) { return QString(); };
  auto noMessage = [](const QString&, const QString&) {};
  {
    ServerDialog dlg(noBrowse, noMessage);
    // Key by key, as if typed: unlike setText, this also makes the edit emit textEdited.
    QTest::keyClicks(dlg.serverEdit(), QStringLiteral("db.example.com,1433"));
    // click() rather than setChecked(), so that handlers of the clicked signal run too.
    dlg.loginRadio()->click();
    dlg.loginEdit()->setText(QStringLiteral("sa"));
    dlg.passwordEdit()->setText(QStringLiteral("secret"));
    dlg.newRadio()->click();
    dlg.folderEdit()->setText(QStringLiteral("D:\\SQLData\\"));
    Shoot(dlg, "server-sql-login.png");
  }
  {
    ServerDialog dlg(noBrowse, noMessage);
    // Server and named instance, where the first picture has a host and a port.
    QTest::keyClicks(dlg.serverEdit(), QStringLiteral("sqlhost\\SQLEXPRESS"));
    dlg.integratedRadio()->click();
    dlg.defaultRadio()->click();
    Shoot(dlg, "server-integrated.png");
  }
  {
    AppState state;
    FilestreamDialog dlg(state, noBrowse);
    // Fills only the edit, which is read-only for the user but not for setText. The state's folder
    // stays empty, since only a browse writes it.
    dlg.folderEdit()->setText(QStringLiteral("/srv/filestream/"));
    Shoot(dlg, "filestream.png");
  }
}

// The window's log after a save of northwnd.mdf recorded instead of sent to a server.
TEST(DialogScreenshots, LogAfterARecordedSave) {
  if (qEnvironmentVariableIsEmpty("MQ_SCREENSHOT_DIR")) GTEST_SKIP() << "MQ_SCREENSHOT_DIR not set";
  const std::string path = fixture::SamplePath("northwnd.mdf");
  ASSERT_FALSE(path.empty()) << "northwnd.mdf is missing from the samples";
  // The server question answered at once, messages kept out of the way of the picture.
  class Answering : public WidgetDialogs {
   public:
    void ShowMessage(QWidget*, const QString&, const QString&) override {}
    void ShowCaution(QWidget*) override {}
    // Returning true stands for OK; with the default file location the request needs no typed
    // folder.
    bool AskServer(tasks::SaveRequest& request) override {
      request.login.server = "sqlhost,1433";
      request.defaultFileLocation = true;
      return true;
    }
  } dialogs;
  AppObject app;
  MainFrame frame(app, &dialogs);
  QTemporaryDir dir;
  // Set before any work starts, so that what the run stores locally goes to a folder removed at
  // the end of the test.
  app.hooks().localDataFolder = dir.path().toStdString();
  // The factory hands over a RecordingConnection and reports Ok, so the save takes its usual path
  // through ConnectTargetThrough with no server present.
  app.hooks().connectTarget = [](DatabaseFiles& files, SaveTarget& target, const tasks::SaveRequest&) {
    return tasks::ConnectTargetThrough(files.app(), target, [](const std::string&, std::unique_ptr<Connection>* out) {
      *out = std::make_unique<RecordingConnection>();
      return Status::Ok();
    });
  };
  frame.resize(1280, 900);
  frame.show();
  ASSERT_TRUE(app.OpenDataFile(path));
  DatabaseFiles::DetectDatabaseVersion(app.state(), path);
  ASSERT_TRUE(frame.StartScan());
  // The repair builds on the scan, so the scan's worker has to be done before StartRepair.
  app.WaitForWorker();
  frame.Commands()->handlers->StartRepair();
  app.WaitForWorker();
  // Makes sure the picture shows a save that ran to its end, not one that stopped halfway.
  ASSERT_TRUE(frame.Log()->GetLogText().contains("Repair process completed on"));
  Shoot(frame, "log-after-recorded-save.png");
}

// The log after a line longer than it is wide: the lines after it start at its left edge.
TEST(DialogScreenshots, LogAfterALongLine) {
  if (qEnvironmentVariableIsEmpty("MQ_SCREENSHOT_DIR")) GTEST_SKIP() << "MQ_SCREENSHOT_DIR not set";
  class Quiet : public WidgetDialogs {
   public:
    void ShowMessage(QWidget*, const QString&, const QString&) override {}
    void ShowCaution(QWidget*) override {}
  } dialogs;
  AppObject app;
  MainFrame frame(app, &dialogs);
  // The picture ends at the screen's edge, so the frame is kept within it: 1000 by 700 where there
  // is room, but 800 wide on a screen with 800 available.
  const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
  frame.resize(std::min(1000, room.width()), std::min(700, room.height()));
  frame.show();
  frame.OnAddLogLine("Saving table dbo.Order Details", false);
  // Long enough to pass the log's width; the two short lines after it show where the following
  // text starts.
  frame.OnAddLogLine("The row 17 of dbo.Order Details was refused: [FreeTDS][SQL Server]Conversion failed when "
                     "converting date and/or time from character string (statement 2155).",
                     false);
  frame.OnAddLogLine("The connection to the server was lost.", false);
  frame.OnAddLogLine("Process stopped by user on Sunday, December 13, 2026, 03:10:00 PM", false);
  Shoot(frame, "log-after-a-long-line.png");
}

// The About box with contact settings, and the update wizard's pages against a
// loopback update server.
TEST(DialogScreenshots, AboutBoxAndUpdateWizard) {
  if (qEnvironmentVariableIsEmpty("MQ_SCREENSHOT_DIR")) GTEST_SKIP() << "MQ_SCREENSHOT_DIR not set";
  LoopbackHttpServer server;
  // Needs the running server, whose base address becomes the update address.
  ProductSettingsScope settings{{"HomePageText", "Visit our home page"}, {"SupTickText", "Submit a support ticket"},
                                {"SalesText", "Write to our sales team"}, {"Tel1", "Telephone"},
                                {"Tel1Val", " +1 555 0100"}, {"Messenger", "Messenger"},
                                {"MessengerVal", " tessaly-support"}, {"ExeName", "Tessaly"},
                                {"Version", "4.1.0.0"}, {"UpdateBaseAddress", server.Base()}};
  {
    // The opener reports success without starting a browser, so the link can be followed here with
    // nothing covering the box.
    AboutDialog about(nullptr, [](const QUrl&) { return true; });
    about.OnLinkClicked(AboutDialog::kHomePageLink);
    Shoot(about, "about.png");
  }
  QTemporaryDir folder;
  AutoUpdater agent;
  agent.SetDownloadFolder(folder.path());
  // The program file, 3,145,728 bytes, is the same in both rounds; the version text is replaced in
  // each.
  server.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.exe"), {200, QByteArray(3 * 1024 * 1024, 'i')});
  const std::pair<const char*, QByteArray> checks[] = {{"update-check-result1.png", "4.1.0.3 fixes\n"},
                                                       {"update-check-result2.png", "5.0.0.0 major\n"}};
  for (const auto& [file, text] : checks) {
    server.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.txt"), {200, text});
    UpdateWizard sheet(agent);
    sheet.SetPageDelay(0);
    // The start page does not depend on the answer, so one round pictures it.
    if (QByteArray(file).contains("result1")) Shoot(sheet, "update-start.png");
    sheet.NextButton()->click();
    // Waiting this way keeps the event loop running, which the check needs to make progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.ProcessPage()->CheckPending(); }, 10000));
    Shoot(sheet, QString::fromLatin1(file));
    // A result that leaves Next disabled leads to no download page.
    if (!sheet.NextButton()->isEnabled()) continue;
    sheet.NextButton()->click();
    // Shoot has hidden the sheet, so isVisible() would stay false for its button; isHidden() looks
    // at the button's own flag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.FinishButton()->isHidden(); }, 20000));
    Shoot(sheet, "update-download.png");
  }
}

// The small question boxes (Stop, Exit, the update's folder), a message box, and the check page when
// the update server cannot be reached.
TEST(DialogScreenshots, QuestionBoxesAndAFailedCheck) {
  if (qEnvironmentVariableIsEmpty("MQ_SCREENSHOT_DIR")) GTEST_SKIP() << "MQ_SCREENSHOT_DIR not set";
  // The exit question has no first line, which pictures the box with a single text. The folder
  // question contains the real home path, so its width varies with the account.
  const std::tuple<const char*, QString, QString> questions[] = {
      {"question-stop.png", "This process can not be resumed from current\nstate and has to be restarted.",
       "Do you want to stop the current process ?"},
      {"question-exit.png", QString(), "Exit Marquon Tessaly SQL Recovery v4.1 ?"},
      {"question-update-folder.png",
       "The update was saved as\n" + QDir::toNativeSeparators(QDir::homePath() + "/Downloads/Tessaly.exe"),
       "Open the folder of the downloaded update?"},
  };
  for (const auto& [file, line1, line2] : questions) {
    CMyExitStopDialog box(line1, line2);
    Shoot(box, QString::fromLatin1(file));
  }
  {
    // A message box beside them: the same font.
    MessageDialog message(QStringLiteral("Search process completed successfully."),
                          QStringLiteral("6 MS SQL database file(s)(*.mdf) found."));
    Shoot(message, "message-search-finished.png");
  }
  quint16 closedPort = 0;
  {
    // Port 0 lets the system choose a free port. The probe closes at the end of the block, so a
    // connection to that number is normally refused at once instead of running into a timeout.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  ProductSettingsScope settings{{"ExeName", "Tessaly"}, {"Version", "4.1.0.0"},
                                {"UpdateBaseAddress", QStringLiteral("http://127.0.0.1:%1/upgrade/").arg(closedPort)}};
  AutoUpdater agent;
  UpdateWizard sheet(agent);
  sheet.SetPageDelay(0);
  sheet.NextButton()->click();
  // CheckPending() also turns false when the check fails, so this waits for the end of the check,
  // not for its success.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.ProcessPage()->CheckPending(); }, 10000));
  Shoot(sheet, "update-check-no-connection.png");
}

}  // namespace
}  // namespace mq::app
