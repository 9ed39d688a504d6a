// ColorButton: the push button of the program's dialogs and bars. Its face is a
// vertical gradient, white at the top and orange at the bottom; lighter orange while
// the pointer is over it, reversed while pressed, white to button face when disabled.
#pragma once

#include <QColor>
#include <QPushButton>

namespace mq::app {

class ColorButton : public QPushButton {
  Q_OBJECT
 public:
  explicit ColorButton(const QString& text = QString(), QWidget* parent = nullptr);

  // The three gradient ends: the light (top) colour, the normal end and the end
  // while the pointer is over the button.
  void SetGradientColors(QColor light, QColor normal, QColor hover);
  QColor LightColor() const { return light_; }
  QColor NormalColor() const { return normal_; }
  QColor HoverColor() const { return hover_; }
  QColor DisabledColor() const { return disabled_; }
  bool IsMouseOver() const { return mouseOver_; }

  // The two ends of the face gradient for the button's current state, top first.
  std::pair<QColor, QColor> FaceGradient() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QColor light_{255, 255, 255};
  QColor normal_{248, 118, 12};
  QColor hover_{249, 149, 64};
  QColor disabled_;
  bool mouseOver_ = false;
};

}  // namespace mq::app
