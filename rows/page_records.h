// The one walk of a data page's records that counting, saving, listing and the grid's
// re-reads share: the slot array read by the one damage rule (PageSlots), the page's
// compression information loaded when a decoder needs it, each record handed over in
// slot order, and the records skipped as damaged counted for the page's one line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/page_slots.h"
#include "platform/status.h"
#include "rows/compressed/compression_info.h"
#include "rows/row_decoder.h"

namespace mq {

struct PageWalk {
  Status slots;         // not ok: the slot array is damaged and no record was visited
  size_t damaged = 0;   // damaged slot entries and records
  bool stopped = false;
};

// Walks the records of *page (slotCount from its header). info: where the page's
// compression information goes before the first record (nullptr: not loaded).
// handle(offset, walk) takes each record's page offset, adds the records it skips as
// damaged to walk.damaged, and returns false to end the walk (a stop request).
template <class Handle>
PageWalk WalkPageRecords(RowPage* page, uint16_t slotCount, CompressionInfo* info, Handle&& handle) {
  PageWalk walk;
  PageSlots slots(page->page, slotCount);
  if (!slots.status().ok()) {
    walk.slots = slots.status();
    return walk;
  }
  if (info) LoadPageCompression(page, info);
  for (Slot slot : slots) {
    if (slot.kind == SlotEntry::kDamaged) ++walk.damaged;
    if (slot.kind != SlotEntry::kRecord) continue;
    if (!handle(size_t(slot.offset), walk)) {
      walk.stopped = true;
      break;
    }
  }
  return walk;
}

}  // namespace mq
