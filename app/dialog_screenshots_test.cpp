// Screenshots of the start-up dialogs on a real display: the caution, the Select
// Database dialog after a search of the sample folder, and the version question.
// Runs only when MQ_SCREENSHOT_DIR names the folder for the pictures (see
// bench/dialog-screenshots, which starts it under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QThread>
#include <QTreeWidget>

#include "app/message_dialog.h"
#include "app/scripted_prompts.h"
#include "app/select_database_dialog.h"
#include "app/version_dialog.h"
#include "engine/app_state.h"
#include "tests/fixture/fixture_builder.h"

namespace mq::app {
namespace {

void Settle() {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 25);
    QThread::msleep(25);
  }
}

void Shoot(QWidget& w, const QString& file) {
  w.show();
  w.raise();
  w.activateWindow();
  Settle();
  const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
  ASSERT_TRUE(screen.save(QDir(qEnvironmentVariable("MQ_SCREENSHOT_DIR")).filePath(file)));
  w.hide();
}

TEST(DialogScreenshots, Capture) {
  if (qEnvironmentVariableIsEmpty("MQ_SCREENSHOT_DIR")) GTEST_SKIP() << "MQ_SCREENSHOT_DIR not set";
  AppState state;
  {
    CInstructionDlg caution;
    Shoot(caution, "caution.png");
  }
  {
    const QString samples = QFileInfo(QString::fromStdString(fixture::SamplePath("northwnd.mdf"))).path();
    ScriptedPrompts prompts;
    prompts.folders.push_back(samples);
    CSelectSqlVersion dlg(state, prompts, SelectDatabaseHooks{});
    dlg.OnSearchInFolder();
    QSignalSpy ended(&dlg, &CSelectSqlVersion::searchEnded);
    dlg.OnSearchDatabase();
    ASSERT_TRUE(ended.wait(30000));
    for (int i = 0; i < dlg.List()->topLevelItemCount(); ++i)
      if (dlg.List()->topLevelItem(i)->text(0).endsWith("/northwnd.mdf")) dlg.OnListDblClk(dlg.List()->topLevelItem(i));
    Shoot(dlg, "select-database.png");
    CMessageDialog end(prompts.messages.at(0).line1, prompts.messages.at(0).line2);
    Shoot(end, "search-finished.png");
  }
  {
    CSelectVersionForSQLServer version(state);
    Shoot(version, "version.png");
  }
}

}  // namespace
}  // namespace mq::app
