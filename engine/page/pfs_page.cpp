/*
 * Turns a PFS page into a view of its page bytes. TrustedPfsPage first judges the page as a whole
 * (content, type, place, check result) and then hands it to DecodePfsPage, which tests the slot
 * array and the record in slot 0. Both clear the result first and fill it only after the last
 * test, so a failure leaves it covering nothing.
 */
#include "engine/page/pfs_page.h"

#include <algorithm>
#include <string>

#include "engine/page/page_slots.h"

namespace mq {

namespace {

// The page bytes start after two status bytes and the two-byte fixed-part length.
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
  // A length below 4 would make the subtraction further down wrap to a huge size.
  if (!fixedLen || *fixedLen < kPfsBytesAt) return Status::Corrupt("PFS record: record header damaged");
  // The record's own length and the end of the record area bound the bytes.
  const size_t room = slots.recordAreaEnd() - slot.offset;
  if (room < kPfsBytesAt) return Status::Corrupt("PFS record: past the record area");
  // On an intact page with its record at 96 and one slot, the length gives 8092 - 4 = 8088 and the
  // room gives 8190 - 96 - 4 = 8090, so n is 8088.
  const size_t n = std::min({size_t(*fixedLen) - kPfsBytesAt, size_t(kPfsInterval), room - kPfsBytesAt});
  auto bytes = rec.Sub(kPfsBytesAt, n);
  if (!bytes) return Status::Corrupt("PFS record: past the page end");
  out->firstPage = PfsFirstCovered(pageId);
  out->bytes = *bytes;
  return Status::Ok();
}

Status TrustedPfsPage(const Page& page, PfsPage* out) {
  *out = PfsPage{};
  const PageHeader& h = page.header;
  // Tested before the type, since a zeroed page would otherwise be reported as one of another
  // type.
  if (std::all_of(page.bytes.begin(), page.bytes.end(), [](uint8_t b) { return b == 0; }))
    return Status::Corrupt("it holds only zeros");
  if (h.typeWord != kPfsPageWord)
    return Status::Corrupt("its header gives page type " + std::to_string(h.pageType()) + ", not a PFS page");
  if (h.pageId != page.pageId || h.fileId != page.fileId)
    return Status::Corrupt("its header gives it the place " + std::to_string(h.fileId) + ":" + std::to_string(h.pageId));
  if (CheckFails(h.check)) return Status::Corrupt(h.check == PageCheck::kTorn ? "it is torn" : "it fails its checksum");
  return DecodePfsPage(page.view(), page.pageId, h.typeWord, h.slotCount, out);
}

std::string FailingPfsLine(const std::string& pageName) { return pageName + "; no page it covers is taken for free"; }

}  // namespace mq
