/*
 * Decodes a PFS page, given its header's type word and slot count, into a view of its page bytes.
 * The result is cleared first and filled only once type, slot array and record have passed.
 */
#include "engine/pfs_page.h"

#include <algorithm>
#include <string>

#include "engine/page_slots.h"

namespace mq {

namespace {

constexpr size_t kPfsBytesAt = 4;

}  // namespace

Status DecodePfsPage(ByteView page, uint32_t pageId, uint16_t typeWord, uint16_t slotCount, PfsPage* out) {
  *out = PfsPage{};
  if (typeWord != kPfsPageWord) return Status::Corrupt("not a PFS page (type word " + std::to_string(typeWord) + ")");
  PageSlots slots(page, slotCount);
  if (!slots.status().ok()) return slots.status();
  if (slots.size() == 0) return Status::Corrupt("PFS page without a record");
  const Slot slot = slots[0];
  if (slot.kind != SlotEntry::kRecord) return Status::Corrupt("PFS record: " + slots.DamageText(slot));
  ByteView rec = page.From(slot.offset);
  auto fixedLen = rec.U16(2);
  // Also catches a record so near the page end that its length cannot be read.
  if (!fixedLen || *fixedLen < kPfsBytesAt) return Status::Corrupt("PFS record: record header damaged");
  // The record's own length and the end of the record area bound the bytes.
  const size_t room = slots.recordAreaEnd() - slot.offset;
  // Keeps the room subtraction in the next step from wrapping below zero.
  if (room < kPfsBytesAt) return Status::Corrupt("PFS record: past the record area");
  // The smallest bound wins: a fixed length of 104 yields 100 bytes, covering just the first 100
  // pages of the stretch.
  const size_t n = std::min({size_t(*fixedLen) - kPfsBytesAt, size_t(kPfsInterval), room - kPfsBytesAt});
  auto bytes = rec.Sub(kPfsBytesAt, n);
  if (!bytes) return Status::Corrupt("PFS record: past the page end");
  out->firstPage = PfsFirstCovered(pageId);
  out->bytes = *bytes;
  return Status::Ok();
}

}  // namespace mq
