/*
 * Carries out the main window's commands: opening, scanning, repairing, stopping, searching the
 * tree, and the log and help actions. Install connects the menu actions and puts an event filter
 * on the application, so that menus and keys end in the same methods. What is allowed at a given
 * moment comes from State, a snapshot that both the enabling of the actions and the decision about
 * a key use. Both ways of opening a file, by dialog and by name, meet in ScanChosenFile, which
 * takes the path from AppState. Methods that change what the snapshot reads call Refresh at their
 * end.
 */
#include "app/frame_command_handlers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/app_object.h"
#include "app/frame_commands.h"
#include "app/help_file.h"
#include "app/log_file.h"
#include "app/main_frame.h"
#include "app/message_log.h"
#include "app/object_tree.h"
#include "app/record_view.h"
#include "app/select_database_dialog.h"
#include "app/update_commands.h"
#include "app/user_dialogs.h"
#include "engine/files/database_files.h"
#include "tasks/recover_tasks.h"
#include "tasks/scan_task.h"

namespace mq::app {
namespace {

const char* const kSearchFinished = "Search is finished, No results available.";
// A file handed over while a task runs.
const char* const kCannotOpen = "Can not open the file!";
// Ends in a line break because the path of the refused file is appended to it.
const char* const kStopFirst = "Please first stop the current process before opening\n";
// A named file that cannot be opened; the file's path follows.
const char* const kFileMissing = "The file does not exist.";
const char* const kFileNotReadable = "You have no permission to read the file.";
// A named path that is there but holds no file's bytes: what it is, then its path.
const char* const kNotAFile = "This is %1, not a data file.";
// How often a handed file looks whether the dialog it waits for has closed.
constexpr int kDialogPollMs = 200;
// A group is looked into with either value; a table is taken with kChecked only.
constexpr int kChecked = 2, kPartlyChecked = 3;

// The frame's own message dialogs for messages and questions, the platform's boxes for
// files and folders.
class FramePrompts : public DialogPrompts {
 public:
  explicit FramePrompts(MainFrame& frame) : DialogPrompts(&frame), frame_(frame) {}
  void ShowMessage(const QString& line1, const QString& line2) override {
    frame_.Dialogs().ShowMessage(&frame_, line1, line2);
  }
  bool AskYesNo(const QString& line1, const QString& line2) override {
    return frame_.Dialogs().AskYesNo(&frame_, line1, line2);
  }

 private:
  MainFrame& frame_;
};

// What a path that exists but is no regular file is ("a folder"); empty for a regular
// file or a path that is not there. Such a path is never opened: a named pipe would
// wait for a writer.
QString NotAFileKind(const std::string& path) {
  // The error_code overload keeps a failed lookup from throwing. A missing path or a failed lookup
  // gives an empty text like a regular file, and the open that follows in OpenNamedFile then finds
  // the reason to show. Links are followed, so a link to a folder is "a folder".
  std::error_code ec;
  switch (std::filesystem::status(path, ec).type()) {
    case std::filesystem::file_type::regular:
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::none:
      return QString();
    case std::filesystem::file_type::directory:
      return QStringLiteral("a folder");
    case std::filesystem::file_type::fifo:
      return QStringLiteral("a named pipe");
    case std::filesystem::file_type::socket:
      return QStringLiteral("a socket");
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return QStringLiteral("a device");
    default:
      return QStringLiteral("an entry of an unknown kind");
  }
}

}  // namespace

// prompts_ points to the frame's own dialogs until SetPrompts replaces them. The timer is only set
// up here; it starts when a handed file has to wait.
FrameCommandHandlers::FrameCommandHandlers(MainFrame& frame)
    : QObject(&frame), frame_(frame), ownPrompts_(std::make_unique<FramePrompts>(frame)), prompts_(ownPrompts_.get()) {
  waitTimer_.setInterval(kDialogPollMs);
  connect(&waitTimer_, &QTimer::timeout, this, &FrameCommandHandlers::OpenWaitingFile);
}

FrameCommandHandlers::~FrameCommandHandlers() { qApp->removeEventFilter(this); }

// Null brings the frame's own dialogs back. A replacement is not owned and has to outlive its use
// here.
void FrameCommandHandlers::SetPrompts(Prompts* prompts) { prompts_ = prompts ? prompts : ownPrompts_.get(); }

// The address of commands is kept for Refresh, so the object must live as long as these handlers
// use it.
void FrameCommandHandlers::Install(FrameCommands& commands) {
  commands_ = &commands;
  connect(commands.open, &QAction::triggered, this, [this] { OpenDatabaseFile(); });
  connect(commands.startRepair, &QAction::triggered, this, &FrameCommandHandlers::StartRepair);
  connect(commands.stop, &QAction::triggered, this, &FrameCommandHandlers::StopProcess);
  connect(commands.saveLog, &QAction::triggered, this, &FrameCommandHandlers::SaveLog);
  connect(commands.clearLog, &QAction::triggered, this, &FrameCommandHandlers::OnClearLog);
  connect(commands.help, &QAction::triggered, this, &FrameCommandHandlers::OnHelp);
  // Both are passed as functions and looked up at each use, so an updater created later or a later
  // SetPrompts takes effect here too.
  updates_ = new UpdateCommands(
      frame_, [this] { return frame_.app().m_pAutoUpdater.get(); }, [this]() -> Prompts& { return *prompts_; });
  connect(commands.updates, &QAction::triggered, updates_, &UpdateCommands::OnUpdates);
  connect(commands.about, &QAction::triggered, updates_, &UpdateCommands::OnAbout);
  if (frame_.FindButton())
    connect(frame_.FindButton(), &QPushButton::clicked, this, &FrameCommandHandlers::OnFindItem);
  if (frame_.SearchEdit())
    connect(frame_.SearchEdit(), &QLineEdit::textEdited, this, &FrameCommandHandlers::OnSearchTextChanged);
  // The frame's keys are decided before shortcuts and widgets see them.
  qApp->installEventFilter(this);
}

// Read afresh at each call. Missing panes are allowed for: without a tree there are no children,
// and without a search box there is no search text.
CommandState FrameCommandHandlers::State() const {
  CommandState s;
  AppObject& app = frame_.app();
  s.idle = app.IsIdle();
  s.catalogReadFailed = app.state().m_bCatalogReadFailed.load() != 0;
  QTreeWidgetItem* root = frame_.GetLeftPane() ? frame_.GetLeftPane()->RootItem() : nullptr;
  s.rootCheckState = ObjectTree::CheckStateOf(root);
  s.rootHasChildren = root && root->childCount() > 0;
  s.fileChosen = fileChosen_;
  s.logHasText = frame_.LogHasText();
  s.searchTextPresent = frame_.SearchEdit() && !frame_.SearchEdit()->text().isEmpty();
  s.taskMessageShown = frame_.TaskMessageShown();
  return s;
}

void FrameCommandHandlers::UpdateCommandStates(FrameCommands& commands) {
  const CommandEnables e = EnabledCommands(State());
  commands.open->setEnabled(e.open);
  commands.stop->setEnabled(e.stop);
  commands.startRepair->setEnabled(e.startRepair);
  commands.saveLog->setEnabled(e.saveLog);
  commands.clearLog->setEnabled(e.clearLog);
  commands.help->setEnabled(e.help);
  commands.updates->setEnabled(e.updates);
  commands.about->setEnabled(e.about);
}

// Does nothing before Install has supplied the commands.
void FrameCommandHandlers::Refresh() {
  if (commands_) UpdateCommandStates(*commands_);
}

// The dialog knows nothing of the frame; it works through the hooks, which reach back into the
// frame, the application object and fileChosen_. True means that a file was chosen and its scan
// has started.
bool FrameCommandHandlers::OpenDatabaseFile() {
  AppObject& app = frame_.app();
  AppState& state = app.state();
  SelectDatabaseHooks hooks;
  // A reset alone does not drop the choice: fileChosen_ falls only when no file name is left in
  // the state.
  hooks.resetSession = [this, &state] {
    frame_.ResetSession();
    if (state.m_strOpenFileName.empty()) fileChosen_ = false;
  };
  hooks.treeHasChildren = [this] {
    QTreeWidgetItem* root = frame_.GetLeftPane()->RootItem();
    return root && root->childCount() > 0;
  };
  hooks.setFileChosen = [this](bool chosen) { fileChosen_ = chosen; };
  // The application object forgets a worker itself once its thread has ended.
  hooks.releaseWorker = [] {};
  hooks.closeEngineFile = [&app] {
    DatabaseFiles* files = app.files();
    if (!files || !files->m_bPrimaryFileOpen) return;
    files->ClosePrimaryFile();
  };
  hooks.detectVersion = [&app](const std::string& path) { app.DetectChosenVersion(path); };
  int result = kIdCancel;
  {
    // The block destroys the dialog, and the hooks moved into it, before the scan begins.
    // runDialog_, when set, stands in for exec and supplies the result.
    SelectDatabaseDialog dialog(state, *prompts_, std::move(hooks), &frame_);
    result = runDialog_ ? runDialog_(dialog) : dialog.exec();
  }
  // Also needed after a cancel, since the hooks may already have reset the session or changed
  // fileChosen_.
  Refresh();
  if (result != kIdOk) return false;
  return ScanChosenFile();
}

// Needs m_strFilePath set beforehand. False covers both a file that cannot be opened and a scan
// that does not start; in the first case the search bar is already hidden.
bool FrameCommandHandlers::ScanChosenFile() {
  AppObject& app = frame_.app();
  if (frame_.SearchBar()) frame_.SearchBar()->hide();
  // A new engine for the chosen file (the old one emptied and deleted), then its scan.
  if (!app.OpenDataFile(app.state().m_strFilePath)) return false;
  const bool started = frame_.StartScan();
  // The new tree has not been searched yet; OnFindItem sets this again.
  app.m_bTreeSearchUsed = 0;
  frame_.ResetSearchBar(false);
  Refresh();
  return started;
}

// All the checks come first and each leaves with the session untouched. Only after a successful
// trial open are the state, the tree and the grid changed. A busy application gives false without
// a message, so a caller that wants one must show it, as OpenHandedFile does.
bool FrameCommandHandlers::OpenNamedFile(const QString& path) {
  AppObject& app = frame_.app();
  if (!app.IsIdle() || app.WorkerRunning()) return false;
  const QFileInfo info(path);
  // Only the text after the last dot counts, in any case: "Sales.MDF" passes, "notes.mdf.txt" has
  // the suffix "txt" and is refused.
  if (info.suffix().compare(QStringLiteral("mdf"), Qt::CaseInsensitive) != 0) {
    prompts_->ShowMessage(QString::fromUtf8(kNotMdfFile), QString());
    return false;
  }
  AppState& state = app.state();
  const std::string file = path.toStdString();
  const QString where = QDir::toNativeSeparators(path);
  if (const QString kind = NotAFileKind(file); !kind.isEmpty()) {
    prompts_->ShowMessage(QString::fromUtf8(kNotAFile).arg(kind), where);
    return false;
  }
  // The file is opened before anything of the open database is let go: one that cannot
  // be opened leaves its tree, grid and log as they were.
  const Status opened = app.TryOpenDataFile(file);
  if (!opened.ok()) {
    // Missing and forbidden files get their own message with the path; every other failure is
    // shown as a file in use.
    if (opened.IsNotFound())
      prompts_->ShowMessage(QString::fromUtf8(kFileMissing), where);
    else if (opened.IsAccessDenied())
      prompts_->ShowMessage(QString::fromUtf8(kFileNotReadable), where);
    else
      prompts_->ShowMessage(QString::fromUtf8(tasks::kFileInUseLine1), QString::fromUtf8(tasks::kFileInUseLine2));
    return false;
  }
  app.DetectChosenVersion(file);
  // Has to precede ScanChosenFile, which reads the path from the state. The bare file name set
  // next is what StartRepair later builds its output name from.
  state.m_strFilePath = file;
  state.m_strOpenFileName = info.fileName().toStdString();
  fileChosen_ = true;
  // The grid lets go of the old file's pages before that file closes.
  frame_.ResetSession();
  return ScanChosenFile();
}

// Takes a file from outside the frame in one of three ways. While a task runs it is refused with a
// message; with the Select Database dialog open, that dialog is cancelled and the file opened;
// behind another modal dialog it waits, and the timer tries again.
void FrameCommandHandlers::OpenHandedFile(const QString& path) {
  AppObject& app = frame_.app();
  if (!app.IsIdle() || app.WorkerRunning()) {
    prompts_->ShowMessage(QString::fromUtf8(kCannotOpen),
                          QString::fromUtf8(kStopFirst) + QDir::toNativeSeparators(path));
    return;
  }
  QWidget* dialog = QApplication::activeModalWidget();
  if (auto* select = qobject_cast<SelectDatabaseDialog*>(dialog)) {
    select->OnCancel();
  } else if (dialog) {
    // There is one place to wait: a second file handed over in the meantime replaces the first.
    waitingFile_ = path;
    waitTimer_.start();
    return;
  }
  frame_.Dialogs().ShowCaution(&frame_);
  OpenNamedFile(path);
}

// Runs at each tick, every 200 ms while a file waits. The Select Database dialog does not hold it
// up, because OpenHandedFile cancels that one itself.
void FrameCommandHandlers::OpenWaitingFile() {
  QWidget* dialog = QApplication::activeModalWidget();
  if (dialog && !qobject_cast<SelectDatabaseDialog*>(dialog)) return;
  // Stopped first, because OpenHandedFile may show dialogs, whose event loops would let further
  // ticks in, and may start the timer again itself.
  waitTimer_.stop();
  // The exchange empties the place before the call, so a path that is stored there during the call
  // is not wiped afterwards.
  OpenHandedFile(std::exchange(waitingFile_, QString()));
}

// Gathers the ids of the checked tables and starts a save task with them. Without an open file, or
// while another task runs, it leaves silently before touching the window.
void FrameCommandHandlers::StartRepair() {
  AppObject& app = frame_.app();
  AppState& state = app.state();
  const QString base = RepairBaseName(QString::fromStdString(state.m_strOpenFileName));
  if (!app.IsIdle() || !app.files()) return;
  frame_.ResetSearchBar(false);

  // The checked tables, by object id: children in state 2 of the groups in state 2 or 3
  // (only the tables carry check boxes).
  std::vector<int32_t> tableIds;
  if (QTreeWidgetItem* root = frame_.GetLeftPane()->RootItem()) {
    for (int g = 0; g < root->childCount(); ++g) {
      QTreeWidgetItem* group = root->child(g);
      const int gs = ObjectTree::CheckStateOf(group);
      // Groups without a checked table are passed over whole. A group in state 3 whose three
      // tables are in states 2, 0 and 2 adds two ids.
      if (gs != kChecked && gs != kPartlyChecked) continue;
      for (int i = 0; i < group->childCount(); ++i) {
        QTreeWidgetItem* item = group->child(i);
        if (ObjectTree::CheckStateOf(item) != kChecked) continue;
        tableIds.push_back(item->data(0, kRoleObjectId).toInt());
      }
    }
  }
  frame_.GetRightPane()->SetDisplayMode(RecordView::kSplash);
  frame_.StartTask(tasks::SaveTask{std::move(tableIds), (QStringLiteral("Recovered_") + base).toStdString()});
  Refresh();
}

void FrameCommandHandlers::SaveLog() {
  // The files the window reads: the chosen file, and the secondary files its scan found.
  const AppState& state = frame_.app().state();
  std::vector<std::string> dataFiles;
  if (!state.m_strFilePath.empty()) dataFiles.push_back(state.m_strFilePath);
  for (const StructNDFFile& f : state.m_arrDataFiles) dataFiles.push_back(f.m_strDataFilePath);
  // The qualified name is needed: plain SaveLog would find this method, not the function that
  // writes the log.
  mq::app::SaveLog(frame_.Log()->GetLogText(), *prompts_, dataFiles);
}

void FrameCommandHandlers::OnClearLog() {
  // The flag has to be down before Refresh, which reads it for the state of the log commands.
  frame_.SetLogHasText(false);
  frame_.Log()->ClearLog();
  Refresh();
}

void FrameCommandHandlers::OnHelp() { OpenHelpFile(*prompts_); }

// Searches from the current item in the direction held in search_ and selects the hit.
// FindTreeItem also gets search_ itself, so one search can pass its state on to the next.
void FrameCommandHandlers::OnFindItem() {
  AppObject& app = frame_.app();
  app.m_bTreeSearchUsed = 1;
  const QString text = frame_.SearchEdit()->text();
  if (!text.isEmpty()) frame_.FindButton()->setText(QStringLiteral("Find Next"));
  const bool matchCase = frame_.MatchCaseBox()->isChecked();
  const bool wholeWord = frame_.WholeWordBox()->isChecked();
  ObjectTree* tree = frame_.GetLeftPane();
  const QModelIndex found =
      FindTreeItem(*tree->model(), tree->currentIndex(), text, matchCase, search_.findForward, wholeWord, search_);
  search_.lastFound = found;
  const QModelIndex root = tree->model()->index(0, 0);
  if (found.isValid()) {
    // A hit on the root counts as found, so no message appears, but the selection stays where it
    // is.
    if (found != root) {
      tree->setCurrentIndex(found);
      tree->scrollTo(found);
    }
    return;
  }
  // Nothing found: after the message the direction goes back to forward and the selection to
  // restartItem, so that the next Find begins there. Without a valid restartItem the selection
  // stays.
  prompts_->ShowMessage(QString(), QString::fromUtf8(kSearchFinished));
  search_.findForward = true;
  if (search_.restartItem.isValid()) {
    tree->setCurrentIndex(search_.restartItem);
    tree->scrollTo(search_.restartItem);
  }
}

// Connected to textEdited, which fires for the user's typing but not for a text set by the
// program. New text makes a new search, so the button goes back from "Find Next" to "Find".
void FrameCommandHandlers::OnSearchTextChanged(const QString& text) {
  frame_.FindButton()->setText(QStringLiteral("Find"));
  ObjectTree* tree = frame_.GetLeftPane();
  if (!text.isEmpty()) {
    // The next Find starts from the top.
    frame_.FindButton()->setEnabled(true);
    // Selecting the root matters because OnFindItem starts at the current item; the same index
    // serves as the place to return to when nothing is found.
    search_.restartItem = tree->model()->index(0, 0);
    tree->setCurrentIndex(search_.restartItem);
  } else {
    frame_.FindButton()->setEnabled(false);
  }
}

// The direction holds for this one search. Setting it back to forward keeps a later click on the
// Find button from going backward.
void FrameCommandHandlers::FindStep(bool forward) {
  search_.findForward = forward;
  OnFindItem();
  search_.findForward = true;
}

bool FrameCommandHandlers::ConfirmClose() { return ConfirmExit(frame_.app().IsIdle(), *prompts_); }

// Asks, stops the running task and then decides whether what it has produced so far stays open.
// RequestStopAndWait comes before the session's flags are read, so the worker is no longer
// changing them.
void FrameCommandHandlers::StopProcess() {
  AppObject& app = frame_.app();
  AppState& state = app.state();
  UserDialogs& dialogs = frame_.Dialogs();
  app.m_strMessageLine2 = kStopQuestion;
  app.m_strMessageLine1 = kStopExplanation;
  bool yes = dialogs.AskYesNo(&frame_, QString::fromStdString(app.m_strMessageLine1),
                              QString::fromStdString(app.m_strMessageLine2));
  // The task goes on while the question is shown and may end by itself meanwhile; then there is
  // nothing left to stop.
  if (!yes || app.IsIdle()) return;
  app.RequestStopAndWait();

  app.m_strMessageLine1.clear();
  app.m_strMessageLine2 = "Current  process stopped by user.";
  dialogs.ShowMessage(&frame_, QString(), QString::fromStdString(app.m_strMessageLine2));
  frame_.OnAddLogLine("Process stopped by user on " + tasks::FormatStopDate(std::time(nullptr)), false);

  tasks::WorkerSession& session = app.session();
  // Saved tables or a completed scan are worth keeping, so either one sets m_bKeepSession. Both
  // flags are cleared once used, so that they do not count again at a later stop.
  if (session.m_bTablesSaved) {
    frame_.OnAddLogLine("File partialy repaired. ", false);
    app.m_bKeepSession = 1;
    session.m_bTablesSaved = 0;
  }
  if (session.m_bScanCompleted) {
    app.m_bKeepSession = 1;
    session.m_bScanCompleted = 0;
  }
  // A first scan stopped halfway has neither flag set, so the file name and the session are
  // dropped. A save stopped after a completed scan keeps its tree.
  if (!app.m_bKeepSession) {
    state.m_strOpenFileName.clear();
    frame_.ResetSession();
  }
  if (commands_) UpdateCommandStates(*commands_);
}

// Decides from the state of this moment and runs the command. The result is separate from the
// command: a key can be consumed although nothing is run for it.
bool FrameCommandHandlers::HandleKey(int key, Qt::KeyboardModifiers modifiers, bool logHasFocus) {
  const KeyDecision d = DecideKey(key, modifiers, State(), logHasFocus);
  switch (d.command) {
    case FrameCommand::kOpen:
      OpenDatabaseFile();
      break;
    case FrameCommand::kStop:
      StopProcess();
      break;
    case FrameCommand::kStartRepair:
      StartRepair();
      break;
    case FrameCommand::kHelp:
      OnHelp();
      break;
    case FrameCommand::kFindForward:
      FindStep(true);
      break;
    case FrameCommand::kFindBackward:
      FindStep(false);
      break;
    case FrameCommand::kNone:
      break;
  }
  return d.consumed;
}

// Sees the events of the whole application before their receivers do. False lets an event go on as
// usual, true ends it here.
bool FrameCommandHandlers::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  // Key events also pass through objects that are not widgets, such as the native window; they are
  // left alone and handled once they reach a widget.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  // Keys of the frame's own window and of its (possibly floating) log; dialogs keep theirs.
  QWidget* window = widget->window();
  if (window != &frame_ && window != frame_.LogBar()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool logHasFocus = frame_.Log() && frame_.Log()->isAncestorOf(widget);
  const KeyDecision d = DecideKey(key->key(), key->modifiers(), State(), logHasFocus);
  // Keys that mean nothing to the frame, such as ordinary typing in the search box, go on to their
  // widget.
  if (d.command == FrameCommand::kNone && !d.consumed) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    // Ask for the key press itself, so that the menus' shortcuts do not run it too.
    event->accept();
    return true;
  }
  // A key press that nobody takes travels up the parents (F1 does): run it once, where
  // it started.
  if (event == lastKeyEvent_ && lastKeyWidget_ && widget != lastKeyWidget_ && widget->isAncestorOf(lastKeyWidget_))
    return d.consumed;
  // Noted before HandleKey, so that the same event arriving at a parent widget is recognised. For
  // F1 pressed in the search box, help opens once, and the passes through the tool bar and the
  // frame only return d.consumed.
  lastKeyEvent_ = event;
  lastKeyWidget_ = widget;
  return HandleKey(key->key(), key->modifiers(), logHasFocus);
}

}  // namespace mq::app
