// gridbench FILE [TABLE]: lists a table through the main window (worker, reporter,
// record model and grid) and reports, as one JSON line, the rows per second, the
// longest stall of the window's event loop while the rows arrive, the memory (peak and
// after the grid is emptied for another listing) and how long a block of rows dropped
// from memory takes to come back when scrolled to.
//
//   build/bin/mdfbench make-big /tmp/big.mdf --rows 1000000
//   QT_QPA_PLATFORM=offscreen build/bin/gridbench /tmp/big.mdf dbo.BigTable
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <QTreeWidgetItem>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "app/app_object.h"
#include "app/main_frame.h"
#include "app/message_log.h"
#include "app/object_tree.h"
#include "app/record_view.h"
#include "app/status_panes.h"
#include "app/user_dialogs.h"
#include "engine/files/database_files.h"
#include "platform/file_reader.h"
#include "platform/output_file.h"

using namespace mq::app;

namespace {

// Answers without windows: the benchmark measures the listing, not the dialogs.
class QuietDialogs : public UserDialogs {
 public:
  void ShowMessage(QWidget*, const QString& a, const QString& b) override {
    std::fprintf(stderr, "message: %s %s\n", qPrintable(a), qPrintable(b));
  }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return true; }
  bool AskVersion(QWidget*, mq::DatabaseVersion&) override { return false; }
  void OpenRecordCountNote(QWidget*, mq::AppState&) override {}
  void CloseRecordCountNote() override {}
  void ShowCaution(QWidget*) override {}
};

// CPU time of the calling thread, in milliseconds.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Times every event the window's thread handles: the longest one tells whether a stall
// is the program's own work or the thread waiting for a processor.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    QElapsedTimer t;
    t.start();
    double cpu0 = ThreadCpuMs();
    int type = int(event->type());
    bool result = QApplication::notify(receiver, event);
    qint64 ms = t.elapsed();
    auto cpu = qint64(ThreadCpuMs() - cpu0);
    if (ms > longestEventMs) {
      longestEventMs = ms;
      longestEventCpuMs = cpu;
      longestEventType = type;
    }
    return result;
  }
  qint64 longestEventMs = 0;
  qint64 longestEventCpuMs = 0;  // of it, time the thread really ran (the rest it waited)
  int longestEventType = 0;
};

// The process's peak resident memory (VmHWM), in MiB.
double PeakResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

constexpr const char* kUsage =
    "usage: gridbench FILE [TABLE]\n"
    "    lists TABLE (the tree's label, with or without its schema; default the first table) through the\n"
    "    window's grid, and prints one JSON line: rows per second, stalls, memory\n";

int Run(int argc, char** argv) {
  // Asked for help, it answers before any window or file is opened.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication qapp(argc, argv);
  QStringList args = QApplication::arguments();
  if (args.size() < 2 || args.size() > 3 ||
      std::any_of(args.begin() + 1, args.end(), [](const QString& a) { return a.size() > 1 && a.startsWith('-'); })) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  QString table = args.size() > 2 ? args[2] : QString();

  AppObject app;
  QuietDialogs dialogs;
  MainFrame frame(app, &dialogs);
  frame.resize(1280, 800);
  frame.show();
  std::string path = args[1].toStdString();
  // The window blames the server for any open that fails; here the path's own reason is said.
  if (const std::string problem = mq::PathProblem(path); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  mq::DatabaseFiles::DetectDatabaseVersion(app.state(), path);
  if (!app.OpenDataFile(path) || !frame.StartScan()) return 1;
  app.WaitForWorker();

  QTreeWidgetItem* item = frame.GetLeftPane()->TableItem(table);
  if (!item) {
    if (table.isEmpty()) std::fprintf(stderr, "%s: no table was read\n", path.c_str());
    else std::fprintf(stderr, "%s holds no table named \"%s\"\n", path.c_str(), qPrintable(table));
    // The scan's own lines of damage say why.
    for (const QString& line : frame.Log()->GetLogText().split(QLatin1Char('\n')))
      if (line.contains(QLatin1String("Damaged data skipped")))
        std::fprintf(stderr, "%s\n", qPrintable(line.trimmed()));
    return 1;
  }

  // The probe: a timer that should fire every millisecond; the longest gap between two
  // of its ticks is the longest time the window could not react.
  QElapsedTimer clock;
  qint64 lastTick = 0, longestStall = 0, stallAt = 0;
  int64_t stallRows = 0;
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    qint64 now = clock.elapsed();
    if (now - lastTick > longestStall) {
      longestStall = now - lastTick;
      stallAt = lastTick;
      RecordTableModel* m = frame.GetRightPane()->GridModel();
      stallRows = m ? m->RowCount() : 0;
    }
    lastTick = now;
  });
  // The second probe stands for the user's input: every millisecond another thread
  // posts a call to the window; the longest it waited to be run is how long a click
  // would have waited. (After a timer has fired, Qt runs timers only when no other
  // event is waiting, so the first probe also counts the time the window was busy
  // with a steady flow of short events.)
  std::atomic<bool> posting{true};
  std::atomic<int64_t> longestPostDelayUs{0};
  std::thread poster([&] {
    while (posting) {
      auto sent = std::chrono::steady_clock::now();
      QMetaObject::invokeMethod(
          &frame,
          [sent, &longestPostDelayUs] {
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent)
                          .count();
            if (us > longestPostDelayUs) longestPostDelayUs = us;
          },
          Qt::QueuedConnection);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  qapp.longestEventMs = 0;
  double windowCpu0 = ThreadCpuMs();
  clock.start();
  probe.start();
  frame.GetLeftPane()->ClickLabel(item);
  app.WaitForWorker();
  QApplication::processEvents();
  qint64 ms = clock.elapsed();
  posting = false;
  poster.join();
  QApplication::processEvents();
  probe.stop();
  double windowCpu = (ThreadCpuMs() - windowCpu0) / 1e3;

  const qint64 longestEventMs = qapp.longestEventMs, longestEventCpuMs = qapp.longestEventCpuMs;
  const int longestEventType = qapp.longestEventType;

  // What one repaint of the grid (a screenful of cells) costs the window.
  QElapsedTimer paintClock;
  paintClock.start();
  const int kPaints = 50;
  if (QTableView* grid = frame.GetRightPane()->Grid())
    for (int i = 0; i < kPaints; ++i) grid->viewport()->repaint();
  double gridPaintMs = double(paintClock.nsecsElapsed()) / 1e6 / kPaints;

  RecordTableModel* model = frame.GetRightPane()->GridModel();
  int64_t rows = model ? model->RowCount() : 0;
  double seconds = double(ms) / 1000.0;
  const double modelMb = model ? double(model->MemoryBytes()) / 1048576.0 : 0.0;
  const double residentMb = double(ResidentMemoryKiB()) / 1024.0;

  // A row in the middle, its block long dropped: from the scroll to its texts.
  double rereadMs = 0;
  if (QTableView* grid = frame.GetRightPane()->Grid(); grid && model && rows > 0) {
    QElapsedTimer reread;
    reread.start();
    const QModelIndex middle = model->index(int(rows / 2), 0);
    grid->scrollTo(middle, QAbstractItemView::PositionAtTop);
    grid->viewport()->repaint();
    model->WaitForReads();
    grid->viewport()->repaint();
    rereadMs = double(reread.nsecsElapsed()) / 1e6;
  }
  const double peakMb = PeakResidentMb();
  // Another listing empties the grid first.
  if (model) frame.GetRightPane()->ResetGrid({});
  QApplication::processEvents();
  const double afterResetMb = double(ResidentMemoryKiB()) / 1024.0;
  // longest_input_wait_ms: the second probe's longest wait;
  // window_cpu_s: time the window's thread ran during the listing; the longest event is
  // the longest the thread spent in one event (of which cpu_ms running, the rest waiting
  // for a processor); stall_at_rows: rows in the grid when the longest stall began;
  // grid_paint_ms: one repaint of the grid after the listing.
  std::printf(
      "{\"table\": \"%s\", \"rows\": %lld, \"seconds\": %.3f, \"rows_per_s\": %.0f, \"window_cpu_s\": %.3f, "
      "\"longest_stall_ms\": %lld, \"longest_input_wait_ms\": %.1f, \"stall_began_ms\": %lld, \"stall_at_rows\": %lld, \"longest_event_ms\": %lld, "
      "\"longest_event_cpu_ms\": %lld, \"longest_event_type\": %d, \"grid_paint_ms\": %.1f, \"model_mb\": %.1f, \"resident_mb\": %.1f, "
      "\"peak_resident_mb\": %.1f, \"reread_ms\": %.1f, \"resident_after_reset_mb\": %.1f}\n",
      qPrintable(item->text(0)), static_cast<long long>(rows), seconds, seconds > 0 ? double(rows) / seconds : 0.0,
      windowCpu, static_cast<long long>(longestStall), double(longestPostDelayUs.load()) / 1e3,
      static_cast<long long>(stallAt),
      static_cast<long long>(stallRows), static_cast<long long>(longestEventMs),
      static_cast<long long>(longestEventCpuMs), longestEventType, gridPaintMs,
      modelMb, residentMb, peakMb, rereadMs, afterResetMb);
  return 0;
}

}  // namespace

// What it printed must reach the standard output, or it fails.
int main(int argc, char** argv) {
  const int code = Run(argc, argv);
  return mq::FinishStandardOutput() ? code : 1;
}
