#include "app/record_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

namespace mq::app {

RecordTableModel::RecordTableModel(QObject* parent) : QAbstractTableModel(parent) {
  showTimer_.setSingleShot(true);
  connect(&showTimer_, &QTimer::timeout, this, &RecordTableModel::ShowStoredRows);
}

void RecordTableModel::Reset(const QStringList& headings) {
  beginResetModel();
  showTimer_.stop();
  shownRows_ = 0;
  sinceShown_.invalidate();
  headings_ = headings;
  widest_ = 0;
  blocks_.clear();
  blocks_.shrink_to_fit();
  cells_ = {};
  rowStart_ = {};
  endResetModel();
}

void RecordTableModel::ClearRows() { Reset(headings_); }

void RecordTableModel::AddText(const std::string& text) {
  if (blocks_.empty() || blocks_.back().size() + text.size() > blocks_.back().capacity()) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlockBytes, text.size()));
  }
  std::string& block = blocks_.back();
  cells_.push_back({uint32_t(blocks_.size() - 1), uint32_t(block.size()), uint32_t(text.size())});
  block.append(text);
}

void RecordTableModel::AppendRows(const std::vector<RowTexts>& rows) {
  if (rows.empty()) return;
  int widest = widest_;
  for (const RowTexts& row : rows) widest = std::max(widest, int(row.size()));
  int oldColumns = columnCount();
  if (widest > std::max(widest_, int(headings_.size()))) {
    beginInsertColumns(QModelIndex(), oldColumns, widest - 1);
    widest_ = widest;
    endInsertColumns();
  }
  widest_ = std::max(widest_, widest);
  for (const RowTexts& row : rows) {
    rowStart_.push_back(cells_.size());
    for (const std::string& text : row) AddText(text);
  }
  const qint64 interval = kShowInterval.count();
  if (!sinceShown_.isValid() || sinceShown_.elapsed() >= interval) {
    ShowStoredRows();
  } else if (!showTimer_.isActive()) {
    showTimer_.start(int(interval - sinceShown_.elapsed()));
  }
}

void RecordTableModel::ShowStoredRows() {
  showTimer_.stop();
  sinceShown_.start();
  int64_t stored = std::min<int64_t>(RowCount(), INT32_MAX);
  if (stored <= shownRows_) return;
  beginInsertRows(QModelIndex(), int(shownRows_), int(stored - 1));
  shownRows_ = stored;
  endInsertRows();
}

std::string RecordTableModel::CellText(int64_t row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0) return {};
  uint64_t begin = rowStart_[size_t(row)];
  uint64_t end = size_t(row) + 1 < rowStart_.size() ? rowStart_[size_t(row) + 1] : cells_.size();
  if (begin + uint64_t(column) >= end) return {};
  const Cell& c = cells_[size_t(begin) + size_t(column)];
  return blocks_[c.block].substr(c.offset, c.length);
}

size_t RecordTableModel::MemoryBytes() const {
  size_t bytes = cells_.size() * sizeof(Cell) + rowStart_.size() * sizeof(uint64_t);
  for (const std::string& b : blocks_) bytes += b.capacity();
  return bytes;
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return int(shownRows_);
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return std::max(int(headings_.size()), widest_);
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    return QString::fromStdString(CellText(index.row(), index.column()));
  }
  if (role == Qt::BackgroundRole) {
    // Odd rows in the grid's orange tint, even rows white.
    return index.row() % 2 ? QBrush(QColor(252, 207, 167)) : QBrush(Qt::white);
  }
  return {};
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return section < headings_.size() ? headings_[section] : QString();
  return section + 1;
}

}  // namespace mq::app
