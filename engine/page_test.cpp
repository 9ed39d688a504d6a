/*
 * Pins the rules by which pages are read: torn-bit repair, short and failing reads, slot order,
 * record types and bounds-checked byte access. The pages come from the fixture builder, so each
 * expected offset and message follows from the bytes a test puts in.
 */
#include "engine/page.h"

#include <gtest/gtest.h>

#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

// Each sector after the first has two bits in the torn array, at bit 2 x sector. Position 0x1F01
// is 7937, in sector 15, so its bits are 30 and 31: 0x40 in byte 3 gives 01, which replaces the
// low two bits of 0xFF and makes 0xFD. The rows for 300 and 512 set all bits of byte 0, so a wrong
// boundary would show as a changed value.
TEST(RestoreTornBitsTest, Cases) {
  struct Case {
    std::array<uint8_t, 4> torn;
    int64_t position;
    uint8_t in, out;
  } cases[] = {
      {{0, 0, 0, 0x40}, 0x1F01, 0xFF, 0xFD},          // sector 15: bits 6-7 of byte 3 -> 01
      {{0, 0, 0, 0x40}, 0x1F01 + 8192 * 3, 0x00, 0x01},  // position in a later page
      {{0xFF, 0, 0, 0}, 300, 0x00, 0x00},             // first sector: unchanged
      {{0xFF, 0, 0, 0}, 512, 0x00, 0x00},             // 512 itself: unchanged
      {{0x0C, 0, 0, 0}, 513, 0x00, 0x03},             // sector 1: bits 2-3 of byte 0
      {{0, 0, 0, 0}, 4000, 0x55, 0x55},               // no torn bits: unchanged
  };
  for (const auto& c : cases)
    EXPECT_EQ(RestoreTornBits(c.in, c.position, c.torn), c.out) << "position " << c.position;
}

TEST(RepairTornPageTest, RepairsEverySectorEndOnlyWhenPageUsesTornDetection) {
  // The torn flag together with the checksum flag must leave the page alone, just as no flag does.
  for (uint16_t flags : {uint16_t(0), kFlagTornPage, kFlagChecksum, uint16_t(kFlagTornPage | kFlagChecksum)}) {
    std::string p = fixture::PageBuilder(20).FlagBits(flags).TornBits({0xFF, 0xFF, 0xFF, 0xFF}).Build();
    // The repair writes in place, so it works on a mutable copy.
    std::vector<uint8_t> page(p.begin(), p.end());
    bool repaired = RepairTornPage(PageBytes(page.data(), kPageSize));
    bool expect = flags == kFlagTornPage;
    EXPECT_EQ(repaired, expect);
    // Byte k * 512 + 511 is the last of sector k. The builder's torn bits are all ones, so a
    // repaired sector end reads 3 and an untouched one stays 0.
    for (size_t k = 1; k < 16; ++k) EXPECT_EQ(page[k * 512 + 511] & 3, expect ? 3 : 0) << "sector " << k;
    EXPECT_EQ(page[511], 0);  // the first sector's end is never touched
  }
}

// Every reader takes a page the same way: a read that ends inside the page is a short
// read naming the page; a whole page comes back repaired with its header decoded; a
// failing read is no short read.
TEST(ReadPageBytesTest, ShortReadTornRepairAndFailure) {
  std::string page = fixture::PageBuilder(1, 3).FlagBits(kFlagTornPage).TornBits({0xFF, 0xFF, 0xFF, 0xFF}).Build();
  struct Case {
    size_t fileBytes;
    bool ok, fileEnds;
    std::string message;
  } cases[] = {
      {2 * kPageSize, true, false, ""},
      {kPageSize + 100, false, true, "page 3:1: short read (100 of 8192 bytes; file truncated)"},
      {kPageSize, false, true, "page 3:1: short read (0 of 8192 bytes; file truncated)"},
  };
  // Page 1 starts at byte 8192, behind a zeroed page 0. Cutting the file to 8292 bytes therefore
  // leaves 100 bytes of it, and cutting to 8192 leaves none.
  for (const Case& c : cases) {
    std::string file = std::string(kPageSize, '\0') + page;
    file.resize(c.fileBytes);
    MemoryFileReader reader(file);
    std::array<uint8_t, kPageSize> bytes{};
    PageHeader h;
    // Starts as the opposite of the expected value, so the check passes only if the call sets it.
    bool fileEnds = !c.fileEnds;
    Status st = ReadPageBytes(reader, 3, 1, bytes, &h, &fileEnds);
    EXPECT_EQ(st.ok(), c.ok) << c.fileBytes;
    EXPECT_EQ(st.message(), c.message);
    EXPECT_EQ(fileEnds, c.fileEnds) << c.fileBytes;
    if (!c.ok) continue;
    EXPECT_EQ(h.pageId, 1u);
    EXPECT_EQ(h.flagBits, kFlagTornPage);
    EXPECT_EQ(bytes[2 * 512 + 511] & 3, 3) << "torn bits restored";
  }

  class FailingReader : public FileReader {
   public:
    Status Read(uint64_t, size_t, uint8_t*, size_t* got) override {
      *got = 0;
      return Status::IoError("Input/output error");
    }
    // The size covers page 1, so the failure cannot be put down to a file that ends too early.
    uint64_t Size() const override { return 4 * kPageSize; }
  } failing;
  std::array<uint8_t, kPageSize> bytes{};
  PageHeader h;
  // Starts true, so the read has to clear it even when it fails.
  bool fileEnds = true;
  Status st = ReadPageBytes(failing, 3, 1, bytes, &h, &fileEnds);
  EXPECT_TRUE(st.IsIoError());
  EXPECT_EQ(st.message(), "page 3:1: Input/output error");
  EXPECT_FALSE(fileEnds);
}

// Records start at 96, right after the header, so the three bytes of "abc" put the second one at
// 99. 4049 slots would need 8098 bytes where only 8096 follow the header.
TEST(SlotArrayTest, SlotOrderAndBounds) {
  fixture::PageBuilder b(5);
  b.AddRecord("abc");
  b.AddRecord("defg");
  std::string p = b.Build();
  ByteView v(reinterpret_cast<const uint8_t*>(p.data()), p.size());
  PageHeader h;
  ASSERT_TRUE(DecodePageHeader(v, &h).ok());
  EXPECT_EQ(h.slotCount, 2);
  EXPECT_EQ(h.pageId, 5u);
  std::vector<uint16_t> slots;
  ASSERT_TRUE(DecodeSlotArray(v, h.slotCount, &slots).ok());
  EXPECT_EQ(slots, (std::vector<uint16_t>{96, 99}));
  EXPECT_FALSE(DecodeSlotArray(v, 4049, &slots).ok());
}

// The type sits in bits 1 to 3 of the status byte: 0x1C, 0x3C and 0x0C give 6 (ghost data), 0x0A
// gives 5 (ghost index), 0x32 gives 1 and 0x04 gives 2. The higher bits must not change the
// answer.
TEST(RecordStatusTest, GhostsByRecordTypeBits) {
  EXPECT_TRUE(IsGhostRecord(0x1C));
  EXPECT_TRUE(IsGhostRecord(0x3C));
  EXPECT_TRUE(IsGhostRecord(0x0C));  // ghost data without null bitmap
  EXPECT_TRUE(IsGhostRecord(0x0A));  // ghost index
  EXPECT_FALSE(IsGhostRecord(0x30));
  EXPECT_FALSE(IsGhostRecord(0x10));
  EXPECT_EQ(RecordTypeOf(0x32), RecordType::kForwarded);
  EXPECT_EQ(RecordTypeOf(0x04), RecordType::kForwardingStub);
}

// Values are little-endian. Offset 5 plus SIZE_MAX wraps to 4, so a bounds test that simply added
// the two would accept that Sub. The reader's second U32 finds two bytes left and turns ok()
// false.
TEST(ByteViewTest, ReadsInsideOnly) {
  uint8_t buf[6] = {1, 2, 3, 4, 5, 6};
  ByteView v(buf, 6);
  EXPECT_EQ(*v.U32(2), 0x06050403u);
  EXPECT_FALSE(v.U32(3).has_value());
  EXPECT_FALSE(v.Sub(5, SIZE_MAX).has_value());
  ByteReader r(v);
  r.U32();
  r.U32();
  EXPECT_FALSE(r.ok());
}

// The largest 32-bit id must print unsigned, not as -1.
TEST(PageTest, PageNameIsFileAndPageId) {
  EXPECT_EQ(PageName(3, 4294967295), "page 3:4294967295");
}

}  // namespace
}  // namespace mq
