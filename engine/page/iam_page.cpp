/*
 * Turns an IAM page into IamRecords by walking its slots in order. DecodeIamPage tells the two
 * record layouts apart by fixed-part length and hands the range of the last decoded header on to
 * the bitmaps after it, so slot order decides where a bitmap's extents lie. A record that cannot
 * be read keeps its error in its own status and the walk goes on; Complete is a separate check on
 * the finished result.
 */
#include "engine/page/iam_page.h"

#include <algorithm>
#include <string>

#include "engine/page/page_slots.h"

namespace mq {

namespace {

constexpr size_t kRangeStartAt = 41;
constexpr size_t kRangeFileAt = 44;
constexpr size_t kSinglePagesAt = 46;
constexpr size_t kPointerSize = 6;
constexpr size_t kBitmapAt = 4;

void DecodeHeader(ByteView rec, IamRecord* out) {
  auto s = rec.UIntN(kRangeStartAt, 3);
  auto f = rec.U16(kRangeFileAt);
  if (!s || !f) {
    out->status = Status::Corrupt("IAM header record: range past the page end");
    return;
  }
  // The kind is set before the pointers are read, so a header cut among its pointers still hands
  // its range to later bitmaps.
  out->kind = IamRecordKind::kHeader;
  out->range = {uint32_t(*s), *f};
  for (size_t i = 0; i < kIamSinglePages; ++i) {
    auto pid = rec.U32(kSinglePagesAt + kPointerSize * i);
    auto fid = rec.U16(kSinglePagesAt + kPointerSize * i + 4);
    if (!pid || !fid) {
      out->status = Status::Corrupt("IAM header record: single-page pointer " + std::to_string(i + 1) +
                                    " past the page end");
      return;
    }
    if (*pid != 0) out->singlePages.push_back({*fid, *pid});
  }
}

void DecodeBitmap(ByteView rec, const IamRange& range, IamRecord* out) {
  out->kind = IamRecordKind::kBitmap;
  out->range = range;
  ByteView bitmap = rec.From(kBitmapAt);
  if (bitmap.size() > kIamBitmapBytes) bitmap = *bitmap.Sub(0, kIamBitmapBytes);
  // S counts stretches of 256 pages, which is 32 extents of 8. The page ids need 64 bits: with S
  // at 0xFFFFFF the later extents start at page 2^32 or beyond.
  const uint64_t first = 32 * uint64_t(range.start);
  for (size_t i = 0; i < bitmap.size(); ++i) {
    uint8_t b = bitmap[i];
    if (b == 0) continue;
    for (unsigned j = 0; j < 8; ++j)
      if ((b >> j) & 1) out->extents.push_back((8 * uint64_t(i) + j + first) * kExtentPages);
  }
}

}  // namespace

Status IamPage::Complete() const {
  auto has = [&](IamRecordKind kind) {
    return std::any_of(records.begin(), records.end(), [&](const IamRecord& r) { return r.kind == kind; });
  };
  if (!has(IamRecordKind::kHeader)) return Status::Corrupt("IAM page without its header record");
  if (!has(IamRecordKind::kBitmap)) return Status::Corrupt("IAM page without its extent bitmap");
  return Status::Ok();
}

Status DecodeIamPage(ByteView page, uint16_t slotCount, IamPage* out) {
  out->records.clear();
  PageSlots slots(page, slotCount);
  if (!slots.status().ok()) return slots.status();
  IamRange range;
  for (Slot slot : slots) {
    if (slot.kind != SlotEntry::kRecord) continue;
    ByteView rec = page.From(slot.offset);
    auto a = rec.U8(0);
    auto fixedLen = rec.U16(2);
    // Tested before the length, so a ghost cut right after its status byte is still passed over
    // and leaves no record.
    if (a && (*a == 0x1C || *a == 0x3C)) continue;
    IamRecord& r = out->records.emplace_back();
    r.slot = slot.index;
    if (!a || !fixedLen) {
      r.status = Status::Corrupt("IAM record: record header past the page end");
      continue;
    }
    if (*fixedLen == kIamHeaderFixedLength) {
      DecodeHeader(rec, &r);
      if (r.kind == IamRecordKind::kHeader) range = r.range;
    } else {
      DecodeBitmap(rec, range, &r);
    }
  }
  return Status::Ok();
}

}  // namespace mq
