/*
 * Drives the update wizard through its buttons against a loopback HTTP server and checks pages,
 * texts, button states and the agent's state after each step. The tests share one fixture that
 * owns the settings, the server, a temporary download folder, the agent and the sheet; a test sets
 * the server's answers first, then clicks Next to start the check and Next again to start the
 * download. Both run from the event loop, so results are read only after a bounded wait. Most
 * tests never show the sheet, which is why they ask isHidden(), the explicit hide flag, and not
 * isVisible().
 */
#include "app/controls/update_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/controls/busy_indicator.h"
#include "app/message_dialog.h"
#include "app/loopback_http_server.h"
#include "app/product_settings_scope.h"

namespace mq::app {
namespace {

// The agent is expected to request exactly these two paths under the server's base address.
const QString kTextPath = QStringLiteral("/upgrade/Tessaly/Tessaly.txt");
const QString kInstallerPath = QStringLiteral("/upgrade/Tessaly/Tessaly.exe");

// A wizard over a loopback update server; the check and the download start at once.
struct Wizard {
  explicit Wizard(const QByteArray& versionText = "1.0.0.1 fixes\n") {
    server.Answer(kTextPath, {200, versionText});
    ProductSettingsScope::Set("UpdateBaseAddress", server.Base());
    agent.SetDownloadFolder(folder.path());
    // A clock that stands at 0 makes the elapsed time and the rate fixed texts which can be
    // compared exactly.
    agent.SetClock([] { return qint64{0}; });
    sheet = std::make_unique<UpdateWizard>(agent);
    sheet->SetPageDelay(0);
    // Replaces the modal message dialog, which would block the test, with a counter and an answer
    // that the test can change between clicks.
    sheet->SetAbortQuestion([this] {
      ++questions;
      return answerOk;
    });
    // The shift by one keeps 0 free for "still open": Rejected (0) is stored as 1 and Accepted (1)
    // as 2.
    QObject::connect(sheet.get(), &QDialog::finished, sheet.get(), [this](int r) { closed = r + 1; });
  }
  // Start page, Next, then waits for the check's answer.
  bool ToCheckedPage() {
    sheet->NextButton()->click();
    // Next must have armed the page's timer before click() returns, otherwise nothing would be
    // pending and the wait would end at once. The result is false if the check takes longer than
    // ten seconds, so callers assert it.
    return QTest::qWaitFor([this] { return !sheet->ProcessPage()->CheckPending(); }, 10000);
  }
  bool WaitForFinish() {
    // Both conditions are needed: the download starts from a timer, so just after Next no transfer
    // runs yet, and only the still hidden Finish button keeps the wait from ending early.
    return QTest::qWaitFor([this] { return !agent.DownloadRunning() && !sheet->FinishButton()->isHidden(); }, 20000);
  }
  QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files); }

  // Declaration order matters here. The settings are in place before the agent and the sheet are
  // built and outlive both; the sheet keeps a reference to the agent, so it comes after it and is
  // destroyed first.
  ProductSettingsScope settings{{"ExeName", "Tessaly"}, {"Version", "1.0.0.0"}};
  LoopbackHttpServer server;
  QTemporaryDir folder;
  AutoUpdater agent;
  std::unique_ptr<UpdateWizard> sheet;
  int questions = 0;
  bool answerOk = true;
  int closed = 0;  // the dialog's result + 1 once it closed
};

TEST(UpdateWizard, StartPage) {
  Wizard w;
  // The window title carries the product's name, while Caption() is the plain default from the
  // constructor.
  EXPECT_EQ(w.sheet->windowTitle(), QStringLiteral("Marquon Tessaly Update Wizard"));
  EXPECT_EQ(w.sheet->Caption(), QStringLiteral("Update Wizard"));
  EXPECT_EQ(w.sheet->CurrentPage(), UpdateWizard::kStartPage);
  EXPECT_FALSE(w.sheet->BackButton()->isEnabled());
  EXPECT_TRUE(w.sheet->NextButton()->isEnabled());
  EXPECT_TRUE(w.sheet->FinishButton()->isHidden());
  // QFont::family() returns the requested family, not the one the system picked, so this holds on
  // a machine without Arial. The pixel size would read -1 if the font had been set in points.
  for (QLabel* title : {w.sheet->StartPage()->Title(), w.sheet->ProcessPage()->Title(), w.sheet->FinalPage()->Title()}) {
    const QFont f = title->font();
    EXPECT_EQ(f.family(), QStringLiteral("Arial"));
    EXPECT_TRUE(f.bold() && f.italic() && f.underline());
    EXPECT_EQ(f.pixelSize(), 30);
  }
  EXPECT_EQ(w.sheet->StartPage()->Title()->text(), QStringLiteral("Welcome to the Marquon Tessaly update wizard"));
}

// The banner stays where it is when the page changes.
TEST(UpdateWizard, TheBannerStaysStillFromPageToPage) {
  Wizard w;
  w.sheet->SetPageDelay(60000);  // nothing is fetched: the pages are only looked at
  // The sheet has to be shown here, as isVisible() and the final layout positions depend on it.
  w.sheet->show();
  const std::pair<int, QLabel*> pages[] = {{UpdateWizard::kStartPage, w.sheet->StartPage()->Banner()},
                                           {UpdateWizard::kCheckPage, w.sheet->ProcessPage()->Banner()},
                                           {UpdateWizard::kDownloadPage, w.sheet->FinalPage()->Banner()}};
  // Banner rectangles in the sheet's coordinates, one per page, so that a shift or a change of
  // size both count as movement.
  std::vector<QRect> where;
  for (const auto& [page, banner] : pages) {
    w.sheet->SetActivePage(page);
    // Lets the pending layout work of the new page run before its banner is measured.
    QApplication::processEvents();
    ASSERT_TRUE(banner->isVisible()) << page;
    where.push_back(QRect(banner->mapTo(w.sheet.get(), QPoint(0, 0)), banner->size()));
  }
  EXPECT_EQ(where[1], where[0]);
  EXPECT_EQ(where[2], where[0]);
}

// One row per outcome of the check. The number that opens a row's name is the agent's result code,
// and several rows share a code because different failures lead to it.
TEST(UpdateWizard, CheckPageByResult) {
  struct Case {
    const char* name;
    // A QByteArray with a given length can hold a zero byte, as the garbage row does; a plain C
    // string would end there.
    QByteArray text;  // served version text
    int status;       // of the version text's answer
    const char* base; // nullptr: the server's
    const char* installed;
    QString line;
    bool majorShown, nextEnabled, playing;
  };
  const QString searching = QString::fromUtf8(kSearchingText);
  const Case cases[] = {
      {"1 minor", "1.0.0.1 x\n", 200, nullptr, "1.0.0.0",
       QStringLiteral("A new update 1.0.0.1 is available. Click Next to proceed further."), false, true, false},
      {"2 major", "2.0.0.0 x\n", 200, nullptr, "1.0.0.0", QString::fromUtf8(kAllUpdatesText), true, false, false},
      {"3 second line", "1.0.0.1 x\n2.0.0.0 y\n", 200, nullptr, "1.0.0.0", NewUpdateText("1.0.0.1"), true, true,
       false},
      {"4 no address", "", 200, "", "1.0.0.0", QString::fromUtf8(kNoConnectionText), false, false, false},
      // No version answer obtained is said as such, never as "all latest updates".
      {"4 not found", "1.0.0.1 x\n", 404, nullptr, "1.0.0.0", QString::fromUtf8(kNoConnectionText), false, false,
       false},
      {"4 closed port", "", 200, "http://127.0.0.1:1/upgrade/", "1.0.0.0", QString::fromUtf8(kNoConnectionText), false,
       false, false},
      {"9 up to date", "1.0.0.0 x\n", 200, nullptr, "1.0.0.0", QString::fromUtf8(kUpdatedText), false, false, false},
      // An answer that holds no version ends the check too.
      {"0 malformed", "1.x.0.0 x\n", 200, nullptr, "1.0.0.0", QString::fromUtf8(kNoConnectionText), false, false,
       false},
      {"0 garbage", QByteArray("\x1f\x8b\x08\x00\xff\xfe<html>", 12), 200, nullptr, "1.0.0.0",
       QString::fromUtf8(kNoConnectionText), false, false, false},
      {"8 no installed version", "1.0.0.1 x\n", 200, nullptr, "", searching, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each row, so no page text, setting or agent state carries over.
    Wizard w;
    // Replaces the answer that the fixture's constructor registered for the same path.
    w.server.Answer(kTextPath, {c.status, c.text});
    ProductSettingsScope::Set("Version", QString::fromLatin1(c.installed));
    // Only a null pointer keeps the server's address, so the "4 no address" row does replace it.
    // This has to happen before Next is clicked, when the check is still to come.
    if (c.base) ProductSettingsScope::Set("UpdateBaseAddress", QString::fromLatin1(c.base));
    ASSERT_TRUE(w.ToCheckedPage());
    CUpdateProcessPage* page = w.sheet->ProcessPage();
    EXPECT_EQ(w.sheet->CurrentPage(), UpdateWizard::kCheckPage);
    EXPECT_EQ(page->ResultLine()->text(), c.line);
    EXPECT_EQ(!page->MajorReleaseLine()->isHidden(), c.majorShown);
    EXPECT_EQ(!page->UpgradeLink()->isHidden(), c.majorShown);
    EXPECT_EQ(w.sheet->NextButton()->isEnabled(), c.nextEnabled);
    // The animation is no sign of a pending check: in the "8 no installed version" row the check
    // has ended, yet the searching text stays and the animation plays on.
    EXPECT_EQ(page->Animation()->IsPlaying(), c.playing);
    // Back is open after every outcome, so the user can return and check again.
    EXPECT_TRUE(w.sheet->BackButton()->isEnabled());
  }
}

TEST(UpdateWizard, BackFromTheCheckPageAndAgain) {
  // Starting with a major release makes the extra lines visible on the first visit, so the later
  // test for hidden lines proves that they were reset.
  Wizard w("2.0.0.0 x\n");
  ASSERT_TRUE(w.ToCheckedPage());
  w.sheet->BackButton()->click();
  EXPECT_EQ(w.sheet->CurrentPage(), UpdateWizard::kStartPage);
  EXPECT_FALSE(w.sheet->BackButton()->isEnabled());
  EXPECT_TRUE(w.sheet->NextButton()->isEnabled());
  // A second visit checks again, from the searching text and hidden lines.
  w.server.Answer(kTextPath, {200, "1.0.0.1 x\n"});
  w.sheet->NextButton()->click();
  // From here to the wait no events are processed, so these lines see the page as its activation
  // left it, before the second answer can arrive.
  EXPECT_EQ(w.sheet->ProcessPage()->ResultLine()->text(), QString::fromUtf8(kSearchingText));
  EXPECT_TRUE(w.sheet->ProcessPage()->MajorReleaseLine()->isHidden());
  EXPECT_FALSE(w.sheet->NextButton()->isEnabled());
  EXPECT_FALSE(w.sheet->BackButton()->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.sheet->ProcessPage()->CheckPending(); }, 10000));
  EXPECT_TRUE(w.sheet->NextButton()->isEnabled());
  // One request per visit: the second check really asked the server and did not reuse the first
  // answer.
  EXPECT_EQ(w.server.Requests(), 2);
}

TEST(UpdateWizard, UpgradeLinkOpensTheUpdateSetting) {
  Wizard w("2.0.0.0 x\n");
  QList<QUrl> opened;
  // Recording the addresses keeps the test from starting a browser.
  w.sheet->SetUrlOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  ASSERT_TRUE(w.ToCheckedPage());
  EXPECT_EQ(w.sheet->ProcessPage()->UpgradeLink()->TextColor(), LinkLabel::kBlue);
  EXPECT_EQ(w.sheet->ProcessPage()->UpgradeLink()->cursor().shape(), Qt::PointingHandCursor);
  // The first call is made with no "Update" setting in this test and still reaches the opener,
  // with an empty address. The second shows that the setting is read at each call, not when the
  // page is built.
  w.sheet->ProcessPage()->OnVisitUpgradePage();
  ProductSettingsScope::Set("Update", "https://example.invalid/upgrade");
  w.sheet->ProcessPage()->OnVisitUpgradePage();
  ASSERT_EQ(opened.size(), 2);
  EXPECT_TRUE(opened[0].isEmpty());
  EXPECT_EQ(opened[1], QUrl("https://example.invalid/upgrade"));
}

TEST(UpdateWizard, CancelBeforeADownloadClosesWithoutAQuestion) {
  for (int page : {UpdateWizard::kStartPage, UpdateWizard::kCheckPage}) {
    SCOPED_TRACE(page);
    Wizard w;
    if (page == UpdateWizard::kCheckPage) {
      ASSERT_TRUE(w.ToCheckedPage());
    }
    w.sheet->CancelButton()->click();
    EXPECT_EQ(w.closed, QDialog::Rejected + 1);
    EXPECT_EQ(w.questions, 0);
    // Closing by Cancel marks the update as cancelled even though no download was ever started.
    EXPECT_EQ(w.agent.State().m_bUpdateCancelled, 1);
  }
}

TEST(UpdateWizard, CompletedDownloadOffersFinish) {
  Wizard w;
  // 600 * 1024 bytes, which the progress texts below show as 600.00 KB.
  const QByteArray installer(600 * 1024, 'i');
  w.server.Answer(kInstallerPath, {200, installer});
  ASSERT_TRUE(w.ToCheckedPage());
  w.sheet->NextButton()->click();
  EXPECT_EQ(w.sheet->CurrentPage(), UpdateWizard::kDownloadPage);
  // Back is hidden for good on the download page, while Next stays in place but disabled until
  // Finish takes over.
  EXPECT_TRUE(w.sheet->BackButton()->isHidden());
  EXPECT_FALSE(w.sheet->NextButton()->isEnabled());
  ASSERT_TRUE(w.WaitForFinish());
  CUpdateFinalPage* page = w.sheet->FinalPage();
  EXPECT_TRUE(w.sheet->NextButton()->isHidden());
  EXPECT_TRUE(w.sheet->FinishButton()->isEnabled());
  EXPECT_TRUE(w.sheet->BackButton()->isHidden());
  EXPECT_EQ(page->StatusLine()->text(), QStringLiteral("Download completed"));
  EXPECT_EQ(page->SourceLine()->text(), QStringLiteral("Tessaly.exe from 127.0.0.1"));
  EXPECT_EQ(page->ElapsedLine()->text(), QStringLiteral("0 sec(600.00 KB of 600.00 KB copied)"));
  // With zero elapsed time the rate is expected to be the whole amount, 600.00 KB, and not a
  // division by zero.
  EXPECT_EQ(page->RateLine()->text(), QStringLiteral("600.00 KB/sec"));
  EXPECT_EQ(page->Progress()->value(), page->Progress()->maximum());
  const UpdateState& state = w.agent.State();
  EXPECT_EQ(state.m_bUpdateCancelled, 0);
  EXPECT_EQ(state.m_bUpdateRunning, 0);
  // The installer's path is set only by a completed download; the failure and cancel tests expect
  // it empty.
  EXPECT_EQ(state.m_strInstallerPath, QDir(w.folder.path()).filePath("Tessaly.exe"));
  w.sheet->FinishButton()->click();
  EXPECT_EQ(w.closed, QDialog::Accepted + 1);
  EXPECT_EQ(w.questions, 0);
}

// A failed download never looks complete: its lines and its bar show what was copied
// of what was expected.
TEST(UpdateWizard, FailedDownloadShowsTheFailureAndStillOffersFinish) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    // Tells whether bytes arrived before the failure. If so the bar stands between its ends and
    // the line names the expected total; if not, both stay at their start values.
    bool someCopied;
  };
  const Case cases[] = {
      {"not found", {404, "gone"}, false},
      {"server error", {500, "broken"}, false},
      {"cut short", {200, QByteArray(400 * 1024, 'i'), true, 100 * 1024}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wizard w;
    w.server.Answer(kInstallerPath, c.answer);
    ASSERT_TRUE(w.ToCheckedPage());
    w.sheet->NextButton()->click();
    ASSERT_TRUE(w.WaitForFinish());
    CUpdateFinalPage* page = w.sheet->FinalPage();
    // Only the prefix is compared, because the reason after it differs from row to row.
    EXPECT_TRUE(page->StatusLine()->text().startsWith(QStringLiteral("Download failed: ")));
    const QProgressBar* bar = page->Progress();
    EXPECT_LT(bar->value(), bar->maximum());
    if (c.someCopied) {
      EXPECT_GT(bar->value(), bar->minimum());
      // The copied amount is left open, and just the total of 400 * 1024 bytes is fixed.
      EXPECT_TRUE(page->ElapsedLine()->text().endsWith(QStringLiteral(" of 400.00 KB copied)")))
          << page->ElapsedLine()->text().toStdString();
    } else {
      EXPECT_EQ(bar->value(), bar->minimum());
      EXPECT_EQ(page->ElapsedLine()->text(), QStringLiteral("0 Ko in 0 sec"));
    }
    EXPECT_TRUE(w.sheet->FinishButton()->isEnabled());
    // A failure is not a cancel: the flag stays 0, no installer path is offered and no partial
    // file remains in the folder.
    EXPECT_EQ(w.agent.State().m_bUpdateCancelled, 0);
    EXPECT_TRUE(w.agent.State().m_strInstallerPath.isEmpty());
    EXPECT_TRUE(w.Files().isEmpty());
  }
}

TEST(UpdateWizard, CancelDuringADownloadAsksFirst) {
  Wizard w;
  // 8 MiB in chunks of 16 KiB makes 512 chunks; at one per 10 ms that is about five seconds, long
  // enough for both Cancel clicks to fall inside the transfer.
  HttpAnswer slow{200, QByteArray(8 * 1024 * 1024, 's')};
  slow.chunk = 16 * 1024;
  slow.intervalMs = 10;
  w.server.Answer(kInstallerPath, slow);
  ASSERT_TRUE(w.ToCheckedPage());
  w.sheet->NextButton()->click();
  // Waits for the first copied bytes, so that Cancel meets a transfer that is really under way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.sheet->FinalPage()->Progress()->value() > 0; }, 10000));

  // Refused: the wizard stays and the download goes on.
  w.answerOk = false;
  w.sheet->CancelButton()->click();
  EXPECT_EQ(w.questions, 1);
  EXPECT_EQ(w.closed, 0);
  EXPECT_TRUE(w.agent.DownloadRunning());

  // Confirmed: closed, the transfer stopped, nothing kept.
  w.answerOk = true;
  w.sheet->CancelButton()->click();
  EXPECT_EQ(w.questions, 2);
  EXPECT_EQ(w.closed, QDialog::Rejected + 1);
  // Checked straight after the click: the agent has to stop the transfer before the wizard closes,
  // not some time later.
  EXPECT_FALSE(w.agent.DownloadRunning());
  EXPECT_EQ(w.agent.State().m_bUpdateCancelled, 1);
  EXPECT_TRUE(w.agent.State().m_strInstallerPath.isEmpty());
  EXPECT_TRUE(w.Files().isEmpty());
  // The server notices the broken connection through its own events, hence a wait here and not a
  // direct comparison.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.server.AbortedTransfers() == 1; }, 5000));
  EXPECT_NE(w.sheet->FinalPage()->StatusLine()->text(), QStringLiteral("Download completed"));

  // The running flag stays set after a cancel: a later wizard asks before it closes.
  UpdateWizard again(w.agent);
  again.SetPageDelay(0);
  int asked = 0;
  // The comma expression counts the question and then answers false, so this second wizard stays
  // open.
  again.SetAbortQuestion([&] { return ++asked, false; });
  again.NextButton()->click();
  again.CancelButton()->click();
  EXPECT_EQ(asked, 1);
}

TEST(UpdateWizard, TheCancelQuestionIsTheMessageDialogAndItsOkAborts) {
  // The message dialog's OK answers 168; it must count as the confirmation.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    Wizard w;
    // The fixture's own sheet has its question replaced, so a second one is built on the same
    // agent to get the default dialog.
    UpdateWizard sheet(w.agent);
    sheet.SetPageDelay(0);
    // Setting the flag by hand is enough to bring up the question; no transfer is needed.
    w.agent.State().m_bUpdateRunning = 1;
    sheet.NextButton()->click();
    QString asked;
    // The Cancel click does not return while the modal dialog is open. This timer fires inside the
    // dialog's event loop and answers it from there.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
      // Ticks that come before the dialog is up find no active modal widget; the cast then gives
      // null and the tick does nothing.
      if (auto* question = qobject_cast<MessageDialog*>(QApplication::activeModalWidget())) {
        asked = question->UpperText();
        if (ok)
          question->OkButton()->click();
        else
          question->reject();
      }
    });
    answer.start(10);
    bool closed = false;
    QObject::connect(&sheet, &QDialog::finished, &sheet, [&] { closed = true; });
    sheet.CancelButton()->click();
    answer.stop();
    EXPECT_EQ(asked, QString::fromUtf8(kAbortQuestion));
    EXPECT_EQ(closed, ok);
    // Expected in both rounds, after a refusal too, so this flag alone does not tell whether the
    // wizard closed.
    EXPECT_EQ(w.agent.State().m_bUpdateCancelled, 1);
  }
}

}  // namespace
}  // namespace mq::app
