// ToolTipListCtrl: a report-style list whose columns sort on a header click, each
// by its own kind of value (integer, text or date), and whose cells can carry tool
// tips of their own, shown only while the pointer is over the cell's text. Rows are
// coloured alternately.
#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <cstdint>
#include <vector>

namespace mq::app {

class ToolTipListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  // Sort flags of a column.
  static constexpr uint32_t kAscending = 1, kDescending = 2, kReversible = 4;
  // Value types of a column; any other value compares as text.
  static constexpr uint32_t kTypeNone = 0, kTypeInteger = 1, kTypeText = 2, kTypeDate = 3;

  explicit ToolTipListCtrl(QWidget* parent = nullptr);

  // Rows and cells.
  int AddRow(const QStringList& texts);
  QString ItemText(int row, int column) const;
  int RowCount() const { return topLevelItemCount(); }
  int GetColumnCount() const { return columnCount(); }

  // Gives every column without a sort record one (reversible, text); returns the
  // column count.
  int InitColumnSortInfo();
  // Negative column: 0. A column beyond the last, or flags without any sort bit: the
  // column count, nothing changed. A column without record: 0. Otherwise 1.
  int SetColumnType(int column, uint32_t flags, uint32_t type);
  uint32_t ColumnFlags(int column) const;
  // Sorts the rows by the column (reverse: flip the direction first). 0 when the
  // column has no record, else 1. The header shows the direction's arrow.
  int SortColumn(int column, bool reverse);
  int SortedColumn() const { return sortColumn_; }

  // Compares two cell texts as a column of this type compares them: <0, 0, >0.
  static int CompareCells(uint32_t type, const QString& a, const QString& b);

  // The caller's 32-bit value of a row.
  void SetItemDataEx(int row, uint32_t data);
  uint32_t ItemData(int row) const;

  // Tool tips travel with their rows when the list is sorted.
  void SetItemToolTipText(int row, int column, const QString& text);
  QString GetItemToolTipText(int row, int column) const;
  void DeleteAllToolTips();
  // Deletes the rows and their tool tips; the column records stay.
  void DeleteAllItems();

  // The tool tip at a point of the viewport: empty unless the point is on a cell's text.
  QString ToolTipAt(const QPoint& viewportPos) const;

 protected:
  bool viewportEvent(QEvent* event) override;

 private:
  struct ColumnSortInfo {
    int column = 0;
    uint32_t flags = kReversible;
    uint32_t type = kTypeText;
  };
  ColumnSortInfo* Record(int column);
  const ColumnSortInfo* Record(int column) const;

  std::vector<ColumnSortInfo> sortInfo_;
  int sortColumn_ = -1;
};

}  // namespace mq::app
