/*
 * Builds the labels and progress bar of a status bar and keeps them current. The constructor
 * creates the widgets once; later calls change only text, range, value or visibility. A long step
 * runs StartProgress, StepProgress, FinishProgress, and progress_ is non-null just between the
 * first and the last, so a stray step or finish does nothing.
 */
#include "app/status_panes.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace mq::app {

// The kernel counts statm in pages, so the second figure is scaled by the page size: 2560 pages of
// 4096 bytes give 10240 KiB.
int64_t ResidentMemoryKiB() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return -1;
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return -1;
  return resident * int64_t(page) / 1024;
}

namespace {
// Eight digits are a minimum, not a limit: 830 becomes 00000830 and a nine-digit value is shown
// whole.
QString Padded(int64_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08ld", long(int32_t(value)));
  return QString::fromLatin1(buf);
}
}  // namespace

StatusPanes::StatusPanes(QStatusBar* bar) : QObject(bar), bar_(bar) {
  message_ = new QLabel(QStringLiteral("Ready"), bar);
  memory_ = new QLabel(QStringLiteral(" Memory Use : 00000000 KB"), bar);
  records_ = new QLabel(QStringLiteral(" Records : 00000000 "), bar);
  // Fixed sizes: a new count repaints its pane without laying out the window again.
  int height = memory_->sizeHint().height();
  // The placeholder text already has eight digits, so its size hint fits the later values.
  memory_->setFixedSize(std::max(143, memory_->sizeHint().width() + 8), height);
  records_->setFixedSize(std::max(108, records_->sizeHint().width() + 8), height);
  memory_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  records_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // The progress bar shares pane 0 with the message while a long step runs.
  bar_progress_ = new QProgressBar(bar);
  bar_progress_->setTextVisible(false);
  bar_progress_->setMaximumHeight(14);
  bar_progress_->hide();
  bar->addWidget(message_, 1);
  bar->addWidget(bar_progress_, 3);
  bar->addPermanentWidget(memory_);
  bar->addPermanentWidget(records_);
}

void StatusPanes::SetRecordCount(int64_t count) {
  records_->setText(QStringLiteral(" Records : ") + Padded(count));
}

void StatusPanes::UpdateMemoryUse() {
  int64_t kib = ResidentMemoryKiB();
  if (kib < 0) return;
  memory_->setText(QStringLiteral(" Memory Use : ") + Padded(kib) + QStringLiteral(" KB"));
}

void StatusPanes::StartProgress(int64_t steps) {
  // Ends a step that is still running, so that the bar starts again from 1.
  FinishProgress();
  message_->setText(QStringLiteral("Processing"));
  // QProgressBar counts in int; zero or negative steps give the range 1 to 1.
  int upper = int(std::max<int64_t>(1, std::min<int64_t>(steps, INT32_MAX)));
  bar_progress_->setRange(1, upper);
  bar_progress_->setValue(1);
  bar_progress_->show();
  progress_ = bar_progress_;
  StepProgress();
}

void StatusPanes::StepProgress(int64_t steps) {
  if (!progress_) return;
  // The sum is taken in 64 bits and capped, so a large step cannot overflow; the bar never moves
  // back here.
  int64_t value = std::min<int64_t>(int64_t(progress_->value()) + steps, progress_->maximum());
  if (value > progress_->value()) progress_->setValue(int(value));
}

void StatusPanes::FinishProgress() {
  if (!progress_) return;
  progress_->setValue(std::min(10, progress_->maximum()));
  progress_->hide();
  progress_ = nullptr;
  message_->setText(QStringLiteral("Ready"));
}

}  // namespace mq::app
