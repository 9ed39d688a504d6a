/*
 * Checks the list's order for each value type, its header arrow, the results of the column calls,
 * and that row data and tool tips follow their rows. The tests fill a list, give its columns
 * records and then sort or query it. Those that depend on positions on the screen show the widget
 * and wait for it first. Column() reads the rows back from top to bottom, so an expected list is
 * the order after the sort.
 */
#include "app/controls/tool_tip_list_ctrl.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLocale>
#include <QTest>

namespace mq::app {
namespace {

using L = ToolTipListCtrl;

QStringList Column(const L& list, int column) {
  QStringList out;
  for (int r = 0; r < list.RowCount(); ++r) out << list.ItemText(r, column);
  return out;
}

// A list of one column holding `cells`, typed `type`.
void Fill(L& list, const QStringList& cells, uint32_t type) {
  // The order matters: records are made only for columns that exist, and a type can be set only on
  // a column with a record.
  list.setColumnCount(1);
  for (const QString& c : cells) list.AddRow({c});
  list.InitColumnSortInfo();
  // A new record is already reversible text, so only other types need the call.
  if (type != L::kTypeText) list.SetColumnType(0, L::kReversible, type);
}

// Each case sorts one list twice. The second sort starts from the ascending rows, so equal values
// must show the same order among themselves in both expected lists.
TEST(ToolTipListCtrlTest, SortsByNumberTextAndDate) {
  const QLocale loc = QLocale::system();
  // Dates written in the system locale's short format take the locale path of the parser on
  // whatever machine the test runs. The years used survive a two-digit format: 12 is read back as
  // 2012 and 99 as 1999.
  auto local = [&](int y, int m, int d, int h) {
    return loc.toString(QDateTime(QDate(y, m, d), QTime(h, 0)), QLocale::ShortFormat);
  };
  // Some expected orders follow from the parsed value: "abc" has no digits and counts as 0, so it
  // lands between "-3" and "+7". In the text cases the accented letter begins with byte C3 in
  // UTF-8 and so follows "z", which is 7A.
  struct Case {
    uint32_t type;
    QStringList cells;
    QStringList ascending;
    QStringList descending;
  } cases[] = {
      {L::kTypeInteger,
       {"10", "9", "-3", "abc", "+7", "100"},
       {"-3", "abc", "+7", "9", "10", "100"},
       {"100", "10", "9", "+7", "abc", "-3"}},
      {L::kTypeInteger, {"12 rows", "2 rows", " 5"}, {"2 rows", " 5", "12 rows"}, {"12 rows", " 5", "2 rows"}},
      {L::kTypeText,
       {"b", "B", "a", "A", "10", "9"},
       {"10", "9", "A", "B", "a", "b"},
       {"b", "a", "B", "A", "9", "10"}},
      {L::kTypeText, {"\u00e9", "z", "e"}, {"e", "z", "\u00e9"}, {"\u00e9", "z", "e"}},  // ordinal on UTF-8
      {L::kTypeDate,
       {"2012-05-01 00:00:00", "1899-12-29 18:00:00", "2012-05-01 13:00:00", "1899-12-29 06:00:00", "1996-07-04"},
       {"1899-12-29 06:00:00", "1899-12-29 18:00:00", "1996-07-04", "2012-05-01 00:00:00", "2012-05-01 13:00:00"},
       {"2012-05-01 13:00:00", "2012-05-01 00:00:00", "1996-07-04", "1899-12-29 18:00:00", "1899-12-29 06:00:00"}},
      {L::kTypeDate,
       {local(2012, 5, 1, 13), local(1999, 5, 1, 9), local(2012, 5, 1, 8)},
       {local(1999, 5, 1, 9), local(2012, 5, 1, 8), local(2012, 5, 1, 13)},
       {local(2012, 5, 1, 13), local(2012, 5, 1, 8), local(1999, 5, 1, 9)}},
      // Values that are no dates come after the dates, in their own order, both ways.
      {L::kTypeDate,
       {"not a date", "2001-01-01", "", "2000-01-01"},
       {"2000-01-01", "2001-01-01", "not a date", ""},
       {"not a date", "", "2001-01-01", "2000-01-01"}},
      {L::kTypeNone, {"b", "a", "c"}, {"b", "a", "c"}, {"b", "a", "c"}},
  };
  for (const Case& c : cases) {
    L list;
    Fill(list, c.cells, c.type);
    // The new record has no direction, so the first reversing sort is ascending and the second
    // descending.
    EXPECT_EQ(list.SortColumn(0, true), 1);
    EXPECT_EQ(Column(list, 0), c.ascending) << "type " << c.type << " " << c.cells.join('|').toStdString();
    list.SortColumn(0, true);
    EXPECT_EQ(Column(list, 0), c.descending) << "type " << c.type << " " << c.cells.join('|').toStdString();
  }
}

TEST(ToolTipListCtrlTest, HeaderClicksAlternateAndMoveTheArrow) {
  L list;
  list.setColumnCount(2);
  list.AddRow({"2", "x"});
  list.AddRow({"10", "y"});
  list.AddRow({"1", "z"});
  EXPECT_EQ(list.InitColumnSortInfo(), 2);
  EXPECT_EQ(list.SortColumn(0, true), 1);  // text column: ascending on the first click
  // Text order compares the first characters, so "10" precedes "2".
  EXPECT_EQ(Column(list, 0), (QStringList{"1", "10", "2"}));
  EXPECT_EQ(list.header()->sortIndicatorSection(), 0);
  EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::AscendingOrder);
  list.SortColumn(0, true);
  EXPECT_EQ(Column(list, 0), (QStringList{"2", "10", "1"}));
  EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::DescendingOrder);
  // Another column: the arrow moves there; the rows move as a whole.
  list.SortColumn(1, true);
  EXPECT_EQ(list.header()->sortIndicatorSection(), 1);
  EXPECT_EQ(list.SortedColumn(), 1);
  // Each column keeps its own direction, so column 1 starts ascending although column 0 was left
  // descending. The rows already read x, y, z and therefore stay in place.
  EXPECT_EQ(Column(list, 0), (QStringList{"2", "10", "1"}));
  EXPECT_EQ(Column(list, 1), (QStringList{"x", "y", "z"}));
}

TEST(ToolTipListCtrlTest, AClickOnTheHeaderSorts) {
  L list;
  list.setColumnCount(1);
  list.setHeaderLabels({"Size"});
  for (const char* s : {"30", "4", "200"}) list.AddRow({s});
  list.InitColumnSortInfo();
  list.SetColumnType(0, L::kReversible, L::kTypeInteger);
  list.resize(300, 200);
  list.show();
  // The header needs its final layout before a click position can be worked out from it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QHeaderView* h = list.header();
  // The middle of the section keeps the click away from its edges, where a press would begin a
  // resize.
  QPoint centre(h->sectionViewportPosition(0) + h->sectionSize(0) / 2, h->height() / 2);
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(Column(list, 0), (QStringList{"4", "30", "200"}));
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(Column(list, 0), (QStringList{"200", "30", "4"}));
}

TEST(ToolTipListCtrlTest, ColumnRecordsAndTheirResults) {
  L list;
  list.setColumnCount(3);
  EXPECT_EQ(list.SortColumn(0, true), 0);                       // no record yet
  // The column and the flags are valid here, so the 0 comes from the missing record alone.
  EXPECT_EQ(list.SetColumnType(1, L::kAscending, L::kTypeInteger), 0);  // no record
  EXPECT_EQ(list.InitColumnSortInfo(), 3);
  EXPECT_EQ(list.SetColumnType(-1, L::kAscending, L::kTypeInteger), 0);
  // This call and the next return the column count, 3, and leave the records as they were.
  EXPECT_EQ(list.SetColumnType(3, L::kAscending, L::kTypeInteger), 3);  // beyond the columns
  EXPECT_EQ(list.SetColumnType(1, 0, L::kTypeInteger), 3);              // no sort bit: unchanged
  EXPECT_EQ(list.ColumnFlags(1), L::kReversible);
  EXPECT_EQ(list.SetColumnType(1, L::kAscending, L::kTypeInteger), 1);
  EXPECT_EQ(list.ColumnFlags(1), L::kAscending);
  // A second InitColumnSortInfo keeps existing records.
  list.InitColumnSortInfo();
  EXPECT_EQ(list.ColumnFlags(1), L::kAscending);
}

TEST(ToolTipListCtrlTest, ItemDataAndToolTipsTravelWithTheirRows) {
  L list;
  list.setColumnCount(2);
  list.AddRow({"b", "2"});
  list.AddRow({"a", "1"});
  list.InitColumnSortInfo();
  list.SetItemDataEx(0, 22);
  list.SetItemDataEx(0, 20);  // replaces the stored value
  list.SetItemDataEx(1, 10);
  list.SetItemToolTipText(0, 1, "tip of b");
  const QString longTip(120, QChar('x'));
  list.SetItemToolTipText(1, 0, longTip);
  list.SortColumn(0, true);
  // The rows have changed places: "a" is now row 0 with 10, and "b" is row 1 with 20 and its tool
  // tip in column 1.
  EXPECT_EQ(list.ItemData(0), 10u);
  EXPECT_EQ(list.ItemData(1), 20u);
  EXPECT_EQ(list.GetItemToolTipText(1, 1), "tip of b");
  EXPECT_EQ(list.GetItemToolTipText(0, 0), longTip);  // kept whole
  EXPECT_EQ(list.GetItemToolTipText(0, 1), "");
  list.DeleteAllToolTips();
  EXPECT_EQ(list.GetItemToolTipText(1, 1), "");
  list.DeleteAllItems();
  EXPECT_EQ(list.RowCount(), 0);
  // The one sort above added kAscending to the initial kReversible, and deleting the rows does not
  // reset it.
  EXPECT_EQ(list.ColumnFlags(0), L::kAscending | L::kReversible);  // the records stay
}

TEST(ToolTipListCtrlTest, AToolTipShowsOnlyOverTheCellText) {
  L list;
  list.setColumnCount(2);
  // A column much wider than "ab" leaves empty space behind the text, where no tip may show.
  list.setColumnWidth(0, 250);
  list.AddRow({"ab", "c"});
  list.SetItemToolTipText(0, 0, "full path");
  list.resize(400, 200);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QRect cell = list.visualRect(list.model()->index(0, 0));
  // Three pixels in from the left still lies within the padding and the text.
  EXPECT_EQ(list.ToolTipAt(QPoint(cell.left() + 3, cell.center().y())), "full path");
  EXPECT_EQ(list.ToolTipAt(QPoint(cell.right() - 3, cell.center().y())), "");  // beyond the text
  QRect other = list.visualRect(list.model()->index(0, 1));
  EXPECT_EQ(list.ToolTipAt(QPoint(other.left() + 2, other.center().y())), "");  // no text stored
  // Forty pixels below the only row there is no item, so the index is invalid.
  EXPECT_EQ(list.ToolTipAt(QPoint(cell.left() + 3, cell.bottom() + 40)), "");   // no row
}

}  // namespace
}  // namespace mq::app
