#include "engine/page_slots.h"

#include "engine/page.h"

namespace mq {

PageSlots::PageSlots(ByteView page, uint16_t slotCount) : page_(page) {
  size_t need = size_t(slotCount) * 2;
  if (page.size() < kPageHeaderSize || need > page.size() - kPageHeaderSize) {
    status_ = Status::Corrupt("slot count " + std::to_string(slotCount) + " reaches into the page header");
    return;
  }
  count_ = slotCount;
}

Slot PageSlots::operator[](size_t i) const {
  Slot s;
  s.index = uint16_t(i);
  s.offset = *page_.U16(page_.size() - 2 - 2 * i);
  if (s.offset == 0)
    s.kind = SlotEntry::kEmpty;
  else if (s.offset < kPageHeaderSize || s.offset >= recordAreaEnd())
    s.kind = SlotEntry::kDamaged;
  else
    s.kind = SlotEntry::kRecord;
  return s;
}

std::string PageSlots::DamageText(const Slot& s) const {
  if (s.offset < kPageHeaderSize) return "slot " + std::to_string(s.index) + " points into the page header";
  return "slot " + std::to_string(s.index) + " points past the record area (offset " + std::to_string(s.offset) + ")";
}

}  // namespace mq
