// Decodes the rows of data pages on worker threads while the table row reader walks
// the IAM pages: pages go in in reader order and their rows come out in the same
// order. Each worker has its own decoder; damage that a worker finds is handed back
// with its page and reported by the reader's thread, in page order. Used for listing,
// where converting every value to text is the bulk of the work.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/reporter.h"
#include "rows/page_records.h"
#include "rows/row_decoder.h"

namespace mq {

struct StructTable;
class TablePageSource;

// Decoded rows' grid texts packed in one buffer: a worker's group keeps its buffer
// from one use to the next, so the texts a worker decodes grow no heap of its own; each
// row becomes a RowTexts again on the thread that hands it on.
class PackedRows {
 public:
  // Appends the texts of row.
  void Add(const RowTexts& row);
  size_t size() const { return rowEnds_.size(); }
  // The texts of row k, with the room for exactly its texts (as a decoder gives it).
  RowTexts Row(size_t k) const;
  // The bytes of the rows' texts as a grid batch counts them (GridRowBytes).
  size_t gridBytes() const { return gridBytes_; }
  // Drops the rows; the buffers keep their room, up to kKeptTextBytes of texts (a group
  // of rare long values does not hold its room for the rest of the read).
  void Clear();
  static constexpr size_t kKeptTextBytes = size_t(1) << 20;

 private:
  std::string texts_;             // every text, one after another
  std::vector<size_t> textEnds_;  // where each text ends in texts_
  std::vector<size_t> rowEnds_;   // where each row's texts end in textEnds_
  size_t gridBytes_ = 0;
};

class RowPipeline {
 public:
  struct PageResult {
    PackedRows rows;
    std::vector<RowSourcePage> pages;  // the pages that gave rows, with their counts
    std::vector<std::string> damage;
    std::vector<std::string> failingPages;  // lines naming large-value pages that fail their check
    size_t damagedRecords = 0;  // records the decoder refused as damaged
    size_t lostPages = 0;       // pages whose slot array is damaged: none of their records read
  };

  // Decodes the records of one data page (its slot count from its header) into *out:
  // the rows, the page with its row count when it gave any, the damage found. The one
  // way a listed page becomes rows, when listed and when read again.
  static void DecodePage(RowDecoder& decoder, RowPage page, uint16_t slotCount, const TablePageLayout& layout,
                         CompressionInfo* info, const std::string& tableName, PageResult* out);

  // Workers: how many threads decode (at least 1), each with its own decoder of the
  // table's row format (the table must have one). The source's data files are opened
  // here, before any worker runs.
  RowPipeline(TablePageSource& source, const StructTable& table, ValueOutput output, int workers);
  ~RowPipeline();
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;

  // Hands over one page (copied) with the slot count of its header. Pages travel to the workers in groups of
  // kPagesPerJob; before a group leaves, the finished ones are delivered (in order)
  // through deliver, waiting for the oldest when too many are in flight. False when
  // deliver asked to stop (the page is then not taken).
  bool Submit(const RowPage& page, uint16_t slotCount, const std::function<bool(PageResult&)>& deliver);
  // Sends the group in hand, then delivers every finished group in order (wait: until
  // all are done). deliver returns false to stop: what is not yet delivered is dropped.
  bool Deliver(bool wait, const std::function<bool(PageResult&)>& deliver);

  static constexpr size_t kPagesPerJob = 8;
  // The grid texts that decoded groups may hold while they wait to be delivered: past it
  // the workers take no new group. A reader that waits on its sink (the grid storing a
  // batch) would otherwise find every group in flight decoded, many batches' worth of
  // wide rows.
  static constexpr size_t kHeldRowBytes = size_t(2) << 20;

  // The number of decoding threads a listing uses on this machine.
  static int DefaultWorkers();

 private:
  struct Job {
    std::vector<uint8_t> pages;  // kPageSize bytes each
    std::vector<RowPage> where;  // pageId, fileId and flagByte of each page
    std::vector<uint16_t> slotCounts;
    bool done = false;
    size_t rowBytes = 0;  // result.rows.gridBytes(), once done
    bool dropped = false;  // a stop dropped it: its rows are never delivered
    PageResult result;
  };
  void Work(int index);
  // A group to fill: a delivered one with its buffers kept, else a new one.
  std::shared_ptr<Job> NewJob();
  bool Dispatch(const std::function<bool(PageResult&)>& deliver);
  bool DeliverFinished(bool wait, const std::function<bool(PageResult&)>& deliver);

  std::string tableName_;
  TablePageLayout layout_;
  std::vector<std::unique_ptr<RowDecoder>> decoders_;
  std::vector<std::thread> threads_;
  std::mutex mu_;
  std::condition_variable workReady_, jobDone_;
  std::deque<std::shared_ptr<Job>> inFlight_;  // in submission order
  std::deque<std::shared_ptr<Job>> pending_;   // not yet taken by a worker
  bool closing_ = false;
  size_t maxInFlight_;
  size_t heldRowBytes_ = 0;  // of the groups done and not yet delivered
  std::shared_ptr<Job> open_;  // the group being filled by Submit
  // Delivered groups, emptied with their capacity kept: a read reuses the same few
  // buffers from its first page to its last instead of growing new ones per group.
  std::vector<std::shared_ptr<Job>> spare_;
};

}  // namespace mq
