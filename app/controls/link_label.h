// LinkLabel: a text that opens an address when clicked: underlined, blue, purple once
// opened (when it turns purple is the owner's choice), the hand cursor over it.
#pragma once

#include <QColor>
#include <QLabel>
#include <QUrl>
#include <functional>

namespace mq::app {

// Opens an address; the desktop's handler unless tests put in their own.
using UrlOpener = std::function<bool(const QUrl&)>;
bool OpenWithDesktop(const QUrl& url);

class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  static const QColor kBlue;    // RGB(0, 0, 255)
  static const QColor kPurple;  // RGB(128, 0, 128)

  explicit LinkLabel(const QString& text, QWidget* parent = nullptr);
  bool Visited() const { return visited_; }
  void SetVisited(bool visited);
  QColor TextColor() const;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool visited_ = false;
};

}  // namespace mq::app
