// The right pane's three modes, the script box and the frame's bars.
#include "app/record_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <QTest>
#include <QTextCursor>

#include "app/app_object.h"
#include "app/main_frame.h"
#include "app/status_panes.h"

namespace mq::app {
namespace {

// Walks one view through the modes and checks after each change that only the children of the
// current mode exist.
TEST(RecordViewTest, ModesCreateAndDestroyTheirChildren) {
  RecordView view;
  view.resize(400, 300);
  view.show();
  EXPECT_EQ(view.DisplayMode(), RecordView::kSplash);
  EXPECT_EQ(view.Grid(), nullptr);
  EXPECT_EQ(view.ScriptBox(), nullptr);

  view.SetDisplayMode(RecordView::kGrid);
  ASSERT_NE(view.Grid(), nullptr);
  view.ResetGrid({"a", "b"});
  view.GridModel()->AppendRows({{"1", "2"}});
  // The layout places the grid while events run, so its geometry can be compared only after this.
  QApplication::processEvents();
  EXPECT_EQ(view.Grid()->columnWidth(0), 100);
  EXPECT_EQ(view.Grid()->geometry(), view.rect()) << "the grid fills the pane";
  view.resize(500, 350);
  QApplication::processEvents();
  EXPECT_EQ(view.Grid()->geometry(), view.rect());

  view.SetDisplayMode(RecordView::kScript);
  EXPECT_EQ(view.Grid(), nullptr);
  ASSERT_NE(view.ScriptBox(), nullptr);
  view.SetDisplayMode(RecordView::kGrid);
  ASSERT_NE(view.GridModel(), nullptr);
  // The row added above went with the first model; coming back to the mode does not restore it.
  EXPECT_EQ(view.GridModel()->rowCount(), 0) << "a new, empty grid";
  EXPECT_EQ(view.ScriptBox(), nullptr);

  view.SetDisplayMode(7);  // any other value does nothing
  EXPECT_EQ(view.DisplayMode(), RecordView::kGrid);
  view.SetDisplayMode(RecordView::kSplash);
  EXPECT_EQ(view.Grid(), nullptr);
}

// The start picture's gradient runs from white at its top to the orange at its bottom,
// in a pane shorter than the picture too (as at scale 1.5): its end is never cut off.
TEST(RecordViewTest, TheStartPicturesGradientEndsInsideThePane) {
  const QColor white(255, 255, 255), orange(249, 149, 64);
  // The colours may differ by 12 over the three channels together, since the outermost pixel rows
  // lie slightly inside the gradient's ends.
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
  };
  // The heights are above, at and below the picture's 300, which puts the last visible picture row
  // at 299, 299 and 179.
  for (const int height : {400, 300, 180}) {
    SCOPED_TRACE(height);
    RecordView view;
    view.resize(700, height);
    view.show();
    QApplication::processEvents();
    const QImage shown = view.grab().toImage();
    const int bottom = std::min(height, 300) - 1;
    const qreal ratio = shown.devicePixelRatio();
    // The grabbed image is in device pixels: at ratio 1.5 the logical row 179 is read at 268.
    auto at = [&](int x, int y) { return shown.pixelColor(int(x * ratio), int(y * ratio)); };
    EXPECT_TRUE(near(at(5, 0), white)) << at(5, 0).name().toStdString();
    EXPECT_TRUE(near(at(5, bottom), orange)) << at(5, bottom).name().toStdString();
    // Column 639 is the last of the picture; the pane is 60 pixels wider.
    EXPECT_TRUE(near(at(639, bottom), orange)) << at(639, bottom).name().toStdString();
  }
}

TEST(RecordViewTest, TheScriptBoxIsReadOnlyAndAKeyStartsAtTheTop) {
  RecordView view;
  view.show();
  view.SetDisplayMode(RecordView::kScript);
  view.ShowScript("create view v as\r\nselect 1");
  CMyRichEditCtl* box = view.ScriptBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->toPlainText(), "-- DDL script for selected item \n\ncreate view v as\nselect 1\n/\n");
  QTextCursor end = box->textCursor();
  end.movePosition(QTextCursor::End);
  box->setTextCursor(end);
  // From the end of the text Right could not move the caret, so position 1 shows that it was first
  // set to 0.
  QTest::keyClick(box, Qt::Key_Right);
  EXPECT_EQ(box->textCursor().position(), 1) << "the caret went to the start first";
  QTest::keyClick(box, Qt::Key_A);
  // The key sends the caret to the start, so a typed letter would appear right here.
  EXPECT_EQ(box->toPlainText().left(3), "-- ") << "typing changes nothing";
  // Heading red italic, script bold green.
  QTextCursor at(box->document());
  // A cursor reports the format of the character before it, so position 1 reads the heading's
  // first one. The heading and its two line breaks take 34 characters, which puts position 40
  // inside the script.
  at.setPosition(1);
  EXPECT_TRUE(at.charFormat().fontItalic());
  EXPECT_EQ(at.charFormat().foreground().color(), QColor(255, 0, 0));
  at.setPosition(40);
  EXPECT_EQ(at.charFormat().foreground().color(), QColor(0, 255, 0));
  EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
}

TEST(RecordViewTest, TheLogBarDocksAnywhereTheSearchBarNowhere) {
  // The frame is built on app, so app is declared first and outlives it.
  AppObject app;
  MainFrame frame(app);
  EXPECT_EQ(frame.LogBar()->allowedAreas(), Qt::AllDockWidgetAreas);
  EXPECT_TRUE(frame.LogBar()->features() & QDockWidget::DockWidgetFloatable);
  EXPECT_FALSE(frame.SearchBar()->isMovable());
  EXPECT_FALSE(frame.SearchBar()->isFloatable());
  EXPECT_EQ(AppObject::PumpWaitingMessages(), 1);
}

}  // namespace
}  // namespace mq::app
