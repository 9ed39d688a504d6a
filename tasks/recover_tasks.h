// The recovery worker's tasks, free of Qt so that tests can drive them on one thread:
// Scan (open, read the catalog, let the window build the tree, count the rows, log the
// totals), ListRecords (the rows of one table into the grid) and Preview (the script of
// one object). Every task ends by reporting ThreadFinished, once, stops included; the
// layers below only stop and return.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "tasks/task_reporter.h"
#include "tasks/worker_session.h"

namespace mq {
class DatabaseFiles;
class Reporter;
struct AppState;
}  // namespace mq

namespace mq::tasks {

enum class RecoverTask { kNone, kScan, kSave, kPreview, kListRecords };

// The task the worker runs, chosen from the state as the worker finds it; kNone when a
// stop was requested before it started.
RecoverTask ChooseTask(DatabaseFiles& engine, const WorkerSession& session);

// Runs the chosen task to its end on the calling thread; logs through the engine's
// reporter, tells the window through `window`. `now` gives the local time of the log's
// dates (tests fix it).
void RunRecoverTask(DatabaseFiles& engine, TaskReporter& window, WorkerSession& session, const EngineHooks& hooks,
                    const std::function<std::time_t()>& now = [] { return std::time(nullptr); });

// Log texts of the tasks, as the user reads them.
extern const char* const kDashesLine;
// "%A, %B %d, %Y, %I:%M:%S %p" of a local time, English names.
std::string FormatLogDate(std::time_t t);
// The Stop command's variant, with two blanks around the time.
std::string FormatStopDate(std::time_t t);

}  // namespace mq::tasks
