// SelectDatabaseDialog: the Select Database dialog that the Open command shows. The user
// picks a primary data file with a file box, or searches a folder (and its
// sub-folders) for ".mdf" files and double-clicks one of the found files. Picking a file
// reads its version label; "Scan file" stores the choice in the AppState and closes the
// dialog with kIdOk.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "app/controls/tool_tip_list_ctrl.h"
#include "app/folder_search.h"
#include "app/message_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidgetItem;

namespace mq {
struct AppState;
}

namespace mq::app {

class Prompts;

// What the dialog asks of the main window and the application object.
struct SelectDatabaseHooks {
  std::function<void()> resetSession;           // ResetSession of the main window
  std::function<bool()> treeHasChildren;        // a database is loaded
  std::function<void(bool)> setFileChosen;      // the main window's m_bFileChosen
  std::function<void()> releaseWorker;          // forget a finished worker still recorded
  std::function<void()> closeEngineFile;        // an engine with its primary file open closes it
  // Sets the chosen file's version label and flags (unset: DatabaseFiles::DetectDatabaseVersion).
  std::function<void(const std::string&)> detectVersion;
};

class SelectDatabaseDialog : public CWhiteDialog {
  Q_OBJECT
 public:
  // Column order of the found-file list.
  enum Column { kColPath = 0, kColSize = 1, kColModified = 2, kColCreated = 3, kColAccessed = 4 };

  SelectDatabaseDialog(mq::AppState& state, Prompts& prompts, SelectDatabaseHooks hooks, QWidget* parent = nullptr);
  ~SelectDatabaseDialog() override;

  // Handlers of the buttons (the buttons call them; tests too).
  void OnSelectDatabase();
  void OnSearchDatabase();
  void OnSearchInFolder();
  void OnStopSearch();
  void OnClearList();
  void OnCancelButton();
  void OnListDblClk(QTreeWidgetItem* item);
  void OnOK();
  void OnCancel();
  void OpenHelpFile();

  // The search's reports.
  void OnFilesFound(bool last, int index, const QList<fileProperty>& files);
  void OnSearchProgress(int kind, int value);
  void OnSearchFinished();

  // Picks a file as the file box or a double click does. False when it is refused.
  bool ChooseFile(const QString& path);

  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }

  bool SearchRunning() const { return searchRunning_; }
  QString ChosenPath() const { return chosenPath_; }
  QString ChosenFileName() const { return chosenFileName_; }
  QString ChosenFolder() const { return chosenFolder_; }

  // Controls, for the main window's tests and screenshots.
  QPushButton* ScanButton() const { return scan_; }
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* SelectButton() const { return select_; }
  QPushButton* SearchButton() const { return search_; }
  QPushButton* SearchInFolderButton() const { return searchInFolder_; }
  QPushButton* StopButton() const { return stop_; }
  QPushButton* ClearListButton() const { return clearList_; }
  QPushButton* HelpButton() const { return help_; }
  QLineEdit* PathEdit() const { return pathEdit_; }
  QLabel* VersionLabel() const { return versionLabel_; }
  QComboBox* LookIn() const { return lookIn_; }
  QComboBox* FileType() const { return fileType_; }
  QCheckBox* SubFolders() const { return subFolders_; }
  ToolTipListCtrl* List() const { return list_; }
  QProgressBar* Progress() const { return progress_; }
  QLabel* TotalFound() const { return total_; }

 signals:
  // The search thread has ended and its end was shown.
  void searchEnded();

 private:
  void BuildControls();
  void Accept(const QString& path);
  void SetSearching(bool searching);

  mq::AppState& state_;
  Prompts& prompts_;
  SelectDatabaseHooks hooks_;
  QString chosenPath_, chosenFileName_, chosenFolder_;
  std::unique_ptr<FindThread> thread_;
  bool searchRunning_ = false;
  bool userStopped_ = false;
  int filesFound_ = 0;
  int foundRowCounter_ = 0;

  QPushButton *scan_ = nullptr, *cancel_ = nullptr, *select_ = nullptr, *search_ = nullptr;
  QPushButton *searchInFolder_ = nullptr, *stop_ = nullptr, *clearList_ = nullptr, *help_ = nullptr;
  QLineEdit* pathEdit_ = nullptr;
  QLabel* versionLabel_ = nullptr;
  QComboBox *lookIn_ = nullptr, *fileType_ = nullptr;
  QCheckBox* subFolders_ = nullptr;
  ToolTipListCtrl* list_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* total_ = nullptr;
};

// Texts of the dialog.
extern const char* const kNotMdfFile;          // "This File is not a valid .MDF file"
extern const char* const kStopQuestion;        // "Do you want to stop the current process ?"
extern const char* const kStopExplanation;     // "This process can not be resumed ..."
extern const char* const kStoppedByUser;       // "Current  process stopped by user."
extern const char* const kSearchCompleted;     // "Search process completed successfully."
extern const char* const kFilesFoundSuffix;    // " MS SQL database file(s)(*.mdf) found."
extern const char* const kTotalFilesFound;     // "Total File(s) Found : "

}  // namespace mq::app
