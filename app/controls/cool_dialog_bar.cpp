/*
 * Hosts a dialog in a dock widget and keeps one size for each kind of position, computed once in
 * the constructor. Qt's docking signals update area_, from which sizeHint, the title's direction
 * and the requested dock size follow.
 */
#include "app/controls/cool_dialog_bar.h"

#include <QMainWindow>

namespace mq::app {

CoolDialogBar::CoolDialogBar(const QString& title, QWidget* dialog, QMainWindow* parent)
    : QDockWidget(title, parent), frame_(parent) {
  setObjectName("CCoolDialogBar");
  setAllowedAreas(Qt::AllDockWidgetAreas);
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  // Read before setWidget, after which the bar's layout decides the dialog's size.
  QSize d = dialog->size();
  if (!d.isValid() || d.isEmpty()) d = dialog->sizeHint();
  // 3 + 6 = 9 pixels, added to the height for top and bottom and to the width for the sides.
  const int extra = kBorderWidth + kEdgeWidth;
  horizontal_ = QSize(d.width(), d.height() + extra);
  vertical_ = QSize(d.width() + extra, d.height());
  floating_ = d;
  setWidget(dialog);
  dialog->setMinimumSize(kMinimumSize, kMinimumSize);
  connect(this, &QDockWidget::dockLocationChanged, this, &CoolDialogBar::OnLocationChanged);
  connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
    if (floating) {
      area_ = Qt::NoDockWidgetArea;
      resize(floating_);
    }
  });
}

QSize CoolDialogBar::SizeFor(Qt::DockWidgetArea area) const {
  switch (area) {
    case Qt::TopDockWidgetArea:
    case Qt::BottomDockWidgetArea: return horizontal_;
    case Qt::LeftDockWidgetArea:
    case Qt::RightDockWidgetArea: return vertical_;
    // Covers Qt::NoDockWidgetArea, the value of area_ while floating.
    default: return floating_;
  }
}

QSize CoolDialogBar::sizeHint() const { return SizeFor(area_); }

void CoolDialogBar::ToggleDocking() { setFloating(!isFloating()); }

void CoolDialogBar::OnLocationChanged(Qt::DockWidgetArea area) {
  // Keeps a floating bar's area_ at Qt::NoDockWidgetArea.
  if (isFloating()) return;
  // Must precede the IsHorizontal calls below, which read area_.
  area_ = area;
  // Docked at the top or bottom, the title runs down the leading side.
  QDockWidget::DockWidgetFeatures f = features();
  if (IsHorizontal())
    f |= QDockWidget::DockWidgetVerticalTitleBar;
  else
    f &= ~QDockWidget::DockWidgetVerticalTitleBar;
  setFeatures(f);
  if (frame_ != nullptr) {
    // Only the size across the docking edge is requested: the height at top or bottom, the width
    // at a side.
    QSize s = SizeFor(area);
    if (IsHorizontal())
      frame_->resizeDocks({this}, {s.height()}, Qt::Vertical);
    else
      frame_->resizeDocks({this}, {s.width()}, Qt::Horizontal);
  }
}

}  // namespace mq::app
