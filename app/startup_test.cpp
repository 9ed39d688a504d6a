#include "app/startup.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "app/app_object.h"
#include "app/frame_command_handlers.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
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

TEST(Startup, NamedFileIsScannedWithoutTheDialog) {
  const std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) GTEST_SKIP() << "sample missing";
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
