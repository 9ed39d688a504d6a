// gridbench FILE [TABLE]: lists a table through the main window (worker, reporter,
// record model and grid) and reports, as one JSON line, the rows per second and the
// longest stall of the window's event loop while the rows arrive.
//
//   build/bin/mdfbench make-big /tmp/big.mdf --rows 1000000
//   QT_QPA_PLATFORM=offscreen build/bin/gridbench /tmp/big.mdf dbo.BigTable
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdio>

#include "app/app_object.h"
#include "app/main_frame.h"
#include "app/object_tree.h"
#include "app/record_view.h"
#include "app/status_panes.h"
#include "app/user_dialogs.h"
#include "engine/engine.h"

using namespace mq::app;

namespace {

// Answers without windows: the benchmark measures the listing, not the dialogs.
class QuietDialogs : public UserDialogs {
 public:
  void ShowMessage(QWidget*, const QString& a, const QString& b) override {
    std::fprintf(stderr, "message: %s %s\n", qPrintable(a), qPrintable(b));
  }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return true; }
  bool AskVersion(QWidget*, mq::AppState&) override { return false; }
  void OpenRecordCountNote(QWidget*, mq::AppState&) override {}
  void CloseRecordCountNote() override {}
  void ShowCaution(QWidget*) override {}
};

QTreeWidgetItem* FindTable(CLeftView* tree, const QString& name) {
  QTreeWidgetItem* root = tree->RootItem();
  if (!root || root->childCount() == 0) return nullptr;
  QTreeWidgetItem* tables = root->child(0);
  for (int i = 0; i < tables->childCount(); ++i) {
    QString label = tables->child(i)->text(0);
    if (name.isEmpty() || label == name || label.endsWith(QLatin1Char('.') + name)) return tables->child(i);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: gridbench FILE [TABLE]\n");
    return 2;
  }
  QString table = args.size() > 2 ? args[2] : QString();

  CMarquonTessalyDIVOvurizedApp app;
  QuietDialogs dialogs;
  CMainFrame frame(app, &dialogs);
  frame.resize(1280, 800);
  frame.show();
  std::string path = args[1].toStdString();
  mq::CDivOvurizedTool::DetectDatabaseVersion(app.state(), path);
  if (!app.OpenDataFile(path) || !frame.StartScan()) return 1;
  app.WaitForWorker();

  QTreeWidgetItem* item = FindTable(frame.GetLeftPane(), table);
  if (!item) {
    std::fprintf(stderr, "no table %s\n", qPrintable(table));
    return 1;
  }

  // The probe: a timer that should fire every millisecond; the longest gap between two
  // of its ticks is the longest time the window could not react.
  QElapsedTimer clock;
  qint64 lastTick = 0, longestStall = 0;
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    qint64 now = clock.elapsed();
    longestStall = std::max(longestStall, now - lastTick);
    lastTick = now;
  });
  clock.start();
  probe.start();
  frame.GetLeftPane()->ClickLabel(item);
  app.WaitForWorker();
  QApplication::processEvents();
  qint64 ms = clock.elapsed();
  probe.stop();

  RecordTableModel* model = frame.GetRightPane()->GridModel();
  int64_t rows = model ? model->RowCount() : 0;
  double seconds = double(ms) / 1000.0;
  std::printf(
      "{\"table\": \"%s\", \"rows\": %lld, \"seconds\": %.3f, \"rows_per_s\": %.0f, \"longest_stall_ms\": %lld, "
      "\"model_mb\": %.1f, \"resident_mb\": %.1f}\n",
      qPrintable(item->text(0)), static_cast<long long>(rows), seconds, seconds > 0 ? double(rows) / seconds : 0.0,
      static_cast<long long>(longestStall), model ? double(model->MemoryBytes()) / 1048576.0 : 0.0,
      double(ResidentMemoryKiB()) / 1024.0);
  return 0;
}
