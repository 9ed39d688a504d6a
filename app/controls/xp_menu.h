// XPMenu: the look of the program's popup menus. Items show the 16 by 16 image of
// their command in a tinted strip at the left; the selected item is tinted and
// framed; checked items without an image show a check mark (or a radio dot in an
// exclusive group) in the image box; accelerator texts are right-aligned. The menu
// bar itself keeps the platform's look.
#pragma once

#include <QIcon>
#include <QProxyStyle>

class QAction;
class QStyleOptionMenuItem;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace mq::app {

class XPMenuStyle : public QProxyStyle {
  Q_OBJECT
 public:
  static constexpr int kImageSize = 16;
  static constexpr int kStripMargin = 7;
  static constexpr int kStripWidth = kImageSize + kStripMargin;  // 23
  static constexpr int kSeparatorHeight = 3;

  XPMenuStyle();

  // The colours of the look, from the palette.
  static QColor MenuBackground(const QPalette& pal);
  static QColor StripBackground(const QPalette& pal);
  static QColor SelectionColor(const QPalette& pal);
  static QColor CheckedBoxColor(const QPalette& pal, bool selected);

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;

 private:
  void DrawMenuItem(const QStyleOptionMenuItem* item, QPainter* p, const QWidget* widget) const;
};

// The one style instance shared by every menu of the process.
XPMenuStyle* SharedXPMenuStyle();

// Gives a popup menu and all its submenus (also those added later) the look.
void ApplyXPMenuLook(QMenu* menu);
// Gives every popup menu of a menu bar the look; the bar itself stays plain.
void ApplyXPMenuLook(QMenuBar* bar);

// Gives every menu command that is also on the toolbar the toolbar button's image:
// the same action, or an action with the same object name. Returns how many menu
// items got an image.
int LoadToolbarImages(QWidget* menuOrBar, const QToolBar* toolbar);
// Sets the image (and, when not empty, the text) of every item of a command, found by
// object name, in a menu tree. Returns how many items were changed.
int SetItemImage(QWidget* menuOrBar, const QString& commandName, const QIcon& icon, const QString& text = QString());

}  // namespace mq::app
