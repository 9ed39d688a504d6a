/*
 * Checks a page's slot count before a reader may walk the slots. Each failing test sets the status
 * and returns while the count is still 0, so iteration then visits nothing.
 */
#include "engine/page_slots.h"

#include "engine/page.h"

namespace mq {

static_assert(PageSlots::kRecordAreaStart == kPageHeaderSize);

PageSlots::PageSlots(ByteView page, uint16_t slotCount) : page_(page) {
  size_t need = size_t(slotCount) * 2;
  // The size test comes first so the subtraction cannot wrap. On an 8192-byte page 4048 slots need
  // 8096 bytes and just fit.
  if (page.size() < kPageHeaderSize || need > page.size() - kPageHeaderSize) {
    status_ = Status::Corrupt("slot count " + std::to_string(slotCount) + " reaches into the page header");
    return;
  }
  const size_t freeData = page.U16(kFreeDataAt).value_or(0);
  // The test above keeps need within the page, so this cannot wrap.
  if (freeData > page.size() - need) {
    status_ = Status::Corrupt("slot count " + std::to_string(slotCount) + " reaches into the records (they end at " +
                              std::to_string(freeData) + ")");
    return;
  }
  if (slotCount == 0 && freeData > kRecordAreaStart) {
    status_ = Status::Corrupt("slot count 0, but the records end at " + std::to_string(freeData));
    return;
  }
  count_ = slotCount;
}

std::string PageSlots::DamageText(const Slot& s) const {
  if (s.offset < kPageHeaderSize) return "slot " + std::to_string(s.index) + " points into the page header";
  return "slot " + std::to_string(s.index) + " points past the record area (offset " + std::to_string(s.offset) + ")";
}

}  // namespace mq
