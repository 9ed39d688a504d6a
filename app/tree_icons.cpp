#include "app/tree_icons.h"

#include <QPainter>
#include <QPixmap>
#include <array>

namespace mq::app {

namespace {

struct Glyph {
  QColor fill;
  const char* text;
};

// One colour and a short mark per picture; the shapes follow the meaning of each index.
const std::array<Glyph, kTreeIconCount> kGlyphs = {{
    {QColor(70, 110, 190), "DB"},   // 0 database
    {QColor(60, 140, 200), ""},     // 1 table
    {QColor(60, 140, 200), "+"},    // 2 table with a plus
    {QColor(235, 190, 80), ""},     // 3 folder
    {QColor(120, 120, 120), "c"},   // 4 column
    {QColor(212, 170, 30), "K"},    // 5 primary key
    {QColor(50, 90, 210), "K"},     // 6 unique key
    {QColor(90, 150, 90), "I"},     // 7 index
    {QColor(160, 90, 160), "S"},    // 8 statistics
    {QColor(140, 140, 140), "F"},   // 9 foreign key
    {QColor(200, 80, 60), "C"},     // 10 constraint
    {QColor(40, 150, 150), "f"},    // 11 function
    {QColor(110, 110, 200), "T"},   // 12 user type
    {QColor(80, 120, 180), "V"},    // 13 view
    {QColor(80, 160, 110), "P"},    // 14 procedure
    {QColor(170, 110, 60), "R"},    // 15 rule
    {QColor(230, 150, 20), "!"},    // 16 trigger
    {QColor(110, 160, 60), "D"},    // 17 default
    {QColor(100, 100, 160), "#"},   // 18 sequence
    {QColor(90, 90, 90), "oo"},     // 19 synonym
}};

QPixmap Draw(int index) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const Glyph& g = kGlyphs[size_t(index)];
  if (index == 3) {  // folder
    p.setBrush(g.fill);
    p.setPen(g.fill.darker(140));
    p.drawRect(1, 5, 13, 9);
    p.drawRect(1, 3, 6, 2);
  } else if (index == 1 || index == 2) {  // table grid
    p.setBrush(Qt::white);
    p.setPen(g.fill.darker(130));
    p.drawRect(1, 2, 13, 11);
    p.fillRect(2, 3, 12, 3, g.fill);
    p.drawLine(1, 9, 14, 9);
    p.drawLine(7, 6, 7, 13);
  } else if (index == 0) {  // cylinder
    p.setBrush(g.fill);
    p.setPen(g.fill.darker(150));
    p.drawRect(2, 4, 11, 9);
    p.drawEllipse(2, 1, 11, 5);
    p.drawEllipse(2, 10, 11, 5);
  } else {
    p.setBrush(g.fill);
    p.setPen(g.fill.darker(150));
    p.drawRoundedRect(1, 1, 14, 14, 3, 3);
  }
  if (index == 2 || (index != 1 && index != 3 && index != 0)) {
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(index == 2 ? Qt::black : Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(g.text));
  }
  return pm;
}

}  // namespace

QIcon TreeIcon(int index) {
  static std::array<QIcon, kTreeIconCount> cache;
  if (index < 0 || index >= kTreeIconCount) return {};
  if (cache[size_t(index)].isNull()) cache[size_t(index)] = QIcon(Draw(index));
  return cache[size_t(index)];
}

}  // namespace mq::app
