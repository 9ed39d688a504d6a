#include "app/startup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "app/app_object.h"
#include "app/frame_command_handlers.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/message_dialog.h"
#include "app/object_tree.h"
#include "app/scripted_prompts.h"
#include "app/select_database_dialog.h"
#include "app/user_dialogs.h"
#include "tests/fixture/fixture_builder.h"

namespace mq::app {
namespace {

// Keeps the order of what start-up shows.
class OrderDialogs : public UserDialogs {
 public:
  void ShowMessage(QWidget*, const QString& a, const QString&) override { events << "message: " + a; }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  bool AskVersion(QWidget*, AppState&) override { return false; }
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
    handlers()->SetDialogRunner([this](CSelectSqlVersion&) {
      dialogs.events << "Select Database";
      return kIdCancel;
    });
  }
  FrameCommandHandlers* handlers() { return frame.Commands()->handlers; }
  CMarquonTessalyDIVOvurizedApp app;
  OrderDialogs dialogs;
  ScriptedPrompts prompts;
  CMainFrame frame{app, &dialogs};
};

TEST(Startup, CautionThenTheSelectDatabaseDialog) {
  Startup s;
  RunStartup(s.frame, s.dialogs, QString(), true);
  EXPECT_EQ(s.dialogs.events, QStringList({"caution", "Select Database"}));
  EXPECT_TRUE(s.dialogs.windowMaximizedBehind);
  EXPECT_TRUE(s.frame.windowState().testFlag(Qt::WindowMaximized));
  EXPECT_EQ(s.app.engine(), nullptr);
}

TEST(Startup, TheProgramsOwnCautionCarriesItsTextBeforeTheDialog) {
  CMarquonTessalyDIVOvurizedApp app;
  WidgetDialogs dialogs;
  ScriptedPrompts prompts;
  CMainFrame frame(app, &dialogs);
  frame.Commands()->handlers->SetPrompts(&prompts);
  QStringList events;
  frame.Commands()->handlers->SetDialogRunner([&](CSelectSqlVersion&) {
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
  EXPECT_EQ(s.app.state().m_strDetectedVersion, "MSSQL Server 2008");
  ASSERT_NE(s.frame.GetLeftPane()->topLevelItem(0), nullptr);
  EXPECT_GT(s.frame.GetLeftPane()->topLevelItem(0)->childCount(), 0);
}

TEST(Startup, NamedFileThatIsNoMdfIsRefused) {
  Startup s;
  RunStartup(s.frame, s.dialogs, "/tmp/notes.txt", true);
  EXPECT_EQ(s.dialogs.events, QStringList({"caution", "message: This File is not a valid .MDF file"}));
  EXPECT_EQ(s.app.engine(), nullptr);
}

}  // namespace
}  // namespace mq::app
