#include "app/controls/update_wizard.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "app/controls/busy_indicator.h"
#include "app/message_dialog.h"

namespace mq::app {

const char* const kWizardTitle = "Marquon Tessaly Update Wizard";
const char* const kUpdateCaption = "Update Wizard";
const char* const kSearchingText = "Marquon Tessaly Update Wizard is searching for latest updates available online.";
const char* const kNewUpdateText = "A new update  is available. Click Next to proceed further.";
const char* const kAllUpdatesText = "Application has all latest updates. Click cancel to close the window.";
const char* const kUpdatedText = "This application is updated.";
const char* const kNoConnectionText = "Connection to server could not be established. Please try later.";
const char* const kAbortQuestion =
    "This process can not be resumed from the current stage.\n\n Do you want to abort the current process?";
const char* const kMajorReleaseText = "A new major release is available.You need to pay to upgrade to new version.";
const char* const kVisitUpgradeText = "Visit upgrade page";

namespace {

// The pages are laid out in dialog units: a quarter of the dialog font's average
// character width across, an eighth of its height down.
QRect Dlu(int x, int y, int w, int h) {
  const QFontMetricsF m(QApplication::font());
  const double across = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52 / 4;
  const double down = m.height() / 8;
  return QRectF(x * across, y * down, w * across, h * down).toRect();
}

// "Update Wizard", an empty line and the maker's name on two lines.
const char* const kBannerText = "Update Wizard<div style='font-size:10px'>&nbsp;</div>Marquon<br>Tessaly";

void MakeWhite(QWidget* w) {
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::WindowText, Qt::black);
  w->setPalette(pal);
}

// A text longer than its place grows downwards rather than being cut.
void FitHeight(QLabel* label) {
  label->resize(label->width(), std::max(label->height(), label->heightForWidth(label->width())));
}

QLabel* Text(QWidget* page, const QString& text, const QRect& where) {
  auto* label = new QLabel(text, page);
  label->setGeometry(where);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FitHeight(label);
  return label;
}

QLabel* TitleText(QWidget* page, const QString& text, const QRect& where) {
  QLabel* label = Text(page, text, where);
  label->setFont(WizardTitleFont());
  FitHeight(label);
  return label;
}

// The wizard's picture: a blue panel with a download arrow.
QLabel* Picture(QWidget* page) {
  const QRect where = Dlu(8, 80, 100, 102);
  QPixmap pixmap(where.size());
  QPainter p(&pixmap);
  QLinearGradient g(0, 0, 0, where.height());
  g.setColorAt(0, QColor(40, 90, 170));
  g.setColorAt(1, QColor(170, 205, 240));
  p.fillRect(pixmap.rect(), g);
  const QIcon arrow = page->style()->standardIcon(QStyle::SP_ArrowDown);
  const int side = where.width() / 2;
  arrow.paint(&p, QRect((where.width() - side) / 2, (where.height() - side) / 2, side, side));
  p.end();
  auto* label = new QLabel(page);
  label->setGeometry(where);
  label->setPixmap(pixmap);
  return label;
}

// The banner ends where the picture begins.
QLabel* Banner(QWidget* page, const QRect& where) {
  auto* label = new QLabel(QString::fromUtf8(kBannerText), page);
  label->setTextFormat(Qt::RichText);
  label->setFont(WizardTitleFont());
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const int pictureTop = Dlu(8, 80, 100, 102).top();
  label->setGeometry(where.x(), where.y(), where.width(),
                     std::min(std::max(where.height(), label->sizeHint().height()), pictureTop - where.y()));
  return label;
}

QWidget* PageBase(QWidget* page) {
  MakeWhite(page);
  page->setFixedSize(Dlu(0, 0, 316, 210).size());
  Picture(page);
  return page;
}

}  // namespace

QString NewUpdateText(const QString& version) { return QString::fromUtf8(kNewUpdateText).insert(13, version); }

QFont WizardTitleFont() {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(30);
  f.setWeight(QFont::Bold);
  f.setItalic(true);
  f.setUnderline(true);
  // Narrowed to an average character width of 10 pixels.
  const double natural = QFontMetricsF(f).averageCharWidth();
  if (natural > 10) f.setStretch(std::max(50, static_cast<int>(100 * 10 / natural)));
  return f;
}

// ---- start page

CUpdateStartPage::CUpdateStartPage(CUpdatePropertySheet& sheet) : QWidget(&sheet), sheet_(sheet) {
  PageBase(this);
  title_ = TitleText(this, QStringLiteral("Welcome to the Marquon Tessaly update wizard"), Dlu(135, 22, 148, 29));
  Text(this,
       QStringLiteral("Update wizard checks for the latest updates available and updates product if a newer version "
                      "is available online."),
       Dlu(135, 62, 178, 25));
  Text(this,
       QStringLiteral("It is strongly recommended that you close all other running applications before clicking "
                      "'Next'. This will help prevent any conflict during the update process."),
       Dlu(135, 102, 178, 25));
  Text(this, QStringLiteral("Click Next to continue..."), Dlu(135, 161, 78, 8));
  banner_ = Banner(this, Dlu(15, 22, 88, 47));
}

void CUpdateStartPage::OnInitDialog() { sheet_.BackButton()->setEnabled(false); }

void CUpdateStartPage::OnWizardNext() {
  sheet_.BackButton()->setEnabled(true);
  sheet_.SetActivePage(CUpdatePropertySheet::kCheckPage);
}

// ---- check page

CUpdateProcessPage::CUpdateProcessPage(CUpdatePropertySheet& sheet) : QWidget(&sheet), sheet_(sheet) {
  PageBase(this);
  title_ = TitleText(this, QStringLiteral("Checking for updates..."), Dlu(130, 22, 144, 17));
  banner_ = Banner(this, Dlu(15, 22, 88, 47));
  result_ = Text(this, QString::fromUtf8(kSearchingText), Dlu(130, 86, 157, 28));
  major_ = Text(this, QString::fromUtf8(kMajorReleaseText), Dlu(130, 126, 157, 28));
  major_->hide();
  link_ = new LinkLabel(QString::fromUtf8(kVisitUpgradeText), this);
  link_->setGeometry(Dlu(130, 172, 59, 8));
  link_->resize(std::max(link_->width(), link_->sizeHint().width()), std::max(link_->height(), link_->sizeHint().height()));
  link_->hide();
  animation_ = new BusyIndicator(this);
  animation_->setGeometry(Dlu(154, 55, 20, 20));
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &CUpdateProcessPage::OnTimer);
  connect(link_, &LinkLabel::clicked, this, &CUpdateProcessPage::OnVisitUpgradePage);
}

void CUpdateProcessPage::OnSetActive() {
  result_->setText(QString::fromUtf8(kSearchingText));
  sheet_.NextButton()->setEnabled(false);
  sheet_.BackButton()->setEnabled(false);
  major_->hide();
  link_->hide();
  timer_.start(sheet_.PageDelay());
}

void CUpdateProcessPage::OnTimer() {
  animation_->Play();
  timer_.stop();
  checking_ = true;
  const int result = sheet_.Agent().CheckForUpdate(CAutoUpdater::BaseAddress());
  checking_ = false;
  const QString offered = sheet_.Agent().OfferedVersion();
  switch (result) {
    case kUpdateMinor:
    case kUpdateSecondLine:
      result_->setText(NewUpdateText(offered));
      major_->setVisible(result == kUpdateSecondLine);
      link_->setVisible(result == kUpdateSecondLine);
      sheet_.NextButton()->setEnabled(true);
      animation_->Stop();
      break;
    case kUpdateMajor:
      result_->setText(QString::fromUtf8(kAllUpdatesText));
      major_->show();
      link_->show();
      animation_->Stop();
      break;
    // No version answer obtained, or one that holds no version: the check is over and
    // nothing is known, which is never "all latest updates".
    case kUpdateNoConnection:
    case kUpdateCannotOpen:
    case kUpdateMalformed:
      result_->setText(QString::fromUtf8(kNoConnectionText));
      animation_->Stop();
      break;
    case kUpdateUpToDate:
      result_->setText(QString::fromUtf8(kUpdatedText));
      animation_->Stop();
      break;
    default:  // no installed version: still searching
      break;
  }
  sheet_.BackButton()->setEnabled(true);
}

void CUpdateProcessPage::OnWizardBack() {
  sheet_.BackButton()->setEnabled(false);
  sheet_.NextButton()->setEnabled(true);
  sheet_.SetActivePage(CUpdatePropertySheet::kStartPage);
}

bool CUpdateProcessPage::OnQueryCancel() {
  UpdateState& state = sheet_.Agent().State();
  if (state.m_bUpdateRunning) {
    if (!sheet_.AskAbort()) return false;
    state.m_bUpdateCancelled = 1;
    sheet_.Agent().CloseSession();
    return true;
  }
  // A check still waiting for the server is ended with the wizard.
  timer_.stop();
  if (checking_) sheet_.Agent().CloseSession();
  return true;
}

void CUpdateProcessPage::OnVisitUpgradePage() {
  const QString address = ProductSetting(QStringLiteral("Update")).toString().left(1024);
  sheet_.OpenUrl(QUrl(address, QUrl::TolerantMode));
}

// ---- download page

CUpdateFinalPage::CUpdateFinalPage(CUpdatePropertySheet& sheet)
    : QWidget(&sheet), sheet_(sheet), agent_(sheet.Agent()) {
  PageBase(this);
  title_ = TitleText(this, QStringLiteral("Downloading files..."), Dlu(128, 30, 130, 11));
  source_ = Text(this, QString(), Dlu(125, 53, 118, 8));
  status_ = Text(this, QStringLiteral("Saving file:"), Dlu(128, 77, 130, 11));
  progress_ = new QProgressBar(this);
  progress_->setGeometry(Dlu(128, 117, 176, 14));
  progress_->setTextVisible(false);
  progress_->setRange(0, 1);
  progress_->setValue(0);
  Text(this, QStringLiteral("Time elapsed:"), Dlu(128, 145, 52, 8));
  elapsed_ = Text(this, QString(), Dlu(189, 145, 120, 8));
  Text(this, QStringLiteral("Transfer rate:"), Dlu(128, 175, 52, 8));
  rate_ = Text(this, QString(), Dlu(189, 175, 120, 8));
  banner_ = Banner(this, Dlu(15, 29, 88, 44));
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &CUpdateFinalPage::OnTimer);
  connect(&sheet_.Agent(), &CAutoUpdater::downloadFinished, this, &CUpdateFinalPage::OnDownloadEnded);
}

CUpdateFinalPage::~CUpdateFinalPage() {
  // The sheet is already half gone here: the agent is reached through the page's own reference.
  agent_.disconnect(this);
  agent_.DetachView(this);
}

void CUpdateFinalPage::OnInitDialog() {
  if (initialised_) return;
  initialised_ = true;
  sheet_.BackButton()->hide();
}

void CUpdateFinalPage::OnSetActive() {
  OnInitDialog();
  sheet_.NextButton()->setEnabled(false);
  progress_->setValue(0);
  timer_.start(sheet_.PageDelay());
}

void CUpdateFinalPage::OnTimer() {
  timer_.stop();
  UpdateState& state = sheet_.Agent().State();
  state.m_bUpdateCancelled = 0;
  state.m_bUpdateRunning = 1;
  sheet_.Agent().DownloadUpdate(CAutoUpdater::BaseAddress(), this);
}

void CUpdateFinalPage::OnDownloadEnded() {
  UpdateState& state = sheet_.Agent().State();
  if (state.m_bUpdateCancelled) return;
  sheet_.ShowFinish();
  state.m_bUpdateRunning = 0;
}

bool CUpdateFinalPage::OnQueryCancel() {
  UpdateState& state = sheet_.Agent().State();
  if (!state.m_bUpdateRunning) {
    timer_.stop();
    return true;
  }
  if (!sheet_.AskAbort()) return false;
  state.m_bUpdateCancelled = 1;
  // The transfer stops now; its partial file is deleted.
  sheet_.Agent().CancelDownload();
  return true;
}

void CUpdateFinalPage::SetStatusLine(const QString& text) {
  status_->setText(text);
  FitHeight(status_);
}
void CUpdateFinalPage::SetSourceLine(const QString& text) { source_->setText(text); }
void CUpdateFinalPage::SetElapsedLine(const QString& text) { elapsed_->setText(text); }
void CUpdateFinalPage::SetRateLine(const QString& text) { rate_->setText(text); }

void CUpdateFinalPage::SetProgress(qint64 done, qint64 total) {
  // The bar counts in units small enough for its int range.
  int shift = 0;
  while ((total >> shift) > 0x3fffffff) ++shift;
  if (total <= 0) {
    progress_->setRange(0, 1);
    progress_->setValue(0);
    return;
  }
  progress_->setRange(0, static_cast<int>(total >> shift));
  progress_->setValue(static_cast<int>(std::min(done, total) >> shift));
}

// ---- sheet

CUpdatePropertySheet::CUpdatePropertySheet(CAutoUpdater& agent, const QString& caption, QWidget* parent)
    : QDialog(parent), agent_(agent), caption_(caption) {
  setWindowTitle(QString::fromUtf8(kWizardTitle));
  MakeWhite(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 8);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);
  start_ = new CUpdateStartPage(*this);
  process_ = new CUpdateProcessPage(*this);
  final_ = new CUpdateFinalPage(*this);
  for (QWidget* page : {static_cast<QWidget*>(start_), static_cast<QWidget*>(process_), static_cast<QWidget*>(final_)})
    pages_->addWidget(page);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 0, 8, 0);
  buttons->addStretch();
  back_ = new QPushButton(QStringLiteral("< &Back"), this);
  next_ = new QPushButton(QStringLiteral("&Next >"), this);
  finish_ = new QPushButton(QStringLiteral("Finish"), this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  finish_->hide();
  for (QPushButton* b : {back_, next_, finish_, cancel_}) {
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  next_->setDefault(true);
  outer->addLayout(buttons);

  connect(next_, &QPushButton::clicked, this, [this] {
    if (CurrentPage() == kStartPage) start_->OnWizardNext();
    else if (CurrentPage() == kCheckPage) SetActivePage(kDownloadPage);
  });
  connect(back_, &QPushButton::clicked, this, [this] {
    if (CurrentPage() == kCheckPage) process_->OnWizardBack();
  });
  connect(finish_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &CUpdatePropertySheet::reject);

  start_->OnInitDialog();
  SetActivePage(kStartPage);
}

CUpdatePropertySheet::~CUpdatePropertySheet() = default;

int CUpdatePropertySheet::CurrentPage() const { return pages_->currentIndex(); }

void CUpdatePropertySheet::SetActivePage(int page) {
  pages_->setCurrentIndex(page);
  if (page == kCheckPage) process_->OnSetActive();
  if (page == kDownloadPage) final_->OnSetActive();
}

void CUpdatePropertySheet::ShowFinish() {
  next_->hide();
  finish_->show();
  finish_->setEnabled(true);
  finish_->setDefault(true);
}

bool CUpdatePropertySheet::AskAbort() {
  if (askAbort_) return askAbort_();
  CMessageDialog question(QString::fromUtf8(kAbortQuestion), QString(), this);
  // The message dialog has OK only; closing it refuses.
  return question.exec() == CMessageDialog::kResultOk;
}

void CUpdatePropertySheet::reject() {
  bool close = true;
  if (CurrentPage() == kCheckPage) close = process_->OnQueryCancel();
  if (CurrentPage() == kDownloadPage) close = final_->OnQueryCancel();
  if (close) QDialog::reject();
}

}  // namespace mq::app
