/*
 * Tests the custom controls in three ways: by calling their rules directly, by sending events to
 * live widgets, and by grabbing a widget into an image and reading single pixels. Tests that
 * depend on a shown window wait until it is exposed and stop there if that fails. Sample points
 * are chosen from the controls' geometry, so a change to a margin or an edge width can require new
 * coordinates here.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QToolBar>

#include "app/controls/color_button.h"
#include "app/controls/color_rules.h"
#include "app/controls/cool_dialog_bar.h"
#include "app/controls/symbol_edit.h"
#include "app/controls/xp_menu.h"

namespace mq::app {
namespace {

TEST(ColorRulesTest, LightenAndDarkenTruncateAndIgnoreBadFactors) {
  // In the first row red goes from 0 to 127.5 and green from 100 to 177.5 when lightened by 0.5,
  // and truncation gives 127 and 177. The factors 0.0, 1.5 and -0.2 lie outside the accepted
  // range, so both functions must return the input colour.
  struct Case {
    QColor in;
    double f;
    QColor lighter, darker;
  } cases[] = {
      {QColor(0, 100, 255), 0.5, QColor(127, 177, 255), QColor(0, 50, 127)},
      {QColor(10, 20, 30), 1.0, QColor(255, 255, 255), QColor(0, 0, 0)},
      {QColor(10, 20, 30), 0.0, QColor(10, 20, 30), QColor(10, 20, 30)},
      {QColor(10, 20, 30), 1.5, QColor(10, 20, 30), QColor(10, 20, 30)},
      {QColor(10, 20, 30), -0.2, QColor(10, 20, 30), QColor(10, 20, 30)},
      {QColor(200, 200, 200), 0.02, QColor(201, 201, 201), QColor(196, 196, 196)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LightenColor(c.in, c.f), c.lighter) << c.f;
    EXPECT_EQ(DarkenColor(c.in, c.f), c.darker) << c.f;
  }
}

TEST(ColorButtonTest, GradientEndsFollowTheState) {
  ColorButton b("OK");
  EXPECT_EQ(b.LightColor(), QColor(255, 255, 255));
  EXPECT_EQ(b.NormalColor(), QColor(248, 118, 12));
  EXPECT_EQ(b.HoverColor(), QColor(249, 149, 64));
  using G = std::pair<QColor, QColor>;
  EXPECT_EQ(b.FaceGradient(), (G{QColor(255, 255, 255), QColor(248, 118, 12)}));
  // Sets the pressed state without a mouse event, so the gradient can be checked without showing
  // the button.
  b.setDown(true);
  EXPECT_EQ(b.FaceGradient(), (G{QColor(248, 118, 12), QColor(255, 255, 255)}));  // pressed: reversed
  b.setDown(false);
  b.setEnabled(false);
  EXPECT_EQ(b.FaceGradient(), (G{QColor(255, 255, 255), b.DisabledColor()}));
  b.setEnabled(true);
  b.SetGradientColors(QColor(255, 255, 255), QColor(0, 0, 255), QColor(0, 255, 0));
  // The pointer is not over the button, so the second colour given, the normal one, must be the
  // lower end and not the green hover colour.
  EXPECT_EQ(b.FaceGradient().second, QColor(0, 0, 255));
}

TEST(ColorButtonTest, PaintsTheGradientAndTracksThePointer) {
  QWidget host;
  host.resize(200, 100);
  auto* b = new ColorButton("", &host);  // no text: only the gradient
  b->setGeometry(10, 10, 100, 40);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QImage face = b->grab().toImage();
  // The button is 40 pixels high with an edge of 2, so the gradient covers rows 2 to 37. Rows 3
  // and 36 lie just inside its ends, which is why the colours are compared with a tolerance.
  QColor top = face.pixelColor(50, 3), bottom = face.pixelColor(50, 36);
  EXPECT_GT(top.green(), 240);  // near white at the top
  EXPECT_NEAR(bottom.red(), 248, 6);
  EXPECT_NEAR(bottom.green(), 118, 12);  // orange at the bottom
  // The pointer enters: the lighter orange; it leaves: the normal one again.
  QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
  // Delivered straight to the button, so the test does not depend on where the real pointer is.
  QApplication::sendEvent(b, &enter);
  EXPECT_TRUE(b->IsMouseOver());
  // 130 is the upper limit allowed above for the normal green (118 + 12), so a larger value shows
  // that the hover colour, with green 149, is in use.
  EXPECT_GT(b->grab().toImage().pixelColor(50, 36).green(), 130);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(b, &leave);
  EXPECT_FALSE(b->IsMouseOver());
}

TEST(ColorButtonTest, ADoubleClickCountsTwice) {
  ColorButton b("Go");
  b.resize(80, 30);
  b.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
  QSignalSpy clicks(&b, &QPushButton::clicked);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 1);
  // A double click as the system delivers it: press, release, double-click press, release.
  const QPointF at(10, 10);
  QTest::mousePress(&b, Qt::LeftButton, {}, at.toPoint());
  QTest::mouseRelease(&b, Qt::LeftButton, {}, at.toPoint());
  // Built by hand to deliver exactly one double-click press between the two releases.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, b.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&b, &dbl);
  QTest::mouseRelease(&b, Qt::LeftButton, {}, at.toPoint());
  // One click from before, one from the first press and release, and one from the double-click
  // press and its release.
  EXPECT_EQ(clicks.count(), 3);  // the double click is two clicks
}

TEST(SymbolEditTest, PromptShowsOnlyWhileEmptyAndUnfocused) {
  QWidget host;
  auto* edit = new SymbolEdit(&host);
  auto* other = new QLineEdit(&host);
  other->move(0, 40);
  edit->resize(200, 26);
  edit->SetPromptText("Search tree item");
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // Gives the focus to another field, because the prompt is expected only while the edit does not
  // have it.
  other->setFocus();
  EXPECT_TRUE(edit->PromptVisible());
  EXPECT_TRUE(edit->PromptFont().italic());
  EXPECT_EQ(edit->PromptFont().family(), "Times New Roman");
  EXPECT_EQ(edit->PromptColor(), QColor(127, 127, 127));
  // Grey prompt pixels are drawn.
  QImage withPrompt = edit->grab().toImage();
  edit->SetPromptText("");
  QImage without = edit->grab().toImage();
  // Nothing but the prompt text differs between the two images, so a difference means that the
  // prompt was painted.
  EXPECT_NE(withPrompt, without);
  edit->SetPromptText("Search tree item");

  QApplication::setActiveWindow(&host);
  edit->setFocus();
  // Some platforms refuse to activate the window, and then the edit never gets the focus; the
  // check is made only when it did.
  if (edit->hasFocus()) {
    EXPECT_FALSE(edit->PromptVisible());
  }
  other->setFocus();
  // The focus is elsewhere again, so this time the text alone must hide the prompt.
  edit->setText("Orders");
  EXPECT_FALSE(edit->PromptVisible());
}

TEST(SymbolEditTest, TheIconKeepsTheTextClearOfIt) {
  SymbolEdit edit;
  edit.resize(200, 26);
  EXPECT_FALSE(edit.HasSymbolIcon());
  QPixmap pm(16, 16);
  pm.fill(Qt::red);
  edit.SetSymbolIcon(QIcon(pm));
  EXPECT_TRUE(edit.HasSymbolIcon());
  EXPECT_TRUE(edit.actions().contains(edit.SymbolAction()));
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  // Long text does not run under the icon, whatever the font.
  edit.setText(QString(80, QChar('W')));
  // A larger font widens the text further and would expose a margin that fits only the default
  // font.
  QFont big = edit.font();
  big.setPointSize(big.pointSize() + 6);
  edit.setFont(big);
  QImage img = edit.grab().toImage();
  bool red = false;
  // Looks for one pure red pixel in the rightmost 50 columns. The icon is filled with red, so
  // finding one shows that the icon is drawn there and not completely covered by the long text.
  for (int x = 150; x < 200 && !red; ++x)
    for (int y = 0; y < 26 && !red; ++y) red = img.pixelColor(x, y) == QColor(Qt::red);
  EXPECT_TRUE(red);
  // A null icon stands for no icon and must clear the earlier one.
  edit.SetSymbolIcon(QIcon());
  EXPECT_FALSE(edit.HasSymbolIcon());
}

TEST(CoolDialogBarTest, SizesFromTheHostedDialog) {
  QMainWindow frame;
  frame.resize(800, 600);
  frame.setCentralWidget(new QWidget);
  // Created without a parent: the bar takes the dialog over as its widget, and the bar itself
  // belongs to the frame.
  auto* dialog = new QWidget;
  dialog->resize(150, 100);
  auto* bar = new CoolDialogBar("Marquon Tessaly SQL Recovery", dialog, &frame);
  // The border of 3 and the edge of 6 add 9 pixels across the docking direction: 100 + 9 = 109 in
  // height here, and 150 + 9 = 159 in width at the left side.
  EXPECT_EQ(bar->SizeFor(Qt::TopDockWidgetArea), QSize(150, 109));
  EXPECT_EQ(bar->SizeFor(Qt::BottomDockWidgetArea).height(), 109);
  EXPECT_EQ(bar->SizeFor(Qt::LeftDockWidgetArea), QSize(159, 100));
  // Floating, the bar has the dialog's own size with nothing added.
  EXPECT_EQ(bar->SizeFor(Qt::NoDockWidgetArea), QSize(150, 100));
  EXPECT_TRUE(bar->features() & QDockWidget::DockWidgetClosable);
  EXPECT_TRUE(bar->features() & QDockWidget::DockWidgetFloatable);
  EXPECT_EQ(bar->allowedAreas(), Qt::AllDockWidgetAreas);

  frame.addDockWidget(Qt::BottomDockWidgetArea, bar);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  EXPECT_EQ(bar->Area(), Qt::BottomDockWidgetArea);
  EXPECT_TRUE(bar->features() & QDockWidget::DockWidgetVerticalTitleBar);  // title at the leading side
  // Moving the same bar to a side must also take back the vertical title that the bottom position
  // had set.
  frame.addDockWidget(Qt::LeftDockWidgetArea, bar);
  EXPECT_EQ(bar->Area(), Qt::LeftDockWidgetArea);
  EXPECT_FALSE(bar->features() & QDockWidget::DockWidgetVerticalTitleBar);
  // The first call floats the docked bar and the second docks it again.
  bar->ToggleDocking();
  EXPECT_TRUE(bar->isFloating());
  bar->ToggleDocking();
  EXPECT_FALSE(bar->isFloating());
  EXPECT_GE(dialog->minimumWidth(), CoolDialogBar::kMinimumSize);
}

// Fills a style option by hand from the menu and the action, so that the style can be asked for an
// item's size without opening the menu.
QStyleOptionMenuItem ItemOption(const QMenu& menu, QAction* action) {
  QStyleOptionMenuItem opt;
  opt.initFrom(&menu);
  opt.font = menu.font();
  opt.text = action->text();
  opt.menuItemType = action->isSeparator() ? QStyleOptionMenuItem::Separator : QStyleOptionMenuItem::Normal;
  return opt;
}

TEST(XPMenuTest, MeasuresItemsAndSeparators) {
  QMenu menu;
  // The tab separates the label from the shortcut text, and the ampersand marks the mnemonic; the
  // width expected below therefore measures the two texts apart and leaves the ampersand out.
  QAction* open = menu.addAction("&Open...\tCtrl+O");
  QAction* sep = menu.addSeparator();
  ApplyXPMenuLook(&menu);
  XPMenuStyle* style = SharedXPMenuStyle();
  EXPECT_EQ(menu.style(), style);
  QStyleOptionMenuItem separator = ItemOption(menu, sep);
  QSize s = style->sizeFromContents(QStyle::CT_MenuItem, &separator, QSize(), &menu);
  EXPECT_EQ(s.height(), 3);
  QStyleOptionMenuItem item = ItemOption(menu, open);
  s = style->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(), &menu);
  // Height and width are lower bounds, as the font in use may need more room; the separator's
  // height is fixed and compared exactly.
  EXPECT_GE(s.height(), 23);
  QFontMetrics fm(menu.font());
  EXPECT_GE(s.width(), fm.horizontalAdvance("Open...") + 16 + 7 + 8 + fm.horizontalAdvance("Ctrl+O"));
}

TEST(XPMenuTest, DrawsTheStripTheBackgroundAndTheSelection) {
  QMenu menu;
  QPixmap pm(16, 16);
  pm.fill(Qt::red);
  menu.addAction(QIcon(pm), "Start Repair");
  QAction* log = menu.addAction("Message Log");
  log->setCheckable(true);
  log->setChecked(true);
  ApplyXPMenuLook(&menu);
  // The menu has to be open before the item rectangles and the grabbed image are used below.
  menu.popup(QPoint(0, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  const QPalette pal = menu.palette();
  QRect first = menu.actionGeometry(menu.actions()[0]);
  QImage img = menu.grab().toImage();
  // The left end of the item shows the strip and the right end the menu background, so the two
  // samples together prove that both areas are painted.
  EXPECT_EQ(img.pixelColor(first.left() + 1, first.top() + 1), XPMenuStyle::StripBackground(pal));
  EXPECT_EQ(img.pixelColor(first.right() - 2, first.center().y()), XPMenuStyle::MenuBackground(pal));
  EXPECT_EQ(img.pixelColor(first.left() + 11, first.center().y()), QColor(Qt::red));  // the image
  // A checked item without an image: the tinted box.
  QRect second = menu.actionGeometry(log);
  EXPECT_EQ(img.pixelColor(second.left() + 3, second.top() + 3), XPMenuStyle::CheckedBoxColor(pal, false));
  // Selected: the whole item in the selection colour.
  menu.setActiveAction(menu.actions()[0]);
  // The earlier image shows the menu without a selection, so a new one is grabbed after the active
  // item changes.
  img = menu.grab().toImage();
  EXPECT_EQ(img.pixelColor(first.right() - 3, first.center().y()), XPMenuStyle::SelectionColor(pal));
  menu.close();
}

TEST(XPMenuTest, ToolbarImagesGoToTheSameCommands) {
  QMenuBar bar;
  QMenu* file = bar.addMenu("&File");
  QAction* open = file->addAction("&Open");
  // The menu item and the toolbar button are separate actions that share this object name, which
  // ties them together as one command.
  open->setObjectName("Open");
  QAction* stopItem = file->addAction("&Stop");
  stopItem->setObjectName("Stop");
  QMenu* help = bar.addMenu("&Help");
  QAction* about = help->addAction("&About");
  QToolBar toolbar;
  QPixmap pm(16, 16);
  pm.fill(Qt::blue);
  QAction* openButton = toolbar.addAction(QIcon(pm), "Open");
  openButton->setObjectName("Open");
  toolbar.addAction(about);  // the same action in both
  toolbar.addAction(QIcon(pm), "Not in the menu")->setObjectName("Elsewhere");
  about->setIcon(QIcon(pm));
  // The two are Open, which has a counterpart of the same name in the toolbar, and About, whose
  // action sits in both places. Stop has no button and "Elsewhere" has no menu item, so neither
  // counts.
  EXPECT_EQ(LoadToolbarImages(&bar, &toolbar), 2);
  EXPECT_FALSE(open->icon().isNull());
  EXPECT_TRUE(stopItem->icon().isNull());
  // The result is the number of items changed; the call replaces the text along with the image.
  EXPECT_EQ(SetItemImage(&bar, "Stop", QIcon(pm), "S&top"), 1);
  EXPECT_FALSE(stopItem->icon().isNull());
  EXPECT_EQ(stopItem->text(), "S&top");
  ApplyXPMenuLook(&bar);
  // Applying the look to the bar must reach its menus, and they all get the one shared style
  // object.
  EXPECT_EQ(file->style(), SharedXPMenuStyle());
  EXPECT_EQ(help->style(), SharedXPMenuStyle());
  EXPECT_NE(bar.style(), SharedXPMenuStyle());  // the bar stays plain
}

}  // namespace
}  // namespace mq::app
