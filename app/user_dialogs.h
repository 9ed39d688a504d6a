// UserDialogs: the questions and notes the main window shows for the worker and for
// Stop, behind one interface so that tests can answer them without modal loops; the
// save's questions among them (tasks::SaveQuestions), asked over the window given to
// SetWindow. WidgetDialogs shows the program's own dialogs.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>

#include "tasks/task_reporter.h"

class QWidget;

namespace mq {
struct AppState;
struct DatabaseVersion;
}

namespace mq::app {

class UserDialogs : public tasks::SaveQuestions {
 public:
  // The window the save's questions open over.
  void SetWindow(QWidget* window) { window_ = window; }
  // MessageDialog: line 1 above, line 2 below, OK.
  virtual void ShowMessage(QWidget* parent, const QString& line1, const QString& line2) = 0;
  // CMyExitStopDialog: the question (line 2) above its explanation (line 1); true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& line1, const QString& line2) = 0;
  // VersionDialog: sets the version flags; true for OK.
  virtual bool AskVersion(QWidget* parent, DatabaseVersion& version) = 0;
  // CModelessDlg: the "Enumerating record(s)" note; its skip button sets the stop
  // request. Close() closes it when it is still open.
  virtual void OpenRecordCountNote(QWidget* parent, AppState& state) = 0;
  virtual void CloseRecordCountNote() = 0;
  // CInstructionDlg: the start-up caution.
  virtual void ShowCaution(QWidget* parent) = 0;

 protected:
  QPointer<QWidget> window_;
};

// The platform's folder browser with its title (file-system folders only); empty when
// cancelled.
std::function<QString(QWidget*)> FolderBrowser(const QString& title);

class WidgetDialogs : public UserDialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& line1, const QString& line2) override;
  bool AskYesNo(QWidget* parent, const QString& line1, const QString& line2) override;
  bool AskVersion(QWidget* parent, DatabaseVersion& version) override;
  void OpenRecordCountNote(QWidget* parent, AppState& state) override;
  void CloseRecordCountNote() override;
  void ShowCaution(QWidget* parent) override;
  bool AskServer(tasks::SaveRequest& request) override;
  void AskFileStream(AppState& state) override;
  // The caution closes itself after this many milliseconds (0: waits for OK).
  void SetCautionTimeout(int ms) { cautionTimeout_ = ms; }

 private:
  QPointer<QWidget> note_;
  int cautionTimeout_ = 0;
};

}  // namespace mq::app
