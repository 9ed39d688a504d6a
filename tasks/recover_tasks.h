// The recovery worker's tasks, free of Qt so that tests can drive them on one thread:
// Scan (open, read the catalog, let the window build the tree, count the rows, log the
// totals), ListRecords (the rows of one table into the grid), Preview (the script of
// one object) and Save (the checked tables and every object into a new database). The
// caller says which one to run; every task ends by reporting ThreadFinished, once, stops
// included; the layers below only stop and return.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "tasks/task_reporter.h"
#include "tasks/worker_session.h"

namespace mq {
class DatabaseFiles;
class Reporter;
struct AppState;
}  // namespace mq

namespace mq::tasks {

// The tasks the worker can be asked to run, each with what it needs.
struct ScanTask {};
struct ListRecordsTask {
  int tableIndex = 0;  // position of the table in the engine's table list
};
struct PreviewTask {
  int objectKind = 0;  // the tree group, 1..15 (others show the label as it is)
  int32_t objectId = 0;
  std::string label;  // the selected object's label, cut before its last "("
};
struct SaveTask {
  std::vector<int32_t> tableIds;  // the checked tables, in the order they are saved
  std::string databaseName;       // the database to create ("Recovered_<name>")
};
using RecoverRequest = std::variant<ScanTask, ListRecordsTask, PreviewTask, SaveTask>;

// Runs the requested task to its end on the calling thread (nothing but the end when a
// stop was requested before it started); logs through the engine's reporter, tells the
// window through `window`. `now` gives the local time of the log's dates (tests fix it).
void RunRecoverTask(DatabaseFiles& files, TaskReporter& window, WorkerSession& session, const EngineHooks& hooks,
                    const RecoverRequest& request,
                    const std::function<std::time_t()>& now = [] { return std::time(nullptr); });

// Log texts of the tasks, as the user reads them.
extern const char* const kDashesLine;
// "%A, %B %d, %Y, %I:%M:%S %p" of a local time, English names.
std::string FormatLogDate(std::time_t t);
// The Stop command's variant, with two blanks around the time.
std::string FormatStopDate(std::time_t t);

}  // namespace mq::tasks
