#include "engine/files/large_value_cache.h"

#include <algorithm>
#include <utility>

namespace mq {

LargeValuePageCache::LargeValuePageCache(size_t maxBytes) : capacity_(std::max<size_t>(1, maxBytes / sizeof(Page))) {}

Status LargeValuePageCache::Read(uint16_t fileId, uint32_t pageId, Page* out, const PageRead& read) {
  const uint64_t key = (uint64_t(fileId) << 32) | pageId;
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    auto it = entries_.find(key);
    if (it == entries_.end()) break;
    if (std::shared_ptr<const Page> held = it->second.page) {
      uses_.splice(uses_.begin(), uses_, it->second.use);
      lock.unlock();
      *out = *held;
      return Status::Ok();
    }
    // Another thread reads the page now; when its read fails the entry is gone and
    // this thread reads the page itself.
    loaded_.wait(lock);
  }
  entries_.emplace(key, Entry{});
  std::shared_ptr<Page> page;
  if (!spare_.empty()) {
    page = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  if (page) *page = Page{};  // a failed read hands on what a new page holds
  else page = std::make_shared<Page>();
  Status st = read(fileId, pageId, page.get());
  *out = *page;
  lock.lock();
  ++reads_;
  auto it = entries_.find(key);
  if (st.ok()) {
    uses_.push_front(key);
    it->second.page = std::move(page);
    it->second.use = uses_.begin();
    while (uses_.size() > capacity_) {
      auto gone = entries_.find(uses_.back());
      // Held by nobody else: no reader can take it now that its entry goes.
      if (gone->second.page.use_count() == 1) spare_.push_back(std::const_pointer_cast<Page>(gone->second.page));
      entries_.erase(gone);
      uses_.pop_back();
    }
  } else {
    entries_.erase(it);
  }
  lock.unlock();
  loaded_.notify_all();
  return st;
}

uint64_t LargeValuePageCache::reads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return reads_;
}

size_t LargeValuePageCache::held() const {
  std::lock_guard<std::mutex> lock(mu_);
  return uses_.size();
}

PageRead CachedPageRead(std::shared_ptr<LargeValuePageCache> cache, PageRead read) {
  return [cache = std::move(cache), read = std::move(read)](uint16_t fileId, uint32_t pageId, Page* out) {
    return cache->Read(fileId, pageId, out, read);
  };
}

}  // namespace mq
