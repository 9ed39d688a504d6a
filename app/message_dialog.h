// The program's own message boxes: white dialogs with a picture at the left, texts in
// Times New Roman and gradient buttons. Results follow the original numbering: IDOK 1,
// IDCANCEL 2, and 168 for the information box's OK.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;

namespace mq {
struct AppState;
}

namespace mq::app {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// The application title: captions of the message dialogs and of the main window.
QString ApplicationTitle();
// The banner across the top of the Select Database and Server Instance dialogs: the
// application title in white on the program's orange gradient.
QLabel* MakeBanner(QWidget* parent);

// Common look: white background, Escape and closing answer kIdCancel. The dialog
// opens wide enough for its caption and no larger than its screen.
class CWhiteDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CWhiteDialog(QWidget* parent = nullptr);
  void accept() override { done(kIdOk); }
  void reject() override { done(kIdCancel); }
  QSize sizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  // A label in Times New Roman of the given point size, word-wrapped, as wide as its
  // longest line up to about 70 characters: shorter lines are never broken again.
  QLabel* MakeText(const QString& text, int pointSize);
  // The picture shown at the left of the message dialogs.
  QLabel* MakePicture();
};

// MessageDialog: the information box: line 1 in the upper (large) box, line 2 in the
// lower box, OK. OK ends it with 168.
class MessageDialog : public CWhiteDialog {
  Q_OBJECT
 public:
  static constexpr int kResultOk = 168;
  MessageDialog(const QString& line1, const QString& line2, QWidget* parent = nullptr);
  QString UpperText() const;
  QString LowerText() const;
  QPushButton* OkButton() const { return ok_; }

 private:
  QLabel* upper_;
  QLabel* lower_;
  QPushButton* ok_;
};

// CMyExitStopDialog: the Yes/No question of Exit and Stop. The question (line 2) is
// shown above the explanation (line 1). Yes kIdOk, No kIdCancel; Yes is the default.
class CMyExitStopDialog : public CWhiteDialog {
  Q_OBJECT
 public:
  CMyExitStopDialog(const QString& line1, const QString& line2, QWidget* parent = nullptr);
  QString UpperText() const;
  QString LowerText() const;
  QPushButton* YesButton() const { return yes_; }
  QPushButton* NoButton() const { return no_; }

 private:
  QLabel* upper_;
  QLabel* lower_;
  QPushButton* yes_;
  QPushButton* no_;
};

// CModelessDlg: the "Enumerating record(s)" note shown while the rows are counted.
// Skip (also Enter) sets the stop request and closes the note; the note deletes
// itself when closed.
class CModelessDlg : public CWhiteDialog {
  Q_OBJECT
 public:
  static const char* const kText;
  CModelessDlg(mq::AppState& state, QWidget* parent);
  QPushButton* SkipButton() const { return skip_; }
  QString Text() const;
  // Sets the stop request and closes (and so deletes) the note.
  void OnSkip();

 signals:
  void skipped();

 private:
  mq::AppState& state_;
  QLabel* text_;
  QPushButton* skip_;
};

// CInstructionDlg: the start-up caution: one text and OK.
class CInstructionDlg : public CWhiteDialog {
  Q_OBJECT
 public:
  static const char* const kCautionText;
  explicit CInstructionDlg(const QString& line1 = QString::fromUtf8(kCautionText), QWidget* parent = nullptr);
  QString Text() const;
  QPushButton* OkButton() const { return ok_; }

 private:
  QLabel* text_;
  QPushButton* ok_;
};

// CEULADialog: the agreement text, one list row per line of "eula.dat" in the
// installation folder; an empty list when the file cannot be read.
class CEULADialog : public CWhiteDialog {
  Q_OBJECT
 public:
  explicit CEULADialog(const QString& installFolder, QWidget* parent = nullptr);
  QListWidget* List() const { return list_; }

 private:
  QListWidget* list_;
};

// CFileExist: asks before a file is overwritten. Yes kIdOk, No kIdCancel.
class CFileExist : public CWhiteDialog {
  Q_OBJECT
 public:
  explicit CFileExist(QWidget* parent = nullptr);
  QPushButton* YesButton() const { return yes_; }
  QPushButton* NoButton() const { return no_; }

 private:
  QPushButton* yes_;
  QPushButton* no_;
};

}  // namespace mq::app
