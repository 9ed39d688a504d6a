/*
 * Keeps the grid's rows as packed text in blocks and holds them within a memory budget. Appended
 * rows go into the last block; when the budget is passed, the blocks farthest from the row last
 * asked for lose their texts but keep their page list. Asking for a cell of such a block queues a
 * read on the Reader's thread, and TakeRead puts the rows back on the model's thread. The block
 * lists and counters belong to the model's thread; the Reader's queue is shared under a mutex.
 * Each reset raises a generation number, so that late reads are ignored.
 */
#include "app/record_model.h"

#include <malloc.h>

#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

namespace mq::app {

namespace {

// Row counts are left out on purpose: a page that goes on in the next batch has the same ids but
// its own count.
bool SamePage(const RowSourcePage& a, const RowSourcePage& b) {
  return a.fileId == b.fileId && a.pageId == b.pageId;
}

}  // namespace

// Reads blocks again on a thread of its own, the newest asked first: while the user
// scrolls, the blocks passed over are not worth the wait. Each block read is handed
// to the model's thread; a block given up for newer ones is handed over without rows.
class RecordTableModel::Reader {
 public:
  Reader(RecordTableModel* model, std::shared_ptr<RowBlockSource> source, uint64_t generation)
      : model_(model), source_(std::move(source)), generation_(generation), thread_([this] { Run(); }) {}
  // closing_ is set under the lock so that the thread cannot miss it between testing the condition
  // and going to sleep. Blocks still queued are not read; a read in progress is waited for.
  ~Reader() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      closing_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  void Ask(size_t block, std::vector<RowSourcePage> pages) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      asked_.push_back({block, std::move(pages)});
      // With eight blocks waiting, a ninth pushes out the oldest. It is still handed back, without
      // rows, so that the model clears its reading mark and can ask again. Hand only posts a call,
      // so it may run under the lock.
      if (asked_.size() > kMostAsked) {
        Hand(asked_.front().block, nullptr);
        asked_.pop_front();
      }
    }
    wake_.notify_one();
  }

 private:
  struct Asked {
    size_t block;
    std::vector<RowSourcePage> pages;
  };
  static constexpr size_t kMostAsked = 8;

  // The lambda takes copies and not this, because the Reader may be gone when the queued call
  // runs. The shared pointer keeps the rows alive until then.
  void Hand(size_t block, std::shared_ptr<std::vector<RowTexts>> rows) {
    RecordTableModel* model = model_;
    const uint64_t generation = generation_;
    QMetaObject::invokeMethod(
        model, [model, generation, block, rows] { model->TakeRead(generation, block, rows.get()); },
        Qt::QueuedConnection);
  }

  void Run() {
    while (true) {
      Asked next;
      {
        std::unique_lock<std::mutex> lock(mu_);
        wake_.wait(lock, [&] { return closing_ || !asked_.empty(); });
        if (closing_) return;
        // Taken from the back, the newest. The lock ends with this scope, so Ask does not have to
        // wait while pages are read.
        next = std::move(asked_.back());
        asked_.pop_back();
      }
      Hand(next.block, std::make_shared<std::vector<RowTexts>>(source_->ReadRows(next.pages)));
    }
  }

  RecordTableModel* model_;
  std::shared_ptr<RowBlockSource> source_;
  uint64_t generation_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Asked> asked_;
  bool closing_ = false;
  std::thread thread_;  // last: starts when the rest is ready
};

RecordTableModel::RecordTableModel(QObject* parent) : RecordTableModel(Limits(), parent) {}

RecordTableModel::RecordTableModel(Limits limits, QObject* parent) : QAbstractTableModel(parent), limits_(limits) {
  // With 0 rows to a block, a block would count as full before its first row.
  limits_.blockRows = std::max<uint32_t>(1, limits_.blockRows);
  showTimer_.setSingleShot(true);
  connect(&showTimer_, &QTimer::timeout, this, &RecordTableModel::ShowStoredRows);
}

// However the grid lets go of its rows (another file, a click on the root or on a
// script object), their memory goes back to the system.
RecordTableModel::~RecordTableModel() { ResetRows(); }

// The reader goes first, since its thread uses the source. Calls it had already posted may still
// arrive, and the raised generation makes TakeRead drop them. Swapping with empty vectors gives up
// their capacity, which clear() would keep.
void RecordTableModel::ResetRows() {
  reader_.reset();  // waits for a read in progress: its pages may belong to a file about to close
  source_.reset();
  ++generation_;
  readsInFlight_ = 0;
  showTimer_.stop();
  shownRows_ = 0;
  sinceShown_.invalidate();
  widest_ = 0;
  std::vector<Block>().swap(blocks_);
  std::vector<size_t>().swap(heldBlocks_);
  rowCount_ = 0;
  heldBytes_ = 0;
  indexBytes_ = 0;
  focusRow_ = 0;
  // Freed blocks go back to the system, not only to the allocator's free lists.
  malloc_trim(0);
}

void RecordTableModel::Reset(const QStringList& headings) {
  beginResetModel();
  ResetRows();
  headings_ = headings;
  endResetModel();
}

// Passes headings_ to a function that assigns it to itself; this works because ResetRows leaves
// the headings alone.
void RecordTableModel::ClearRows() { Reset(headings_); }

// A full block is closed only where a new page begins, so it can grow past blockRows. With
// blockRows 100 and pages of 60 rows, the second page still joins the block, making 120, and the
// third opens a new one. The reference holds only until the next block is added.
RecordTableModel::Block& RecordTableModel::OpenBlock(bool newPage) {
  if (!blocks_.empty()) {
    Block& last = blocks_.back();
    if (last.rows < limits_.blockRows || !newPage) return last;
    CloseBlock(last);
  }
  const size_t before = blocks_.capacity();
  Block block;
  block.firstRow = rowCount_;
  blocks_.push_back(std::move(block));
  indexBytes_ += (blocks_.capacity() - before) * sizeof(Block);
  // The block before the new one becomes a candidate for dropping only now; the last block, still
  // being filled, is not in the list.
  if (blocks_.size() > 1) heldBlocks_.push_back(blocks_.size() - 2);
  return blocks_.back();
}

void RecordTableModel::CloseBlock(Block& block) {
  const size_t before = block.Bytes();
  block.text.shrink_to_fit();
  block.cellEnd.shrink_to_fit();
  block.rowCell.shrink_to_fit();
  Account(ptrdiff_t(block.Bytes()) - ptrdiff_t(before));
}

// A block is one string with two indexes: cellEnd holds where each cell's text ends, rowCell the
// number of each row's first cell. The rows {"ab", "c"} and {"d"} give text "abcd", cellEnd {2, 3,
// 4} and rowCell {0, 2}.
void RecordTableModel::AppendRow(Block& block, const RowTexts& row) {
  const size_t before = block.Bytes();
  block.rowCell.push_back(uint32_t(block.cellEnd.size()));
  for (const std::string& text : row) {
    // A cell past 4 GiB of texts in one block stays empty rather than wrap.
    if (block.text.size() + text.size() <= std::numeric_limits<uint32_t>::max()) block.text.append(text);
    block.cellEnd.push_back(uint32_t(block.text.size()));
  }
  ++block.rows;
  ++rowCount_;
  Account(ptrdiff_t(block.Bytes()) - ptrdiff_t(before));
}

void RecordTableModel::AppendRows(const std::vector<RowTexts>& rows) {
  if (rows.empty()) return;
  size_t widest = 0;
  for (const RowTexts& row : rows) {
    Block& block = OpenBlock(true);
    // These rows come without pages to read them from again, so their block must not be dropped.
    block.pinned = true;
    AppendRow(block, row);
    widest = std::max(widest, row.size());
  }
  AfterAppend(widest);
}

void RecordTableModel::AppendBatch(RowBatch& batch) {
  if (batch.source) {
    source_ = std::move(batch.source);
    reader_ = std::make_unique<Reader>(this, source_, generation_);
  }
  if (batch.rows.empty()) return;
  size_t widest = 0, next = 0;
  for (const RowSourcePage& page : batch.pages) {
    // Without a file id or a source the rows cannot be read again; their block is pinned instead.
    const bool known = page.fileId != 0 && source_;
    for (uint32_t k = 0; k < page.rows && next < batch.rows.size(); ++k, ++next) {
      // A block ends between pages only: a page read again fills one block.
      bool newPage = k == 0 && (blocks_.empty() || blocks_.back().pages.empty() ||
                                !SamePage(blocks_.back().pages.back(), page));
      Block& block = OpenBlock(newPage || !known);
      if (!known) {
        block.pinned = true;
      } else if (k == 0) {
        if (!newPage) {
          // The page began in an earlier batch: 30 rows then and 20 now make one entry of 50, not
          // two entries that would read the page twice.
          block.pages.back().rows += page.rows;
        } else {
          const size_t before = block.pages.capacity();
          block.pages.push_back(page);
          indexBytes_ += (block.pages.capacity() - before) * sizeof(RowSourcePage);
        }
      }
      AppendRow(block, batch.rows[next]);
      widest = std::max(widest, batch.rows[next].size());
    }
  }
  AfterAppend(widest);
}

void RecordTableModel::AfterAppend(size_t widestRow) {
  int widest = int(std::min<size_t>(widestRow, size_t(INT32_MAX)));
  if (widest > std::max(widest_, int(headings_.size()))) {
    // columnCount() still gives the old width here, so widest_ may change only after this call.
    // With 3 headings and a first row of 5 cells, columns 3 to 4 are inserted.
    beginInsertColumns(QModelIndex(), columnCount(), widest - 1);
    widest_ = widest;
    endInsertColumns();
  }
  widest_ = std::max(widest_, widest);
  DropFarBlocks();
  const qint64 interval = kShowInterval.count();
  // The view is told of new rows at most once per interval, and at once after a reset. Otherwise
  // the timer is set for the time left, so the last rows appear even if no batch follows.
  if (!sinceShown_.isValid() || sinceShown_.elapsed() >= interval) {
    ShowStoredRows();
  } else if (!showTimer_.isActive()) {
    showTimer_.start(int(interval - sinceShown_.elapsed()));
  }
}

// Only the texts and their indexes go. firstRow, rows and pages stay, so rows keep their numbers
// and the block can be read again.
void RecordTableModel::Drop(Block& block) {
  Account(-ptrdiff_t(block.Bytes()));
  std::string().swap(block.text);
  std::vector<uint32_t>().swap(block.cellEnd);
  std::vector<uint32_t>().swap(block.rowCell);
  block.held = false;
}

void RecordTableModel::DropFarBlocks() {
  while (MemoryBytes() > limits_.budgetBytes) {
    // The held block farthest from the rows in view; never the one in view.
    size_t farthest = heldBlocks_.size();
    int64_t farthestDistance = 0;
    for (size_t i = 0; i < heldBlocks_.size(); ++i) {
      const Block& b = blocks_[heldBlocks_[i]];
      if (b.pinned) continue;
      const int64_t last = b.firstRow + int64_t(b.rows) - 1;
      // Counted in rows: for a block of rows 100 to 199, focus 250 gives 51, focus 40 gives 60,
      // and a focus inside gives 0, which is never chosen.
      const int64_t distance = focusRow_ < b.firstRow ? b.firstRow - focusRow_ : focusRow_ > last ? focusRow_ - last : 0;
      if (distance > farthestDistance) {
        farthestDistance = distance;
        farthest = i;
      }
    }
    // Nothing left but pinned blocks and the one in view: memory may then stay over the budget.
    if (farthest == heldBlocks_.size()) return;
    Drop(blocks_[heldBlocks_[farthest]]);
    heldBlocks_[farthest] = heldBlocks_.back();
    heldBlocks_.pop_back();
  }
}

void RecordTableModel::ShowStoredRows() {
  showTimer_.stop();
  sinceShown_.start();
  // Qt numbers rows with int, so rows past INT32_MAX are stored but not shown.
  int64_t stored = std::min<int64_t>(RowCount(), INT32_MAX);
  if (stored <= shownRows_) return;
  beginInsertRows(QModelIndex(), int(shownRows_), int(stored - 1));
  shownRows_ = stored;
  endInsertRows();
}

// Finds the first block that starts after the row and steps back one. With blocks starting at 0,
// 100 and 250, row 120 gives block 1. The row must exist, or the step back could leave the list.
size_t RecordTableModel::BlockOf(int64_t row) const {
  auto it = std::upper_bound(blocks_.begin(), blocks_.end(), row,
                             [](int64_t r, const Block& b) { return r < b.firstRow; });
  return size_t(it - blocks_.begin()) - 1;
}

bool RecordTableModel::RowHeld(int64_t row) const {
  if (row < 0 || row >= RowCount()) return false;
  return blocks_[BlockOf(row)].held;
}

void RecordTableModel::RequestRead(size_t index) const {
  // data() is const for the view; asking for a block changes what the model holds,
  // not what it shows.
  auto* self = const_cast<RecordTableModel*>(this);
  Block& block = self->blocks_[index];
  // The reading mark keeps repeated paints of the same cells from queuing the block again.
  if (block.held || block.reading || !reader_) return;
  block.reading = true;
  ++readsInFlight_;
  reader_->Ask(index, block.pages);
}

void RecordTableModel::TakeRead(uint64_t generation, size_t at, std::vector<RowTexts>* rows) {
  // Tested before the count is lowered: ResetRows has already set it to 0 for reads of an older
  // generation.
  if (generation != generation_ || at >= blocks_.size()) return;
  --readsInFlight_;
  Block& block = blocks_[at];
  block.reading = false;
  if (!rows || block.held) return;  // given up for newer blocks: asked again when shown
  block.held = true;
  block.rows = 0;
  rowCount_ -= int64_t(rows->size());  // AppendRow counts them again
  block.text.reserve([&] {
    size_t n = 0;
    for (const RowTexts& r : *rows)
      for (const std::string& t : r) n += t.size();
    return n;
  }());
  for (const RowTexts& row : *rows) AppendRow(block, row);
  CloseBlock(block);
  heldBlocks_.push_back(at);
  DropFarBlocks();
  const int64_t first = block.firstRow, last = std::min<int64_t>(first + block.rows, shownRows_) - 1;
  // DropFarBlocks may just have dropped this very block, and rows not yet announced to the view
  // must not be reported as changed.
  if (block.held && last >= first) emit dataChanged(index(int(first), 0), index(int(last), columnCount() - 1));
}

void RecordTableModel::WaitForReads() {
  while (readsInFlight_ > 0) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

std::string RecordTableModel::CellText(int64_t row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0) return {};
  // The row last asked for stands for the place in view, from which DropFarBlocks measures.
  focusRow_ = row;
  const size_t at = BlockOf(row);
  const Block& block = blocks_[at];
  if (!block.held) {
    RequestRead(at);
    // The cell stays empty until TakeRead signals the change and the view asks again.
    return {};
  }
  const size_t r = size_t(row - block.firstRow);
  const size_t cell = size_t(block.rowCell[r]) + size_t(column);
  const size_t end = r + 1 < block.rowCell.size() ? block.rowCell[r + 1] : block.cellEnd.size();
  // A row shorter than the grid is wide would otherwise run on into the next row's cells.
  if (cell >= end) return {};
  const size_t from = cell == 0 ? 0 : block.cellEnd[cell - 1];
  return block.text.substr(from, block.cellEnd[cell] - from);
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Shown rows, not stored ones: the view may count only rows announced through beginInsertRows.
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
  // Rows can be wider than the headings; the extra columns get an empty title.
  if (orientation == Qt::Horizontal) return section < headings_.size() ? headings_[section] : QString();
  return section + 1;
}

}  // namespace mq::app
