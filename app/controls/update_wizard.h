// The update wizard: a welcome page, a check page that asks the update agent whether a
// newer version is offered, and a download page that fetches the installer while it
// shows the progress. Back, Next, Finish and Cancel are the sheet's own buttons; the
// pages enable, disable or hide them. The outcome stays in the agent's UpdateState.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>

#include "app/auto_updater.h"
#include "app/controls/link_label.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace mq::app {

class BusyIndicator;
class UpdateWizard;

// Texts of the wizard.
extern const char* const kWizardTitle;      // the pages' title
extern const char* const kUpdateCaption;    // "Update Wizard", the Updates command's caption
extern const char* const kSearchingText;    // while checking
extern const char* const kNewUpdateText;    // the offered version goes in at character 13
extern const char* const kAllUpdatesText;   // result 2
extern const char* const kUpdatedText;      // result 9
extern const char* const kNoConnectionText; // results 4, 5 and 0: no version answer
extern const char* const kAbortQuestion;    // cancel during a download
extern const char* const kMajorReleaseText;
extern const char* const kVisitUpgradeText;

// "A new update <version> is available. Click Next to proceed further."
QString NewUpdateText(const QString& version);

// The large bold italic underlined Arial of the pages' titles and banners.
QFont WizardTitleFont();

class CUpdateStartPage : public QWidget {
  Q_OBJECT
 public:
  explicit CUpdateStartPage(UpdateWizard& sheet);
  QLabel* Title() const { return title_; }
  QLabel* Banner() const { return banner_; }
  void OnInitDialog();
  void OnWizardNext();

 private:
  UpdateWizard& sheet_;
  QLabel* title_;
  QLabel* banner_;
};

class CUpdateProcessPage : public QWidget {
  Q_OBJECT
 public:
  explicit CUpdateProcessPage(UpdateWizard& sheet);
  QLabel* Title() const { return title_; }
  QLabel* Banner() const { return banner_; }
  QLabel* ResultLine() const { return result_; }
  QLabel* MajorReleaseLine() const { return major_; }
  LinkLabel* UpgradeLink() const { return link_; }
  BusyIndicator* Animation() const { return animation_; }
  bool CheckPending() const { return timer_.isActive() || checking_; }

  void OnSetActive();
  void OnTimer();
  void OnWizardBack();
  bool OnQueryCancel();
  void OnVisitUpgradePage();

 private:
  UpdateWizard& sheet_;
  QLabel* title_;
  QLabel* banner_;
  QLabel* result_;
  QLabel* major_;
  LinkLabel* link_;
  BusyIndicator* animation_;
  QTimer timer_;
  bool checking_ = false;
};

class CUpdateFinalPage : public QWidget, public DownloadView {
  Q_OBJECT
 public:
  explicit CUpdateFinalPage(UpdateWizard& sheet);
  ~CUpdateFinalPage() override;
  QLabel* Title() const { return title_; }
  QLabel* Banner() const { return banner_; }
  QLabel* StatusLine() const { return status_; }
  QLabel* SourceLine() const { return source_; }
  QLabel* ElapsedLine() const { return elapsed_; }
  QLabel* RateLine() const { return rate_; }
  QProgressBar* Progress() const { return progress_; }

  void OnInitDialog();
  void OnSetActive();
  void OnTimer();
  bool OnQueryCancel();

  void SetStatusLine(const QString& text) override;
  void SetSourceLine(const QString& text) override;
  void SetElapsedLine(const QString& text) override;
  void SetRateLine(const QString& text) override;
  void SetProgress(qint64 done, qint64 total) override;

 private:
  void OnDownloadEnded();

  UpdateWizard& sheet_;
  AutoUpdater& agent_;
  QLabel* title_;
  QLabel* banner_;
  QLabel* source_;
  QLabel* status_;
  QProgressBar* progress_;
  QLabel* elapsed_;
  QLabel* rate_;
  QTimer timer_;
  bool initialised_ = false;
};

class UpdateWizard : public QDialog {
  Q_OBJECT
 public:
  enum Page { kStartPage = 0, kCheckPage = 1, kDownloadPage = 2 };

  UpdateWizard(AutoUpdater& agent, const QString& caption = QString::fromUtf8(kUpdateCaption),
                       QWidget* parent = nullptr);
  ~UpdateWizard() override;

  AutoUpdater& Agent() { return agent_; }
  QString Caption() const { return caption_; }
  int CurrentPage() const;
  CUpdateStartPage* StartPage() const { return start_; }
  CUpdateProcessPage* ProcessPage() const { return process_; }
  CUpdateFinalPage* FinalPage() const { return final_; }
  QPushButton* BackButton() const { return back_; }
  QPushButton* NextButton() const { return next_; }
  QPushButton* FinishButton() const { return finish_; }
  QPushButton* CancelButton() const { return cancel_; }

  // The check and the download start this long after their page shows (ms).
  void SetPageDelay(int ms) { pageDelay_ = ms; }
  int PageDelay() const { return pageDelay_; }
  // The cancel question during a download: true to abort. Default: the program's
  // message dialog, answered with OK.
  void SetAbortQuestion(std::function<bool()> ask) { askAbort_ = std::move(ask); }
  bool AskAbort();
  void SetUrlOpener(UrlOpener open) { open_ = std::move(open); }
  bool OpenUrl(const QUrl& url) { return open_ ? open_(url) : false; }

  // Moves to a page and activates it.
  void SetActivePage(int page);
  // Finish takes Next's place, enabled.
  void ShowFinish();
  // Cancel: asks the current page; the wizard closes when it agrees.
  void reject() override;

 private:
  AutoUpdater& agent_;
  QString caption_;
  QStackedWidget* pages_;
  CUpdateStartPage* start_;
  CUpdateProcessPage* process_;
  CUpdateFinalPage* final_;
  QPushButton* back_;
  QPushButton* next_;
  QPushButton* finish_;
  QPushButton* cancel_;
  int pageDelay_ = 1000;
  std::function<bool()> askAbort_;
  UrlOpener open_ = OpenWithDesktop;
};

}  // namespace mq::app
