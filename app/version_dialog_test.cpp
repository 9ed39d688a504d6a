#include "app/version_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "engine/catalog_read/catalog_read.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/version_flags.h"

namespace mq::app {
namespace {

using Dlg = VersionDialog;

using Flags = fixture::VersionFlags;
using fixture::kKept;
Flags Read(const DatabaseVersion& v) { return fixture::ReadVersionFlags(v); }

// Not yet chosen, with the flags a button writes set and upgraded and 2012 clear.
void PresetUnchosen(DatabaseVersion& v) {
  fixture::PresetVersionFlags(v, true);
  v.chosenByUser = false;
  v.upgradedFrom2000 = v.sql2012 = false;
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
  // Every flag is preset both ways to show which ones a button leaves alone.
  struct Case {
    int id;
    fixture::ExpectedVersionFlags expected;
  } cases[] = {
      {Dlg::kVersion70, {1, 0, 1, 1, 0, 0, kKept, kKept}},
      {Dlg::kVersion2000, {1, 0, 0, 1, 0, 0, kKept, kKept}},
      {Dlg::kVersion2005, {1, 1, 0, 0, 1, 0, kKept, kKept}},
      {Dlg::kVersion2008, {1, 1, 0, 0, 1, 1, kKept, kKept}},
      {Dlg::kVersion2005To2008, {1, 1, 0, 0, 1, 1, kKept, kKept}},
      {Dlg::kVersion2012, {1, 1, 0, 0, 1, 1, kKept, 1}},
      {Dlg::kVersion2005Or2008To2012, {1, 1, 0, 0, 1, 1, kKept, 1}},
      {Dlg::kVersion2000To2005, {1, 1, 0, 0, 1, 0, 1, kKept}},
      {Dlg::kVersion2000To2008, {1, 1, 0, 0, 1, 1, 1, kKept}},
      {Dlg::kVersion2000To2012, {1, 1, 0, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    for (bool preset : {false, true}) {
      DatabaseVersion v;
      fixture::PresetVersionFlags(v, preset);
      Dlg dialog(v);
      int result = RunWith(dialog, [&] {
        ClickRadio(dialog.Button(c.id));
        EXPECT_EQ(Read(v), c.expected.After(preset)) << "written at the click, id " << c.id << ", preset " << preset;
        QTest::mouseClick(ButtonNamed(&dialog, "OK"), Qt::LeftButton);
      });
      EXPECT_EQ(result, Dlg::kIdOk);
      EXPECT_EQ(Read(v), c.expected.After(preset)) << "id " << c.id << ", preset " << preset;
    }
  }
}

// A later version than every known one comes with the newest known selected, and OK
// alone answers with it; any other pair comes with none, and OK waits for a click.
TEST(VersionDialogTest, OnlyALaterVersionComesWithAnAnswerSelected) {
  struct Case {
    uint16_t current, creation;
    int selected;  // 0: none
    Flags afterOk;
  } cases[] = {
      {782, 782, Dlg::kVersion2012, {true, true, false, false, true, true, false, true}},
      {852, 539, Dlg::kVersion2000To2012, {true, true, false, false, true, true, true, true}},
      {598, 598, 0, {}},
      {662, 655, 0, {}},
  };
  for (const Case& c : cases) {
    DatabaseVersion v;
    PresetUnchosen(v);
    v.current = c.current;
    v.creation = c.creation;
    Dlg dialog(v);
    QPushButton* ok = ButtonNamed(&dialog, "OK");
    int result = RunWith(dialog, [&] {
      EXPECT_EQ(dialog.CheckedButton(), c.selected) << c.current;
      EXPECT_FALSE(v.chosenByUser);  // opening writes nothing
      EXPECT_EQ(ok->isEnabled(), c.selected != 0) << c.current;
      if (c.selected == 0) {
        dialog.accept();  // no answer without a choice
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(v.chosenByUser);
        QTest::mouseClick(ButtonNamed(&dialog, "Cancel"), Qt::LeftButton);
        return;
      }
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(result, c.selected != 0 ? Dlg::kIdOk : Dlg::kIdCancel) << c.current;
    if (c.selected != 0) {
      EXPECT_EQ(Read(v), c.afterOk) << c.current;
    }
  }
}

TEST(VersionDialogTest, AChoiceEnablesOk) {
  DatabaseVersion v;
  v.current = v.creation = 598;
  Dlg dialog(v);
  QPushButton* ok = ButtonNamed(&dialog, "OK");
  int result = RunWith(dialog, [&] {
    ClickRadio(dialog.Button(Dlg::kVersion2005));
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  EXPECT_EQ(result, Dlg::kIdOk);
  EXPECT_TRUE(v.sql2005Plus);
  EXPECT_FALSE(v.sql2008Plus);
}

TEST(VersionDialogTest, UpgradedStaysAfterSwitchingTo2012) {
  DatabaseVersion v;
  Dlg dialog(v);
  RunWith(dialog, [&] {
    ClickRadio(dialog.Button(Dlg::kVersion2000To2012));
    ClickRadio(dialog.Button(Dlg::kVersion2012));
    dialog.accept();
  });
  EXPECT_TRUE(v.upgradedFrom2000);
  EXPECT_TRUE(v.sql2012);
  EXPECT_EQ(dialog.CheckedButton(), Dlg::kVersion2012);
}

TEST(VersionDialogTest, CancelKeepsWhatClicksWrote) {
  DatabaseVersion v;
  PresetUnchosen(v);
  Dlg dialog(v);
  int result = RunWith(dialog, [&] {
    ClickRadio(dialog.Button(Dlg::kVersion2005));
    QTest::mouseClick(ButtonNamed(&dialog, "Cancel"), Qt::LeftButton);
  });
  EXPECT_EQ(result, Dlg::kIdCancel);
  EXPECT_EQ(Read(v), (Flags{true, true, false, false, true, false, false, false}));

  DatabaseVersion untouched;
  Dlg escaped(untouched);
  EXPECT_EQ(RunWith(escaped, [&] { QTest::keyClick(&escaped, Qt::Key_Escape); }), Dlg::kIdCancel);
  EXPECT_FALSE(untouched.chosenByUser);
}

TEST(VersionDialogTest, CaptionAndTexts) {
  DatabaseVersion v;
  Dlg dialog(v);
  EXPECT_EQ(dialog.windowTitle(), "Marquon Tessaly SQL Recovery MS SQL Server");
  EXPECT_EQ(dialog.Button(Dlg::kVersion2005Or2008To2012)->text(),
            "File created on MS SQL Server 2005 or Server 2008 and converted to 2012");
  EXPECT_EQ(dialog.findChildren<QRadioButton*>().size(), 10);
}

// The dialog names the versions the boot page gives and says they are unknown.
TEST(VersionDialogTest, TheQuestionNamesTheBootPagesVersions) {
  DatabaseVersion v;
  v.current = 782;
  v.creation = 661;
  Dlg dialog(v);
  QStringList texts;
  for (QLabel* l : dialog.findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("The boot page names version 782 (created by 661), which this program does not know. "
                             "Select the SQL Server version that wrote the file."))
      << texts.join('|').toStdString();
}

// The engine asks for the version of a file whose boot page it does not know; the
// answer is the button shown selected when OK is pressed.
class DialogReporter : public fixture::RecordingReporter {
 public:
  std::function<void(Dlg&)> act;
  bool AskVersion(DatabaseVersion& version) override {
    ++versionQuestions;
    Dlg dialog(version);
    return RunWith(dialog, [&] { act(dialog); }) == Dlg::kIdOk;
  }
};

TEST(VersionDialogTest, TheScanOfAnUnknownVersionTakesTheChosenButton) {
  fixture::TempDir dir;
  struct Case {
    uint16_t version;
    int click;  // 0: none, OK takes the one offered
    bool sql70, sql2005, sql2008, sql2012;
    CatalogKind kind;
  } cases[] = {
      {782, 0, false, true, true, true, CATALOG_2005},
      {598, Dlg::kVersion2008, false, true, true, false, CATALOG_2005},
      {598, Dlg::kVersion2012, false, true, true, true, CATALOG_2005},
      {598, Dlg::kVersion2000, false, false, false, false, CATALOG_2000},
      {598, Dlg::kVersion70, true, false, false, false, CATALOG_2000},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("unknown" + std::to_string(c.version) + ".mdf");
    ASSERT_TRUE(fixture::DataFileBuilder().Versions(c.version, c.version).Write(path));
    AppState app;
    app.m_strFilePath = path;
    DialogReporter rep;
    rep.act = [&](Dlg& d) {
      if (c.click != 0) ClickRadio(d.Button(c.click));
      QTest::mouseClick(ButtonNamed(&d, "OK"), Qt::LeftButton);
    };
    DatabaseFiles files(app, rep);
    files.store().SetRetryPause([] {});
    ASSERT_EQ(files.ReopenPrimaryFile(), 1);
    ReadSystemCatalogInto(files);  // the fixture has no catalog to read; the choice is what counts
    EXPECT_EQ(rep.versionQuestions, 1);
    EXPECT_EQ(app.m_version.catalogKind, c.kind) << c.click;
    EXPECT_EQ(app.m_version.sql70, c.sql70) << c.click;
    EXPECT_EQ(app.m_version.sql2005Plus, c.sql2005) << c.click;
    EXPECT_EQ(app.m_version.sql2008Plus, c.sql2008) << c.click;
    EXPECT_EQ(app.m_version.sql2012, c.sql2012) << c.click;
  }
}

}  // namespace
}  // namespace mq::app
