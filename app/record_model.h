// RecordTableModel: the record grid's rows, as they arrive from the worker in batches.
// Cell texts are kept packed in large text blocks (a few bytes of bookkeeping per cell),
// so memory follows the data, not the number of widgets or strings. A row with fewer
// texts than columns shows empty cells at its end; its cells never shift.
//
// Rows are stored as they arrive but shown to the grid at most every kShowInterval:
// each time the grid learns of new rows it repaints, and a fast listing would otherwise
// keep the window repainting.
#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/reporter.h"

namespace mq::app {

class RecordTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit RecordTableModel(QObject* parent = nullptr);

  // Removes every row and sets the column headings.
  void Reset(const QStringList& headings);
  // Removes every row, keeps the headings.
  void ClearRows();
  // Appends rows in order; the grid is told now, or within kShowInterval.
  void AppendRows(const std::vector<RowTexts>& rows);
  // Tells the grid of every row stored so far.
  void ShowStoredRows();

  // The text of a cell ("" beyond a row's texts).
  std::string CellText(int64_t row, int column) const;
  // Rows stored; the grid may not show the last of them yet (rowCount()).
  int64_t RowCount() const { return int64_t(rowStart_.size()); }

  static constexpr std::chrono::milliseconds kShowInterval{100};
  // Bytes held for the rows (texts and bookkeeping).
  size_t MemoryBytes() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Cell {
    uint32_t block;
    uint32_t offset;
    uint32_t length;
  };
  void AddText(const std::string& text);

  static constexpr size_t kBlockBytes = size_t(4) << 20;
  QStringList headings_;
  int widest_ = 0;
  std::vector<std::string> blocks_;
  // Deques grow by chunks: a million rows never move (or copy) what is already held.
  std::deque<Cell> cells_;
  std::deque<uint64_t> rowStart_;  // index of each row's first cell
  int64_t shownRows_ = 0;          // rows the grid knows of
  QElapsedTimer sinceShown_;       // since the grid last learnt of rows
  QTimer showTimer_;
};

}  // namespace mq::app
