// The Server Instance dialog's banner and Help, and the titles of the folder browsers
// that the save's two dialogs open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/filestream_dialog.h"
#include "app/help_file.h"
#include "app/opened_urls.h"
#include "app/server_dialog.h"
#include "app/user_dialogs.h"
#include "engine/app_state.h"

namespace mq::app {
namespace {

// Presses Help twice on one dialog, first with the page in place and then with the settings
// pointing to an empty folder, so both outcomes of OnHelp() are seen.
TEST(ServerDialogHelp, HelpOpensThePageAtTheDialogsSectionAndTheBannerIsShown) {
  std::vector<std::pair<QString, QString>> messages;
  ServerDialog dlg({}, [&](const QString& a, const QString& b) { messages.emplace_back(a, b); });
  ASSERT_NE(dlg.banner(), nullptr);
  EXPECT_EQ(dlg.banner()->text(), QStringLiteral("Marquon Tessaly SQL Recovery"));
  ASSERT_NE(dlg.helpButton(), nullptr);
  EXPECT_EQ(dlg.helpButton()->text(), QStringLiteral("Help"));
  EXPECT_TRUE(dlg.helpButton()->isEnabled());

  OpenedUrls urls({QStringLiteral("file")});
  dlg.helpButton()->click();
  // The expected address is built from HelpFilePath(), so the test does not depend on where the
  // page is installed; only the section name is fixed.
  QUrl want = QUrl::fromLocalFile(HelpFilePath());
  want.setFragment(QStringLiteral("server-instance"));
  EXPECT_EQ(urls.Take(), QList<QUrl>{want});
  EXPECT_TRUE(messages.empty());
  // 0 is the result before done() has run; OK would give 1 and Cancel 2.
  EXPECT_EQ(dlg.result(), 0) << "Help leaves the dialog open";

  // Without the page: the message names the page looked for.
  QTemporaryDir empty;
  QSettings settings(QStringLiteral("Marquon"), QStringLiteral("Marquon Tessaly SQL Recovery"));
  // The changed folder takes effect at the next click. The key is removed straight after it, so
  // the setting does not leak into later tests.
  settings.setValue("Path", empty.path());
  dlg.helpButton()->click();
  settings.remove("Path");
  EXPECT_TRUE(urls.Take().isEmpty());
  // Stops the test here if the count is wrong, since the next lines index the first message.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "The help file could not be found.");
  EXPECT_EQ(messages[0].second, empty.filePath("DIVOvurized.html"));
}

// Runs the dialog as the program does (WidgetDialogs); once it shows, press its
// Browse, note the folder browser's title and cancel both.
template <typename Dialog>
QString BrowserTitle(const std::function<void(WidgetDialogs&, AppState&)>& ask,
                     const std::function<void(Dialog&)>& pressBrowse) {
  // The dialogs run their own event loops inside ask(), so the test cannot act after the call; a
  // timer set up beforehand drives them from within.
  AppState state;
  WidgetDialogs dialogs;
  QString title;
  bool pressed = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // While the browser is open it is the active modal widget, in front of the dialog that opened
    // it.
    if (auto* browser = qobject_cast<QFileDialog*>(modal)) {
      title = browser->windowTitle();
      browser->reject();
    } else if (auto* dialog = qobject_cast<Dialog*>(modal)) {
      if (!pressed) {
        pressed = true;
        // Browse blocks until the browser closes. Pressing it from a separate event lets this
        // handler return, so the poll keeps ticking and can find the browser.
        QTimer::singleShot(0, dialog, [&pressBrowse, dialog] { pressBrowse(*dialog); });
      } else if (!title.isEmpty()) {
        // Waits for the title, because a tick may still find the dialog in front before the
        // browser has appeared.
        dialog->reject();
      }
    }
  });
  poll.start();
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    // If the steps stall for 20 seconds, the modal widget in front is closed, so the test can fail
    // on the title instead of hanging.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  guard.start(20000);
  ask(dialogs, state);
  return title;
}

TEST(ServerDialogHelp, FolderBrowsersCarryTheirTitles) {
  const QString server = BrowserTitle<ServerDialog>(
      [](WidgetDialogs& d, AppState&) {
        tasks::SaveRequest request;
        d.AskServer(request);
      },
      [](ServerDialog& dlg) {
        // The name has to come first: without it the New Location radio is disabled and its click
        // does nothing.
        dlg.serverEdit()->setText(QStringLiteral("srv"));
        dlg.newRadio()->click();
        dlg.browseButton()->click();
      });
  EXPECT_EQ(server, QStringLiteral("Select a location which you want to stored repair files"));
  // This dialog's Browse is pressed directly, with no field or radio set first.
  const QString fileStream = BrowserTitle<FilestreamDialog>([](WidgetDialogs& d, AppState& s) { d.AskFileStream(s); },
                                                     [](FilestreamDialog& dlg) { dlg.browseButton()->click(); });
  EXPECT_EQ(fileStream, QStringLiteral("Select the top level folder which are stored all filestream files."));
}

}  // namespace
}  // namespace mq::app
