// The text pages the large-value readers of one read share. A text page holds records of
// many values (a text mix page, a tree's internal record) and the rows that point to it
// are decoded on several threads, each with its own LobReader: without a shared store
// each reader would read the page again once its own few pages had moved on. Pages read
// whole and well are kept, the least recently used given up past a bound in bytes; a
// failed read is not kept, so every reader meets the failure its own read gives.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/files/lob_reader.h"
#include "engine/page/page.h"
#include "platform/status.h"

namespace mq {

class LargeValuePageCache {
 public:
  // 256 pages: far more than the pages a value's rows and their neighbours' spread over.
  static constexpr size_t kDefaultBytes = size_t(2) << 20;

  explicit LargeValuePageCache(size_t maxBytes = kDefaultBytes);
  LargeValuePageCache(const LargeValuePageCache&) = delete;
  LargeValuePageCache& operator=(const LargeValuePageCache&) = delete;

  // The page from the store, else through read (once: a thread that asks for a page
  // another thread is reading waits for that read). Safe from any thread.
  Status Read(uint16_t fileId, uint32_t pageId, Page* out, const PageRead& read);

  // Reads that went through to read (tests).
  uint64_t reads() const;
  // Pages held now (tests).
  size_t held() const;

 private:
  struct Entry {
    std::shared_ptr<const Page> page;  // null while a thread reads it
    std::list<uint64_t>::iterator use;
  };
  const size_t capacity_;  // pages
  mutable std::mutex mu_;
  std::condition_variable loaded_;
  std::unordered_map<uint64_t, Entry> entries_;
  std::list<uint64_t> uses_;  // keys of the held pages, most recently used first
  // Pages given up that no reader held any more: the next reads fill them again, so
  // that the store's pages are allocated once rather than once per page read.
  std::vector<std::shared_ptr<Page>> spare_;
  uint64_t reads_ = 0;
};

// read, through cache: the page reads a decoder's large values take when they share the
// cache with the other decoders of the read.
PageRead CachedPageRead(std::shared_ptr<LargeValuePageCache> cache, PageRead read);

}  // namespace mq
