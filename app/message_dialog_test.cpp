/*
 * Drives the real dialogs with simulated clicks and keys and checks their texts and result codes.
 * The modal ones go through RunWith(), which queues the input before exec() blocks; the modeless
 * note is shown directly and watched until it is deleted. A dialog ends with one result, so the
 * cases build a new dialog for each answer they check.
 */
#include "app/message_dialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/controls/color_button.h"
#include "engine/app_state.h"
#include "tests/fixture/fixture_builder.h"

namespace mq::app {
namespace {

// exec() blocks, so the action is queued first and runs from the dialog's own event loop. It must
// end the dialog, or exec() never returns. Waiting for exposure makes sure the input reaches a
// window that is on screen. The action is copied into the timer's lambda; the dialog is its
// context, so the call is dropped if the dialog is destroyed first.
int RunWith(QDialog& dialog, const std::function<void()>& act) {
  QTimer::singleShot(0, &dialog, [&dialog, act] {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    act();
  });
  return dialog.exec();
}

TEST(MessageDialogTest, ShowsBothTextsAndOkAnswers168) {
  MessageDialog d("This File is not a valid .MDF file", "");
  EXPECT_EQ(d.UpperText(), "This File is not a valid .MDF file");
  EXPECT_EQ(d.LowerText(), "");
  EXPECT_EQ(d.windowTitle(), ApplicationTitle());
  EXPECT_EQ(d.UpperText().isEmpty(), false);
  EXPECT_NE(qobject_cast<ColorButton*>(d.OkButton()), nullptr);
  EXPECT_EQ(d.findChild<QLabel*>() != nullptr, true);
  EXPECT_EQ(RunWith(d, [&] { QTest::mouseClick(d.OkButton(), Qt::LeftButton); }), MessageDialog::kResultOk);

  // Enter presses OK as well.
  MessageDialog e("", "Please enter correct server ( \\instance name).");
  EXPECT_EQ(e.LowerText(), "Please enter correct server ( \\instance name).");
  // The key goes to the dialog, not the button. A result of 168 rather than 1 shows that Return
  // clicked the default button instead of calling accept().
  EXPECT_EQ(RunWith(e, [&] { QTest::keyClick(&e, Qt::Key_Return); }), 168);
}

TEST(MessageDialogTest, TextsUseTimesNewRoman) {
  MessageDialog d("a", "b");
  // Finds the labels by type, so a further text added to the box would be checked as well.
  for (QLabel* l : d.findChildren<QLabel*>()) {
    if (l->text().isEmpty()) continue;  // the picture
    EXPECT_EQ(l->font().family(), "Times New Roman");
    EXPECT_EQ(l->font().pointSize(), 12);
  }
  EXPECT_EQ(d.palette().color(QPalette::Window), QColor(Qt::white));
}

// The question asks whether to do what it says: Return answers Yes, the button it offers.
TEST(ExitStopDialogTest, QuestionAboveExplanationAndEnterAnswersYes) {
  const QString line1 = "This process can not be resumed from current\nstate and has to be restarted.";
  const QString line2 = "Do you want to stop the current process ?";
  CMyExitStopDialog d(line1, line2);
  // The constructor takes the explanation first but shows the question on top, hence the crossed
  // expectations.
  EXPECT_EQ(d.UpperText(), line2);
  EXPECT_EQ(d.LowerText(), line1);
  EXPECT_TRUE(d.YesButton()->isDefault());
  EXPECT_EQ(RunWith(d, [&] { QTest::keyClick(&d, Qt::Key_Return); }), kIdOk);

  CMyExitStopDialog no(line1, line2);
  EXPECT_EQ(RunWith(no, [&] { QTest::mouseClick(no.NoButton(), Qt::LeftButton); }), kIdCancel);
  CMyExitStopDialog esc(line1, line2);
  // Escape presses no button: it reaches reject(), which gives the same code as No.
  EXPECT_EQ(RunWith(esc, [&] { QTest::keyClick(&esc, Qt::Key_Escape); }), kIdCancel);
}

TEST(ModelessDialogTest, SkipSetsTheStopRequestAndTheNoteGoesAway) {
  AppState state;
  QWidget parent;
  // QPointer turns null when the note is deleted; a plain pointer would dangle. The parent is
  // declared after state and so destroyed before it, which keeps the note's reference valid even
  // if an assertion leaves the test early.
  QPointer<CModelessDlg> note = new CModelessDlg(state, &parent);
  EXPECT_TRUE(note->Text().startsWith("Enumerating record(s) in the database."));
  EXPECT_TRUE(note->Text().endsWith("Skiping this step will not impact the recovery process of database."));
  EXPECT_EQ(note->SkipButton()->text(), "Skip this step....");
  bool skipped = false;
  QObject::connect(note, &CModelessDlg::skipped, [&] { skipped = true; });
  note->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(note));
  EXPECT_FALSE(note->isModal());
  QTest::mouseClick(note->SkipButton(), Qt::LeftButton);
  EXPECT_EQ(state.m_bStopRequested.load(), 1);
  EXPECT_TRUE(skipped);
  // Deletion on close is deferred to the event loop, so this polls while events are processed
  // instead of checking once.
  QTRY_VERIFY(note.isNull());  // deleted itself once closed
}

TEST(InstructionDialogTest, TheStartUpCaution) {
  CInstructionDlg d;
  // The wording is spelled out rather than compared with kCautionText, so a change to the constant
  // shows up here.
  EXPECT_EQ(d.Text(),
            "Please make sure if MS SQL Server is running, stop it and then copy database to different location.\n\n"
            "After copying database you have to start the MS SQL Server again before starting repair process.\n\n"
            "Perform repair process on copy of database.");
  EXPECT_EQ(RunWith(d, [&] { QTest::mouseClick(d.OkButton(), Qt::LeftButton); }), kIdOk);
}

TEST(EulaDialogTest, OneRowPerLineAndEmptyWithoutTheFile) {
  fixture::TempDir dir;
  {
    QFile f(QString::fromStdString(dir.File("eula.dat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three breaks give four rows: a CR LF ending, an empty line, a bare LF ending and a last line
    // without a break.
    f.write("First line\r\n\r\nThird line\nlast");
  }
  CEULADialog d(QString::fromStdString(dir.path()));
  EXPECT_EQ(d.windowTitle(), "EULA Dialog");
  ASSERT_EQ(d.List()->count(), 4);
  EXPECT_EQ(d.List()->item(0)->text(), "First line");
  EXPECT_EQ(d.List()->item(1)->text(), "");
  EXPECT_EQ(d.List()->item(2)->text(), "Third line");
  EXPECT_EQ(d.List()->item(3)->text(), "last");

  // Nothing creates this folder, so opening the file in it fails and the list stays empty.
  CEULADialog missing(QString::fromStdString(dir.File("nowhere")));
  EXPECT_EQ(missing.List()->count(), 0);
}

TEST(FileExistDialogTest, YesOverwritesNoKeeps) {
  CFileExist d;
  EXPECT_EQ(d.windowTitle(), "Overwrite File");
  QStringList texts;
  for (QLabel* l : d.findChildren<QLabel*>())
    if (!l->text().isEmpty()) texts << l->text();
  // findChildren() returns the labels in the order they were created, so this checks the reading
  // order too. The picture label has no text and was left out above.
  EXPECT_EQ(texts, (QStringList{"File already exist.", "Do you want to overwrite?"}));
  EXPECT_EQ(RunWith(d, [&] { QTest::mouseClick(d.YesButton(), Qt::LeftButton); }), kIdOk);
  CFileExist no;
  EXPECT_EQ(RunWith(no, [&] { QTest::mouseClick(no.NoButton(), Qt::LeftButton); }), kIdCancel);
}

}  // namespace
}  // namespace mq::app
