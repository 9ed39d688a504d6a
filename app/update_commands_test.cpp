/*
 * Runs the Updates command from the wizard's first page to the question about the folder, with a
 * loopback server in place of the network. Command wires an agent, scripted answers and a
 * recording URL opener to UpdateCommands, and each test supplies a walk that clicks through the
 * wizard. The tests then look at the questions asked, the URLs opened and the files left behind.
 * The last test goes through the real main frame instead and checks that its menu actions reach
 * the application's own agent.
 */
#include "app/update_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/about_dialog.h"
#include "app/app_object.h"
#include "app/auto_updater.h"
#include "app/controls/update_wizard.h"
#include "app/frame_command_handlers.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/loopback_http_server.h"
#include "app/product_settings_scope.h"
#include "app/scripted_prompts.h"
#include "app/user_dialogs.h"

namespace mq::app {
namespace {

// The Updates command over a loopback server; the wizard is walked by `walk`.
struct Command {
  Command() {
    server.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.txt"), {200, "1.0.0.1 x\n"});
    server.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.exe"), {200, QByteArray(100 * 1024, 'i')});
    ProductSettingsScope::Set("UpdateBaseAddress", server.Base());
    agent.SetDownloadFolder(folder.path());
    // Takes the place of exec(), so no modal loop waits for a user: the walk does its clicks and
    // returns, and OnUpdates goes on from there. The abort question is answered yes at once.
    commands.SetWizardRunner([this](UpdateWizard& sheet) {
      sheet.SetPageDelay(0);
      sheet.SetAbortQuestion([] { return true; });
      walk(sheet);
      return sheet.result();
    });
    // The URL is recorded before the result is returned, so an attempt that fails is still seen in
    // `opened`.
    commands.SetUrlOpener([this](const QUrl& url) {
      opened << url;
      return launcherWorks;
    });
  }
  // Next to the check, Next to the download, and waits for its end.
  static bool Download(UpdateWizard& sheet) {
    sheet.NextButton()->click();
    // The second click must wait for the check to end; a timeout returns false, and the caller's
    // assertion stops the walk.
    if (!QTest::qWaitFor([&] { return !sheet.ProcessPage()->CheckPending(); }, 10000)) return false;
    sheet.NextButton()->click();
    // The Finish button appears after a failed download as well, so true means ended, not
    // succeeded. isHidden() reads the button's own state and so works for a sheet that is not on
    // screen.
    return QTest::qWaitFor([&] { return !sheet.FinishButton()->isHidden(); }, 20000);
  }

  ProductSettingsScope settings{{"ExeName", "Tessaly"}, {"Version", "1.0.0.0"}};
  LoopbackHttpServer server;
  QTemporaryDir folder;
  AutoUpdater agent;
  ScriptedPrompts prompts;
  QWidget frame;
  // Declared after `frame`, its QObject parent, so it is destroyed first and detaches itself; in
  // the other order the frame would try to delete a member.
  UpdateCommands commands{frame, [this] { return &agent; }, [this]() -> Prompts& { return prompts; }};
  std::function<void(UpdateWizard&)> walk;
  QList<QUrl> opened;
  bool launcherWorks = true;  // false: the desktop has nothing that opens a folder
};

// True when the program's event loop goes on after the command: an exit asked for by
// it would end this loop first.
bool KeepsRunning() {
  QEventLoop loop;
  // A plain quit ends a loop with 0, so 7 can only come from this timer.
  QTimer::singleShot(0, &loop, [&] { loop.exit(7); });
  return loop.exec() == 7;
}

TEST(UpdatesCommand, AfterACompletedDownloadTellsWhereAndKeepsRunning) {
  struct Case {
    const char* name;
    bool finish;  // else Cancel on the completed page
    bool openFolder;
    bool launcherWorks = true;
  };
  // Cancel on the completed page still leads to the question, because the installer has been saved
  // by then.
  const Case cases[] = {{"finish, open", true, true},
                        {"finish, do not open", true, false},
                        {"cancel, open", false, true},
                        {"cancel, do not open", false, false},
                        {"finish, open without a launcher", true, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Command c;
    c.launcherWorks = k.launcherWorks;
    // The scripted answer to the one question that the command asks.
    c.prompts.yesNo.push_back(k.openFolder);
    c.walk = [&k](UpdateWizard& sheet) {
      // A failed ASSERT leaves only this lambda; the count of questions checked after OnUpdates
      // then stops the test.
      ASSERT_TRUE(Command::Download(sheet));
      (k.finish ? sheet.FinishButton() : sheet.CancelButton())->click();
    };
    c.commands.OnUpdates();
    const QString installer = QDir(c.folder.path()).filePath("Tessaly.exe");
    // Has to be an ASSERT, since the next lines index the first question.
    ASSERT_EQ(c.prompts.questions.size(), 1u);
    EXPECT_EQ(c.prompts.questions[0].line1, "The update was saved as\n" + QDir::toNativeSeparators(installer));
    EXPECT_EQ(c.prompts.questions[0].line2, QStringLiteral("Open the folder of the downloaded update?"));
    EXPECT_TRUE(KeepsRunning());
    // Only the folder is ever opened, never the installer itself.
    if (k.openFolder) {
      // Holds for the broken launcher too, as the attempt itself is recorded.
      EXPECT_EQ(c.opened, QList<QUrl>{QUrl::fromLocalFile(c.folder.path())});
    } else {
      EXPECT_TRUE(c.opened.isEmpty());
    }
    // A folder that could not be opened is told, with its path.
    if (k.openFolder && !k.launcherWorks) {
      ASSERT_EQ(c.prompts.messages.size(), 1u);
      EXPECT_EQ(c.prompts.messages[0].line1, QStringLiteral("The folder could not be opened."));
      EXPECT_EQ(c.prompts.messages[0].line2, QDir::toNativeSeparators(c.folder.path()));
    } else {
      EXPECT_TRUE(c.prompts.messages.empty());
    }
  }
}

TEST(UpdatesCommand, StartsNothingAfterACancelOrAFailure) {
  struct Case {
    const char* name;
    std::function<void(Command&)> prepare;
    std::function<void(UpdateWizard&)> walk;
  };
  const Case cases[] = {
      {"cancel on the start page", [](Command&) {}, [](UpdateWizard& s) { s.CancelButton()->click(); }},
      {"cancel during the download",
       [](Command& c) {
         // 8 MiB in pieces of 16 KiB are 512 pieces; at 10 ms apart they take about five seconds,
         // long enough for Cancel to arrive while data is still coming.
         HttpAnswer slow{200, QByteArray(8 * 1024 * 1024, 's')};
         slow.chunk = 16 * 1024;
         slow.intervalMs = 10;
         c.server.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.exe"), slow);
       },
       [](UpdateWizard& s) {
         s.NextButton()->click();
         ASSERT_TRUE(QTest::qWaitFor([&] { return !s.ProcessPage()->CheckPending(); }, 10000));
         s.NextButton()->click();
         // Without this wait the click could come before the transfer has begun and test a
         // different cancel.
         ASSERT_TRUE(QTest::qWaitFor([&] { return s.Agent().DownloadRunning(); }, 10000));
         s.CancelButton()->click();
       }},
      {"failed download",
       [](Command& c) { c.server.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.exe"), {404, "gone"}); },
       [](UpdateWizard& s) {
         // Passes in spite of the 404, because Download waits only for the end.
         ASSERT_TRUE(Command::Download(s));
         s.FinishButton()->click();
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Command c;
    // Runs after the constructor of Command, so an answer set here replaces the good one for the
    // same path.
    k.prepare(c);
    c.walk = k.walk;
    c.commands.OnUpdates();
    EXPECT_TRUE(c.prompts.questions.empty());
    EXPECT_TRUE(KeepsRunning());
    EXPECT_TRUE(c.opened.isEmpty());
    // No file may remain, not even part of an installer.
    EXPECT_TRUE(QDir(c.folder.path()).entryList(QDir::Files).isEmpty());
  }
}

TEST(UpdatesCommand, TheFrameRunsAboutAndUpdatesWithTheProgramsAgent) {
  AppObject app;
  app.InitInstance();
  ASSERT_NE(app.m_pAutoUpdater, nullptr);
  WidgetDialogs dialogs;
  MainFrame frame(app, &dialogs);
  FrameCommands& c = *frame.Commands();

  QString productName;
  QTimer closer;
  // trigger() does not return while the About dialog is open, so a timer polls from inside the
  // dialog's own event loop, reads the name and closes it. Ticks before the dialog is up find no
  // AboutDialog and do nothing.
  QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
    if (auto* about = qobject_cast<AboutDialog*>(QApplication::activeModalWidget())) {
      productName = about->Text(AboutDialog::kProductName);
      about->accept();
    }
  });
  closer.start(10);
  c.about->trigger();
  closer.stop();
  EXPECT_EQ(productName, QStringLiteral(": Marquon Tessaly SQL Recovery"));

  AutoUpdater* used = nullptr;
  // The runner must be set before the action is triggered, or the wizard would wait for a user.
  // UpdateSheet() is checked inside it, as the pointer is set only while the wizard runs.
  c.handlers->Updates()->SetWizardRunner([&](UpdateWizard& sheet) {
    used = &sheet.Agent();
    EXPECT_EQ(c.handlers->Updates()->UpdateSheet(), &sheet);
    sheet.CancelButton()->click();
    return sheet.result();
  });
  c.updates->trigger();
  // Compared before ExitInstance, which releases the agent.
  EXPECT_EQ(used, app.m_pAutoUpdater.get());
  EXPECT_EQ(c.handlers->Updates()->UpdateSheet(), nullptr);
  app.ExitInstance();
  EXPECT_EQ(app.m_pAutoUpdater, nullptr);
}

}  // namespace
}  // namespace mq::app
