// TaskReporter: what the tasks tell the window and ask of it beyond the engine's reports
// (the log, progress, counters and rows go through the engine's Reporter). The Qt front
// end forwards each call to the main window; tests record them; the bench tool answers
// the questions itself. Calls come from the worker thread; the questions block it until
// the user has answered.
//
// SaveQuestions: the save's questions, which only the window answers with its dialogs.
// The window's dialogs implement them on the window's thread; the worker reaches them
// through its TaskReporter, which carries each question there and waits.
#pragma once

#include <string>

#include "tasks/worker_session.h"

namespace mq {
struct AppState;
}

namespace mq::tasks {

// Without answers of its own a side cancels the save.
class SaveQuestions {
 public:
  virtual ~SaveQuestions() = default;
  // ServerDialog: the target server, its login and the folder of the new database into
  // request (which holds the last answer when it is asked); true for OK.
  virtual bool AskServer(SaveRequest& request) {
    (void)request;
    return false;
  }
  // FilestreamDialog: the folder of the FILESTREAM data into state.
  virtual void AskFileStream(AppState& state) { (void)state; }
};

class TaskReporter : public SaveQuestions {
 public:
  virtual ~TaskReporter() = default;

  // WM_SHOW_DDL_SCRIPT: the previewed object's script.
  virtual void ShowScript(const std::string& script) = 0;
  // WM_SCAN_COMPLETE: the catalog is read; the window builds the tree (and leaves the
  // tables to count in the session) before this returns.
  virtual void ScanComplete() = 0;
  // WM_RECORD_COUNT_DIALOG: 1 open, 2 close.
  virtual void RecordCountDialog(int action) = 0;
  // WM_TABLE_SAVED: the object id of the table just saved.
  virtual void TableSaved(int32_t tableId) = 0;
  // WM_THREAD_FINISHED (posted): the task has ended, once per task, stops included.
  virtual void ThreadFinished() = 0;
};

// Drops every report and cancels the save.
class NullTaskReporter : public TaskReporter {
 public:
  void ShowScript(const std::string&) override {}
  void ScanComplete() override {}
  void RecordCountDialog(int) override {}
  void TableSaved(int32_t) override {}
  void ThreadFinished() override {}
};

}  // namespace mq::tasks
