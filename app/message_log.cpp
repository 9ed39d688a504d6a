#include "app/message_log.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace mq::app {

const char* const MessageLog::kTitleLine =
    "Marquon Tessaly SQL Recovery v4.1  ..... Repairs Corrupted MS SQL Database File..... Log Report";

CReadOnlyEdit::CReadOnlyEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setUndoRedoEnabled(false);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::black);
  setPalette(pal);
}

void CReadOnlyEdit::contextMenuEvent(QContextMenuEvent*) {}

MessageLog::MessageLog(QWidget* parent) : QWidget(parent), edit_(new CReadOnlyEdit(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 5);
  layout->addWidget(edit_);
  setWindowTitle(QStringLiteral("Message Log"));
}

void MessageLog::AppendLine(const QString& text, bool continueLine) {
  QTextCursor cursor(edit_->document());
  cursor.movePosition(QTextCursor::End);
  if (continueLine || empty_) {
    cursor.insertText(text);
  } else {
    cursor.insertBlock();
    cursor.insertText(text);
  }
  empty_ = false;
  edit_->setTextCursor(cursor);
  edit_->ensureCursorVisible();
  // The caret at the end of a long line scrolls the view right; every line is shown
  // from its start instead, or the lines after a long one lose theirs.
  edit_->horizontalScrollBar()->setValue(0);
}

void MessageLog::ClearLog() {
  edit_->clear();
  empty_ = true;
  AppendLine(QString::fromLatin1(kTitleLine), false);
}

QString MessageLog::GetLogText() const { return edit_->toPlainText(); }

}  // namespace mq::app
