#include "rows/row_pipeline.h"

#include <algorithm>

#include "engine/catalog.h"
#include "engine/page/page.h"
#include "rows/page_records.h"
#include "rows/table_page_source.h"

namespace mq {

int RowPipeline::DefaultWorkers() {
  unsigned n = std::thread::hardware_concurrency();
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
  const size_t before = out->rows.size();
  DecodedRow row;
  PageWalk walk = WalkPageRecords(&page, slotCount, layout, layout.compressed ? info : nullptr, [&](size_t offset, PageWalk& w) {
    RowResult r = decoder.Decode(page, offset, &row);
    if (r == RowResult::kRow)
      out->rows.push_back(std::move(row.grid));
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
      workReady_.wait(lock, [&] { return closing_ || !pending_.empty(); });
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
    {
      std::lock_guard<std::mutex> lock(mu_);
      job->done = true;
    }
    jobDone_.notify_all();
  }
}

bool RowPipeline::Submit(const RowPage& page, uint16_t slotCount, const std::function<bool(PageResult&)>& deliver) {
  if (!open_) {
    open_ = std::make_shared<Job>();
    open_->pages.reserve(kPagesPerJob * kPageSize);
  }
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

bool RowPipeline::Dispatch(const std::function<bool(PageResult&)>& deliver) {
  if (!open_) return true;
  std::shared_ptr<Job> job = std::move(open_);
  open_.reset();
  bool full;
  {
    std::lock_guard<std::mutex> lock(mu_);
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
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (inFlight_.empty()) return true;
      if (wait) jobDone_.wait(lock, [&] { return inFlight_.front()->done; });
      if (!inFlight_.front()->done) return true;
      job = inFlight_.front();
      inFlight_.pop_front();
    }
    if (!deliver(job->result)) {
      std::lock_guard<std::mutex> lock(mu_);
      inFlight_.clear();
      pending_.clear();
      return false;
    }
  }
}

}  // namespace mq
