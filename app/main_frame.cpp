/*
 * Builds the main window (object tree on the left, record view on the right, log, status and
 * search bars around them) and links it to the worker that runs the tasks. A click in the tree
 * prepares the view and starts a task through StartTask. The task's reports come back through the
 * On... methods, which pass them to the log, the status panes, the grid or the script view. When
 * the worker has really ended, OnThreadFinished brings the window up to date and emits taskEnded.
 * The command states are computed anew after each of these changes, because they depend on whether
 * a task is running.
 */
#include "app/main_frame.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "app/app_object.h"
#include "app/controls/color_button.h"
#include "app/controls/cool_dialog_bar.h"
#include "app/controls/symbol_edit.h"
#include "app/controls/xp_menu.h"
#include "app/frame_command_handlers.h"
#include "app/frame_commands.h"
#include "app/message_log.h"
#include "app/object_tree.h"
#include "app/object_tree_builder.h"
#include "app/record_view.h"
#include "app/status_panes.h"
#include "app/user_dialogs.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"

namespace mq::app {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
const char* const kAppTitle = "Marquon Tessaly SQL Recovery";
}  // namespace

// A dialogs object passed in stays the caller's and must outlive the window; with null the window
// makes and owns its own. dialogs_ reads ownDialogs_, so the class has to declare ownDialogs_
// first. The panes are created before the signals are connected, and the command states are
// computed last, once the handlers are installed.
MainFrame::MainFrame(AppObject& app, UserDialogs* dialogs)
    : app_(app),
      ownDialogs_(dialogs ? nullptr : std::make_unique<WidgetDialogs>()),
      dialogs_(dialogs ? dialogs : ownDialogs_.get()) {
  dialogs_->SetWindow(this);
  setWindowTitle(QString::fromLatin1(kAppTitle));
  setObjectName(QStringLiteral("mainFrame"));
  resize(1024, 720);

  splitter_ = new QSplitter(Qt::Horizontal, this);
  tree_ = new ObjectTree(app_, splitter_);
  tree_->setObjectName(QStringLiteral("objectTree"));
  view_ = new RecordView(splitter_);
  splitter_->addWidget(tree_);
  splitter_->addWidget(view_);
  // Extra width goes to the record view, while the tree keeps its own. The sizes below act as a
  // ratio of 1 to 3, not as exact pixels.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({250, 750});
  setCentralWidget(splitter_);
  tree_->ResetRoot(QString::fromLatin1(kAppTitle));

  status_ = new StatusPanes(statusBar());
  // Rows the grid lets go of leave the process: the memory pane says so at once, not
  // only when the next task ends.
  connect(view_, &RecordView::rowsReleased, status_, &StatusPanes::UpdateMemoryUse);

  commands_ = std::make_unique<FrameCommands>(*this);
  commands_->Install();

  log_ = new MessageLog();
  log_->ClearLog();
  log_->resize(800, 170);
  logBar_ = new CoolDialogBar(QStringLiteral("Message Log"), log_, this);
  logBar_->setObjectName(QStringLiteral("messageLogBar"));
  logBar_->setAllowedAreas(Qt::AllDockWidgetAreas);
  addDockWidget(Qt::BottomDockWidgetArea, logBar_);
  BuildSearchBar();

  connect(tree_, &ObjectTree::tableClicked, this, &MainFrame::OnTableClicked);
  connect(tree_, &ObjectTree::objectClicked, this, &MainFrame::OnObjectClicked);
  connect(tree_, &ObjectTree::splashClicked, this, &MainFrame::OnSplashClicked);
  // Start Repair follows the root's box at once, not only when a task ends.
  connect(tree_, &ObjectTree::checkStatesChanged, this, [this] { commands_->UpdateCommandStates(); });
  // This signal marks the worker's real end; OnThreadFinishedReport is only the task's own report
  // and comes without this connection.
  connect(&app_, &AppObject::workerEnded, this, &MainFrame::OnThreadFinished);
  commands_->InstallHandlers();
  commands_->UpdateCommandStates();
}

// Stops the worker in the destructor's body, while the panes its reports go to still exist.
MainFrame::~MainFrame() {
  // Reports still queued for this window are answered by nobody once it is gone.
  app_.RequestStopAndWait();
}

// The bar starts hidden with its inputs off. BuildObjectTree shows it, and OnThreadFinished turns
// the inputs on when the tree has enough items.
void MainFrame::BuildSearchBar() {
  searchBar_ = new QToolBar(QStringLiteral("Search Bar"), this);
  searchBar_->setObjectName(QStringLiteral("searchBar"));
  searchBar_->setMovable(false);
  searchBar_->setFloatable(false);
  searchBar_->setAllowedAreas(Qt::TopToolBarArea);
  searchBar_->addWidget(new QLabel(QStringLiteral("Find Items: "), searchBar_));
  auto* edit = new SymbolEdit(searchBar_);
  edit->SetSymbolIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  edit->SetPromptText(QStringLiteral("Search tree item"));
  searchEdit_ = edit;
  searchEdit_->setMinimumWidth(200);
  searchBar_->addWidget(searchEdit_);
  matchCase_ = new QCheckBox(QStringLiteral("Match case"), searchBar_);
  wholeWord_ = new QCheckBox(QStringLiteral("Match whole word"), searchBar_);
  searchBar_->addWidget(matchCase_);
  searchBar_->addWidget(wholeWord_);
  auto* find = new ColorButton(QStringLiteral("Find"), searchBar_);
  find->SetGradientColors(QColor(255, 255, 255), QColor(248, 118, 12), QColor(249, 149, 64));
  findButton_ = find;
  searchBar_->addWidget(findButton_);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, searchBar_);
  searchBar_->hide();
  ResetSearchBar(false);
}

// The Find button ends up disabled whatever enableInputs says; the argument governs only the text
// field and the two check boxes.
void MainFrame::ResetSearchBar(bool enableInputs) {
  wholeWord_->setChecked(false);
  matchCase_->setChecked(false);
  searchEdit_->clear();
  findButton_->setText(QStringLiteral("Find"));
  findButton_->setEnabled(false);
  searchEdit_->setEnabled(enableInputs);
  matchCase_->setEnabled(enableInputs);
  wholeWord_->setEnabled(enableInputs);
}

bool MainFrame::StartScan() { return StartTask(tasks::ScanTask{}); }

// Returns false, with the command states untouched, when the application object doesn't start the
// worker.
bool MainFrame::StartTask(const tasks::RecoverRequest& request) {
  if (!app_.StartWorker(this, this, request)) return false;
  commands_->UpdateCommandStates();
  return true;
}

// With a file open the root shows its path; without one it shows the program's title, and the
// handlers are told that no file is chosen. They are tested for null because the commands may not
// have been set up yet.
void MainFrame::ResetSession() {
  const AppState& state = app_.state();
  tree_->ResetRoot(state.m_strOpenFileName.empty() ? QString::fromLatin1(kAppTitle) : Q(state.m_strFilePath));
  if (state.m_strOpenFileName.empty() && commands_ && commands_->handlers) commands_->handlers->SetFileChosen(false);
  view_->SetDisplayMode(RecordView::kSplash);
}

void MainFrame::OnTableClicked(int tableIndex, int32_t) {
  const std::optional<OpenedDatabase> database = app_.database();
  // The cast also catches negative indexes: -1 becomes the largest size_t and fails the same
  // comparison.
  if (!database || size_t(tableIndex) >= database->catalog.m_listTables.size()) return;
  view_->SetDisplayMode(RecordView::kGrid);
  QStringList headings;
  for (const StructColumn& column : database->catalog.m_listTables[size_t(tableIndex)]->m_listColumns) {
    headings << Q(column.m_strColumnName);
  }
  // The columns must be in place before the task starts, since its row batches go straight into
  // this grid.
  view_->ResetGrid(headings);
  StartTask(tasks::ListRecordsTask{tableIndex});
}

// Only switches the view and starts the task; the text arrives later through OnShowDdlScript.
void MainFrame::OnObjectClicked(int objectKind, int32_t objectId, const QString& cutLabel) {
  view_->SetDisplayMode(RecordView::kScript);
  StartTask(tasks::PreviewTask{objectKind, objectId, cutLabel.toStdString()});
}

void MainFrame::OnSplashClicked() {
  view_->SetDisplayMode(RecordView::kSplash);
}

// A new line brings back a log bar that the user has closed.
void MainFrame::OnAddLogLine(const std::string& text, bool continueLine) {
  if (logBar_->isHidden()) logBar_->show();
  log_->AppendLine(Q(text), continueLine);
  logHasText_ = true;
}

void MainFrame::OnStatusProgress(ProgressAction action, int64_t steps) {
  switch (action) {
    case ProgressAction::kStart: status_->StartProgress(steps); break;
    // A step of 0 or less counts as 1, so each report moves the bar; a step of 5 stays 5.
    case ProgressAction::kStep: status_->StepProgress(std::max<int64_t>(1, steps)); break;
    case ProgressAction::kFinish: status_->FinishProgress(); break;
  }
}

void MainFrame::OnUpdateRecordCount(int64_t count) { status_->SetRecordCount(count); }

void MainFrame::OnUpdateMemoryUse() { status_->UpdateMemoryUse(); }

void MainFrame::OnAddRecordRows(RowBatch& batch) {
  RecordTableModel* model = view_->GridModel();
  if (!model) return;
  // Only a listing's first batch empties the grid; later ones add to it. Without a grid model the
  // batch is dropped.
  if (batch.first) model->ClearRows();
  model->AppendBatch(batch);
}

void MainFrame::OnShowDdlScript(const std::string& script) {
  view_->ShowScript(Q(script));
}

// Without an open database the tree stays as it is. While it fills, the record count pane counts
// tables: with three it goes 0, 1, 2, 3, and the progress bar moves along with it.
void MainFrame::BuildObjectTree() {
  const std::optional<OpenedDatabase> database = app_.database();
  if (!database) return;
  status_->SetRecordCount(0);
  status_->StartProgress(database->catalog.TableCount());
  int64_t tables = 0;
  FillObjectTree(*tree_, *database, [&] {
    ++tables;
    status_->SetRecordCount(tables);
    status_->StepProgress();
  });
  searchEdit_->clear();
  searchBar_->show();
  // Reads the names from the finished tree, so it must follow FillObjectTree.
  CollectTableNames(*tree_, &app_.session().m_arrCountTableNames, &app_.session().m_arrCountTableIds);
  status_->FinishProgress();
}

void MainFrame::OnRecordCountDialog(int action) {
  // 1 opens the note and 2 closes it; other values do nothing.
  if (action == 1) {
    dialogs_->OpenRecordCountNote(this, app_.state());
  } else if (action == 2) {
    dialogs_->CloseRecordCountNote();
  }
}

// The tree finds the saved table by its id: a name may hold "(" or differ only in case.
void MainFrame::OnTableSaved(int32_t tableId) {
  QTreeWidgetItem* root = tree_->RootItem();
  if (!root) return;
  // Tables sit two levels below the root, inside a group. The item kind is compared as well as the
  // id, so another kind of object with the same id isn't ticked.
  for (int i = 0; i < root->childCount(); ++i) {
    QTreeWidgetItem* group = root->child(i);
    for (int j = 0; j < group->childCount(); ++j) {
      QTreeWidgetItem* child = group->child(j);
      if (child->data(0, kRoleItemKind).toInt() == int(TreeItemKind::kTable) &&
          child->data(0, kRoleObjectId).toInt() == tableId) {
        ObjectTree::SetCheckState(child, 1);
        // The group's and root's boxes follow from their children, so they are brought up to date
        // after the table's own.
        tree_->PropagateCheckToParents(group);
        break;
      }
    }
  }
}

void MainFrame::OnThreadFinishedReport() {
  // The idle state waits for the worker's real end; only the progress bar ends here.
  status_->FinishProgress();
}

void MainFrame::OnThreadFinished() {
  if (RecordTableModel* model = view_->GridModel()) model->ShowStoredRows();  // the whole listing, at once
  status_->FinishProgress();
  status_->UpdateMemoryUse();
  // The toolbar shows the task ended before the box that says how it ended.
  commands_->UpdateCommandStates();
  if (app_.session().m_bSaveSucceeded) {
    // The save's last log lines already say so and name the folder.
    app_.session().m_bSaveSucceeded = 0;
    dialogs_->ShowMessage(this, QStringLiteral("Recovery process is successfully completed."),
                          QStringLiteral("\nRecovered file saved at the desired location."));
  }
  // Once the tree search has been used, the bar is left alone, so the user's text and options
  // survive the end of a task.
  if (!app_.m_bTreeSearchUsed) {
    int items = 0;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) ++items;
    // The count includes the root and items inside collapsed branches: a root with three items
    // below it makes 4 and leaves the inputs off, one more turns them on.
    ResetSearchBar(items >= 5);
  }
  commands_->UpdateCommandStates();
  // Comes last, after any success box has been closed, so listeners such as the screenshot run in
  // main.cpp find the window up to date.
  emit taskEnded();
}

bool MainFrame::AskVersion(DatabaseVersion& version) { return dialogs_->AskVersion(this, version); }
tasks::SaveQuestions* MainFrame::Questions() { return dialogs_; }

void MainFrame::ShowMessage(const std::string& line1, const std::string& line2) {
  // The flag holds just as long as the box is open. The command states are computed after each
  // change, so they can take it into account.
  taskMessageShown_ = true;
  commands_->UpdateCommandStates();
  dialogs_->ShowMessage(this, Q(line1), Q(line2));
  taskMessageShown_ = false;
  commands_->UpdateCommandStates();
}

void MainFrame::closeEvent(QCloseEvent* event) {
  // With handlers installed, their answer alone decides. The code below serves a window without
  // them: it refuses while a task runs and otherwise closes without a question.
  if (FrameCommandHandlers* handlers = commands_->handlers) {
    // "Can not exit!" while a task runs; when idle the exit question.
    if (handlers->ConfirmClose())
      event->accept();
    else
      event->ignore();
    return;
  }
  if (!app_.IsIdle()) {
    dialogs_->ShowMessage(this, QStringLiteral("Can not exit!"),
                          QStringLiteral("Please first stop the current process before existing Marquon Tessaly "
                                         "SQL Recovery v4.1."));
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace mq::app
