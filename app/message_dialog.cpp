/*
 * Builds the program's dialogs on one shared white base class. Each constructor creates its labels
 * with MakeText(), its gradient buttons and a layout, then connects the buttons. The modal boxes
 * end through done() with a code that exec() returns to the caller, while the counting note writes
 * a stop flag into the shared AppState and emits a signal. Sizing comes late: sizeHint() reads the
 * caption and showEvent() the screen, so a title has to be set before the dialog is shown.
 */
#include "app/message_dialog.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QTextStream>
#include <QVBoxLayout>

#include "app/controls/color_button.h"
#include "engine/app_state.h"

namespace mq::app {

QString ApplicationTitle() { return QStringLiteral("Marquon Tessaly SQL Recovery"); }

// The parent owns the label; with a null parent it stays with the caller.
QLabel* MakeBanner(QWidget* parent) {
  auto* banner = new QLabel(ApplicationTitle(), parent);
  QFont bannerFont(QStringLiteral("Times New Roman"));
  bannerFont.setPointSize(18);
  bannerFont.setBold(true);
  banner->setFont(bannerFont);
  banner->setMinimumHeight(44);
  banner->setContentsMargins(16, 0, 0, 0);
  banner->setStyleSheet(QStringLiteral(
      "color: white; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #b34700, stop:1 #f8760c);"));
  return banner;
}

CWhiteDialog::CWhiteDialog(QWidget* parent) : QDialog(parent) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  // Base is the background role of item views, so the agreement list turns white too, not just the
  // dialog around it.
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
}

QSize CWhiteDialog::sizeHint() const {
  // The caption in a title bar's bold font, with room for the bar's icon and buttons.
  QFont bold = QApplication::font();
  bold.setBold(true);
  const QFontMetrics m(bold);
  // Eight font heights stand for the icon and buttons: a 200 pixel caption in a 16 pixel high font
  // asks for 200 + 128 = 328 pixels. The zero height below leaves the layout's own height
  // untouched.
  const int caption = m.horizontalAdvance(windowTitle()) + 8 * m.height();
  return QDialog::sizeHint().expandedTo(QSize(caption, 0));
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored; skipping them keeps a size the user has chosen. The base handler runs last because it
// positions the dialog from its size at that moment.
void CWhiteDialog::showEvent(QShowEvent* event) {
  // Never larger than the screen's free area, less a title bar: the buttons at the
  // bottom stay reachable. QDialog then places it inside that area.
  if (!event->spontaneous())
    if (const QScreen* where = screen()) {
      const QSize room = where->availableGeometry().size() - QSize(0, 2 * fontMetrics().height());
      // The order matters: the minimum size is applied after the screen limit and wins when the
      // two conflict.
      const QSize fitted = size().boundedTo(room).expandedTo(minimumSize());
      if (fitted != size()) resize(fitted);
    }
  QDialog::showEvent(event);
}

QLabel* CWhiteDialog::MakeText(const QString& text, int pointSize) {
  auto* label = new QLabel(text, this);
  QFont f("Times New Roman");
  f.setPointSize(pointSize);
  label->setFont(f);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The width of the unbroken lines as the label itself lays them out: a measure of
  // our own may differ from it by a pixel under some fonts, which breaks a line again.
  const int unbroken = label->sizeHint().width();
  label->setWordWrap(true);
  // With an average character of 7 pixels the cap is 490: text 300 pixels wide gets a minimum of
  // 300, text 900 pixels wide gets 490 and wraps. It is only a minimum, so the layout may still
  // make the label wider.
  label->setMinimumWidth(std::min(unbroken, 70 * QFontMetrics(f).averageCharWidth()));
  return label;
}

QLabel* CWhiteDialog::MakePicture() {
  auto* label = new QLabel(this);
  label->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
  label->setAlignment(Qt::AlignTop);
  return label;
}

namespace {
// Picture at the left, texts beside it, buttons at the bottom right.
QVBoxLayout* PictureLayout(QDialog* dialog, QLabel* picture, QHBoxLayout** buttonRow) {
  // Passing the dialog installs this as its top layout; the nested layouts are then owned through
  // it, so nothing here needs deleting. The caller fills the returned column with texts and the
  // row stored in buttonRow with buttons, which the leading stretch pushes to the right.
  auto* outer = new QVBoxLayout(dialog);
  auto* row = new QHBoxLayout;
  outer->addLayout(row);
  row->addWidget(picture, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  // Stretch 1 against the picture's 0 gives the spare width to the texts.
  row->addLayout(texts, 1);
  *buttonRow = new QHBoxLayout;
  (*buttonRow)->addStretch();
  outer->addLayout(*buttonRow);
  return texts;
}
}  // namespace

MessageDialog::MessageDialog(const QString& line1, const QString& line2, QWidget* parent) : CWhiteDialog(parent) {
  setWindowTitle(ApplicationTitle());
  QHBoxLayout* buttons = nullptr;
  QVBoxLayout* texts = PictureLayout(this, MakePicture(), &buttons);
  upper_ = MakeText(line1, 12);
  lower_ = MakeText(line2, 12);
  // Keeps the box at a steady width for short or empty texts; longer ones keep the wider minimum
  // from MakeText().
  upper_->setMinimumWidth(std::max(360, upper_->minimumWidth()));
  texts->addWidget(upper_, 1);
  texts->addWidget(lower_);
  ok_ = new ColorButton("OK", this);
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  // Return clicks the default button and so also ends with 168. The inherited accept() would give
  // 1, which is why the click is connected to done() directly.
  connect(ok_, &QPushButton::clicked, this, [this] { done(kResultOk); });
}

QString MessageDialog::UpperText() const { return upper_->text(); }
QString MessageDialog::LowerText() const { return lower_->text(); }

CMyExitStopDialog::CMyExitStopDialog(const QString& line1, const QString& line2, QWidget* parent)
    : CWhiteDialog(parent) {
  setWindowTitle(ApplicationTitle());
  QHBoxLayout* buttons = nullptr;
  QVBoxLayout* texts = PictureLayout(this, MakePicture(), &buttons);
  // The arguments cross over here: line2 goes to the upper label and line1 to the lower one, which
  // also takes the spare height.
  upper_ = MakeText(line2, 12);
  lower_ = MakeText(line1, 12);
  texts->addWidget(upper_);
  texts->addWidget(lower_, 1);
  yes_ = new ColorButton("&Yes", this);
  no_ = new ColorButton("&No", this);
  // Every question asks whether to do what its text says: Return answers Yes.
  no_->setAutoDefault(false);
  yes_->setDefault(true);
  buttons->addWidget(yes_);
  buttons->addWidget(no_);
  connect(yes_, &QPushButton::clicked, this, [this] { done(kIdOk); });
  connect(no_, &QPushButton::clicked, this, [this] { done(kIdCancel); });
  yes_->setFocus();
}

QString CMyExitStopDialog::UpperText() const { return upper_->text(); }
QString CMyExitStopDialog::LowerText() const { return lower_->text(); }

const char* const CModelessDlg::kText =
    "Enumerating record(s) in the database. This will show you the number of record(s) present in each table. "
    "\r\n\r\nIf this process takes longer time you may skip this step.\r\n\r\nSkiping this step will not impact the "
    "recovery process of database.";

// Keeps a reference to state, which must outlive the note. Because closing deletes the note, it
// has to be created with new, never on the stack.
CModelessDlg::CModelessDlg(mq::AppState& state, QWidget* parent) : CWhiteDialog(parent), state_(state) {
  setWindowTitle(ApplicationTitle());
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  text_ = MakeText(QString::fromUtf8(kText), 12);
  text_->setMinimumWidth(std::max(380, text_->minimumWidth()));
  layout->addWidget(text_);
  skip_ = new ColorButton("Skip this step....", this);
  QFont f("Times New Roman");
  f.setPointSize(12);
  skip_->setFont(f);
  skip_->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(skip_);
  row->addStretch();
  layout->addLayout(row);
  connect(skip_, &QPushButton::clicked, this, &CModelessDlg::OnSkip);
}

QString CModelessDlg::Text() const { return text_->text(); }

// The flag is stored before the signal, so a slot connected to skipped() already finds the stop
// request set. Closing comes last because it starts the deletion of the note. Escape and the title
// bar's close button go through reject() instead: they neither set the flag nor emit skipped().
void CModelessDlg::OnSkip() {
  state_.m_bStopRequested.store(1);
  emit skipped();
  close();
}

const char* const CInstructionDlg::kCautionText =
    "Please make sure if MS SQL Server is running, stop it and then copy database to different location.\n\n"
    "After copying database you have to start the MS SQL Server again before starting repair process.\n\n"
    "Perform repair process on copy of database.";

CInstructionDlg::CInstructionDlg(const QString& line1, QWidget* parent) : CWhiteDialog(parent) {
  setWindowTitle(ApplicationTitle());
  QHBoxLayout* buttons = nullptr;
  QVBoxLayout* texts = PictureLayout(this, MakePicture(), &buttons);
  text_ = MakeText(line1, 12);
  // The caution text has long paragraphs, so this floor matters mainly when a caller passes a
  // short line1.
  text_->setMinimumWidth(std::max(380, text_->minimumWidth()));
  texts->addWidget(text_);
  ok_ = new ColorButton("OK", this);
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  connect(ok_, &QPushButton::clicked, this, [this] { done(kIdOk); });
}

QString CInstructionDlg::Text() const { return text_->text(); }

CEULADialog::CEULADialog(const QString& installFolder, QWidget* parent) : CWhiteDialog(parent) {
  setWindowTitle("EULA Dialog");
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setMinimumWidth(505);
  layout->addWidget(list_, 1);
  auto* ok = new ColorButton("OK", this);
  ok->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  layout->addLayout(row);
  // Connected before the file is read, so the early return below still leaves a dialog that OK can
  // close.
  connect(ok, &QPushButton::clicked, this, [this] { done(kIdOk); });

  QFile file(installFolder + "/eula.dat");
  if (!file.open(QIODevice::ReadOnly)) return;  // no agreement text: an empty list
  QByteArray all = file.readAll();
  // One row per line, the line break (LF or CR LF) removed; no row after a final break.
  qsizetype start = 0;
  // For "a\r\n\r\nb" the rows are "a", "" and "b": the breaks lie at 2 and 4, then none is found,
  // end becomes the size 6 and start becomes 7, which ends the loop. For "a\n" start reaches the
  // size 2 at once, so no empty row follows.
  while (start < all.size()) {
    qsizetype end = all.indexOf('\n', start);
    if (end < 0) end = all.size();
    QByteArray line = all.mid(start, end - start);
    if (line.endsWith('\r')) line.chop(1);
    // Decodes with the system's local 8-bit encoding, so bytes outside ASCII depend on the
    // machine's settings.
    list_->addItem(QString::fromLocal8Bit(line));
    start = end + 1;
  }
}

CFileExist::CFileExist(QWidget* parent) : CWhiteDialog(parent) {
  setWindowTitle("Overwrite File");
  QHBoxLayout* buttons = nullptr;
  QVBoxLayout* texts = PictureLayout(this, MakePicture(), &buttons);
  // No pointers are kept to these labels: the dialog owns them and their text is fixed.
  texts->addWidget(MakeText("File already exist.", 12));
  texts->addWidget(MakeText("Do you want to overwrite?", 12));
  yes_ = new ColorButton("&Yes", this);
  no_ = new ColorButton("&No", this);
  yes_->setDefault(true);
  buttons->addWidget(yes_);
  buttons->addWidget(no_);
  connect(yes_, &QPushButton::clicked, this, [this] { done(kIdOk); });
  connect(no_, &QPushButton::clicked, this, [this] { done(kIdCancel); });
}

}  // namespace mq::app
