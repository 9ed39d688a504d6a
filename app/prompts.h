// Prompts: every question and message the frame commands and the Select Database
// dialog put to the user, behind one interface so that the commands can be driven
// without modal loops (tests script the answers). DialogPrompts shows the program's
// own message dialogs and the platform's file boxes.
#pragma once

#include <QString>

class QWidget;

namespace mq::app {

class Prompts {
 public:
  virtual ~Prompts() = default;
  // MessageDialog: line 1 in the upper box, line 2 in the lower one.
  virtual void ShowMessage(const QString& line1, const QString& line2) = 0;
  // CMyExitStopDialog: true for Yes.
  virtual bool AskYesNo(const QString& line1, const QString& line2) = 0;
  // CFileExist: true for Yes (overwrite).
  virtual bool AskOverwrite() = 0;
  // A save-file box; empty when cancelled.
  virtual QString AskSaveFileName(const QString& defaultName, const QString& filter) = 0;
  // A file-open box for an existing file; empty when cancelled.
  virtual QString AskOpenFileName(const QString& filter) = 0;
  // A folder browser; empty when cancelled.
  virtual QString AskFolder(const QString& title) = 0;
};

class DialogPrompts : public Prompts {
 public:
  explicit DialogPrompts(QWidget* parent) : parent_(parent) {}
  void ShowMessage(const QString& line1, const QString& line2) override;
  bool AskYesNo(const QString& line1, const QString& line2) override;
  bool AskOverwrite() override;
  QString AskSaveFileName(const QString& defaultName, const QString& filter) override;
  QString AskOpenFileName(const QString& filter) override;
  QString AskFolder(const QString& title) override;

 private:
  QWidget* parent_;
};

}  // namespace mq::app
