// RecordTableModel: the record grid's rows, as they arrive from the worker in batches.
//
// Rows are kept in blocks of about Limits::blockRows rows. A block whose rows came
// from known data pages (a listing) keeps, besides its texts, the list of those pages;
// when the texts held pass Limits::budgetBytes, the blocks farthest from the rows the
// grid last showed lose their texts, and a block scrolled to again is read again from
// its pages on a thread of its own (RowBlockSource), then shown. So the memory of a
// listing stays under the budget whatever the number of rows, and every row stays
// reachable. Rows of unknown pages (AppendRows) are always kept.
//
// Within a block the texts are packed (a few bytes of bookkeeping per cell). A row
// with fewer texts than columns shows empty cells at its end; its cells never shift.
// A row whose block is being read shows empty cells until the block arrives.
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
#include <memory>
#include <string>
#include <vector>

#include "engine/reporter.h"

namespace mq::app {

class RecordTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Limits {
    // The most the rows' texts and bookkeeping may take (the block in hand and the one
    // in view are kept even beyond it).
    size_t budgetBytes = size_t(128) << 20;
    // A block closes at the first page boundary after this many rows.
    uint32_t blockRows = 4096;
  };

  explicit RecordTableModel(QObject* parent = nullptr);
  RecordTableModel(Limits limits, QObject* parent = nullptr);
  ~RecordTableModel() override;

  // Removes every row and sets the column headings.
  void Reset(const QStringList& headings);
  // Removes every row, keeps the headings. The memory goes back to the system.
  void ClearRows();
  // Appends rows of unknown pages, in order; the grid is told now, or within kShowInterval.
  void AppendRows(const std::vector<RowTexts>& rows);
  // Appends a listing's rows with their pages; the batch's source, when it has one,
  // reads them again.
  void AppendBatch(RowBatch& batch);
  // Tells the grid of every row stored so far.
  void ShowStoredRows();

  // The text of a cell ("" beyond a row's texts, and while its block is being read:
  // asking for it has the block read).
  std::string CellText(int64_t row, int column) const;
  // Rows stored; the grid may not show the last of them yet (rowCount()).
  int64_t RowCount() const { return rowCount_; }
  // Whether the texts of row are held now.
  bool RowHeld(int64_t row) const;
  // Waits (running the thread's events) until every block asked for has arrived.
  void WaitForReads();

  static constexpr std::chrono::milliseconds kShowInterval{100};
  // Bytes held for the rows: texts, bookkeeping and the blocks' page lists.
  size_t MemoryBytes() const { return heldBytes_ + indexBytes_; }
  const Limits& limits() const { return limits_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Block {
    int64_t firstRow = 0;
    uint32_t rows = 0;
    std::vector<RowSourcePage> pages;  // where its rows came from, in order
    bool pinned = false;               // holds rows of unknown pages: never dropped
    bool held = true;
    bool reading = false;
    std::string text;                  // the texts of its cells, one after another
    std::vector<uint32_t> cellEnd;     // end of each cell in text
    std::vector<uint32_t> rowCell;     // each row's first cell
    size_t Bytes() const { return text.capacity() + (cellEnd.capacity() + rowCell.capacity()) * sizeof(uint32_t); }
  };
  class Reader;

  void ResetRows();
  Block& OpenBlock(bool newPage);
  void AppendRow(Block& block, const RowTexts& row);
  void AfterAppend(size_t widestRow);
  void CloseBlock(Block& block);
  void Drop(Block& block);
  void DropFarBlocks();
  size_t BlockOf(int64_t row) const;
  void RequestRead(size_t at) const;
  void TakeRead(uint64_t generation, size_t at, std::vector<RowTexts>* rows);
  void Account(ptrdiff_t delta) { heldBytes_ = size_t(ptrdiff_t(heldBytes_) + delta); }

  Limits limits_;
  QStringList headings_;
  int widest_ = 0;
  std::vector<Block> blocks_;
  std::vector<size_t> heldBlocks_;  // indices of the blocks whose texts are held (not pinned)
  int64_t rowCount_ = 0;
  size_t heldBytes_ = 0;           // texts and bookkeeping of held blocks
  size_t indexBytes_ = 0;          // the blocks and their page lists
  mutable int64_t focusRow_ = 0;   // the row the grid asked for last
  std::shared_ptr<RowBlockSource> source_;
  std::unique_ptr<Reader> reader_;
  mutable int readsInFlight_ = 0;
  uint64_t generation_ = 0;        // of the rows: a read of earlier rows is dropped
  int64_t shownRows_ = 0;          // rows the grid knows of
  QElapsedTimer sinceShown_;       // since the grid last learnt of rows
  QTimer showTimer_;
};

}  // namespace mq::app
