#include "app/version_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "engine/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/version_flags.h"

namespace mq::app {
namespace {

using Dlg = VersionDialog;

using Flags = fixture::VersionFlags;
Flags Read(const AppState& s) { return fixture::ReadVersionFlags(s); }

void Preset(AppState& s, int upgraded, int sql2012) {
  s.m_bVersionChosenByUser = 0;
  s.m_bUserChose2005Plus = s.m_bSql70 = s.m_bSql2000OrOlder = s.m_bSql2005Plus = s.m_bSql2008Plus = 7;
  s.m_bUpgradedFrom2000 = upgraded;
  s.m_bSql2012 = sql2012;
}

QPushButton* ButtonNamed(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// Clicks a radio button on its indicator (the middle of a wide button may lie beyond its text).
void ClickRadio(QRadioButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

// Runs the dialog modally; `act` runs inside its loop (clicks, OK or Cancel).
int RunWith(Dlg& dialog, const std::function<void()>& act) {
  QTimer::singleShot(0, &dialog, [&dialog, act] {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    act();
  });
  return dialog.exec();
}

TEST(VersionDialogTest, EachButtonWritesItsFlagsAndOkKeepsThem) {
  // Upgraded and 2012 are preset to 5 and 6 to show which buttons leave them alone.
  struct Case {
    int id;
    Flags expected;
  } cases[] = {
      {Dlg::kVersion70, {1, 0, 1, 1, 0, 0, 5, 6}},
      {Dlg::kVersion2000, {1, 0, 0, 1, 0, 0, 5, 6}},
      {Dlg::kVersion2005, {1, 1, 0, 0, 1, 0, 5, 6}},
      {Dlg::kVersion2008, {1, 1, 0, 0, 1, 1, 5, 6}},
      {Dlg::kVersion2005To2008, {1, 1, 0, 0, 1, 1, 5, 6}},
      {Dlg::kVersion2012, {1, 1, 0, 0, 1, 1, 5, 1}},
      {Dlg::kVersion2005Or2008To2012, {1, 1, 0, 0, 1, 1, 5, 1}},
      {Dlg::kVersion2000To2005, {1, 1, 0, 0, 1, 0, 1, 6}},
      {Dlg::kVersion2000To2008, {1, 1, 0, 0, 1, 1, 1, 6}},
      {Dlg::kVersion2000To2012, {1, 1, 0, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    AppState s;
    Preset(s, 5, 6);
    Dlg dialog(s);
    int result = RunWith(dialog, [&] {
      ClickRadio(dialog.Button(c.id));
      EXPECT_EQ(Read(s), c.expected) << "written at the click, id " << c.id;
      QTest::mouseClick(ButtonNamed(&dialog, "OK"), Qt::LeftButton);
    });
    EXPECT_EQ(result, Dlg::kIdOk);
    EXPECT_EQ(Read(s), c.expected) << "id " << c.id;
  }
}

TEST(VersionDialogTest, OkWithoutAClickAppliesTheButtonShownSelected) {
  AppState s;
  Preset(s, 0, 0);
  Dlg dialog(s);
  int result = RunWith(dialog, [&] {
    EXPECT_TRUE(dialog.Button(Dlg::kVersion70)->isChecked());
    EXPECT_EQ(s.m_bVersionChosenByUser, 0);  // opening writes nothing
    QTest::mouseClick(ButtonNamed(&dialog, "OK"), Qt::LeftButton);
  });
  EXPECT_EQ(result, Dlg::kIdOk);
  EXPECT_EQ(Read(s), (Flags{1, 0, 1, 1, 0, 0, 0, 0}));
}

TEST(VersionDialogTest, UpgradedStaysAfterSwitchingTo2012) {
  AppState s;
  Dlg dialog(s);
  RunWith(dialog, [&] {
    ClickRadio(dialog.Button(Dlg::kVersion2000To2012));
    ClickRadio(dialog.Button(Dlg::kVersion2012));
    dialog.accept();
  });
  EXPECT_EQ(s.m_bUpgradedFrom2000, 1);
  EXPECT_EQ(s.m_bSql2012, 1);
  EXPECT_EQ(dialog.CheckedButton(), Dlg::kVersion2012);
}

TEST(VersionDialogTest, CancelKeepsWhatClicksWrote) {
  AppState s;
  Preset(s, 0, 0);
  Dlg dialog(s);
  int result = RunWith(dialog, [&] {
    ClickRadio(dialog.Button(Dlg::kVersion2005));
    QTest::mouseClick(ButtonNamed(&dialog, "Cancel"), Qt::LeftButton);
  });
  EXPECT_EQ(result, Dlg::kIdCancel);
  EXPECT_EQ(Read(s), (Flags{1, 1, 0, 0, 1, 0, 0, 0}));

  AppState untouched;
  Dlg escaped(untouched);
  EXPECT_EQ(RunWith(escaped, [&] { QTest::keyClick(&escaped, Qt::Key_Escape); }), Dlg::kIdCancel);
  EXPECT_EQ(untouched.m_bVersionChosenByUser, 0);
}

TEST(VersionDialogTest, CaptionAndTexts) {
  AppState s;
  Dlg dialog(s);
  EXPECT_EQ(dialog.windowTitle(), "Marquon Tessaly SQL Recovery MS SQL Server");
  EXPECT_EQ(dialog.Button(Dlg::kVersion2005Or2008To2012)->text(),
            "File created on MS SQL Server 2005 or Server 2008 and converted to 2012");
  EXPECT_EQ(dialog.findChildren<QRadioButton*>().size(), 10);
}

// The engine asks for the version of a file whose boot page gives 598/598; the answer
// is the button shown selected when OK is pressed.
class DialogReporter : public fixture::RecordingReporter {
 public:
  std::function<void(Dlg&)> act;
  bool AskVersion(AppState& state) override {
    ++versionQuestions;
    Dlg dialog(state);
    return RunWith(dialog, [&] { act(dialog); }) == Dlg::kIdOk;
  }
};

TEST(VersionDialogTest, TheScanOfAnUnknownVersionTakesTheChosenButton) {
  fixture::TempDir dir;
  const std::string path = dir.File("unknown.mdf");
  ASSERT_TRUE(fixture::DataFileBuilder().Versions(598, 598).Write(path));
  struct Case {
    int click;  // 0: none
    int sql70, sql2005, sql2008, sql2012;
    uint8_t kind;
  } cases[] = {
      {0, 1, 0, 0, 0, CATALOG_2000},
      {Dlg::kVersion2008, 0, 1, 1, 0, CATALOG_2005},
      {Dlg::kVersion2012, 0, 1, 1, 1, CATALOG_2005},
      {Dlg::kVersion2000, 0, 0, 0, 0, CATALOG_2000},
  };
  for (const Case& c : cases) {
    AppState app;
    app.m_strFilePath = path;
    DialogReporter rep;
    rep.act = [&](Dlg& d) {
      if (c.click != 0) ClickRadio(d.Button(c.click));
      QTest::mouseClick(ButtonNamed(&d, "OK"), Qt::LeftButton);
    };
    DatabaseFiles engine(app, rep);
    engine.SetRetryPause([] {});
    ASSERT_EQ(engine.ReopenPrimaryFile(), 1);
    engine.ReadSystemCatalog();  // the fixture has no catalog to read; the choice is what counts
    EXPECT_EQ(rep.versionQuestions, 1);
    EXPECT_EQ(app.m_nCatalogKind, c.kind) << c.click;
    EXPECT_EQ(app.m_bSql70, c.sql70) << c.click;
    EXPECT_EQ(app.m_bSql2005Plus, c.sql2005) << c.click;
    EXPECT_EQ(app.m_bSql2008Plus, c.sql2008) << c.click;
    EXPECT_EQ(app.m_bSql2012, c.sql2012) << c.click;
  }
}

}  // namespace
}  // namespace mq::app
