/*
 * Turns data pages into rows on several threads and gives the rows back in the order the pages
 * came. The calling thread copies pages into a group; a full group joins both the in-flight list,
 * which fixes the delivery order, and the queue the workers take from. A worker decodes into the
 * group's own result and marks it done, and the calling thread delivers from the front of the
 * list. The mutex guards both queues, the done marks and the count of held bytes; the group being
 * filled and the spare ones belong to the calling thread and need no lock. A partly filled last
 * group leaves only through Deliver, so a full read ends with a waiting Deliver.
 */
#include "rows/row_pipeline.h"

#include <algorithm>

#include "engine/catalog.h"
#include "engine/page/page.h"
#include "rows/page_records.h"
#include "rows/row_sink.h"
#include "rows/table_page_source.h"

namespace mq {

void PackedRows::Add(const RowTexts& row) {
  for (const std::string& t : row) {
    texts_ += t;
    textEnds_.push_back(texts_.size());
  }
  rowEnds_.push_back(textEnds_.size());
  gridBytes_ += GridRowBytes(row);
}

// Rows {"ab","c"} and {"def"} are held as "abcdef" with textEnds_ 2,3,6 and rowEnds_ 2,3; row 1 is
// then text 2 alone, from textEnds_[1] = 3 up to 6.
RowTexts PackedRows::Row(size_t k) const {
  const size_t first = k ? rowEnds_[k - 1] : 0, end = rowEnds_[k];
  RowTexts row;
  row.reserve(end - first);
  size_t at = first ? textEnds_[first - 1] : 0;
  for (size_t i = first; i < end; ++i) {
    row.emplace_back(texts_, at, textEnds_[i] - at);
    at = textEnds_[i];
  }
  return row;
}

void PackedRows::Clear() {
  if (texts_.capacity() > kKeptTextBytes) std::string().swap(texts_);
  texts_.clear();
  textEnds_.clear();
  rowEnds_.clear();
  gridBytes_ = 0;
}

int RowPipeline::DefaultWorkers() {
  unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown, which also gives one worker;
  // otherwise one thread is left for the reader, so 4 gives 3 and 16 gives 6.
  if (n <= 2) return 1;
  return int(std::min(6u, n - 1));
}

RowPipeline::RowPipeline(TablePageSource& source, const StructTable& table, ValueOutput output, int workers) {
  workers = std::max(1, workers);
  maxInFlight_ = size_t(workers) * 4;
  tableName_ = table.m_strTableName;
  layout_ = TablePageLayoutOf(table);
  // Every data file is opened now: afterwards the workers' page reads only look up
  // open files (large values may lie in any of them).
  source.OpenDataFiles();
  // All decoders exist before the first thread starts, because a running worker indexes decoders_
  // and a growing vector would move its elements.
  for (int i = 0; i < workers; ++i) decoders_.push_back(source.MakeDecoder(table, output));
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this, i] { Work(i); });
}

RowPipeline::~RowPipeline() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closing_ = true;
    pending_.clear();
  }
  workReady_.notify_all();
  for (auto& t : threads_) t.join();
}

void RowPipeline::DecodePage(RowDecoder& decoder, RowPage page, uint16_t slotCount, const TablePageLayout& layout,
                             CompressionInfo* info, const std::string& tableName, PageResult* out) {
  // out gathers the pages of a whole group, so this page's row count is the growth from here.
  const size_t before = out->rows.size();
  DecodedRow row;
  PageWalk walk = WalkPageRecords(&page, slotCount, layout, layout.compressed ? info : nullptr, [&](size_t offset, PageWalk& w) {
    RowResult r = decoder.Decode(page, offset, &row);
    if (r == RowResult::kRow)
      out->rows.Add(row.grid);
    else if (r == RowResult::kRejected)
      ++w.damaged;
    return true;
  });
  if (!walk.slots.ok()) {
    out->damage.push_back(SlotArrayDamageText(walk.slots, page.fileId, page.pageId, tableName));
    ++out->lostPages;
    return;
  }
  if (out->rows.size() > before) out->pages.push_back({page.fileId, page.pageId, uint32_t(out->rows.size() - before)});
  if (walk.damaged) {
    out->damage.push_back(DamagedRecordsText(walk.damaged, page.fileId, page.pageId, tableName));
    out->damagedRecords += walk.damaged;
  }
}

void RowPipeline::Work(int index) {
  RowDecoder& decoder = *decoders_[size_t(index)];
  CompressionInfo info;
  while (true) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mu_);
      // The byte limit cannot stall a reader waiting for the front group: groups are taken in
      // order, so while the front one is still pending no later one is done and no bytes are held.
      workReady_.wait(lock, [&] { return closing_ || (!pending_.empty() && heldRowBytes_ < kHeldRowBytes); });
      if (closing_) return;
      job = pending_.front();
      pending_.pop_front();
    }
    decoder.SetDamageSink(&job->result.damage);
    decoder.SetFailingPageSink(&job->result.failingPages);
    for (size_t k = 0; k < job->where.size(); ++k) {
      RowPage page = job->where[k];
      page.page = ByteView(job->pages.data() + k * kPageSize, kPageSize);
      DecodePage(decoder, page, job->slotCounts[k], layout_, &info, tableName_, &job->result);
    }
    decoder.SetDamageSink(nullptr);
    decoder.SetFailingPageSink(nullptr);
    const size_t bytes = job->result.rows.gridBytes();
    {
      std::lock_guard<std::mutex> lock(mu_);
      job->done = true;
      // A stop has already set heldRowBytes_ to 0, and a dropped group is never delivered to take
      // its bytes off again.
      if (!job->dropped) {
        job->rowBytes = bytes;
        heldRowBytes_ += bytes;
      }
    }
    jobDone_.notify_all();
  }
}

bool RowPipeline::Submit(const RowPage& page, uint16_t slotCount, const std::function<bool(PageResult&)>& deliver) {
  if (!open_) open_ = NewJob();
  // A shorter view is padded so that the pages stay kPageSize apart.
  const size_t at = open_->pages.size();
  open_->pages.insert(open_->pages.end(), page.page.data(), page.page.data() + std::min(page.page.size(), kPageSize));
  open_->pages.resize(at + kPageSize, 0);
  RowPage where = page;
  where.page = ByteView();
  open_->where.push_back(where);
  open_->slotCounts.push_back(slotCount);
  if (open_->where.size() < kPagesPerJob) return true;
  return Dispatch(deliver);
}

std::shared_ptr<RowPipeline::Job> RowPipeline::NewJob() {
  if (spare_.empty()) {
    auto job = std::make_shared<Job>();
    job->pages.reserve(kPagesPerJob * kPageSize);
    return job;
  }
  std::shared_ptr<Job> job = std::move(spare_.back());
  spare_.pop_back();
  job->pages.clear();
  job->where.clear();
  job->slotCounts.clear();
  // dropped needs no reset: a stop marks groups still in flight, and a spare one has left that
  // list.
  job->done = false;
  job->rowBytes = 0;
  PageResult& r = job->result;
  r.rows.Clear();
  r.pages.clear();
  r.damage.clear();
  r.failingPages.clear();
  r.damagedRecords = 0;
  r.lostPages = 0;
  return job;
}

bool RowPipeline::Dispatch(const std::function<bool(PageResult&)>& deliver) {
  if (!open_) return true;
  std::shared_ptr<Job> job = std::move(open_);
  open_.reset();
  bool full;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The answer stays true after the lock is released, since workers never change inFlight_. With
    // 3 workers the limit is 12 groups.
    full = inFlight_.size() >= maxInFlight_;
  }
  if (full) {
    // Wait for the oldest group, then hand over what is finished.
    std::unique_lock<std::mutex> lock(mu_);
    jobDone_.wait(lock, [&] { return inFlight_.front()->done; });
  }
  if (!DeliverFinished(false, deliver)) return false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    inFlight_.push_back(job);
    pending_.push_back(job);
  }
  workReady_.notify_one();
  return true;
}

bool RowPipeline::Deliver(bool wait, const std::function<bool(PageResult&)>& deliver) {
  if (!Dispatch(deliver)) return false;
  return DeliverFinished(wait, deliver);
}

bool RowPipeline::DeliverFinished(bool wait, const std::function<bool(PageResult&)>& deliver) {
  while (true) {
    std::shared_ptr<Job> job;
    bool release;  // the workers held back by the rows held may go on
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (inFlight_.empty()) return true;
      if (wait) jobDone_.wait(lock, [&] { return inFlight_.front()->done; });
      // A later group that is done waits behind an unfinished one: with 1 and 3 done, 1 is
      // delivered and 3 stays until 2 is done.
      if (!inFlight_.front()->done) return true;
      job = inFlight_.front();
      inFlight_.pop_front();
      // Workers are woken only when this delivery crosses the limit: from 2.5 MiB held to 1.5 it
      // does, from 1.5 to 0.5 none was held back.
      release = heldRowBytes_ >= kHeldRowBytes;
      heldRowBytes_ -= job->rowBytes;
      release = release && heldRowBytes_ < kHeldRowBytes;
    }
    if (release) workReady_.notify_all();
    // Runs without the lock, so workers go on decoding while the sink is slow.
    if (!deliver(job->result)) {
      std::lock_guard<std::mutex> lock(mu_);
      for (auto& dropped : inFlight_) dropped->dropped = true;
      inFlight_.clear();
      pending_.clear();
      heldRowBytes_ = 0;
      return false;
    }
    spare_.push_back(std::move(job));
  }
}

}  // namespace mq
