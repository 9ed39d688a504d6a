/*
 * Checks the command rules without a window, by filling CommandState values and comparing the
 * results with tables. One table covers the enabled commands, a second the keys with their
 * modifiers and the log focus, and a third ties Ctrl+S to the conditions of Start Repair. The exit
 * tests hand ConfirmExit a ScriptedPrompts, which supplies prepared answers and records what was
 * shown, so both the result and the texts can be compared.
 */
#include "app/command_rules.h"

#include <gtest/gtest.h>

#include "app/scripted_prompts.h"

namespace mq::app {
namespace {

// One row of the enable table. Help, updates and about have no column, because the loop can check
// them without one: two are constant and updates equals idle.
struct EnableCase {
  const char* name;
  CommandState state;
  bool open, stop, startRepair, saveLog, clearLog, find;
};

// Builds a state from positional arguments so that a row fits on one line. Two swapped bools would
// still compile, so keep to the order given in the table's heading. taskMessageShown is not a
// parameter and stays false.
CommandState S(bool idle, bool failed, int root, bool chosen, bool children, bool log, bool text) {
  CommandState s;
  s.idle = idle;
  s.catalogReadFailed = failed;
  s.rootCheckState = root;
  s.fileChosen = chosen;
  s.rootHasChildren = children;
  s.logHasText = log;
  s.searchTextPresent = text;
  return s;
}

TEST(CommandRules, EnableRulesFollowTheFrameState) {
  // Several rows break one condition of Start Repair at a time. In "no file chosen" the frame is
  // idle, the catalog was read, the root state is 2 and there are children, yet the missing file
  // alone turns startRepair off and leaves open as the only true column.
  const EnableCase cases[] = {
      // name, state(idle, failed, root, chosen, children, log, text), open stop repair save clear find
      {"idle scanned checked", S(true, false, 2, true, true, true, false), true, false, true, true, true, false},
      {"busy", S(false, false, 2, true, true, true, true), false, true, false, false, false, true},
      {"root unchecked", S(true, false, 1, true, true, false, false), true, false, false, false, false, false},
      {"root partly checked", S(true, false, 3, true, true, false, false), true, false, true, false, false, false},
      {"root without check box", S(true, false, 0, true, true, false, false), true, false, true, false, false, false},
      {"catalog read failed", S(true, true, 2, true, true, false, false), true, false, false, false, false, false},
      {"no file chosen", S(true, false, 2, false, true, false, false), true, false, false, false, false, false},
      {"root without children", S(true, false, 2, true, false, false, false), true, false, false, false, false,
       false},
      {"log text while busy", S(false, false, 2, true, true, true, false), false, true, false, false, false, false},
      {"search text", S(true, false, 1, false, false, false, true), true, false, false, false, false, true},
      // The task's last box is up: it waits for the box and ends.
      {"busy, the task's box up",
       [] {
         // The same values as in "log text while busy", so stop changing from true to false can
         // only come from taskMessageShown.
         CommandState s = S(false, false, 2, true, true, true, false);
         s.taskMessageShown = true;
         return s;
       }(),
       false, false, false, false, false, false},
  };
  for (const EnableCase& c : cases) {
    // Names the row in a failure message, since every row fails at the same source lines.
    SCOPED_TRACE(c.name);
    const CommandEnables e = EnabledCommands(c.state);
    EXPECT_EQ(e.open, c.open);
    EXPECT_EQ(e.stop, c.stop);
    EXPECT_EQ(e.startRepair, c.startRepair);
    EXPECT_EQ(e.saveLog, c.saveLog);
    EXPECT_EQ(e.clearLog, c.clearLog);
    EXPECT_EQ(e.find, c.find);
    EXPECT_TRUE(e.help);
    EXPECT_EQ(e.updates, c.state.idle);
    EXPECT_TRUE(e.about);
  }
}

// One key press with the parts of the state that vary between rows; the loop sets the remaining
// ones to fixed values.
struct KeyCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers mods;
  bool idle, fileChosen, logFocus;
  FrameCommand command;
  bool consumed;
};

TEST(CommandRules, KeysRunTheirCommandsOnlyInTheirState) {
  const auto C = Qt::ControlModifier;
  // Shift is added to show that the Ctrl rules test for that one flag and accept further modifiers
  // beside it.
  const auto CS = Qt::ControlModifier | Qt::ShiftModifier;
  const auto N = Qt::NoModifier;
  // kNone with true means that the key is eaten without effect, kNone with false that it is not
  // handled here and goes on. "F1 idle goes on" is the one row that runs a command and still lets
  // the key through.
  const KeyCase cases[] = {
      {"Ctrl+O idle", Qt::Key_O, C, true, false, false, FrameCommand::kOpen, true},
      {"Ctrl+Shift+O idle", Qt::Key_O, CS, true, false, false, FrameCommand::kOpen, true},
      {"Ctrl+O busy is eaten", Qt::Key_O, C, false, true, false, FrameCommand::kNone, true},
      {"Ctrl+P busy", Qt::Key_P, C, false, true, false, FrameCommand::kStop, true},
      {"Ctrl+P idle is eaten", Qt::Key_P, C, true, true, false, FrameCommand::kNone, true},
      {"Ctrl+S before a file", Qt::Key_S, C, true, false, false, FrameCommand::kNone, true},
      {"Ctrl+S with a file", Qt::Key_S, C, true, true, false, FrameCommand::kStartRepair, true},
      {"Ctrl+S busy", Qt::Key_S, C, false, true, false, FrameCommand::kNone, true},
      {"F1 idle goes on", Qt::Key_F1, N, true, false, false, FrameCommand::kHelp, false},
      {"F1 busy", Qt::Key_F1, N, false, false, false, FrameCommand::kNone, false},
      {"F3", Qt::Key_F3, N, false, false, false, FrameCommand::kFindForward, true},
      {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier, true, false, false, FrameCommand::kFindBackward, true},
      {"plain O", Qt::Key_O, N, true, false, false, FrameCommand::kNone, false},
      {"Ctrl+X", Qt::Key_X, C, true, true, false, FrameCommand::kNone, false},
      {"Ctrl+S in the log", Qt::Key_S, C, true, true, true, FrameCommand::kNone, true},
      {"Ctrl+O in the log", Qt::Key_O, C, true, true, true, FrameCommand::kNone, true},
      {"Escape in the log", Qt::Key_Escape, N, true, true, true, FrameCommand::kNone, true},
      {"Ctrl+P in the log", Qt::Key_P, C, false, true, true, FrameCommand::kStop, true},
      {"F3 in the log", Qt::Key_F3, N, true, true, true, FrameCommand::kFindForward, true},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    CommandState s;
    s.idle = c.idle;
    s.fileChosen = c.fileChosen;
    // A checked root with children meets the other conditions of Start Repair, so outside the log
    // idle and fileChosen alone decide what Ctrl+S does.
    s.rootCheckState = 2;
    s.rootHasChildren = true;
    const KeyDecision d = DecideKey(c.key, c.mods, s, c.logFocus);
    EXPECT_EQ(d.command, c.command);
    EXPECT_EQ(d.consumed, c.consumed);
  }
}

// Ctrl+S runs Start Repair exactly when its command is enabled.
TEST(CommandRules, CtrlSFollowsTheStartRepairRule) {
  struct Case {
    const char* name;
    int rootState;
    bool children, catalogFailed;
    FrameCommand command;
  };
  const Case cases[] = {
      {"root checked", 2, true, false, FrameCommand::kStartRepair},
      {"root partly checked", 3, true, false, FrameCommand::kStartRepair},
      {"nothing checked", 1, true, false, FrameCommand::kNone},
      {"tree without objects", 2, false, false, FrameCommand::kNone},
      {"catalog not read", 2, true, true, FrameCommand::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // idle keeps its default of true and a file is chosen, which leaves the root state, the
    // children and the catalog flag to decide each row.
    CommandState s;
    s.fileChosen = true;
    s.rootCheckState = c.rootState;
    s.rootHasChildren = c.children;
    s.catalogReadFailed = c.catalogFailed;
    // The log focus is left at its default of false; with true, S would be swallowed before the
    // repair rule is asked.
    const KeyDecision d = DecideKey(Qt::Key_S, Qt::ControlModifier, s);
    EXPECT_EQ(d.command, c.command);
    // The key is consumed even in the rows where no command runs.
    EXPECT_TRUE(d.consumed);
  }
}

TEST(CommandRules, TargetName) {
  EXPECT_EQ(TargetDatabaseName("Sales.MDF"), "Recovered_Sales");
  EXPECT_EQ(TargetDatabaseName("northwnd.mdf"), "Recovered_northwnd");
  // The first match counts: ".mdf" is found at index 1, so only "a" remains.
  EXPECT_EQ(TargetDatabaseName("a.mdf.mdf"), "Recovered_a");
  // Without ".mdf" the base name is empty and the prefix stands alone.
  EXPECT_EQ(TargetDatabaseName("data.ndf"), "Recovered_");
}

TEST(CommandRules, ExitWhileBusyIsRefused) {
  ScriptedPrompts prompts;
  // A Yes is prepared, so the false result below must come from the busy check and not from an
  // answer.
  prompts.yesNo = {true};
  EXPECT_FALSE(ConfirmExit(false, prompts));
  // An assertion that ends the test, because the next lines read element 0.
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].line1, "Can not exit!");
  EXPECT_EQ(prompts.messages[0].line2,
            "Please first stop the current process before existing Marquon Tessaly SQL Recovery v4.1.");
  EXPECT_TRUE(prompts.questions.empty());
}

TEST(CommandRules, ExitWhenIdleAsksFirst) {
  ScriptedPrompts prompts;
  // The answers are used in order, No for the first call and Yes for the second, which gives false
  // and then true.
  prompts.yesNo = {false, true};
  EXPECT_FALSE(ConfirmExit(true, prompts));
  EXPECT_TRUE(ConfirmExit(true, prompts));
  ASSERT_EQ(prompts.questions.size(), 2u);
  // ConfirmExit passes an empty first line, so the question itself is found in line2.
  EXPECT_EQ(prompts.questions[0].line1, "");
  EXPECT_EQ(prompts.questions[0].line2, "Exit Marquon Tessaly SQL Recovery v4.1 ?");
  EXPECT_TRUE(prompts.messages.empty());
}

}  // namespace
}  // namespace mq::app
