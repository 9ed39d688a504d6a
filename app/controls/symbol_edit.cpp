/*
 * Draws a prompt over an ordinary line edit and keeps at most one trailing action as its icon.
 * QLineEdit paints first and the prompt goes on top while PromptVisible() holds. Focus is part of
 * that condition, so both focus handlers ask for a repaint.
 */
#include "app/controls/symbol_edit.h"

#include <QAction>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace mq::app {

SymbolEdit::SymbolEdit(QWidget* parent) : QLineEdit(parent), promptFont_("Times New Roman") {
  promptFont_.setPixelSize(16);
  promptFont_.setItalic(true);
  promptFont_.setWeight(QFont::Normal);
  promptFont_.setStyleHint(QFont::SansSerif);
}

void SymbolEdit::SetSymbolIcon(const QIcon& icon, bool repaint) {
  // The old action goes first, so a null icon simply leaves the box without one. A pointer taken
  // earlier from SymbolAction() dangles after this.
  if (iconAction_ != nullptr) {
    removeAction(iconAction_);
    delete iconAction_;
    iconAction_ = nullptr;
  }
  if (!icon.isNull()) {
    iconAction_ = new QAction(icon, QString(), this);
    // A trailing action keeps the text's right margin clear of the icon, whatever the font.
    addAction(iconAction_, QLineEdit::TrailingPosition);
  }
  if (repaint) update();
}

void SymbolEdit::SetPromptText(const QString& text, bool repaint) {
  prompt_ = text;
  if (repaint) update();
}

bool SymbolEdit::PromptVisible() const { return text().isEmpty() && !hasFocus() && !prompt_.isEmpty(); }

void SymbolEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!PromptVisible()) return;
  QPainter p(this);
  QStyleOptionFrame option;
  initStyleOption(&option);
  QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  QMargins m = textMargins();
  r = r.marginsRemoved(m).adjusted(2, 0, -2, 0);
  // With an icon the prompt is clipped 20 pixels earlier at the right.
  if (iconAction_ != nullptr) r.setRight(r.right() - 20);
  p.setFont(promptFont_);
  p.setPen(promptColor_);
  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, prompt_);
}

void SymbolEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  update();
}

void SymbolEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  update();
}

}  // namespace mq::app
