// RecordingReporter: keeps every report of the engine and of the tasks, for tests.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/app_state.h"
#include "engine/reporter.h"
#include "tasks/task_reporter.h"

namespace mq::fixture {

class RecordingReporter : public Reporter, public tasks::TaskReporter {
 public:
  struct LogLine {
    std::string text;
    bool continued;
  };
  void AddLogLine(const std::string& text, bool continueLine) override;
  void StatusProgress(ProgressAction action, int64_t steps) override;
  void UpdateRecordCount(int64_t count) override { lastRecordCount = count; ++recordCountUpdates; }
  void UpdateMemoryUse() override { ++memoryUpdates; }
  void AddRecordBatch(RowBatch batch) override;
  void ShowScript(const std::string& script) override { scripts.push_back(script); }
  void ScanComplete() override { ++scanCompletes; }
  void RecordCountDialog(int action) override { countDialogActions.push_back(action); }
  void TableSaved(int32_t tableId) override { savedTables.push_back(tableId); }
  void ThreadFinished() override { ++threadFinished; }
  bool AskVersion(DatabaseVersion& version) override;
  void ShowMessage(const std::string& line1, const std::string& line2) override;
  bool AskServer(tasks::SaveRequest& request) override {
    ++serverQuestions;
    return serverAnswer ? serverAnswer(request) : false;
  }
  void AskFileStream(AppState& state) override {
    ++fileStreamQuestions;
    if (fileStreamAnswer) fileStreamAnswer(state);
  }

  // The log as text: new lines start a line, continued pieces are appended.
  std::vector<std::string> LogText() const;
  bool LogContains(const std::string& piece) const;

  std::vector<LogLine> log;
  std::vector<std::pair<ProgressAction, int64_t>> progress;
  int64_t lastRecordCount = -1;
  int recordCountUpdates = 0, memoryUpdates = 0, scanCompletes = 0, threadFinished = 0;
  std::vector<RowTexts> rows;
  int rowBatches = 0;
  // The pages the rows came from and the listing's source that reads them again.
  std::vector<RowSourcePage> rowPages;
  std::shared_ptr<RowBlockSource> rowSource;
  std::vector<std::string> scripts;
  std::vector<int> countDialogActions;
  std::vector<int32_t> savedTables;  // the object ids of the tables saved, in order
  std::vector<std::pair<std::string, std::string>> messages;
  int versionQuestions = 0;
  // Answer to the version question: sets flags and returns OK/cancel. Default: cancel.
  std::function<bool(DatabaseVersion&)> versionAnswer;
  int serverQuestions = 0, fileStreamQuestions = 0;
  // Answers of the server and FILESTREAM dialogs. Default: the server dialog cancels.
  std::function<bool(tasks::SaveRequest&)> serverAnswer;
  std::function<void(AppState&)> fileStreamAnswer;
};

}  // namespace mq::fixture
