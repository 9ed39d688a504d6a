/*
 * Shows the program's questions and notes as Qt dialogs. Most calls build a dialog on the stack,
 * run it modally and turn its result into a return value or a changed argument. The record count
 * note is the exception: it stays open beside the running work, and note_ tracks it between the
 * open and close calls.
 */
#include "app/user_dialogs.h"

#include <QFileDialog>
#include <QTimer>

#include "app/filestream_dialog.h"
#include "app/message_dialog.h"
#include "app/server_dialog.h"
#include "app/version_dialog.h"
#include "engine/app_state.h"

namespace mq::app {

void WidgetDialogs::ShowMessage(QWidget* parent, const QString& line1, const QString& line2) {
  MessageDialog dialog(line1, line2, parent);
  dialog.exec();
}

bool WidgetDialogs::AskYesNo(QWidget* parent, const QString& line1, const QString& line2) {
  CMyExitStopDialog dialog(line1, line2, parent);
  // Any other way of closing the dialog counts as No.
  return dialog.exec() == kIdOk;
}

std::function<QString(QWidget*)> FolderBrowser(const QString& title) {
  // The title is captured by value, so the function may outlive the caller's string.
  return [title](QWidget* parent) { return QFileDialog::getExistingDirectory(parent, title); };
}

bool WidgetDialogs::AskServer(tasks::SaveRequest& request) {
  QWidget* parent = window_;
  ServerDialog dialog(
      FolderBrowser(QString::fromUtf8(ServerDialog::kBrowseTitle)),
      [this, parent](const QString& a, const QString& b) { ShowMessage(parent, a, b); }, parent);
  dialog.SetRequest(request);
  // The caller's request is written only after OK; a cancel leaves it as it was.
  if (dialog.exec() != ServerDialog::kIdOk) return false;
  request = dialog.request();
  return true;
}

void WidgetDialogs::AskFileStream(AppState& state) {
  FilestreamDialog dialog(state, FolderBrowser(QString::fromUtf8(FilestreamDialog::kBrowseTitle)), window_);
  dialog.exec();
}

bool WidgetDialogs::AskVersion(QWidget* parent, DatabaseVersion& version) {
  return AskVersionDialog(version, parent);
}

void WidgetDialogs::OpenRecordCountNote(QWidget* parent, AppState& state) {
  // Keeps at most one note open, since note_ can track only one.
  CloseRecordCountNote();
  auto* note = new CModelessDlg(state, parent);
  note_ = note;
  note->show();
  // Centres the note: a parent centre of (500, 400) and a note centre of (150, 60) put its corner
  // at (350, 340).
  if (parent) note->move(parent->geometry().center() - note->rect().center());
}

void WidgetDialogs::CloseRecordCountNote() {
  // note_ is a QPointer and turns null when the note is deleted elsewhere, so close() is not
  // called on a dead object.
  if (note_) note_->close();
  note_ = nullptr;
}

void WidgetDialogs::ShowCaution(QWidget* parent) {
  CInstructionDlg dialog(QString::fromUtf8(CInstructionDlg::kCautionText), parent);
  // The dialog is the timer's context, so if the user closes it first the pending call is dropped
  // with it and the captured reference is not used.
  if (cautionTimeout_ > 0) QTimer::singleShot(cautionTimeout_, &dialog, [&dialog] { dialog.accept(); });
  dialog.exec();
}

}  // namespace mq::app
