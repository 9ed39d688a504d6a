/*
 * Sorts the rows of a tree widget by its own comparison rules and keeps each row's number and tool
 * tips in the item's data, so that they move with it. Columns must exist before
 * InitColumnSortInfo() can give them records, and a column without a record can be neither typed
 * nor sorted. Header clicks and direct calls both end in SortColumn(), which orders the items with
 * CompareCells(). Tool tip events are answered from ToolTipAt(), which checks that the pointer is
 * on the text.
 */
#include "app/controls/tool_tip_list_ctrl.h"

#include <QDateTime>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLocale>
#include <QToolTip>
#include <QStyle>
#include <algorithm>
#include <cstring>

namespace mq::app {

namespace {

constexpr int kDataRole = Qt::UserRole + 1;
constexpr int kHasDataRole = Qt::UserRole + 2;
constexpr int kToolTipRole = Qt::UserRole + 3;

// The leading decimal integer of a text (blanks skipped, optional sign); 0 when none.
int64_t LeadingInteger(const QString& text) {
  QByteArray u = text.toUtf8();
  qsizetype i = 0;
  while (i < u.size() && (u[i] == ' ' || u[i] == '\t' || u[i] == '\n' || u[i] == '\r' || u[i] == '\v' || u[i] == '\f'))
    ++i;
  bool negative = false;
  // The index steps past the sign while testing it: "-3" gives -3, "+7" gives 7 and "12 rows"
  // gives 12.
  if (i < u.size() && (u[i] == '+' || u[i] == '-')) negative = u[i++] == '-';
  int64_t value = 0;
  for (; i < u.size() && u[i] >= '0' && u[i] <= '9'; ++i) {
    if (value > (INT64_MAX - 9) / 10) break;  // saturate instead of overflowing
    value = value * 10 + (u[i] - '0');
  }
  return negative ? -value : value;
}

// A date and time as the user's locale writes it (or ISO); invalid when it is none.
QDateTime ParseDate(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  QLocale locale = QLocale::system();
  // A two-digit year in the locale's format means 1970 to 2069.
  auto century = [](const QString& fmt, QDate d) {
    // Qt reads a two-digit year as 19yy, so 12 arrives as 1912 and becomes 2012, while 99 stays
    // 1999.
    return (fmt.contains("yy") && !fmt.contains("yyyy") && d.year() < 1970) ? d.addYears(100) : d;
  };
  // The first format that accepts the whole text wins. The locale's formats come before the fixed
  // patterns, so a text that fits both is read the locale's way. A date without a time counts as
  // midnight.
  for (auto format : {QLocale::ShortFormat, QLocale::LongFormat, QLocale::NarrowFormat}) {
    QDateTime dt = locale.toDateTime(t, format);
    if (dt.isValid()) return QDateTime(century(locale.dateTimeFormat(format), dt.date()), dt.time());
    QDate d = locale.toDate(t, format);
    if (d.isValid()) return QDateTime(century(locale.dateFormat(format), d), QTime(0, 0));
  }
  for (const char* f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-dd", "MM/dd/yyyy hh:mm:ss AP",
                        "M/d/yyyy h:mm:ss AP", "M/d/yyyy h:mm AP", "M/d/yyyy", "dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy"}) {
    QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
    if (dt.isValid()) return dt;
  }
  QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
  return iso;
}

}  // namespace

ToolTipListCtrl::ToolTipListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAlternatingRowColors(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSortingEnabled(false);  // the control sorts by its own rules
  // sectionClicked comes only from clickable sections. The arrow stays hidden until SortColumn()
  // has an order to show.
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(false);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { SortColumn(column, true); });
}

// Constructing the item with the list as parent appends it and makes the list its owner. The row
// stays last, and its index holds, until a sort or removal moves it.
int ToolTipListCtrl::AddRow(const QStringList& texts) {
  auto* item = new QTreeWidgetItem(this, texts);
  return indexOfTopLevelItem(item);
}

QString ToolTipListCtrl::ItemText(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->text(column) : QString();
}

// The pointer leads into sortInfo_, so it must not be kept across InitColumnSortInfo(), which may
// grow the vector.
ToolTipListCtrl::ColumnSortInfo* ToolTipListCtrl::Record(int column) {
  for (auto& r : sortInfo_)
    if (r.column == column) return &r;
  return nullptr;
}

const ToolTipListCtrl::ColumnSortInfo* ToolTipListCtrl::Record(int column) const {
  for (const auto& r : sortInfo_)
    if (r.column == column) return &r;
  return nullptr;
}

// Call it again after adding columns: records that exist keep their type and direction.
int ToolTipListCtrl::InitColumnSortInfo() {
  const int count = GetColumnCount();
  for (int c = 0; c < count; ++c)
    if (Record(c) == nullptr) sortInfo_.push_back({c, kReversible, kTypeText});
  return count;
}

int ToolTipListCtrl::SetColumnType(int column, uint32_t flags, uint32_t type) {
  if (column < 0) return 0;
  const int count = GetColumnCount();
  if (column >= count || (flags & (kAscending | kDescending | kReversible)) == 0) return count;
  ColumnSortInfo* r = Record(column);
  if (r == nullptr) return 0;
  // The flags are replaced whole, so a direction remembered from earlier sorts is lost. With
  // kReversible alone the next header click sorts ascending.
  r->flags = flags;
  r->type = type;
  return 1;
}

uint32_t ToolTipListCtrl::ColumnFlags(int column) const {
  const ColumnSortInfo* r = Record(column);
  return r ? r->flags : 0;
}

int ToolTipListCtrl::CompareCells(uint32_t type, const QString& a, const QString& b) {
  switch (type) {
    case kTypeNone:
      // Every pair counts as equal, so the stable sort leaves the rows where they are.
      return 0;
    case kTypeInteger: {
      int64_t x = LeadingInteger(a), y = LeadingInteger(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case kTypeDate: {
      QDateTime x = ParseDate(a), y = ParseDate(b);
      // Values that are no dates sort after every date, and equal among themselves,
      // so that the order is the same whichever way two rows are compared.
      if (!x.isValid() || !y.isValid()) return x.isValid() ? -1 : (y.isValid() ? 1 : 0);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    default: {
      // Bytes decide, so "10" comes before "9" and "B" before "a". When one text is the beginning
      // of the other, the shorter comes first.
      QByteArray x = a.toUtf8(), y = b.toUtf8();  // ordinal, case-sensitive
      int c = std::memcmp(x.constData(), y.constData(), static_cast<size_t>(std::min(x.size(), y.size())));
      if (c != 0) return c < 0 ? -1 : 1;
      return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
  }
}

int ToolTipListCtrl::SortColumn(int column, bool reverse) {
  ColumnSortInfo* r = Record(column);
  if (r == nullptr || (r->flags & (kAscending | kDescending | kReversible)) == 0) return 0;
  // A column with no direction yet starts as descending, so that the flip below makes its first
  // click ascending: flags 4 become 6, then 5. The next click turns 5 into 6, descending.
  if ((r->flags & kReversible) && !(r->flags & (kAscending | kDescending))) r->flags |= kDescending;
  if (reverse) r->flags ^= (kAscending | kDescending);
  sortColumn_ = column;
  const int direction = (r->flags & kAscending) ? 1 : -1;
  const uint32_t type = r->type;

  // The items themselves are taken out, not copied, which keeps their data and tool tips. Until
  // addTopLevelItems() hands them back, the list does not own them.
  QList<QTreeWidgetItem*> rows;
  while (topLevelItemCount() > 0) rows.append(takeTopLevelItem(0));
  // The direction is applied to the comparison instead of reversing the result, so equal rows keep
  // their present order both ways. Sorting by column 1 and then by column 0 leaves ties in column
  // 0 ordered by column 1.
  std::stable_sort(rows.begin(), rows.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    return direction * CompareCells(type, a->text(column), b->text(column)) < 0;
  });
  addTopLevelItems(rows);

  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column, (r->flags & kAscending) ? Qt::AscendingOrder : Qt::DescendingOrder);
  return 1;
}

void ToolTipListCtrl::SetItemDataEx(int row, uint32_t data) {
  if (QTreeWidgetItem* item = topLevelItem(row)) {
    item->setData(0, kDataRole, data);
    item->setData(0, kHasDataRole, true);
  }
}

// Gives 0 both for a row that does not exist and for one whose value was never set.
uint32_t ToolTipListCtrl::ItemData(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->data(0, kDataRole).toUInt() : 0;
}

void ToolTipListCtrl::SetItemToolTipText(int row, int column, const QString& text) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setData(column, kToolTipRole, text);
}

QString ToolTipListCtrl::GetItemToolTipText(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->data(column, kToolTipRole).toString() : QString();
}

void ToolTipListCtrl::DeleteAllToolTips() {
  for (int row = 0; row < topLevelItemCount(); ++row)
    for (int c = 0; c < columnCount(); ++c) topLevelItem(row)->setData(c, kToolTipRole, QVariant());
}

void ToolTipListCtrl::DeleteAllItems() { clear(); }

QString ToolTipListCtrl::ToolTipAt(const QPoint& viewportPos) const {
  QModelIndex index = indexAt(viewportPos);
  if (!index.isValid()) return {};
  QRect cell = visualRect(index);
  // Only over the text itself: from the cell's left padding to the end of its text.
  const int textWidth = fontMetrics().horizontalAdvance(index.data(Qt::DisplayRole).toString());
  const int padding = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  // With a padding of 3, a 40-pixel text in a 250-pixel cell gives a zone 46 pixels wide; in a
  // 30-pixel cell the zone ends with the cell.
  QRect label(cell.left(), cell.top(), std::min(cell.width(), textWidth + 2 * padding), cell.height());
  if (!label.contains(viewportPos)) return {};
  return index.data(kToolTipRole).toString();
}

// Tool tip events stop here, so the base class never shows a tip of its own. An empty text hides
// the tip left from the previous cell.
bool ToolTipListCtrl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QString text = ToolTipAt(help->pos());
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, viewport());
    return true;
  }
  return QTreeWidget::viewportEvent(event);
}

}  // namespace mq::app
