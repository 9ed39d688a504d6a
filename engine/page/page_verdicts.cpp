#include "engine/page/page_verdicts.h"

namespace mq {

PageCheck PageVerdicts::Of(uint16_t fileId, uint32_t pageId, std::span<const uint8_t, kPageSize> bytes) {
  const uint64_t key = uint64_t(fileId) << 32 | pageId / kBlockPages;
  const uint32_t at = pageId % kBlockPages;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blocks_.find(key);
    if (it != blocks_.end() && (*it->second)[at] != 0) return PageCheck((*it->second)[at] - 1);
  }
  // Checked outside the lock: the readers of the scan check their pages side by side.
  const PageCheck check = CheckPageBytes(bytes);
  std::lock_guard<std::mutex> lock(mutex_);
  std::unique_ptr<Block>& block = blocks_[key];
  if (!block) block = std::make_unique<Block>();
  (*block)[at] = uint8_t(uint8_t(check) + 1);
  return check;
}

void PageVerdicts::Forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  blocks_.clear();
}

}  // namespace mq
