/*
 * Draws a push button with its own frame, gradient face and text instead of the style's look. The
 * enter and leave handlers keep mouseOver_, FaceGradient turns it and the enabled and pressed
 * states into two colours, and paintEvent fills the face with them.
 */
#include "app/controls/color_button.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace mq::app {

namespace {
constexpr int kEdge = 2;  // the frame's width on each side
}

ColorButton::ColorButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  // Read once here, so a later palette change does not alter it.
  disabled_ = palette().color(QPalette::Disabled, QPalette::Button);
  setAttribute(Qt::WA_Hover, true);
  setMinimumHeight(24);
}

void ColorButton::SetGradientColors(QColor light, QColor normal, QColor hover) {
  light_ = light;
  normal_ = normal;
  hover_ = hover;
  update();
}

std::pair<QColor, QColor> ColorButton::FaceGradient() const {
  QColor end = mouseOver_ ? hover_ : normal_;
  // Disabled is tested before pressed and therefore wins over it, and over the hover colour chosen
  // above.
  if (!isEnabled()) return {light_, disabled_};
  if (isDown()) return {end, light_};
  return {light_, end};
}

void ColorButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  // Flat frame: dark outline, sunken when pressed, grey when disabled.
  QColor frame = isEnabled() ? palette().color(QPalette::Shadow) : palette().color(QPalette::Mid);
  p.setPen(frame);
  // A one-pixel outline extends one pixel past the rectangle's size at the right and bottom, so
  // the rectangle is shrunk to keep those lines visible.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  if (isDown()) {
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
    p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
  }
  QRect content = r.adjusted(kEdge, kEdge, -kEdge, -kEdge);
  auto [top, bottom] = FaceGradient();
  QLinearGradient g(content.topLeft(), content.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(content, g);
  if (!text().isEmpty()) {
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.setFont(font());
    // Keeps a text that is too long off the frame.
    p.setClipRect(content);
    p.drawText(content, Qt::AlignCenter | Qt::TextShowMnemonic, text());
  }
}

void ColorButton::enterEvent(QEnterEvent* event) {
  // Repaints only on a real change; the base class gets the event either way.
  if (!mouseOver_) {
    mouseOver_ = true;
    update();
  }
  QPushButton::enterEvent(event);
}

void ColorButton::leaveEvent(QEvent* event) {
  if (mouseOver_) {
    mouseOver_ = false;
    update();
  }
  QPushButton::leaveEvent(event);
}

void ColorButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click counts as a second click.
  mousePressEvent(event);
}

}  // namespace mq::app
