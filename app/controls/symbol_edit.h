// SymbolEdit: a one-line edit box with a small icon inside its right edge and, while
// it is empty and unfocused, a grey italic prompt in place of its text.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLineEdit>

class QAction;

namespace mq::app {

class SymbolEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit SymbolEdit(QWidget* parent = nullptr);

  // The icon inside the right edge; the text never runs under it.
  void SetSymbolIcon(const QIcon& icon, bool repaint = true);
  bool HasSymbolIcon() const { return iconAction_ != nullptr; }
  QAction* SymbolAction() const { return iconAction_; }
  void SetPromptText(const QString& text, bool repaint = true);
  QString PromptText() const { return prompt_; }
  QFont PromptFont() const { return promptFont_; }
  QColor PromptColor() const { return promptColor_; }
  // The prompt shows while the box is empty, unfocused and has a prompt.
  bool PromptVisible() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QAction* iconAction_ = nullptr;
  QString prompt_;
  QFont promptFont_;
  QColor promptColor_{127, 127, 127};
};

}  // namespace mq::app
