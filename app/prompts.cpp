/*
 * Puts each question to the user in a modal box over the parent window, so a call returns only
 * once the box is closed. The program's own dialogs answer by their exit code, the file boxes by a
 * path that is empty on cancel.
 */
#include "app/prompts.h"

#include <QFileDialog>

#include "app/message_dialog.h"

namespace mq::app {

void DialogPrompts::ShowMessage(const QString& line1, const QString& line2) {
  MessageDialog dlg(line1, line2, parent_);
  dlg.exec();
}

bool DialogPrompts::AskYesNo(const QString& line1, const QString& line2) {
  CMyExitStopDialog dlg(line1, line2, parent_);
  // Any exit code other than kIdOk counts as No.
  return dlg.exec() == kIdOk;
}

bool DialogPrompts::AskOverwrite() {
  CFileExist dlg(parent_);
  return dlg.exec() == kIdOk;
}

QString DialogPrompts::AskSaveFileName(const QString& defaultName, const QString& filter) {
  // The overwrite question is the program's own (CFileExist), asked by the caller.
  return QFileDialog::getSaveFileName(parent_, QString(), defaultName, filter, nullptr,
                                      QFileDialog::DontConfirmOverwrite);
}

QString DialogPrompts::AskOpenFileName(const QString& filter) {
  return QFileDialog::getOpenFileName(parent_, QString(), QString(), filter);
}

QString DialogPrompts::AskFolder(const QString& title) {
  return QFileDialog::getExistingDirectory(parent_, title);
}

}  // namespace mq::app
