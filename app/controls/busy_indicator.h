// BusyIndicator: the small animation that plays while the update check waits for the
// server: a ring of dots whose bright dot goes round.
#pragma once

#include <QTimer>
#include <QWidget>

namespace mq::app {

class BusyIndicator : public QWidget {
  Q_OBJECT
 public:
  explicit BusyIndicator(QWidget* parent = nullptr);
  void Play();
  void Stop();
  bool IsPlaying() const { return timer_.isActive(); }
  QSize sizeHint() const override { return {30, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer timer_;
  int frame_ = 0;
};

}  // namespace mq::app
