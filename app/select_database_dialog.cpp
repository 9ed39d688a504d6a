/*
 * Lets the user pick a primary data file, either in a file box or from the results of a background
 * search, and passes the choice on through AppState. Both ways of picking fill the chosen path,
 * name and folder and end in Accept, which shows the version and enables the scan button; AppState
 * gets the chosen path only in OnOK. A search runs in a FindThread whose queued signals bring
 * rows, progress and the end back to the dialog's own thread. SetSearching switches the controls
 * between idle and searching, and userStopped_ makes the dialog ignore rows still queued after a
 * stop.
 */
#include "app/select_database_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/controls/color_button.h"
#include "app/controls/tool_tip_list_ctrl.h"
#include "app/help_file.h"
#include "app/prompts.h"
#include "engine/app_state.h"
#include "engine/files/database_files.h"

namespace mq::app {

const char* const kNotMdfFile = "This File is not a valid .MDF file";
const char* const kStopQuestion = "Do you want to stop the current process ?";
const char* const kStopExplanation = "This process can not be resumed from current\nstate and has to be restarted.";
const char* const kStoppedByUser = "Current  process stopped by user.";
const char* const kSearchCompleted = "Search process completed successfully.";
const char* const kFilesFoundSuffix = " MS SQL database file(s)(*.mdf) found.";
const char* const kTotalFilesFound = "Total File(s) Found : ";

namespace {

// Upper end of the progress range. The range starts at 1, so the bar has exactly 5000 positions.
constexpr int kProgressSteps = 5000;
constexpr int kMaxVolumes = 32;

QFont TimesFont() {
  QFont f(QStringLiteral("Times New Roman"));
  f.setPointSize(12);
  return f;
}

}  // namespace

SelectDatabaseDialog::SelectDatabaseDialog(mq::AppState& state, Prompts& prompts, SelectDatabaseHooks hooks, QWidget* parent)
    : CWhiteDialog(parent), state_(state), prompts_(prompts), hooks_(std::move(hooks)) {
  setWindowTitle(QString());
  BuildControls();
}

// Signals are cut before the thread object is destroyed, so nothing it emits while ending is sent
// to a dialog being torn down. The child widgets still exist here; the QWidget destructor deletes
// them later.
SelectDatabaseDialog::~SelectDatabaseDialog() {
  // The search thread stops at its next directory entry; nothing of it outlives us.
  if (thread_) thread_->disconnect(this);
  thread_.reset();
}

// Called once, from the constructor. The widgets are created with a parent, so Qt deletes them and
// the members are plain non-owning pointers.
void SelectDatabaseDialog::BuildControls() {
  auto* outer = new QVBoxLayout(this);

  outer->addWidget(MakeBanner(this));

  auto* intro = new QLabel(QStringLiteral("To Repair Corrupted SQL database click 'Select Database' Button.To search a "
                                          "database file from drive click 'Search Database' button."),
                           this);
  intro->setFont(TimesFont());
  intro->setWordWrap(true);
  outer->addWidget(intro);

  // Select Database group.
  auto* selectGroup = new QGroupBox(QStringLiteral("Select Database"), this);
  auto* selectLayout = new QGridLayout(selectGroup);
  pathEdit_ = new QLineEdit(selectGroup);
  pathEdit_->setReadOnly(true);
  pathEdit_->setEnabled(false);
  select_ = new ColorButton(QStringLiteral("Select Database"), selectGroup);
  versionLabel_ = new QLabel(selectGroup);
  selectLayout->addWidget(pathEdit_, 0, 0);
  selectLayout->addWidget(select_, 0, 1);
  selectLayout->addWidget(versionLabel_, 1, 0, 1, 2);
  outer->addWidget(selectGroup);

  // Search Database group.
  auto* searchGroup = new QGroupBox(QStringLiteral("Search Database"), this);
  auto* grid = new QGridLayout(searchGroup);
  auto* lookInLabel = new QLabel(QStringLiteral("Look in"), searchGroup);
  auto* typeLabel = new QLabel(QStringLiteral("File Type"), searchGroup);
  lookInLabel->setFont(TimesFont());
  typeLabel->setFont(TimesFont());
  lookIn_ = new QComboBox(searchGroup);
  lookIn_->setMinimumWidth(260);
  fileType_ = new QComboBox(searchGroup);
  fileType_->addItem(QStringLiteral("MS SQL Database File(*.mdf)"));
  subFolders_ = new QCheckBox(QStringLiteral("Search in Subfolders"), searchGroup);
  searchInFolder_ = new ColorButton(QStringLiteral("Search in Folder"), searchGroup);
  search_ = new ColorButton(QStringLiteral("Search Database"), searchGroup);
  grid->addWidget(lookInLabel, 0, 0);
  grid->addWidget(lookIn_, 0, 1);
  grid->addWidget(searchInFolder_, 0, 2);
  grid->addWidget(typeLabel, 1, 0);
  grid->addWidget(fileType_, 1, 1);
  grid->addWidget(search_, 1, 2);
  grid->addWidget(subFolders_, 2, 1);

  auto* hint = new QLabel(QStringLiteral("Double click in the below list to select the database."), searchGroup);
  hint->setFont(TimesFont());
  grid->addWidget(hint, 3, 0, 1, 3);

  list_ = new ToolTipListCtrl(searchGroup);
  list_->setHeaderLabels({QStringLiteral("File Path"), QStringLiteral("Size(KB)"), QStringLiteral("Modified"),
                          QStringLiteral("Created"), QStringLiteral("Accessed")});
  // Wider than the original columns: paths are long and the times carry their seconds.
  const int widths[] = {300, 70, 150, 150, 150};
  for (int c = 0; c < 5; ++c) list_->setColumnWidth(c, widths[c]);
  list_->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; "
                                      "border-bottom: 1px solid #d0d0d0; }"));
  list_->InitColumnSortInfo();
  // One entry per column, in the order of the Column enum. The integer type matters for sizes:
  // compared as text, "100" would come before "9".
  const uint32_t types[] = {ToolTipListCtrl::kTypeText, ToolTipListCtrl::kTypeInteger, ToolTipListCtrl::kTypeDate,
                            ToolTipListCtrl::kTypeDate, ToolTipListCtrl::kTypeDate};
  for (int c = 0; c < 5; ++c) list_->SetColumnType(c, ToolTipListCtrl::kReversible, types[c]);
  // A few rows at the least, so that the dialog fits a small screen; it grows with it.
  list_->setMinimumHeight(list_->fontMetrics().height() * 6);
  grid->addWidget(list_, 4, 0, 1, 3);

  clearList_ = new ColorButton(QStringLiteral("Clear List"), searchGroup);
  stop_ = new ColorButton(QStringLiteral("Stop"), searchGroup);
  progress_ = new QProgressBar(searchGroup);
  progress_->setTextVisible(false);
  total_ = new QLabel(searchGroup);
  total_->setFont(TimesFont());
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(total_);
  searchRow->addWidget(progress_, 1);
  searchRow->addStretch();
  searchRow->addWidget(stop_);
  searchRow->addWidget(clearList_);
  grid->addLayout(searchRow, 5, 0, 1, 3);
  outer->addWidget(searchGroup, 1);

  auto* buttons = new QHBoxLayout;
  help_ = new ColorButton(QStringLiteral("Help"), this);
  scan_ = new ColorButton(QStringLiteral("Scan file"), this);
  cancel_ = new ColorButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(help_);
  buttons->addStretch();
  buttons->addWidget(scan_);
  buttons->addWidget(cancel_);
  outer->addLayout(buttons);
  scan_->setDefault(true);
  // Stays off until Accept has taken a file; a refused file does not turn it on.
  scan_->setEnabled(false);

  // Start-up state: volumes listed, first entries selected, sub-folders checked.
  QStringList roots = MountedVolumeRoots();
  if (roots.size() > kMaxVolumes) roots = roots.mid(0, kMaxVolumes);
  for (const QString& r : roots)
    if (!r.isEmpty()) lookIn_->addItem(r);
  // Text order puts "/" ahead of every longer path that begins with it, so selecting entry 0
  // afterwards starts the dialog on the root when it is listed.
  lookIn_->model()->sort(0);
  lookIn_->setCurrentIndex(0);
  fileType_->setCurrentIndex(0);
  subFolders_->setChecked(true);
  stop_->hide();
  stop_->setEnabled(false);
  progress_->hide();
  total_->hide();
  clearList_->setEnabled(false);

  connect(select_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnSelectDatabase);
  connect(search_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnSearchDatabase);
  connect(searchInFolder_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnSearchInFolder);
  connect(stop_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnStopSearch);
  connect(clearList_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnClearList);
  connect(cancel_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnCancelButton);
  connect(scan_, &QPushButton::clicked, this, &SelectDatabaseDialog::OnOK);
  connect(help_, &QPushButton::clicked, this, &SelectDatabaseDialog::OpenHelpFile);
  // The signal also carries a column, which the lambda leaves out: a double click anywhere in the
  // row picks its file.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnListDblClk(item); });
  resize(900, 640);
}

// Picks a file by its name's extension, compared without regard to case: "Sales.MDF" passes,
// "Sales.ndf" does not. The worker is released before the check, so this happens for a refused
// file as well.
bool SelectDatabaseDialog::ChooseFile(const QString& path) {
  if (hooks_.releaseWorker) hooks_.releaseWorker();
  const QString fileName = QFileInfo(path).fileName();
  // suffix() is the part after the last dot, so "five.mdf.bak" yields "bak" and is refused.
  if (QFileInfo(fileName).suffix().compare(QStringLiteral("mdf"), Qt::CaseInsensitive) != 0) {
    // The earlier choice stays what "Scan file" opens: a refused file is never scanned.
    prompts_.ShowMessage(QString::fromUtf8(kNotMdfFile), QString());
    // A refusal empties the open file name and resets the session, but the path box, version label
    // and scan button keep showing the earlier choice.
    state_.m_strOpenFileName.clear();
    if (hooks_.resetSession) hooks_.resetSession();
    return false;
  }
  chosenPath_ = path;
  chosenFileName_ = fileName;
  // The folder keeps its trailing slash: "/data/Sales.mdf" gives "/data/". Without a slash
  // lastIndexOf returns -1 and the folder is empty.
  chosenFolder_ = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
  Accept(path);
  return true;
}

// Common end of both ways of picking. Detection has to run before the label is set, because the
// label text is read from the state that detection fills; a detectVersion hook replaces the
// built-in detector and must fill the same field.
void SelectDatabaseDialog::Accept(const QString& path) {
  if (hooks_.setFileChosen) hooks_.setFileChosen(true);
  if (hooks_.detectVersion) hooks_.detectVersion(path.toStdString());
  else DatabaseFiles::DetectDatabaseVersion(state_, path.toStdString());
  versionLabel_->setText(QString::fromStdString(state_.m_version.detectedLabel));
  scan_->setEnabled(true);
  pathEdit_->setText(path);
}

void SelectDatabaseDialog::OnSelectDatabase() {
  const QString path = prompts_.AskOpenFileName(QStringLiteral("MSSQL Files (*.mdf)"));
  // An empty path means the box was cancelled, and the earlier choice stays.
  if (path.isEmpty()) return;
  ChooseFile(path);
}

// Takes the path from the row and splits it at the last slash: "/data/sub/Two.MDF" gives the name
// "Two.MDF" and the folder "/data/sub/". A null item or an empty path cell is ignored.
void SelectDatabaseDialog::OnListDblClk(QTreeWidgetItem* item) {
  if (!item || item->text(kColPath).isEmpty()) return;
  const QString path = item->text(kColPath);
  chosenPath_ = path;
  chosenFileName_ = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  chosenFolder_ = path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
  Accept(path);
}

// Does nothing without a choice, which matters because accept() leads here too. AppState is filled
// before resetSession, so that hook already finds the new names.
void SelectDatabaseDialog::OnOK() {
  if (chosenPath_.isEmpty()) return;
  state_.m_strFileFolder = chosenFolder_.toStdString();
  state_.m_strFilePath = chosenPath_.toStdString();
  state_.m_strFileName = chosenFileName_.toStdString();
  state_.m_strOpenFileName = chosenFileName_.toStdString();
  if (hooks_.resetSession) hooks_.resetSession();
  done(kIdOk);
  // hooks_ is a member, so the dialog object must still exist when done() returns.
  if (hooks_.closeEngineFile) hooks_.closeEngineFile();
}

// The flag is cleared only when the hooks can tell that no database is loaded; with one loaded it
// stays set. RequestStop is only a request, and the thread object lives on until the destructor.
// reject() comes here directly, without the question that OnCancelButton asks.
void SelectDatabaseDialog::OnCancel() {
  if (hooks_.treeHasChildren && !hooks_.treeHasChildren() && hooks_.setFileChosen) hooks_.setFileChosen(false);
  if (thread_) thread_->RequestStop();
  done(kIdCancel);
}

// Closes at once when idle. During a search the user must confirm first, and answering No leaves
// both the search and the dialog going.
void SelectDatabaseDialog::OnCancelButton() {
  if (!searchRunning_) {
    OnCancel();
    return;
  }
  if (!prompts_.AskYesNo(QString::fromUtf8(kStopExplanation), QString::fromUtf8(kStopQuestion))) return;
  userStopped_ = true;
  if (thread_) thread_->RequestStop();
  OnCancel();
}

void SelectDatabaseDialog::OnStopSearch() {
  if (!prompts_.AskYesNo(QString::fromUtf8(kStopExplanation), QString::fromUtf8(kStopQuestion))) return;
  // Set before the request so that file reports already queued are dropped by OnFilesFound. The
  // controls change back only when the thread's end arrives in OnSearchFinished.
  userStopped_ = true;
  if (thread_) thread_->RequestStop();
}

void SelectDatabaseDialog::OnSearchInFolder() {
  QString folder = prompts_.AskFolder(QStringLiteral("Select a Folder"));
  if (folder.isEmpty()) return;
  // Removing the slash lets "/tmp/x/" match an existing "/tmp/x" entry instead of adding it twice.
  // A lone "/" is kept, as it would otherwise become empty.
  if (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  int at = lookIn_->findText(folder);
  if (at < 0) {
    lookIn_->addItem(folder);
    // Sorting moves the entries, so the new one has to be looked up again to get its index.
    lookIn_->model()->sort(0);
    at = lookIn_->findText(folder);
  }
  lookIn_->setCurrentIndex(at);
}

// The one place that changes searchRunning_ after construction. Clear List depends on the current
// row count, so call this after the rows have been added.
void SelectDatabaseDialog::SetSearching(bool searching) {
  searchRunning_ = searching;
  stop_->setVisible(searching);
  stop_->setEnabled(searching);
  progress_->setVisible(searching);
  searchInFolder_->setEnabled(!searching);
  search_->setEnabled(!searching);
  clearList_->setEnabled(!searching && list_->topLevelItemCount() > 0);
}

void SelectDatabaseDialog::OnSearchDatabase() {
  // Keeps a running thread from being replaced by the reset below.
  if (searchRunning_) return;
  // The counters restart with each search while the list keeps its earlier rows, so the total
  // shown covers the latest search and not the whole list.
  foundRowCounter_ = 0;
  filesFound_ = 0;
  userStopped_ = false;
  total_->hide();
  QString root = lookIn_->currentText();
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);  // "/" becomes "", as "C:\" became "C:"
  thread_.reset();  // the previous search has ended; its object goes now
  thread_ = std::make_unique<FindThread>(root, subFolders_->isChecked());
  // Queued delivery runs the handlers from the event loop of the dialog's thread, where widgets
  // may be touched. The connections are made before start(), so no report is missed.
  connect(thread_.get(), &FindThread::filesFound, this, &SelectDatabaseDialog::OnFilesFound, Qt::QueuedConnection);
  connect(thread_.get(), &FindThread::searchProgress, this, [this](int steps) { OnSearchProgress(2, steps); },
          Qt::QueuedConnection);
  connect(thread_.get(), &FindThread::searchFinished, this, &SelectDatabaseDialog::OnSearchFinished,
          Qt::QueuedConnection);
  OnSearchProgress(1, kProgressSteps);
  SetSearching(true);
  thread_->start();
}

// Kind 1 sets the range from 1 to value and rewinds the bar, kind 2 moves it on by value, and kind
// 3 puts it at value. Other kinds are ignored.
void SelectDatabaseDialog::OnSearchProgress(int kind, int value) {
  if (kind == 1) {
    progress_->setRange(1, value);
    progress_->setValue(1);
  } else if (kind == 2) {
    // value entries since the last report; the bar starts over when full.
    const int span = progress_->maximum() - progress_->minimum() + 1;
    const int at = progress_->value() - progress_->minimum();
    // With the range 1 to 5000, a bar at 4990 has at = 4989; 20 more entries give 5009 % 5000 = 9,
    // so the bar shows 10. The 64-bit sum cannot overflow before the remainder is taken.
    progress_->setValue(progress_->minimum() + int((int64_t(at) + value) % span));
  } else if (kind == 3) {
    progress_->setValue(value);
  }
}

void SelectDatabaseDialog::OnFilesFound(bool /*last*/, int index, const QList<fileProperty>& files) {
  // Reports dropped here are not counted either, so the final count matches the rows that this
  // search added.
  if (userStopped_ || index == -1) return;
  // Holds back repainting until the whole batch is in; it must be switched on again before
  // leaving.
  list_->setUpdatesEnabled(false);
  // Each report's rows go on top of the earlier ones, in the order found.
  int row = 0;
  for (const fileProperty& f : files) {
    // The tree takes ownership of the item. With A, B listed, a report of C, D gives C, D, A, B.
    list_->insertTopLevelItem(
        row, new QTreeWidgetItem(QStringList{f.strFilePath, f.strSize, f.strModified, f.strCreated, f.strAccessed}));
    list_->SetItemToolTipText(row, kColPath, f.strFilePath);
    list_->SetItemDataEx(row, 0);
    ++row;
  }
  foundRowCounter_ += int(files.size());
  filesFound_ += int(files.size());
  if (list_->topLevelItemCount() > 1) list_->scrollToItem(list_->topLevelItem(1));
  list_->setUpdatesEnabled(true);
}

void SelectDatabaseDialog::OnSearchFinished() {
  const QString line1 = QString::fromUtf8(userStopped_ ? kStoppedByUser : kSearchCompleted);
  const QString count = QString::number(filesFound_);
  // Fills the bar before the message appears. The controls switch back only after the message is
  // closed, so until then the dialog still counts as searching.
  OnSearchProgress(3, kProgressSteps);
  prompts_.ShowMessage(line1, count + QString::fromUtf8(kFilesFoundSuffix));
  total_->setText(QString::fromUtf8(kTotalFilesFound) + count);
  total_->show();
  SetSearching(false);
  // Emitted last, so that a listener finds the dialog idle with its total shown.
  emit searchEnded();
}

// Leaves the chosen file alone: it is held in chosenPath_ and not in the list, so it can still be
// scanned.
void SelectDatabaseDialog::OnClearList() {
  list_->DeleteAllItems();
  list_->DeleteAllToolTips();
  clearList_->setEnabled(false);
  total_->setText(QString());
}

// The qualified name reaches the free function; unqualified, it would find this member instead.
void SelectDatabaseDialog::OpenHelpFile() { mq::app::OpenHelpFile(prompts_, QString::fromUtf8(kHelpTopicOpening)); }

}  // namespace mq::app
