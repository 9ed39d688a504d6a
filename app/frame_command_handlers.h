// FrameCommandHandlers: the main window's commands: Open (the Select Database dialog,
// then a new engine and the scan), Start Repair, Stop, Save Log, Clear Log,
// Help, Find / Find Next in the tree, Exit's question, the enable rules of the menu and
// toolbar entries, and the frame's keys (Ctrl+O, Ctrl+P, Ctrl+S, F1, F3, Shift+F3).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/command_rules.h"
#include "app/prompts.h"
#include "app/tree_find.h"

namespace mq::app {

class MainFrame;
class SelectDatabaseDialog;
class FrameCommands;
class UpdateCommands;

class FrameCommandHandlers : public QObject {
  Q_OBJECT
 public:
  explicit FrameCommandHandlers(MainFrame& frame);
  ~FrameCommandHandlers() override;

  // Connects the commands' actions, the search bar and the key filter.
  void Install(FrameCommands& commands);
  // Enables the entries by the rules.
  void UpdateCommandStates(FrameCommands& commands);
  CommandState State() const;

  // Questions and file boxes go through `prompts` (tests script them); nullptr puts
  // back the frame's own dialogs.
  void SetPrompts(Prompts* prompts);
  Prompts& prompts() { return *prompts_; }
  // Runs the Select Database dialog (modal by default); tests drive it instead.
  void SetDialogRunner(std::function<int(SelectDatabaseDialog&)> run) { runDialog_ = std::move(run); }

  // Open: true when a file was chosen and its scan started.
  bool OpenDatabaseFile();
  // Opens a data file named outside the Select Database dialog (on the command line, or
  // handed over by a later start) as Open opens the dialog's choice: the session is
  // reset, the old file closed and the new one scanned. A name without ".mdf" is refused
  // with the dialog's message and changes nothing. True when its scan started.
  bool OpenNamedFile(const QString& path);
  // A data file handed over by a later start of the program, whose window is already
  // in front. While a task runs the user is told so and nothing else happens; otherwise
  // the caution, then OpenNamedFile. An open Select Database dialog gives way to it
  // (closed as cancelled); any other open dialog is waited for.
  void OpenHandedFile(const QString& path);
  void StartRepair();
  // Stop: asks, sets the stop request, waits until the worker has ended, tells the
  // user and logs the time; resets the tree when no scan has completed yet.
  void StopProcess();
  void SaveLog();
  void OnClearLog();
  void OnHelp();
  void OnFindItem();
  void OnSearchTextChanged(const QString& text);
  // One Find step; backward for Shift+F3 (the direction is forward again afterwards).
  void FindStep(bool forward);
  // Exit: true when the window may close (idle and confirmed).
  bool ConfirmClose();
  // Runs what a key does; true when the key is consumed.
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers, bool logHasFocus);

  bool FileChosen() const { return fileChosen_; }
  void SetFileChosen(bool chosen) { fileChosen_ = chosen; }
  const TreeSearchState& SearchState() const { return search_; }
  // About and Updates.
  UpdateCommands* Updates() const { return updates_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refresh();
  // What Open does once a file is chosen: a new engine for it, its scan.
  bool ScanChosenFile();
  void OpenWaitingFile();

  MainFrame& frame_;
  FrameCommands* commands_ = nullptr;
  std::unique_ptr<Prompts> ownPrompts_;
  Prompts* prompts_;
  std::function<int(SelectDatabaseDialog&)> runDialog_;
  TreeSearchState search_;
  UpdateCommands* updates_ = nullptr;
  bool fileChosen_ = false;
  // A handed file that waits for an open dialog to close.
  QString waitingFile_;
  QTimer waitTimer_;
  const QEvent* lastKeyEvent_ = nullptr;
  QPointer<QWidget> lastKeyWidget_;
};

}  // namespace mq::app
