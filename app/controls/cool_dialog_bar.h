// CoolDialogBar: a bar that hosts a dialog (the message log) and that the user can
// dock at any edge of the main window, float, resize by dragging its inner edge,
// close, and undock with a double click on its title. Docked at the top or bottom it
// keeps its title at the leading (left) side, like a gripper.
#pragma once

#include <QDockWidget>
#include <QSize>

class QMainWindow;

namespace mq::app {

class CoolDialogBar : public QDockWidget {
  Q_OBJECT
 public:
  static constexpr int kMinimumSize = 32;  // smallest docked width and height
  static constexpr int kEdgeWidth = 6;     // the sizing edge
  static constexpr int kBorderWidth = 3;   // the other sides

  // Hosts `dialog` (which becomes the bar's widget) and takes its size as the size of
  // the bar: w by h + 9 docked at the top or bottom, w + 9 by h at the left or right,
  // w by h floating.
  CoolDialogBar(const QString& title, QWidget* dialog, QMainWindow* parent);

  // The bar's size when docked in `area` (or floating for Qt::NoDockWidgetArea).
  QSize SizeFor(Qt::DockWidgetArea area) const;
  Qt::DockWidgetArea Area() const { return area_; }
  bool IsHorizontal() const { return area_ == Qt::TopDockWidgetArea || area_ == Qt::BottomDockWidgetArea; }
  // Docks a floating bar again, or floats a docked one.
  void ToggleDocking();

  QSize sizeHint() const override;

 private:
  void OnLocationChanged(Qt::DockWidgetArea area);

  QMainWindow* frame_;
  Qt::DockWidgetArea area_ = Qt::NoDockWidgetArea;
  QSize horizontal_{200, 200}, vertical_{200, 200}, floating_{200, 200};
};

}  // namespace mq::app
