/*
 * Gives a label the look of a link through its font, cursor and palette, and turns a left-button
 * release into clicked(). It opens nothing itself: whoever receives the signal opens the address
 * and calls SetVisited().
 */
#include "app/controls/link_label.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace mq::app {

const QColor LinkLabel::kBlue{0, 0, 255};
const QColor LinkLabel::kPurple{128, 0, 128};

bool OpenWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  SetVisited(false);
}

void LinkLabel::SetVisited(bool visited) {
  visited_ = visited;
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, visited ? kPurple : kBlue);
  setPalette(pal);
  update();
}

QColor LinkLabel::TextColor() const { return palette().color(QPalette::WindowText); }

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A press that is dragged off the label and released outside emits nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace mq::app
