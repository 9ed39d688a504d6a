// MainFrame: the main window, as wiring. It holds the object tree (left), the record
// and script view (right), the dockable Message Log, the search bar and the status
// bar, forwards the worker's reports to them (WorkerMessageSink), and turns tree clicks
// into tasks of the application object. Commands live in FrameCommands, questions
// in UserDialogs.
#pragma once

#include <QCheckBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <memory>

#include "app/worker_messages.h"
#include "tasks/recover_tasks.h"

namespace mq::app {

class AppObject;
class ObjectTree;
class RecordView;
class FrameCommands;
class StatusPanes;
class MessageLog;
class UserDialogs;

class MainFrame : public QMainWindow, public WorkerMessageSink {
  Q_OBJECT
 public:
  // dialogs: nullptr for the program's own dialogs.
  explicit MainFrame(AppObject& app, UserDialogs* dialogs = nullptr);
  ~MainFrame() override;

  AppObject& app() { return app_; }
  ObjectTree* GetLeftPane() const { return tree_; }
  RecordView* GetRightPane() const { return view_; }
  MessageLog* Log() const { return log_; }
  QDockWidget* LogBar() const { return logBar_; }
  QToolBar* SearchBar() const { return searchBar_; }
  QLineEdit* SearchEdit() const { return searchEdit_; }
  QCheckBox* MatchCaseBox() const { return matchCase_; }
  QCheckBox* WholeWordBox() const { return wholeWord_; }
  QPushButton* FindButton() const { return findButton_; }
  StatusPanes* Status() const { return status_; }
  FrameCommands* Commands() const { return commands_.get(); }
  UserDialogs& Dialogs() { return *dialogs_; }
  bool LogHasText() const { return logHasText_; }
  // A box the running task shows (and waits for) is up.
  bool TaskMessageShown() const { return taskMessageShown_; }
  void SetLogHasText(bool has) { logHasText_ = has; }

  // Starts the Scan of the data file the application object has opened.
  bool StartScan();
  // Starts the worker on a task; false when it cannot start now.
  bool StartTask(const tasks::RecoverRequest& request);
  // Empties the tree back to its root and shows the splash picture.
  void ResetSession();
  // Resets the search bar's controls (after Open and at the end of a task).
  void ResetSearchBar(bool enableInputs);

  // WorkerMessageSink (on this window's thread).
  void OnAddLogLine(const std::string& text, bool continueLine) override;
  void OnStatusProgress(ProgressAction action, int64_t steps) override;
  void OnUpdateRecordCount(int64_t count) override;
  void OnUpdateMemoryUse() override;
  void OnAddRecordRows(RowBatch& batch) override;
  void OnShowDdlScript(const std::string& script) override;
  void BuildObjectTree() override;
  void OnRecordCountDialog(int action) override;
  void OnTableSaved(int32_t tableId) override;
  void OnThreadFinishedReport() override;
  bool AskVersion(DatabaseVersion& version) override;
  tasks::SaveQuestions* Questions() override;
  void ShowMessage(const std::string& line1, const std::string& line2) override;

 signals:
  // The worker has ended and the window is idle again.
  void taskEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnTableClicked(int tableIndex, int32_t tableId);
  void OnObjectClicked(int objectKind, int32_t objectId, const QString& cutLabel);
  void OnSplashClicked();
  void OnThreadFinished();
  void BuildSearchBar();

  AppObject& app_;
  std::unique_ptr<UserDialogs> ownDialogs_;
  UserDialogs* dialogs_;
  QSplitter* splitter_;
  ObjectTree* tree_;
  RecordView* view_;
  MessageLog* log_;
  QDockWidget* logBar_;
  QToolBar* searchBar_ = nullptr;
  QLineEdit* searchEdit_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QCheckBox* wholeWord_ = nullptr;
  QPushButton* findButton_ = nullptr;
  StatusPanes* status_;
  std::unique_ptr<FrameCommands> commands_;
  bool logHasText_ = false;
  bool taskMessageShown_ = false;
};

}  // namespace mq::app
