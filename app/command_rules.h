// The main frame's command rules as pure functions of the frame's state: which menu and
// toolbar entries are enabled, what a key press runs, and the small texts Start Repair
// and Exit derive (target base name, table names from tree labels, the exit question).
#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

namespace mq::app {

class Prompts;

// Check-box state of a tree item: 0 none, 1 unchecked, 2 checked, 3 partly checked.
constexpr int kStateUnchecked = 1;

struct CommandState {
  bool idle = true;
  bool catalogReadFailed = false;
  int rootCheckState = kStateUnchecked;  // state image of the tree's root
  bool fileChosen = false;
  bool rootHasChildren = false;
  bool logHasText = false;
  bool searchTextPresent = false;
  // A box of the running task is up: the task waits for it and ends after it, so there
  // is nothing left to stop.
  bool taskMessageShown = false;
};

struct CommandEnables {
  bool open = false, stop = false, startRepair = false, saveLog = false, clearLog = false;
  bool help = true, updates = false, about = true, find = false;  // Updates: idle
};

CommandEnables EnabledCommands(const CommandState& s);

enum class FrameCommand { kNone, kOpen, kStop, kStartRepair, kHelp, kFindForward, kFindBackward };

struct KeyDecision {
  FrameCommand command = FrameCommand::kNone;
  bool consumed = false;  // the key goes no further
};

// What a key press does before normal dispatch. logHasFocus: the message log has the
// focus, where Enter, Escape and the letters O and S do nothing at all.
KeyDecision DecideKey(int key, Qt::KeyboardModifiers modifiers, const CommandState& s, bool logHasFocus = false);

// Start Repair: the data file's name up to the first ".mdf" (found ignoring case);
// empty when the name has none.
QString RepairBaseName(const QString& openFileName);
// "Recovered_" followed by the base name.
QString TargetDatabaseName(const QString& openFileName);

// Exit: "Can not exit!" while a task runs (false); when idle the exit question,
// true for Yes.
bool ConfirmExit(bool idle, Prompts& prompts);

extern const char* const kExitQuestion;
extern const char* const kCanNotExit;
extern const char* const kCanNotExitDetail;

}  // namespace mq::app
