/*
 * Reads a page of a data file and judges, repairs and measures what is on it. ReadPageBytes
 * fetches the bytes and passes them to TakePageBytes, which takes the verdict on the page as
 * stored, then puts back the bits that the torn-page marks displaced, then decodes the header. The
 * order matters because the repair overwrites the marks the check compares. The record functions
 * work on a view that starts at a record and may run on past it, and answer 0 or no value when the
 * record's own lengths do not hold together.
 */
#include "engine/page/page.h"

#include <bit>
#include <cstring>

#include "engine/page/page_verdicts.h"

namespace mq {

static_assert(std::endian::native == std::endian::little, "page words are read as the host's words");

namespace {
// Two 64-bit lanes: the XOR of words is taken 16 bytes at a time, as the vector units do.
using Lanes = uint64_t __attribute__((vector_size(16)));
}  // namespace

// XORs the 32-bit words of each sector, rotates the result left by 15 minus the sector number and
// XORs the 16 results. The rotation makes the sum depend on which sector a word is in.
uint32_t PageChecksum(std::span<const uint8_t, kPageSize> page) {
  uint32_t sum = 0;
  for (size_t s = 0; s < kPageSize / kSectorSize; ++s) {
    // The XOR of the sector's 32-bit words, in four independent accumulators of two
    // 64-bit lanes each, folded at the end: no word waits for the one before it.
    const uint8_t* sector = page.data() + s * kSectorSize;
    Lanes a0{}, a1{}, a2{}, a3{};
    for (size_t i = 0; i < kSectorSize; i += 4 * sizeof(Lanes)) {
      Lanes w0, w1, w2, w3;
      std::memcpy(&w0, sector + i, sizeof(Lanes));
      std::memcpy(&w1, sector + i + sizeof(Lanes), sizeof(Lanes));
      std::memcpy(&w2, sector + i + 2 * sizeof(Lanes), sizeof(Lanes));
      std::memcpy(&w3, sector + i + 3 * sizeof(Lanes), sizeof(Lanes));
      a0 ^= w0;
      a1 ^= w1;
      a2 ^= w2;
      a3 ^= w3;
    }
    const Lanes a = a0 ^ a1 ^ a2 ^ a3;
    const uint64_t wide = a[0] ^ a[1];
    sum ^= std::rotl(uint32_t(wide) ^ uint32_t(wide >> 32), int(15 - s));
  }
  // The checksum's own word (in sector 0) counts as 0: its share is taken out again.
  uint32_t stored;
  std::memcpy(&stored, page.data() + kPageChecksumOffset, 4);
  return sum ^ std::rotl(stored, 15);
}

PageCheck CheckPageBytes(std::span<const uint8_t, kPageSize> page) {
  if (page[0] != 1) return PageCheck::kNone;
  const uint16_t flags = uint16_t(page[4] | (page[5] << 8));
  // The checksum flag wins when both flags are set; RepairTornPage follows the same rule.
  if (flags & kFlagChecksum) {
    uint32_t stored;
    std::memcpy(&stored, page.data() + kPageChecksumOffset, 4);
    return stored == PageChecksum(page) ? PageCheck::kPasses : PageCheck::kFailsChecksum;
  }
  if (!(flags & kFlagTornPage)) return PageCheck::kNone;
  // Sector 0 gives the two-bit mark. The last byte of every later sector must carry the same mark
  // in its low bits, or the sectors do not stem from one write.
  const uint8_t written = page[kPageChecksumOffset] & 3;
  for (size_t k = 1; k < kPageSize / kSectorSize; ++k)
    if ((page[k * kSectorSize + kSectorSize - 1] & 3) != written) return PageCheck::kTorn;
  return PageCheck::kPasses;
}

std::string PageCheckText(uint16_t fileId, uint32_t pageId, PageCheck check) {
  return PageName(fileId, pageId) + (check == PageCheck::kTorn ? " is torn" : " fails its checksum");
}

std::string FailingPageLine(const std::string& pageName, FailingPageUse use, const std::string& table) {
  const std::string owner = table.empty() ? std::string() : "Table " + table + ": ";
  switch (use) {
    case FailingPageUse::kRowsSaved:
      return owner + pageName + "; its rows are saved as read";
    case FailingPageUse::kValuesSaved:
      return owner + "large-value " + pageName + "; its values are saved as read";
    case FailingPageUse::kRowsRead:
      return owner + pageName + "; its rows are read as they are";
    case FailingPageUse::kValuesRead:
      return owner + "large-value " + pageName + "; its values are read as they are";
    case FailingPageUse::kReadAsItIs:
      break;
  }
  return owner + pageName + "; it is read as it is";
}

Status DecodePageHeader(ByteView page, PageHeader* out) {
  if (page.size() < kPageHeaderSize) return Status::Corrupt("page shorter than its header");
  ByteReader r(page);
  out->typeWord = r.U16();
  out->flagByte = r.U8();
  out->level = r.U8();
  out->flagBits = r.U16();
  out->indexId = r.U16();
  // Bytes 8 to 15 are passed over. The reads then follow one another: next page id at 16, its file
  // id at 20, slot count at 22, object id at 24. Moving or dropping one shifts those after it.
  r.Seek(16);
  out->nextPageId = r.U32();
  out->nextFileId = r.U16();
  out->slotCount = r.U16();
  out->objectId = r.U32();
  r.Seek(30);
  out->freeData = r.U16();
  out->pageId = r.U32();
  out->fileId = r.U16();
  r.Seek(60);
  for (auto& b : out->tornBits) b = r.U8();
  return r.ok() ? Status::Ok() : Status::Corrupt("page header unreadable");
}

Status DecodeSlotArray(ByteView page, uint16_t slotCount, std::vector<uint16_t>* out) {
  out->clear();
  PageSlots slots(page, slotCount);
  out->reserve(slots.size());
  for (Slot s : slots) out->push_back(s.offset);
  return slots.status();
}

std::optional<uint16_t> FixedVarColumnCount(ByteView rest) {
  const auto statusA = rest.U8(0);
  const auto fixedEnd = rest.U16(2);
  // The fixed-part length counts from the record start, so a value below 4 would end inside the
  // status bytes or the length itself.
  if (!statusA || !fixedEnd || *fixedEnd < 4 || !(*statusA & kStatusHasNullBitmap)) return std::nullopt;
  return rest.U16(*fixedEnd);
}

// For example, a fixed end of 12 and 5 columns give 12 + 2 + 1 = 15. Two variable columns then put
// the end of the offset array at 15 + 2 + 4 = 21, and the offset stored at 19 is the length.
// Without variable columns the length is 15.
size_t FixedVarRecordLength(ByteView rest) {
  auto statusA = rest.U8(0);
  auto fixedEnd = rest.U16(2);
  if (!statusA || !fixedEnd || *fixedEnd < 4) return 0;
  size_t pos = *fixedEnd;
  if (*statusA & kStatusHasNullBitmap) {
    auto columns = rest.U16(pos);
    if (!columns) return 0;
    pos += 2 + (size_t(*columns) + 7) / 8;
  }
  if (*statusA & kStatusHasVarColumns) {
    auto varCount = rest.U16(pos);
    if (!varCount) return 0;
    size_t offsetsEnd = pos + 2 + size_t(*varCount) * 2;
    // This has to come before the last offset is read, since that read is dereferenced without a
    // test of its own.
    if (!rest.Contains(0, offsetsEnd)) return 0;
    size_t end = offsetsEnd;
    if (*varCount > 0) {
      // The last end offset ends the row; the 0x8000 bit marks a complex column.
      size_t last = *rest.U16(offsetsEnd - 2) & 0x7FFF;
      if (last < offsetsEnd) return 0;
      end = last;
    }
    pos = end;
  }
  if (!rest.Contains(0, pos)) return 0;
  return pos;
}


size_t DataRecordSize(ByteView rest) {
  auto statusA = rest.U8(0);
  if (!statusA) return 0;
  size_t size = 0;
  switch (RecordTypeOf(*statusA)) {
    case RecordType::kForwardingStub:
      size = kForwardingStubSize;
      break;
    // A forwarded record also holds the address of its stub: not measured here.
    case RecordType::kPrimary:
    case RecordType::kGhostData:
      // Every row of a data page holds its column count and null bitmap.
      if (!(*statusA & kStatusHasNullBitmap)) return 0;
      size = FixedVarRecordLength(rest);
      // The version tag comes on top of the length the row states. A failed measurement stays 0
      // instead of becoming the size of a tag.
      if (size != 0 && (*statusA & kStatusHasVersionTag)) size += kVersionTagSize;
      break;
    default:
      return 0;
  }
  return rest.Contains(0, size) ? size : 0;
}

uint8_t RestoreTornBits(uint8_t value, int64_t position, const std::array<uint8_t, 4>& tornBits) {
  if ((tornBits[0] | tornBits[1] | tornBits[2] | tornBits[3]) == 0) return value;
  int64_t r = position % int64_t(kPageSize);
  // The remainder keeps the sign of position in C++, so a negative one is moved back into the
  // page.
  if (r < 0) r += kPageSize;
  if (r <= int64_t(kSectorSize)) return value;
  // Each later sector has two saved bits, four sectors to a byte: position 3071 is in sector 5, so
  // its bits are bits 2 and 3 of tornBits[1].
  int k = static_cast<int>(r / kSectorSize);
  int j = k / 4;
  int s = 2 * (k % 4);
  uint8_t saved = static_cast<uint8_t>((tornBits[j] >> s) & 3);
  return static_cast<uint8_t>((value & 0xFC) | saved);
}

bool RepairTornPage(PageBytes page) {
  uint16_t flags = static_cast<uint16_t>(page[4] | (page[5] << 8));
  if (!(flags & kFlagTornPage) || (flags & kFlagChecksum)) return false;
  std::array<uint8_t, 4> torn{page[60], page[61], page[62], page[63]};
  if ((torn[0] | torn[1] | torn[2] | torn[3]) == 0) return false;
  for (size_t k = 1; k < kPageSize / kSectorSize; ++k) {
    size_t last = k * kSectorSize + kSectorSize - 1;
    // The position passed is inside sector k, past its first byte, as a field read would be.
    page[last] = RestoreTornBits(page[last], static_cast<int64_t>(last), torn);
  }
  return true;
}

Status TakePageBytes(PageBytes bytes, size_t got, uint16_t fileId, uint32_t pageId, PageHeader* header,
                     PageVerdicts* verdicts) {
  if (got < kPageSize)
    return Status::IoError(PageName(fileId, pageId) + ": short read (" + std::to_string(got) +
                           " of 8192 bytes; file truncated)");
  const PageCheck check = verdicts ? verdicts->Of(fileId, pageId, bytes) : CheckPageBytes(bytes);
  RepairTornPage(bytes);
  Status st = DecodePageHeader(ByteView(bytes.data(), bytes.size()), header);
  // Set after decoding, and also when decoding failed, so the verdict reaches the caller either
  // way.
  header->check = check;
  return st;
}

Status ReadPageBytes(FileReader& file, uint16_t fileId, uint32_t pageId, PageBytes bytes, PageHeader* header,
                     bool* fileEnds, PageVerdicts* verdicts) {
  size_t got = 0;
  // The offset needs 64 bits: page 524288 already starts at 4 GiB.
  Status st = file.Read(uint64_t(pageId) * kPageSize, kPageSize, bytes.data(), &got);
  // Set before the error return, so a read error reports false and only a successful but short
  // read reports the file's end.
  if (fileEnds) *fileEnds = st.ok() && got < kPageSize;
  if (!st.ok()) return Status::IoError(PageName(fileId, pageId) + ": " + st.message());
  return TakePageBytes(bytes, got, fileId, pageId, header, verdicts);
}

std::string PageName(uint16_t fileId, int64_t pageId) {
  return "page " + std::to_string(fileId) + ":" + std::to_string(pageId);
}

}  // namespace mq
