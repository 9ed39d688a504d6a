/*
 * Animates a ring of dots: a timer advances frame_ and requests a repaint, and paintEvent derives
 * each dot's shade from its distance behind the current frame.
 */
#include "app/controls/busy_indicator.h"

#include <QPainter>
#include <cmath>

namespace mq::app {

namespace {
constexpr int kDots = 8;
}

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] {
    frame_ = (frame_ + 1) % kDots;
    update();
  });
}

void BusyIndicator::Play() { timer_.start(); }

void BusyIndicator::Stop() {
  timer_.stop();
  // The timer no longer requests repaints, so this one is needed to turn the ring grey.
  update();
}

void BusyIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double side = std::min(width(), height());
  // Ring and dot radius add up to half the side: for 30 pixels, 11.25 + 3.75 = 15.
  const double radius = side / 2 - side / 8;
  const double dot = side / 8;
  const QPointF centre(width() / 2.0, height() / 2.0);
  for (int i = 0; i < kDots; ++i) {
    const double angle = 2 * M_PI * i / kDots;
    // Stopped, every dot is grey; playing, the current dot is dark and its trail fades.
    const int age = (frame_ - i + kDots) % kDots;
    // Shades run from 60 at age 0 to 228 at age 7.
    const int shade = IsPlaying() ? 60 + age * 24 : 200;
    p.setBrush(QColor(shade, shade, shade));
    p.drawEllipse(centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)), dot, dot);
  }
}

}  // namespace mq::app
