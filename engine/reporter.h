// Reporter: how the engine and the worker tell the user interface what happens.
// Each call stands for one of the worker messages; the Qt front end forwards them to
// the main window (queued), tests record them, the bench tool prints them.
// Calls come from the worker thread. The modal questions block the worker until the
// user has answered on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mq {

struct AppState;

// One decoded row: one grid text per column, in column order.
using RowTexts = std::vector<std::string>;

enum class ProgressAction { kStart = 1, kStep = 2, kFinish = 3 };

class Reporter {
 public:
  virtual ~Reporter() = default;

  // WM_ADD_LOG_LINE: a new log line, or (continueLine) text appended to the last line.
  virtual void AddLogLine(const std::string& text, bool continueLine) = 0;
  // WM_STATUS_PROGRESS: start with a number of steps, one step, or finish.
  virtual void StatusProgress(ProgressAction action, int64_t steps) = 0;
  // WM_UPDATE_RECORD_COUNT: the status bar's record counter.
  virtual void UpdateRecordCount(int64_t count) = 0;
  // WM_UPDATE_MEMORY_USE.
  virtual void UpdateMemoryUse() = 0;
  // WM_ADD_RECORD_ROW, in batches: rows in order; firstBatch starts a new listing.
  virtual void AddRecordRows(std::vector<RowTexts> rows, bool firstBatch) = 0;
  // WM_SHOW_DDL_SCRIPT.
  virtual void ShowScript(const std::string& script) = 0;
  // WM_SCAN_COMPLETE: the catalog is read; the tree can be built.
  virtual void ScanComplete() = 0;
  // WM_RECORD_COUNT_DIALOG: 1 open, 2 close.
  virtual void RecordCountDialog(int action) = 0;
  // WM_TABLE_SAVED: position in the list of tables to save.
  virtual void TableSaved(int position) = 0;
  // WM_THREAD_FINISHED (posted): may arrive twice for one task.
  virtual void ThreadFinished() = 0;

  // The version question (CSelectVersionForSQLServer). Sets the version flags of
  // state as the chosen radio button does; returns true for OK.
  virtual bool AskVersion(AppState& state) = 0;
  // CMessageDialog: two texts, closed with OK.
  virtual void ShowMessage(const std::string& line1, const std::string& line2) = 0;
  // CServerInstance: the target server, its login and the folder of the new database
  // into state; true for OK. A front end without the dialog cancels the save.
  virtual bool AskServer(AppState& state) {
    (void)state;
    return false;
  }
  // CFSDialog: the folder of the FILESTREAM data into state.
  virtual void AskFileStream(AppState& state) { (void)state; }
};

// A reporter that drops everything and answers "cancel" to the version question.
class NullReporter : public Reporter {
 public:
  void AddLogLine(const std::string&, bool) override {}
  void StatusProgress(ProgressAction, int64_t) override {}
  void UpdateRecordCount(int64_t) override {}
  void UpdateMemoryUse() override {}
  void AddRecordRows(std::vector<RowTexts>, bool) override {}
  void ShowScript(const std::string&) override {}
  void ScanComplete() override {}
  void RecordCountDialog(int) override {}
  void TableSaved(int) override {}
  void ThreadFinished() override {}
  bool AskVersion(AppState&) override { return false; }
  void ShowMessage(const std::string&, const std::string&) override {}
};

}  // namespace mq
