// Pictures of the Server Instance dialog with its banner and Help, and of the help page
// as a Qt text browser draws it. Runs only when MQ_SCREENSHOT_DIR names the folder for
// the pictures (bench/dialog-screenshots starts it under Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QThread>

#include "app/help_file.h"
#include "app/server_dialog.h"

namespace mq::app {
namespace {

void Picture(QWidget& w, const QString& file) {
  w.show();
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 25);
    QThread::msleep(25);
  }
  ASSERT_TRUE(w.grab().save(QDir(qEnvironmentVariable("MQ_SCREENSHOT_DIR")).filePath(file)));
  w.hide();
}

TEST(HelpScreenshots, ServerDialogAndHelpPage) {
  if (qEnvironmentVariableIsEmpty("MQ_SCREENSHOT_DIR")) GTEST_SKIP() << "MQ_SCREENSHOT_DIR not set";
  {
    ServerDialog dlg({}, {});
    QTest::keyClicks(dlg.serverEdit(), QStringLiteral("sqlhost\\SQLEXPRESS"));
    dlg.integratedRadio()->click();
    Picture(dlg, QStringLiteral("server-banner-help.png"));
  }
  for (const auto& [topic, file] : {std::pair{"", "help-page.png"}, std::pair{"server-instance", "help-page-server.png"}}) {
    QTextBrowser page;
    page.resize(900, 1000);
    QUrl url = QUrl::fromLocalFile(HelpFilePath());
    if (*topic) url.setFragment(QString::fromUtf8(topic));
    page.setSource(url);
    ASSERT_FALSE(page.toPlainText().isEmpty()) << HelpFilePath().toStdString();
    Picture(page, QString::fromUtf8(file));
  }
}

}  // namespace
}  // namespace mq::app
