// The two rules from which the custom controls derive their colours from the
// palette: lighten moves each channel towards white, darken towards black, by a
// factor 0 < f <= 1 (any other factor leaves the colour as it is). Channels are
// truncated to whole numbers.
#pragma once

#include <QColor>

namespace mq::app {

inline QColor LightenColor(const QColor& c, double f) {
  if (!(f > 0.0 && f <= 1.0)) return c;
  auto ch = [f](int v) { return static_cast<int>(v + f * (255 - v)); };
  return QColor(ch(c.red()), ch(c.green()), ch(c.blue()), c.alpha());
}

inline QColor DarkenColor(const QColor& c, double f) {
  if (!(f > 0.0 && f <= 1.0)) return c;
  auto ch = [f](int v) { return static_cast<int>(v - f * v); };
  return QColor(ch(c.red()), ch(c.green()), ch(c.blue()), c.alpha());
}

}  // namespace mq::app
