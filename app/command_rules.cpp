/*
 * Turns a snapshot of the frame's state into enabled commands and key decisions, with no access to
 * any window. DecideKey asks EnabledCommands about Ctrl+S, so the key and the command's own entry
 * share one condition. ConfirmExit is the one function here that reaches the user, through the
 * Prompts it is handed.
 */
#include "app/command_rules.h"

#include "app/prompts.h"

namespace mq::app {

const char* const kExitQuestion = "Exit Marquon Tessaly SQL Recovery v4.1 ?";
const char* const kCanNotExit = "Can not exit!";
const char* const kCanNotExitDetail =
    "Please first stop the current process before existing Marquon Tessaly SQL Recovery v4.1.";

CommandEnables EnabledCommands(const CommandState& s) {
  CommandEnables e;
  e.open = s.idle;
  e.stop = !s.idle && !s.taskMessageShown;
  // Root states 0 (no check box) and 3 (partly checked) pass just as 2 does; only 1 blocks the
  // repair.
  e.startRepair = s.idle && !s.catalogReadFailed && s.rootCheckState != kStateUnchecked && s.fileChosen &&
                  s.rootHasChildren;
  e.saveLog = s.logHasText && s.idle;
  e.clearLog = s.logHasText && s.idle;
  e.help = true;
  e.updates = s.idle;
  e.about = true;
  e.find = s.searchTextPresent;
  return e;
}

KeyDecision DecideKey(int key, Qt::KeyboardModifiers modifiers, const CommandState& s, bool logHasFocus) {
  // Tested first and without looking at modifiers, so Ctrl+O and Ctrl+S are swallowed in the log
  // too, while Ctrl+P, F1 and F3 reach the rules below.
  if (logHasFocus && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_O ||
                      key == Qt::Key_S))
    return {FrameCommand::kNone, true};
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
  if (ctrl && key == Qt::Key_O) return {s.idle ? FrameCommand::kOpen : FrameCommand::kNone, true};
  if (ctrl && key == Qt::Key_P) return {s.idle ? FrameCommand::kNone : FrameCommand::kStop, true};
  // The key follows the command's own rule: nothing checked, nothing saved.
  if (ctrl && key == Qt::Key_S)
    return {EnabledCommands(s).startRepair ? FrameCommand::kStartRepair : FrameCommand::kNone, true};
  // Left unconsumed, so the press also goes on to normal dispatch.
  if (key == Qt::Key_F1) return {s.idle ? FrameCommand::kHelp : FrameCommand::kNone, false};
  if (key == Qt::Key_F3)
    return {modifiers.testFlag(Qt::ShiftModifier) ? FrameCommand::kFindBackward : FrameCommand::kFindForward, true};
  return {};
}

QString RepairBaseName(const QString& openFileName) {
  // The search uses a lowered copy but the cut is made in the original: "Sales.MDF" matches at 5
  // and gives "Sales".
  const int at = openFileName.toLower().indexOf(QStringLiteral(".mdf"));
  return at < 0 ? QString() : openFileName.left(at);
}

QString TargetDatabaseName(const QString& openFileName) {
  return QStringLiteral("Recovered_") + RepairBaseName(openFileName);
}

bool ConfirmExit(bool idle, Prompts& prompts) {
  if (!idle) {
    prompts.ShowMessage(QString::fromUtf8(kCanNotExit), QString::fromUtf8(kCanNotExitDetail));
    return false;
  }
  return prompts.AskYesNo(QString(), QString::fromUtf8(kExitQuestion));
}

}  // namespace mq::app
