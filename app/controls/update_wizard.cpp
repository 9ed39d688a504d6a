/*
 * Runs an update dialog of three pages, start, check and download, above one shared row of
 * buttons. The button handlers change pages through SetActivePage(), which lets the check and
 * download pages reset themselves and start a single-shot timer; when it fires, the page calls the
 * agent. The result of the check decides whether Next leads on to the download, and the agent's
 * downloadFinished signal brings up Finish. Closing the dialog first asks the current page, which
 * may refuse. The pages share the agent's UpdateState flags, so the order in which these are set
 * matters.
 */
#include "app/controls/update_wizard.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGridLayout>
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
// The double space is needed: NewUpdateText() puts the version between the two, at index 13.
// Changing the words before it means changing that index as well.
const char* const kNewUpdateText = "A new update  is available. Click Next to proceed further.";
const char* const kAllUpdatesText = "Application has all latest updates. Click cancel to close the window.";
const char* const kUpdatedText = "This application is updated.";
const char* const kNoConnectionText = "Connection to server could not be established. Please try later.";
const char* const kAbortQuestion =
    "This process can not be resumed from the current stage.\n\n Do you want to abort the current process?";
const char* const kMajorReleaseText = "A new major release is available.You need to pay to upgrade to new version.";
const char* const kVisitUpgradeText = "Visit upgrade page";

namespace {

// Dialog units: a quarter of the dialog font's average character width across, an
// eighth of its height down. They give the pages their proportions and spacing; the
// layouts give every text the room its font needs.
double DluAcross() {
  const QFontMetricsF m(QApplication::font());
  // The alphabet in both cases has 52 letters. If it is 364 pixels wide, the average is 7, one
  // unit is 1.75 and DluX(8) gives 14.
  return m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52 / 4;
}
int DluX(int x) { return qRound(x * DluAcross()); }
// With a font 16 pixels high one unit is 2 pixels, so DluY(22) gives 44.
int DluY(int y) { return qRound(y * QFontMetricsF(QApplication::font()).height() / 8); }
QSize DluSize(int w, int h) { return {DluX(w), DluY(h)}; }

// "Update Wizard", an empty line and the maker's name on two lines.
const char* const kBannerText = "Update Wizard<div style='font-size:10px'>&nbsp;</div>Marquon<br>Tessaly";

void MakeWhite(QWidget* w) {
  // Without this a plain child widget shows its parent's background and the white has no effect.
  // The text colour is fixed along with it, because a dark desktop theme would put light text on
  // the white.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::WindowText, Qt::black);
  w->setPalette(pal);
}

// A text of the page: as wide as its column, as many lines as it needs.
QLabel* Text(QWidget* page, const QString& text) {
  auto* label = new QLabel(text, page);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QLabel* TitleText(QWidget* page, const QString& text) {
  QLabel* label = Text(page, text);
  label->setFont(WizardTitleFont());
  return label;
}

// The wizard's picture: a blue panel with a download arrow.
QLabel* Picture(QWidget* page) {
  const QSize size = DluSize(100, 102);
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  QLinearGradient g(0, 0, 0, size.height());
  g.setColorAt(0, QColor(40, 90, 170));
  g.setColorAt(1, QColor(170, 205, 240));
  // The gradient has to cover the whole pixmap, whose pixels are undefined when it is created.
  p.fillRect(pixmap.rect(), g);
  const QIcon arrow = page->style()->standardIcon(QStyle::SP_ArrowDown);
  const int side = size.width() / 2;
  arrow.paint(&p, QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side));
  // Painting ends before the label takes the pixmap, so that it gets the finished picture.
  p.end();
  auto* label = new QLabel(page);
  label->setPixmap(pixmap);
  label->setFixedSize(size);
  return label;
}

// The page's frame: the banner above the picture at the left, the page's own controls
// in the column at the right (returned). The banner starts at the same place on every
// page, so that it stays still when the page changes, and keeps the height of its
// lines; the picture follows it.
QVBoxLayout* PageBase(QWidget* page, QLabel*& banner) {
  constexpr int kBannerTop = 22;
  MakeWhite(page);
  // With an average character 7 pixels wide and a font 16 high, this is 553 by 420 pixels.
  page->setMinimumSize(DluSize(316, 210));
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(DluX(8), DluY(kBannerTop), DluX(8), DluY(8));
  row->setSpacing(DluX(22));

  auto* left = new QVBoxLayout;
  left->setSpacing(DluY(8));
  banner = new QLabel(QString::fromUtf8(kBannerText), page);
  // The banner is HTML, so the format is set outright and not left to detection.
  banner->setTextFormat(Qt::RichText);
  banner->setFont(WizardTitleFont());
  banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  banner->setContentsMargins(DluX(7), 0, 0, 0);
  left->addWidget(banner);
  left->addWidget(Picture(page));
  // Spare height gathers below the picture, which keeps it and the banner at the top.
  left->addStretch(1);
  row->addLayout(left);

  auto* right = new QVBoxLayout;
  right->setSpacing(DluY(10));
  // The stretch factor sends extra width to the page's own column, not to the picture.
  row->addLayout(right, 1);
  return right;
}

}  // namespace

// For version "5.2" this gives "A new update 5.2 is available." followed by the rest of the
// sentence.
QString NewUpdateText(const QString& version) { return QString::fromUtf8(kNewUpdateText).insert(13, version); }

QFont WizardTitleFont() {
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(30);
  f.setWeight(QFont::Bold);
  f.setItalic(true);
  f.setUnderline(true);
  // Narrowed to an average character width of 10 pixels.
  const double natural = QFontMetricsF(f).averageCharWidth();
  // Stretch is a percentage: a natural width of 16 gives 62, and from 20 upwards the floor of 50
  // applies. A font no wider than 10 stays as it is.
  if (natural > 10) f.setStretch(std::max(50, static_cast<int>(100 * 10 / natural)));
  return f;
}

// ---- start page

CUpdateStartPage::CUpdateStartPage(UpdateWizard& sheet) : QWidget(&sheet), sheet_(sheet) {
  QVBoxLayout* column = PageBase(this, banner_);
  title_ = TitleText(this, QStringLiteral("Welcome to the Marquon Tessaly update wizard"));
  column->addWidget(title_);
  column->addSpacing(DluY(4));
  column->addWidget(Text(this, QStringLiteral("Update wizard checks for the latest updates available and updates "
                                              "product if a newer version is available online.")));
  column->addSpacing(DluY(6));
  column->addWidget(Text(this, QStringLiteral("It is strongly recommended that you close all other running "
                                              "applications before clicking 'Next'. This will help prevent any "
                                              "conflict during the update process.")));
  column->addStretch(1);
  column->addWidget(Text(this, QStringLiteral("Click Next to continue...")));
  column->addSpacing(DluY(24));
}

void CUpdateStartPage::OnInitDialog() { sheet_.BackButton()->setEnabled(false); }

// Back is enabled only for a moment: entering the check page disables it again until the check is
// over.
void CUpdateStartPage::OnWizardNext() {
  sheet_.BackButton()->setEnabled(true);
  sheet_.SetActivePage(UpdateWizard::kCheckPage);
}

// ---- check page

CUpdateProcessPage::CUpdateProcessPage(UpdateWizard& sheet) : QWidget(&sheet), sheet_(sheet) {
  QVBoxLayout* column = PageBase(this, banner_);
  title_ = TitleText(this, QStringLiteral("Checking for updates..."));
  column->addWidget(title_);
  animation_ = new BusyIndicator(this);
  animation_->setFixedSize(DluSize(20, 20));
  auto* animationRow = new QHBoxLayout;
  animationRow->addSpacing(DluX(24));
  animationRow->addWidget(animation_);
  animationRow->addStretch(1);
  column->addLayout(animationRow);
  result_ = Text(this, QString::fromUtf8(kSearchingText));
  column->addWidget(result_);
  major_ = Text(this, QString::fromUtf8(kMajorReleaseText));
  link_ = new LinkLabel(QString::fromUtf8(kVisitUpgradeText), this);
  // Lines shown later take the place kept for them: nothing above them moves.
  for (QLabel* later : {major_, static_cast<QLabel*>(link_)}) {
    QSizePolicy policy = later->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    later->setSizePolicy(policy);
    later->hide();
  }
  column->addSpacing(DluY(4));
  column->addWidget(major_);
  column->addStretch(1);
  column->addWidget(link_, 0, Qt::AlignLeft);
  column->addSpacing(DluY(20));
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &CUpdateProcessPage::OnTimer);
  connect(link_, &LinkLabel::clicked, this, &CUpdateProcessPage::OnVisitUpgradePage);
}

// Puts the page back to its searching state on each entry, since an earlier check may have left
// another text or the upgrade lines showing. Next and Back stay off until OnTimer() has a result.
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
  // The flag is set only during this call, so OnQueryCancel() finds it true only if Cancel is
  // handled while the call runs. The lines after the call run even then, so the page must outlive
  // it.
  checking_ = true;
  const int result = sheet_.Agent().CheckForUpdate(AutoUpdater::BaseAddress());
  checking_ = false;
  const QString offered = sheet_.Agent().OfferedVersion();
  // Next was disabled on entry and is enabled only for the two results that offer a version, so no
  // other result leads to the download page.
  switch (result) {
    case kUpdateMinor:
    case kUpdateSecondLine:
      result_->setText(NewUpdateText(offered));
      // Both results offer a version; only kUpdateSecondLine also announces the major release and
      // shows its link.
      major_->setVisible(result == kUpdateSecondLine);
      link_->setVisible(result == kUpdateSecondLine);
      sheet_.NextButton()->setEnabled(true);
      animation_->Stop();
      break;
    // The upgrade notice and its link appear, but there is nothing to download, so Next stays off.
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
  // Runs after every result, so the user can go back and start the check again.
  sheet_.BackButton()->setEnabled(true);
}

// SetActivePage() calls nothing on the start page, so the buttons that page needs, Back off and
// Next on, are set here.
void CUpdateProcessPage::OnWizardBack() {
  sheet_.BackButton()->setEnabled(false);
  sheet_.NextButton()->setEnabled(true);
  sheet_.SetActivePage(UpdateWizard::kStartPage);
}

bool CUpdateProcessPage::OnQueryCancel() {
  UpdateState& state = sheet_.Agent().State();
  if (state.m_bUpdateRunning) {
    // A refusal returns before any flag changes, and the wizard stays open.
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
  // The address is read from the settings at each click and cut to 1024 characters. Tolerant mode
  // lets QUrl correct small mistakes such as unescaped spaces.
  const QString address = ProductSetting(QStringLiteral("Update")).toString().left(1024);
  sheet_.OpenUrl(QUrl(address, QUrl::TolerantMode));
}

// ---- download page

CUpdateFinalPage::CUpdateFinalPage(UpdateWizard& sheet)
    : QWidget(&sheet), sheet_(sheet), agent_(sheet.Agent()) {
  QVBoxLayout* column = PageBase(this, banner_);
  title_ = TitleText(this, QStringLiteral("Downloading files..."));
  column->addWidget(title_);
  source_ = Text(this, QString());
  column->addWidget(source_);
  status_ = Text(this, QStringLiteral("Saving file:"));
  column->addWidget(status_);
  column->addSpacing(DluY(16));
  progress_ = new QProgressBar(this);
  progress_->setMinimumHeight(DluY(14));
  progress_->setTextVisible(false);
  // A range of 0 to 1 with value 0 draws an empty bar; 0 to 0 would make Qt show a busy animation.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  column->addWidget(progress_);
  column->addSpacing(DluY(8));
  auto* lines = new QGridLayout;
  lines->setHorizontalSpacing(DluX(8));
  lines->setVerticalSpacing(DluY(20));
  elapsed_ = Text(this, QString());
  rate_ = Text(this, QString());
  // Room for the elapsed line of a long download on one line; a longer one wraps.
  elapsed_->setMinimumWidth(elapsed_->fontMetrics().horizontalAdvance(
      QStringLiteral("9999 sec(1023.99 MB of 1023.99 MB copied)")));
  lines->addWidget(new QLabel(QStringLiteral("Time elapsed:"), this), 0, 0, Qt::AlignTop);
  lines->addWidget(elapsed_, 0, 1);
  lines->addWidget(new QLabel(QStringLiteral("Transfer rate:"), this), 1, 0, Qt::AlignTop);
  lines->addWidget(rate_, 1, 1);
  lines->setColumnStretch(1, 1);
  column->addLayout(lines);
  column->addStretch(1);
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &CUpdateFinalPage::OnTimer);
  connect(&sheet_.Agent(), &AutoUpdater::downloadFinished, this, &CUpdateFinalPage::OnDownloadEnded);
}

// The agent does not belong to the wizard and may outlive this page, whose pointer it received in
// OnTimer(). Both the signal connection and the view are therefore given up here.
CUpdateFinalPage::~CUpdateFinalPage() {
  // The sheet is already half gone here: the agent is reached through the page's own reference.
  agent_.disconnect(this);
  agent_.DetachView(this);
}

// Runs on every entry but acts once. Back is hidden, not just disabled, and nothing in the sheet
// shows it again.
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
  // Both flags are set before the download starts, because the handlers for its end and for Cancel
  // read them. A cancel flag left at 1 would make OnDownloadEnded() return without showing Finish.
  state.m_bUpdateCancelled = 0;
  state.m_bUpdateRunning = 1;
  sheet_.Agent().DownloadUpdate(AutoUpdater::BaseAddress(), this);
}

void CUpdateFinalPage::OnDownloadEnded() {
  UpdateState& state = sheet_.Agent().State();
  // After an abort the wizard is closing, so Finish is not offered.
  if (state.m_bUpdateCancelled) return;
  sheet_.ShowFinish();
  // From here on Cancel closes the wizard without a question.
  state.m_bUpdateRunning = 0;
}

bool CUpdateFinalPage::OnQueryCancel() {
  UpdateState& state = sheet_.Agent().State();
  // Holds during the page delay and again after the download has ended. Stopping the timer keeps a
  // download from starting once the wizard has closed.
  if (!state.m_bUpdateRunning) {
    timer_.stop();
    return true;
  }
  if (!sheet_.AskAbort()) return false;
  // The flag comes before CancelDownload(), so that if the end is signalled during that call,
  // OnDownloadEnded() already sees the abort.
  state.m_bUpdateCancelled = 1;
  // The transfer stops now; its partial file is deleted.
  sheet_.Agent().CancelDownload();
  return true;
}

void CUpdateFinalPage::SetStatusLine(const QString& text) { status_->setText(text); }
void CUpdateFinalPage::SetSourceLine(const QString& text) { source_->setText(text); }
void CUpdateFinalPage::SetElapsedLine(const QString& text) { elapsed_->setText(text); }
void CUpdateFinalPage::SetRateLine(const QString& text) { rate_->setText(text); }

void CUpdateFinalPage::SetProgress(qint64 done, qint64 total) {
  // The bar counts in units small enough for its int range.
  int shift = 0;
  while ((total >> shift) > 0x3fffffff) ++shift;
  // A total of zero or less means there is no size to measure against, and the bar stays empty.
  if (total <= 0) {
    progress_->setRange(0, 1);
    progress_->setValue(0);
    return;
  }
  // For a total of 5368709120 bytes the shift is 3 and the range ends at 671088640. Both numbers
  // are shifted alike, which keeps their ratio, and the minimum keeps the value in range if more
  // than the total arrives.
  progress_->setRange(0, static_cast<int>(total >> shift));
  progress_->setValue(static_cast<int>(std::min(done, total) >> shift));
}

// ---- sheet

UpdateWizard::UpdateWizard(AutoUpdater& agent, const QString& caption, QWidget* parent)
    : QDialog(parent), agent_(agent), caption_(caption) {
  setWindowTitle(QString::fromUtf8(kWizardTitle));
  MakeWhite(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 8);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);
  // The pages are built before the buttons, so their constructors must not touch BackButton() or
  // NextButton(). The start page's button setup waits for the OnInitDialog() call at the end.
  start_ = new CUpdateStartPage(*this);
  process_ = new CUpdateProcessPage(*this);
  final_ = new CUpdateFinalPage(*this);
  // The order gives the stack indices, which have to match kStartPage, kCheckPage and
  // kDownloadPage.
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
    // In a dialog an auto-default button takes over Enter when it has the focus. With this off,
    // Enter stays with the default button, Next and later Finish.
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
  connect(cancel_, &QPushButton::clicked, this, &UpdateWizard::reject);

  start_->OnInitDialog();
  SetActivePage(kStartPage);
}

UpdateWizard::~UpdateWizard() = default;

int UpdateWizard::CurrentPage() const { return pages_->currentIndex(); }

// Each entry to the check page starts a new check, also after Back and Next.
void UpdateWizard::SetActivePage(int page) {
  pages_->setCurrentIndex(page);
  if (page == kCheckPage) process_->OnSetActive();
  if (page == kDownloadPage) final_->OnSetActive();
}

// Finish takes over from Next, including its role as the default button.
void UpdateWizard::ShowFinish() {
  next_->hide();
  finish_->show();
  finish_->setEnabled(true);
  finish_->setDefault(true);
}

bool UpdateWizard::AskAbort() {
  // A handler in askAbort_ gives the answer itself, and no dialog opens.
  if (askAbort_) return askAbort_();
  MessageDialog question(QString::fromUtf8(kAbortQuestion), QString(), this);
  // The message dialog has OK only; closing it refuses.
  return question.exec() == MessageDialog::kResultOk;
}

// Escape and the window's close button arrive here too, because QDialog routes them to this
// virtual method; neither can bypass the page's question. The start page has nothing to stop, so
// there the wizard just closes.
void UpdateWizard::reject() {
  bool close = true;
  if (CurrentPage() == kCheckPage) close = process_->OnQueryCancel();
  if (CurrentPage() == kDownloadPage) close = final_->OnQueryCancel();
  if (close) QDialog::reject();
}

}  // namespace mq::app
