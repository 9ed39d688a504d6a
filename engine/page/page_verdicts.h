// PageVerdicts: the verdict of each page's own check (engine/page/page.h), taken once for the
// opened database. The scan checks every page it reads; a later read of the same page
// (a table's, a large value's) takes the verdict kept for it instead of checking its
// bytes again, and a page that fails keeps failing for every read that meets it. The
// data files are never written, so a page's bytes do not change while it is open. Any
// thread may ask.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>

#include "engine/page/page.h"

namespace mq {

class PageVerdicts {
 public:
  // The verdict kept for the page, or its bytes' own (CheckPageBytes), then kept.
  PageCheck Of(uint16_t fileId, uint32_t pageId, std::span<const uint8_t, kPageSize> bytes);
  // Forgets every verdict (the files were opened anew).
  void Forget();

 private:
  static constexpr uint32_t kBlockPages = 4096;
  // A byte a page: 0 while not checked, else the PageCheck plus 1.
  using Block = std::array<uint8_t, kBlockPages>;
  std::mutex mutex_;
  std::unordered_map<uint64_t, std::unique_ptr<Block>> blocks_;  // by file id and pageId / kBlockPages
};

}  // namespace mq
