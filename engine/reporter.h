// Reporter: how the engine and the layers above it tell the user interface what happens
// while they work: log lines, progress, counters, listed rows, the version question and
// messages. Each call stands for one of the worker messages; the Qt front end forwards
// them to the main window (queued), tests record them, the bench tool prints them.
// Calls come from the worker thread. The modal questions block the worker until the
// user has answered on the user-interface thread. The tasks' own reports to the window
// (the tree build, the script, the end of a task) are not the engine's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mq {

struct DatabaseVersion;

// One decoded row: one grid text per column, in column order.
using RowTexts = std::vector<std::string>;

// A data page that listed rows came from and how many of them it gave, in listing
// order. File id 0: rows whose page is not known (they cannot be read again).
struct RowSourcePage {
  uint16_t fileId = 0;
  uint32_t pageId = 0;
  uint32_t rows = 0;
};

// Reads the grid texts of listed pages again, as the listing gave them: the grid keeps
// only the rows near its view and reads the others again when they are scrolled to.
// Calls come from one thread at a time, not the listing's; the source reads through the
// engine's open data files, so its owner ends it before the engine goes.
class RowBlockSource {
 public:
  virtual ~RowBlockSource() = default;
  // The rows of the pages in order, exactly page.rows of each (a page that cannot be
  // read again gives empty rows).
  virtual std::vector<RowTexts> ReadRows(const std::vector<RowSourcePage>& pages) = 0;
};

// Listed rows on their way to the grid.
struct RowBatch {
  std::vector<RowTexts> rows;
  // Where the rows came from: the rows counts add up to rows.size().
  std::vector<RowSourcePage> pages;
  bool first = false;  // starts a new listing
  // Reads the listing's pages again; set on the first batch when the rows can be.
  std::shared_ptr<RowBlockSource> source;
};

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
  // WM_ADD_RECORD_ROW, in batches: rows in order.
  virtual void AddRecordBatch(RowBatch batch) = 0;
  // Rows whose pages are not known; firstBatch starts a new listing.
  void AddRecordRows(std::vector<RowTexts> rows, bool firstBatch) {
    RowBatch batch;
    batch.pages.push_back({0, 0, uint32_t(rows.size())});
    batch.rows = std::move(rows);
    batch.first = firstBatch;
    AddRecordBatch(std::move(batch));
  }

  // The version question (VersionDialog). Sets the flags of version as the chosen
  // radio button does; returns true for OK.
  virtual bool AskVersion(DatabaseVersion& version) = 0;
  // MessageDialog: two texts, closed with OK.
  virtual void ShowMessage(const std::string& line1, const std::string& line2) = 0;
};

// A reporter that drops everything and answers "cancel" to the version question.
class NullReporter : public Reporter {
 public:
  void AddLogLine(const std::string&, bool) override {}
  void StatusProgress(ProgressAction, int64_t) override {}
  void UpdateRecordCount(int64_t) override {}
  void UpdateMemoryUse() override {}
  void AddRecordBatch(RowBatch) override {}
  bool AskVersion(DatabaseVersion&) override { return false; }
  void ShowMessage(const std::string&, const std::string&) override {}
};

}  // namespace mq
