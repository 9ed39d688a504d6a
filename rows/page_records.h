// The one walk of a data page's records that counting, saving, listing and the grid's
// re-reads share: the slot array read by the one damage rule (PageSlots), the page's
// compression information loaded when a decoder needs it, each record handed over in
// slot order, and the records skipped as damaged counted for the page's one line: those
// of damaged slot entries, those the decoder rejects, and those the header's free count
// holds in use that no slot reaches.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/catalog.h"
#include "engine/page/page_slots.h"
#include "platform/status.h"
#include "rows/compressed/compression_info.h"
#include "rows/row_decoder.h"

namespace mq {

struct PageWalk {
  Status slots;         // not ok: the slot array is damaged and no record was visited
  size_t damaged = 0;   // damaged slot entries and records
  bool stopped = false;
};

// How a table keeps the records of its data pages, as its catalog tells.
struct TablePageLayout {
  // kIndex: the table is a clustered index, whose leaf pages keep their slots packed.
  SlotPacking packing = SlotPacking::kHeap;
  // Records in a compressed row format, which the free count is not checked against.
  bool compressed = false;
};

inline TablePageLayout TablePageLayoutOf(const StructTable& table) {
  TablePageLayout layout;
  if (table.m_nRowsetIndexId == 1) layout.packing = SlotPacking::kIndex;
  layout.compressed = table.m_nCompressionLevel != 0;
  return layout;
}

// Walks the records of *page (slotCount from its header). info: where the page's
// compression information goes before the first record (nullptr: not loaded).
// handle(offset, walk) takes each record's page offset, adds the records it skips as
// damaged to walk.damaged, and returns false to end the walk (a stop request).
template <class Handle>
PageWalk WalkPageRecords(RowPage* page, uint16_t slotCount, const TablePageLayout& layout, CompressionInfo* info,
                         Handle&& handle) {
  PageWalk walk;
  PageSlots slots(page->page, slotCount, layout.packing);
  if (!slots.status().ok()) {
    walk.slots = slots.status();
    return walk;
  }
  if (info) LoadPageCompression(page, info);
  size_t damagedEntries = 0;
  for (Slot slot : slots) {
    if (slot.kind == SlotEntry::kDamaged) ++damagedEntries;
    if (slot.kind != SlotEntry::kRecord) continue;
    if (!handle(size_t(slot.offset), walk)) {
      walk.stopped = true;
      break;
    }
  }
  walk.damaged += damagedEntries;
  // A damaged entry stands for one of the records no slot reaches: each is counted once.
  if (!walk.stopped && !layout.compressed) {
    const size_t unreached = slots.UnreachedRecords();
    if (unreached > damagedEntries) walk.damaged += unreached - damagedEntries;
  }
  return walk;
}

}  // namespace mq
