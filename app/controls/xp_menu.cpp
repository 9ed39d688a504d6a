/*
 * Gives menus a flat look with an image strip at the left, and puts toolbar images on the menu
 * items that run the same commands. The style is a proxy over Fusion: it sizes and paints menu
 * panels and items itself and passes everything else on. Sizing and painting split the item text
 * and reserve space by the same rules, so a change in one needs the matching change in the other.
 * One shared style object serves all menus, and the apply functions hang it on a menu and its
 * submenus.
 */
#include "app/controls/xp_menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QToolBar>

#include "app/controls/color_rules.h"

namespace mq::app {

namespace {

// Menus reached from a menu or menu bar, submenus included.
void CollectActions(QWidget* root, QList<QAction*>& out) {
  // Depth first, with a submenu's own action ahead of its contents. Separators are included, and
  // an action found in two menus is listed twice, so callers filter for themselves.
  for (QAction* a : root->actions()) {
    out.append(a);
    if (QMenu* sub = a->menu()) CollectActions(sub, out);
  }
}

void DrawCheckMark(QPainter* p, QPoint corner, const QColor& color) {
  // Seven vertical lines: a small tick.
  static const int from[7] = {2, 3, 4, 3, 2, 1, 0};
  static const int to[7] = {5, 6, 7, 6, 5, 4, 3};
  p->setPen(color);
  // Each column is three pixels high, as "to" is exclusive and drawLine paints both end points:
  // column 0 covers rows 2 to 4, column 2, the lowest, rows 4 to 6. The mark fills a 7 by 7 square
  // from the corner.
  for (int x = 0; x < 7; ++x) p->drawLine(corner.x() + x, corner.y() + from[x], corner.x() + x, corner.y() + to[x] - 1);
}

void DrawRadioDot(QPainter* p, QPoint corner, const QColor& color) {
  p->setPen(color);
  p->setBrush(color);
  // The outline adds one pixel to the 6 by 6 size, so the dot covers 7 by 7 pixels like the tick,
  // and the caller can centre both in the same way.
  p->drawEllipse(QRect(corner, QSize(6, 6)));
  p->setBrush(Qt::NoBrush);
}

}  // namespace

// QProxyStyle takes ownership of the Fusion style passed to it.
XPMenuStyle::XPMenuStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

// These colours are worked out from the palette on each call, so a changed palette shows at the
// next repaint.
QColor XPMenuStyle::MenuBackground(const QPalette& pal) { return DarkenColor(pal.color(QPalette::Base), 0.02); }
QColor XPMenuStyle::StripBackground(const QPalette& pal) { return LightenColor(pal.color(QPalette::Button), 0.25); }
QColor XPMenuStyle::SelectionColor(const QPalette& pal) { return LightenColor(pal.color(QPalette::Highlight), 0.85); }
// An unselected box uses the same tint as a selected row. On a selected row it needs the stronger
// 0.55, or it would vanish into the row's fill.
QColor XPMenuStyle::CheckedBoxColor(const QPalette& pal, bool selected) {
  return LightenColor(pal.color(QPalette::Highlight), selected ? 0.55 : 0.85);
}

int XPMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  switch (metric) {
    case PM_SmallIconSize: return kImageSize;
    // Room for the one pixel frame that drawPrimitive paints. With no horizontal margin the strip
    // reaches right up to that frame.
    case PM_MenuPanelWidth: return 1;
    case PM_MenuHMargin: return 0;
    case PM_MenuVMargin: return 1;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

QSize XPMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const {
  if (type != CT_MenuItem) return QProxyStyle::sizeFromContents(type, option, size, widget);
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (item == nullptr) return QProxyStyle::sizeFromContents(type, option, size, widget);
  // Width 0 leaves the menu's width to its other items.
  if (item->menuItemType == QStyleOptionMenuItem::Separator) return QSize(0, kSeparatorHeight);
  QFontMetrics fm(item->font);
  QString text = item->text;
  QString accel;
  // Qt puts the shortcut after a tab in the item's text; the two parts are measured apart.
  if (int tab = text.indexOf('\t'); tab >= 0) {
    accel = text.mid(tab + 1);
    text = text.left(tab);
  }
  // The ampersand marks the underlined letter and takes no room itself.
  int width = fm.horizontalAdvance(QString(text).remove('&')) + kImageSize + kStripMargin + 8;
  // 16 pixels separate the shortcut from the label and 16 more keep it off the right edge. A 60
  // pixel label with a 40 pixel shortcut gives 60 + 8 + 40 + 32 + 8 = 148, plus the image size and
  // the strip margin.
  if (!accel.isEmpty()) width += fm.horizontalAdvance(accel) + 16 + 16;
  if (item->menuItemType == QStyleOptionMenuItem::SubMenu) width += 16;
  int height = std::max(fm.height() + 6, kImageSize + kStripMargin);
  return QSize(width + 8, height);
}

void XPMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  if (element == PE_PanelMenu) {
    painter->fillRect(option->rect, MenuBackground(option->palette));
    return;
  }
  if (element == PE_FrameMenu) {
    painter->setPen(option->palette.color(QPalette::Dark));
    // drawRect with a one pixel pen reaches one pixel past the rectangle at the right and bottom,
    // so it is shrunk to stay inside.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void XPMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  if (element == CE_MenuItem) {
    // An option of another type falls through to the base style.
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
      DrawMenuItem(item, painter, widget);
      return;
    }
  }
  if (element == CE_MenuEmptyArea) {
    painter->fillRect(option->rect, MenuBackground(option->palette));
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

// Paints from back to front: row background, check box and image, then text and arrow. The painter
// is saved at the start, and both ways out must restore it.
void XPMenuStyle::DrawMenuItem(const QStyleOptionMenuItem* item, QPainter* p, const QWidget* widget) const {
  const QPalette& pal = item->palette;
  const QRect r = item->rect;
  const QColor menuBg = MenuBackground(pal);
  const QColor stripBg = StripBackground(pal);
  const QColor highlight = pal.color(QPalette::Highlight);
  const bool enabled = item->state & State_Enabled;
  // A grayed item is drawn as not selected.
  const bool selected = enabled && (item->state & State_Selected);
  const QRect strip(r.left(), r.top(), kStripWidth, r.height());
  p->save();

  if (item->menuItemType == QStyleOptionMenuItem::Separator) {
    p->fillRect(r, menuBg);
    p->fillRect(strip, stripBg);
    // A dark line with a light one just below gives an etched look. It starts to the right of the
    // strip, which runs on unbroken.
    const int y = r.top() + r.height() / 2;
    const int x0 = strip.right() + 1 + kStripMargin;
    p->setPen(pal.color(QPalette::Mid));
    p->drawLine(x0, y, r.right(), y);
    p->setPen(pal.color(QPalette::Light));
    p->drawLine(x0, y + 1, r.right(), y + 1);
    p->restore();
    return;
  }

  if (selected) {
    // The selection covers the strip as well, so the strip is painted only on unselected rows.
    p->fillRect(r, SelectionColor(pal));
    p->setPen(highlight);
    p->drawRect(r.adjusted(0, 0, -1, -1));
  } else {
    p->fillRect(r, menuBg);
    p->fillRect(strip, stripBg);
  }

  const QRect box(r.left() + 1, r.top() + 1, kStripWidth - 3, r.height() - 2);
  // The added 1 rounds an odd remainder up: 5 spare pixels put the image 3 from the left.
  const int ix = r.left() + (kStripWidth - kImageSize + 1) / 2;
  // In a row lower than the image, the image starts at the top edge and not above it.
  const int iy = r.top() + std::max(0, (r.height() - kImageSize + 1) / 2);
  const bool checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
  // An icon wins over the check mark: a checked item with an icon shows the framed box behind its
  // image and no tick or dot.
  if (!item->icon.isNull()) {
    QIcon::Mode mode = !enabled ? QIcon::Disabled : (selected ? QIcon::Active : QIcon::Normal);
    // Asks for the pixmap at the widget's screen scale, so it stays sharp on high density
    // displays.
    QPixmap pm = item->icon.pixmap(QSize(kImageSize, kImageSize), widget ? widget->devicePixelRatioF() : 1.0, mode);
    if (checked) {
      p->fillRect(box, CheckedBoxColor(pal, selected));
      p->setPen(highlight);
      p->drawRect(box.adjusted(0, 0, -1, -1));
      // On a checked item the image moves one pixel up and left, which lifts it off its box.
      p->drawPixmap(ix - 1, iy - 1, pm);
    } else {
      p->drawPixmap(ix, iy, pm);
    }
  } else if (checked) {
    p->fillRect(box, CheckedBoxColor(pal, selected));
    p->setPen(highlight);
    p->drawRect(box.adjusted(0, 0, -1, -1));
    // Centres the 7 pixel mark. In a box 21 wide the offset is 10 - 3 = 7, which leaves 7 pixels
    // on either side.
    QPoint corner(box.left() + std::max(0, box.width() / 2 - 3), box.top() + std::max(0, box.height() / 2 - 3));
    if (item->checkType == QStyleOptionMenuItem::Exclusive)
      DrawRadioDot(p, corner, pal.color(QPalette::WindowText));
    else
      DrawCheckMark(p, corner, pal.color(QPalette::WindowText));
  }

  // Enabled items take the Active colour group whatever the state of the window.
  QColor textColor = pal.color(QPalette::Active, QPalette::WindowText);
  if (!enabled) textColor = LightenColor(pal.color(QPalette::Disabled, QPalette::WindowText), 0.4);
  p->setPen(textColor);
  p->setFont(item->font);
  QRect textRect(r.left() + kStripWidth + 8, r.top() - 1, r.width() - kStripWidth - 8, r.height());
  QString text = item->text;
  QString accel;
  if (int tab = text.indexOf('\t'); tab >= 0) {
    accel = text.mid(tab + 1);
    text = text.left(tab);
  }
  const int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
  p->drawText(textRect, flags | Qt::AlignLeft, text);
  // The 16 pixels at the right are part of the 32 that sizeFromContents adds for a shortcut.
  if (!accel.isEmpty()) p->drawText(textRect.adjusted(0, 0, -16, 0), flags | Qt::AlignRight, accel);
  if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
    QStyleOption arrow(*item);
    // The arrow is 10 pixels wide and ends 5 short of the right edge, within the 16 that
    // sizeFromContents adds for a submenu.
    arrow.rect = QRect(r.right() - 14, r.top() + (r.height() - 10) / 2, 10, 10);
    QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, p, widget);
  }
  p->restore();
}

XPMenuStyle* SharedXPMenuStyle() {
  // QWidget::setStyle takes no ownership, so the application object owns the style. When the
  // application deletes it the QPointer turns null, and a later call builds a new one. The
  // application must exist before the first call.
  static QPointer<XPMenuStyle> style;
  if (style.isNull()) {
    style = new XPMenuStyle;
    style->setParent(qApp);
  }
  return style.data();
}

void ApplyXPMenuLook(QMenu* menu) {
  // The menu bar overload passes on the menu of every action, and that is null for an action
  // without one.
  if (menu == nullptr) return;
  menu->setStyle(SharedXPMenuStyle());
  for (QAction* a : menu->actions())
    if (QMenu* sub = a->menu()) ApplyXPMenuLook(sub);
  // Submenus added later get the look when their parent opens.
  if (!menu->property("mqXPMenuHooked").toBool()) {
    menu->setProperty("mqXPMenuHooked", true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
      for (QAction* a : menu->actions())
        if (QMenu* sub = a->menu(); sub && sub->style() != SharedXPMenuStyle()) ApplyXPMenuLook(sub);
    });
  }
}

void ApplyXPMenuLook(QMenuBar* bar) {
  if (bar == nullptr) return;
  // Only the drop-down menus get the style, while the bar keeps its own. There is no hook here, so
  // a menu added to the bar later needs another call.
  for (QAction* a : bar->actions()) ApplyXPMenuLook(a->menu());
}

// Returns the number of matches, not of changed icons: an item that is the button's own action is
// counted without being touched, and an item that matches two buttons counts twice and keeps the
// later icon.
int LoadToolbarImages(QWidget* menuOrBar, const QToolBar* toolbar) {
  if (menuOrBar == nullptr || toolbar == nullptr) return 0;
  QList<QAction*> items;
  CollectActions(menuOrBar, items);
  int changed = 0;
  for (QAction* button : toolbar->actions()) {
    // A button without an icon is passed over, or it would wipe the image of its menu item.
    if (button->isSeparator() || button->icon().isNull()) continue;
    for (QAction* item : items) {
      if (item->menu() != nullptr || item->isSeparator()) continue;
      // Empty names must not match each other, otherwise an unnamed button would give its icon to
      // every unnamed item.
      const bool same = item == button || (!button->objectName().isEmpty() && item->objectName() == button->objectName());
      if (!same) continue;
      if (item != button) item->setIcon(button->icon());
      ++changed;
    }
  }
  return changed;
}

int SetItemImage(QWidget* menuOrBar, const QString& commandName, const QIcon& icon, const QString& text) {
  if (menuOrBar == nullptr || commandName.isEmpty()) return 0;
  QList<QAction*> items;
  CollectActions(menuOrBar, items);
  int changed = 0;
  for (QAction* item : items) {
    // Unlike LoadToolbarImages, this also reaches actions that open a submenu. Every item with the
    // name is changed, and an empty text keeps the present caption.
    if (item->objectName() != commandName) continue;
    item->setIcon(icon);
    if (!text.isEmpty()) item->setText(text);
    ++changed;
  }
  return changed;
}

}  // namespace mq::app
