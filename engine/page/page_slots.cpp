#include "engine/page/page_slots.h"

#include <algorithm>
#include <vector>

#include "engine/page/page.h"

namespace mq {

namespace {

// The bytes some pages leave after a record, so that the next one starts on a 4-byte
// boundary; the free count holds them in use with the record.
constexpr size_t kRecordPadding = 3;

struct Extent {
  size_t start = 0;
  size_t end = 0;
};

}  // namespace

static_assert(PageSlots::kRecordAreaStart == kPageHeaderSize);

PageSlots::PageSlots(ByteView page, uint16_t slotCount, SlotPacking packing) : page_(page), packing_(packing) {
  size_t need = size_t(slotCount) * 2;
  if (page.size() < kPageHeaderSize || need > page.size() - kPageHeaderSize) {
    status_ = Status::Corrupt("slot count " + std::to_string(slotCount) + " reaches into the page header");
    return;
  }
  const size_t freeData = page.U16(kFreeDataAt).value_or(0);
  if (freeData > page.size() - need) {
    status_ = Status::Corrupt("slot count " + std::to_string(slotCount) + " reaches into the records (they end at " +
                              std::to_string(freeData) + ")");
    return;
  }
  // A page whose last row was deleted keeps its free-data offset where the records
  // ended; its free count then holds the whole record area free.
  const bool wholePageFree = page.U16(kFreeCountAt) == page.size() - kRecordAreaStart;
  if (slotCount == 0 && freeData > kRecordAreaStart && !wholePageFree) {
    status_ = Status::Corrupt("slot count 0, but the records end at " + std::to_string(freeData));
    return;
  }
  count_ = slotCount;
}

std::string PageSlots::DamageText(const Slot& s) const {
  if (s.offset == 0) return "slot " + std::to_string(s.index) + " is empty in an index page, whose slots are packed";
  if (s.offset < kPageHeaderSize) return "slot " + std::to_string(s.index) + " points into the page header";
  return "slot " + std::to_string(s.index) + " points past the record area (offset " + std::to_string(s.offset) + ")";
}

size_t PageSlots::UnreachedRecords() const {
  if (!status_.ok()) return 0;
  const size_t areaEnd = recordAreaEnd();
  const size_t room = areaEnd - kRecordAreaStart;
  const size_t freeCount = page_.U16(kFreeCountAt).value_or(0);
  if (freeCount > room) return 0;
  const size_t inUse = room - freeCount;
  const size_t heldBack = size_t(page_.U16(kReservedAt).value_or(0)) + page_.U16(kTransactionReservedAt).value_or(0);
  const size_t freeData = std::clamp<size_t>(page_.U16(kFreeDataAt).value_or(0), kRecordAreaStart, areaEnd);
  auto sizeAt = [&](size_t at, size_t end) {
    auto rest = page_.Sub(at, end > at ? end - at : 0);
    return rest ? DataRecordSize(*rest) : 0;
  };

  std::vector<Extent> reached;
  for (Slot s : *this) {
    if (s.kind != SlotEntry::kRecord) continue;
    const size_t size = sizeAt(s.offset, areaEnd);
    if (size == 0) return 0;
    reached.push_back({s.offset, s.offset + size});
  }
  std::sort(reached.begin(), reached.end(), [](const Extent& a, const Extent& b) { return a.start < b.start; });
  reached.erase(std::unique(reached.begin(), reached.end(),
                            [](const Extent& a, const Extent& b) { return a.start == b.start; }),
                reached.end());
  size_t accounted = heldBack;
  for (size_t k = 0; k < reached.size(); ++k) {
    const size_t next = k + 1 < reached.size() ? reached[k + 1].start : freeData;
    const size_t gap = next > reached[k].end ? next - reached[k].end : 0;
    accounted += reached[k].end - reached[k].start + (gap <= kRecordPadding ? gap : 0);
  }
  if (accounted >= inUse) return 0;
  const size_t missing = inUse - accounted;

  // The stretches of the record area no reached record covers hold the lost records,
  // the deleted ones whose bytes are free, and what a row shrunk in place left behind:
  // walked record by record in page order, a record counts while the bytes missing hold it.
  size_t count = 0;
  size_t bytes = 0;
  auto walkStretch = [&](size_t from, size_t to) {
    for (size_t at = from; at < to;) {
      size_t size = 0;
      size_t skip = 0;
      for (; skip <= kRecordPadding && size == 0; ++skip) size = sizeAt(at + skip, to);
      if (size == 0) return;
      if (bytes + size <= missing) {
        bytes += size;
        ++count;
      }
      at += skip - 1 + size;
    }
  };
  size_t at = kRecordAreaStart;
  for (const Extent& e : reached) {
    if (e.start > at) walkStretch(at, e.start);
    at = std::max(at, e.end);
  }
  if (freeData > at) walkStretch(at, freeData);
  return count;
}

}  // namespace mq
