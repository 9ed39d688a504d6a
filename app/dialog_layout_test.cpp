// Layout facts of the dialogs that hold at any font and scale: every text has the room
// its font needs, no control is drawn over another, and every dialog can shrink to fit
// a small screen. Pictures of the same dialogs come from bench/dialog-screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>

#include "app/about_dialog.h"
#include "app/controls/update_wizard.h"
#include "app/filestream_dialog.h"
#include "app/message_dialog.h"
#include "app/product_settings_scope.h"
#include "app/scripted_prompts.h"
#include "app/select_database_dialog.h"
#include "app/server_dialog.h"
#include "app/version_dialog.h"
#include "engine/app_state.h"

namespace mq::app {
namespace {

void Layout(QWidget& w) {
  w.show();
  QApplication::processEvents();
}

std::string Name(const QWidget* w) {
  const QLabel* label = qobject_cast<const QLabel*>(w);
  QString text = label ? label->text() : QString::fromLatin1(w->metaObject()->className());
  if (label && label->text().isEmpty() && label->pixmap().isNull()) text = QStringLiteral("(empty label)");
  return text.left(60).toStdString();
}

// The label shows all of its text: wrapped lines need no more height than it has, an
// unwrapped text no more width either.
void ExpectTextFits(const QLabel* label) {
  SCOPED_TRACE(Name(label));
  const QRect room = label->contentsRect();
  if (label->wordWrap()) {
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    EXPECT_LE(label->minimumSizeHint().width(), label->width());
  } else {
    EXPECT_LE(label->sizeHint().width(), label->width());
    EXPECT_LE(label->sizeHint().height(), label->height());
  }
  EXPECT_GT(room.width(), 0);
}

// Every visible label of `within` fits its text, and no two visible controls of it
// cover each other.
void ExpectLaidOut(const QWidget& within) {
  QList<QWidget*> shown;
  for (QWidget* w : within.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&within) || w->isWindow()) continue;
    if (auto* label = qobject_cast<QLabel*>(w)) ExpectTextFits(label);
    // Leaves only: a group box or a page holds its controls.
    if (w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty() || qobject_cast<QLabel*>(w))
      shown << w;
  }
  for (int i = 0; i < shown.size(); ++i)
    for (int j = i + 1; j < shown.size(); ++j) {
      if (shown[i]->isAncestorOf(shown[j]) || shown[j]->isAncestorOf(shown[i])) continue;
      const QRect a(shown[i]->mapTo(&within, QPoint(0, 0)), shown[i]->size());
      const QRect b(shown[j]->mapTo(&within, QPoint(0, 0)), shown[j]->size());
      EXPECT_FALSE(a.intersects(b)) << Name(shown[i]) << " covers " << Name(shown[j]);
    }
}

struct WizardFixture {
  ProductSettingsScope settings{{"ExeName", "Tessaly"}, {"Version", "1.0.0.0"}, {"UpdateBaseAddress", ""}};
  AutoUpdater agent;
  UpdateWizard sheet{agent};
};

TEST(DialogLayout, UpdateWizardPagesShowEveryText) {
  WizardFixture w;
  w.sheet.SetPageDelay(60000);  // nothing is fetched: the pages are only looked at
  Layout(w.sheet);
  {
    SCOPED_TRACE("start page");
    ExpectLaidOut(*w.sheet.StartPage());
  }
  {
    SCOPED_TRACE("check page with every line shown");
    w.sheet.SetActivePage(UpdateWizard::kCheckPage);
    CUpdateProcessPage* page = w.sheet.ProcessPage();
    page->ResultLine()->setText(QString::fromUtf8(kAllUpdatesText));
    page->MajorReleaseLine()->show();
    page->UpgradeLink()->show();
    QApplication::processEvents();
    ExpectLaidOut(*page);
  }
  {
    SCOPED_TRACE("download page at its end");
    w.sheet.SetActivePage(UpdateWizard::kDownloadPage);
    CUpdateFinalPage* page = w.sheet.FinalPage();
    page->SetSourceLine(QStringLiteral("Tessaly.exe from update.example.com"));
    page->SetStatusLine(QStringLiteral("Download completed"));
    page->SetElapsedLine(QStringLiteral("6 sec(400.00 KB of 400.00 KB copied)"));
    page->SetRateLine(QStringLiteral("66.67 KB/sec"));
    QApplication::processEvents();
    ExpectLaidOut(*page);
    // The elapsed line of a completed download stays on one line.
    QLabel* elapsed = page->ElapsedLine();
    EXPECT_LE(elapsed->fontMetrics().horizontalAdvance(elapsed->text()), elapsed->contentsRect().width());
  }
}

// The label's lines as it lays them out itself, none broken: a measure of another kind
// (the font's metrics) differs from it by a pixel under some fonts.
int UnbrokenHeight(const QLabel* label) { return label->heightForWidth(QWIDGETSIZE_MAX); }

// The question boxes: their lines are not broken again, at the size they open with and
// at the least they shrink to, the box is wide enough for its caption, and their texts
// are in the message box's font.
TEST(DialogLayout, QuestionBoxesAreSizedToTheirText) {
  MessageDialog message(QStringLiteral("Search process completed successfully."), QStringLiteral("6 found."));
  Layout(message);
  QFont messageText;
  for (const QLabel* label : message.findChildren<QLabel*>())
    if (label->text() == message.UpperText()) messageText = label->font();
  const QFontInfo messageFont(messageText);
  const QString path = QDir::toNativeSeparators(QDir::homePath() + "/Downloads/Tessaly (1).exe");
  const std::pair<QString, QString> questions[] = {
      {"This process can not be resumed from current\nstate and has to be restarted.",
       "Do you want to stop the current process ?"},
      {QString(), "Exit Marquon Tessaly SQL Recovery v4.1 ?"},
      {"The update was saved as\n" + path, "Open the folder of the downloaded update?"},
  };
  for (const auto& [line1, line2] : questions) {
    SCOPED_TRACE(line2.toStdString());
    CMyExitStopDialog box(line1, line2);
    Layout(box);
    ExpectLaidOut(box);
    for (const bool least : {false, true}) {
      SCOPED_TRACE(least ? "shrunk to its least size" : "as it opens");
      if (least) {
        box.resize(box.minimumSizeHint());
        QApplication::processEvents();
      }
      for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
        SCOPED_TRACE(Name(label));
        EXPECT_LE(label->heightForWidth(label->width()), UnbrokenHeight(label));
        EXPECT_LE(UnbrokenHeight(label), label->height());
        const QFontInfo font(label->font());
        EXPECT_EQ(font.family(), messageFont.family());
        EXPECT_EQ(font.pointSize(), messageFont.pointSize());
      }
    }
    QFont caption = QApplication::font();
    caption.setBold(true);
    EXPECT_GT(box.width(), QFontMetrics(caption).horizontalAdvance(box.windowTitle()));
  }
}

// What each dialog can shrink to fits a 1024x768 screen at scale 1 and a 1280x800
// screen at scale 1.5, with room for a window manager's title bar: sizes here are
// logical pixels, which the scale multiplies.
TEST(DialogLayout, EveryDialogFitsSmallScreens) {
  struct Screen {
    int width, height;
    double scale;
  };
  constexpr Screen kScreens[] = {{1024, 768, 1.0}, {1280, 800, 1.5}};
  constexpr int kTitleBar = 40;  // device pixels

  AppState state;
  ScriptedPrompts prompts;
  auto noBrowse = [](QWidget*) { return QString(); };
  auto noMessage = [](const QString&, const QString&) {};
  WizardFixture wizard;
  SelectDatabaseDialog select(state, prompts, SelectDatabaseHooks{});
  VersionDialog version(state.m_version);
  ServerDialog server(noBrowse, noMessage);
  FilestreamDialog filestream(state, noBrowse);
  AboutDialog about(nullptr, [](const QUrl&) { return true; });
  CInstructionDlg caution;
  MessageDialog message(QStringLiteral("Search process completed successfully."),
                         QStringLiteral("6 MS SQL database file(s)(*.mdf) found."));
  CMyExitStopDialog question(QStringLiteral("This process can not be resumed from current\nstate and has to be "
                                            "restarted."),
                             QStringLiteral("Do you want to stop the current process ?"));
  CEULADialog eula(QDir::tempPath());
  const std::pair<const char*, QDialog*> dialogs[] = {
      {"Select Database", &select}, {"version", &version},   {"server", &server},   {"FILESTREAM", &filestream},
      {"About", &about},            {"caution", &caution},   {"message", &message}, {"question", &question},
      {"EULA", &eula},              {"update wizard", &wizard.sheet},
  };
  for (const auto& [name, dialog] : dialogs) {
    SCOPED_TRACE(name);
    Layout(*dialog);
    const QSize least = dialog->minimumSize().expandedTo(dialog->minimumSizeHint());
    for (const Screen& s : kScreens) {
      SCOPED_TRACE(s.scale);
      EXPECT_LE(least.width(), static_cast<int>(s.width / s.scale));
      EXPECT_LE(least.height(), static_cast<int>((s.height - kTitleBar) / s.scale));
    }
    dialog->hide();
  }
}

// Under the font sets of their own (ctest's app_tests_fonts_* entries), the program's
// texts really are in the set's fonts.
TEST(FontSet, TheTextsAreInTheSetsFont) {
  const QString serif = qEnvironmentVariable("MQ_FONT_SET_SERIF");
  if (serif.isEmpty()) GTEST_SKIP() << "runs in the font-set entries of ctest";
  EXPECT_TRUE(QFontInfo(QFont(QStringLiteral("Times New Roman"))).family().startsWith(serif))
      << QFontInfo(QFont(QStringLiteral("Times New Roman"))).family().toStdString();
}

}  // namespace
}  // namespace mq::app
