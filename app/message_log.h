// MessageLog: the Message Log window, hosted in the window's dockable "Message Log" bar.
// Lines are appended at the end only (the log is never rewritten), and every piece is
// kept whole, however long.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

namespace mq::app {

// The read-only log text: black on white, no context menu.
class CReadOnlyEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CReadOnlyEdit(QWidget* parent = nullptr);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
};

class MessageLog : public QWidget {
  Q_OBJECT
 public:
  // The log's title line (Clear Log leaves only it).
  static const char* const kTitleLine;

  explicit MessageLog(QWidget* parent = nullptr);

  // Appends text at the end: as a new line (continueLine false) or to the last line.
  void AppendLine(const QString& text, bool continueLine);
  // Empties the log and writes the title line.
  void ClearLog();
  // The whole text, lines joined by "\n".
  QString GetLogText() const;
  CReadOnlyEdit* Edit() const { return edit_; }

 private:
  CReadOnlyEdit* edit_;
  bool empty_ = true;
};

}  // namespace mq::app
