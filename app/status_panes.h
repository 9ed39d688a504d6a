// The status bar's three panes: messages and the progress bar (pane 0), the program's
// own resident memory (pane 1) and the record counter (pane 2).
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <cstdint>

namespace mq::app {

// Resident memory of this process in KiB (from /proc/self/statm); -1 when unknown.
int64_t ResidentMemoryKiB();

class StatusPanes : public QObject {
  Q_OBJECT
 public:
  explicit StatusPanes(QStatusBar* bar);

  // " Records : " and the count, zero-padded to 8 digits.
  void SetRecordCount(int64_t count);
  // " Memory Use : " and the resident memory in KiB, zero-padded, " KB"; unchanged
  // when it cannot be read.
  void UpdateMemoryUse();

  // The progress of one long step: "Processing" and a bar over pane 0 for n steps.
  void StartProgress(int64_t steps);
  void StepProgress(int64_t steps = 1);
  void FinishProgress();
  bool ProgressShown() const { return progress_ != nullptr; }

  QString MessageText() const { return message_->text(); }
  QString MemoryText() const { return memory_->text(); }
  QString RecordText() const { return records_->text(); }
  QProgressBar* Progress() const { return progress_; }

 private:
  QStatusBar* bar_;
  QLabel* message_;
  QLabel* memory_;
  QLabel* records_;
  QProgressBar* bar_progress_ = nullptr;
  QProgressBar* progress_ = nullptr;  // the bar while a step runs, else nullptr
};

}  // namespace mq::app
