#include "engine/page/page.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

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

// The column count stands after the fixed part, where the fixed end points, and only a
// record with a null bitmap keeps one.
TEST(FixedVarColumnCountTest, Cases) {
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    std::optional<uint16_t> columns;
  } cases[] = {
      {"after a fixed part of 4 bytes", {0x10, 0, 8, 0, 1, 2, 3, 4, 5, 0, 0}, 5},
      {"no fixed data", {0x30, 0, 4, 0, 2, 0, 0}, 2},
      {"no null bitmap", {0x00, 0, 4, 0, 2, 0}, std::nullopt},
      {"fixed end past the record", {0x10, 0, 40, 0, 2, 0}, std::nullopt},
      {"fixed end inside the record header", {0x10, 0, 2, 0, 2, 0}, std::nullopt},
      {"count cut by the record's end", {0x10, 0, 4, 0, 2}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FixedVarColumnCount(ByteView(c.record.data(), c.record.size())), c.columns) << c.what;
}

TEST(RepairTornPageTest, RepairsEverySectorEndOnlyWhenPageUsesTornDetection) {
  for (uint16_t flags : {uint16_t(0), kFlagTornPage, kFlagChecksum, uint16_t(kFlagTornPage | kFlagChecksum)}) {
    std::string p = fixture::PageBuilder(20).FlagBits(flags).TornBits({0xFF, 0xFF, 0xFF, 0xFF}).Build();
    std::vector<uint8_t> page(p.begin(), p.end());
    bool repaired = RepairTornPage(PageBytes(page.data(), kPageSize));
    bool expect = flags == kFlagTornPage;
    EXPECT_EQ(repaired, expect);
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
  for (const Case& c : cases) {
    std::string file = std::string(kPageSize, '\0') + page;
    file.resize(c.fileBytes);
    MemoryFileReader reader(file);
    std::array<uint8_t, kPageSize> bytes{};
    PageHeader h;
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
    uint64_t Size() const override { return 4 * kPageSize; }
  } failing;
  std::array<uint8_t, kPageSize> bytes{};
  PageHeader h;
  bool fileEnds = true;
  Status st = ReadPageBytes(failing, 3, 1, bytes, &h, &fileEnds);
  EXPECT_TRUE(st.IsIoError());
  EXPECT_EQ(st.message(), "page 3:1: Input/output error");
  EXPECT_FALSE(fileEnds);
}

// The checksum of a page holding one 32-bit word (little-endian) at an offset and zeros
// elsewhere: the word rotated left by 15 - its sector's index, the word at 60 not counted.
TEST(PageChecksumTest, OneWordCases) {
  struct Case {
    size_t offset;
    uint32_t word, sum;
  } cases[] = {
      {0, 0x00000001, 0x00008000},            // sector 0: rotated by 15
      {0, 0x80000001, 0x0000C000},            // the high bit comes round
      {508, 0x00000001, 0x00008000},          // anywhere in the sector
      {60, 0xFFFFFFFF, 0},                    // the checksum's own word counts as 0
      {64, 0xFFFFFFFF, 0xFFFFFFFF},           // the next word counts
      {7 * 512 + 4, 0x00000003, 0x00000300},  // sector 7: rotated by 8
      {15 * 512, 0x12345678, 0x12345678},     // sector 15: not rotated
      {14 * 512, 0x80000000, 0x00000001},     // sector 14: rotated by 1
  };
  for (const Case& c : cases) {
    std::array<uint8_t, kPageSize> page{};
    for (int b = 0; b < 4; ++b) page[c.offset + size_t(b)] = uint8_t(c.word >> (8 * b));
    EXPECT_EQ(PageChecksum(page), c.sum) << "offset " << c.offset;
  }
  // Words of one sector cancel out by XOR, those of two sectors do not.
  std::array<uint8_t, kPageSize> page{};
  page[100] = page[200] = 0x5A;
  EXPECT_EQ(PageChecksum(page), 0u);
  page[200] = 0;
  page[600] = 0x5A;
  EXPECT_EQ(PageChecksum(page), std::rotl(uint32_t(0x5A), 15) ^ std::rotl(uint32_t(0x5A), 14));
}

// Over pages of random bytes, the checksum equals the one the fixture writes word by word
// from the format (its 2,048 words one at a time, the word at 60 passed over).
TEST(PageChecksumTest, RandomPagesAgreeWithTheWordByWordSum) {
  std::mt19937 random(56);
  for (int n = 0; n < 200; ++n) {
    std::string bytes(kPageSize, '\0');
    for (char& b : bytes) b = char(random());
    const std::string sealed = fixture::WithPageChecksum(bytes);
    std::array<uint8_t, kPageSize> page{};
    std::memcpy(page.data(), sealed.data(), kPageSize);
    uint32_t written;
    std::memcpy(&written, page.data() + kPageChecksumOffset, 4);
    ASSERT_EQ(PageChecksum(page), written) << "page " << n;
  }
}

// The page's own check of the bytes read: a checksum written over the page (the fixture
// writes it from the format) passes until any byte changes; torn bits pass while every
// sector ends with the pattern of torn byte 0; a page of neither kind, or of a header
// version other than 1, is not checked. A read takes the check before the torn-page
// repair, which still restores the bytes.
TEST(PageCheckTest, Cases) {
  fixture::PageBuilder b(42, 1);
  b.TypeWord(0x0101).ObjectId(7);
  for (int i = 0; i < 30; ++i) b.AddRecord(std::string(200, char('a' + i % 26)) + char(i * 7 + 3));
  const std::string plain = b.Build();
  auto flip = [](const std::string& p, size_t at, uint8_t bits) {
    std::string out(p);
    out.replace(at, 1, 1, char(uint8_t(p.at(at)) ^ bits));
    return out;
  };
  auto flags = [](const std::string& p, uint16_t f) {
    std::string out(p);
    out.replace(4, 2, {char(f & 0xFF), char(f >> 8)});
    return out;
  };
  const std::string sealed = fixture::WithPageChecksum(plain);
  const std::string torn = fixture::WithTornBits(plain, 2);
  struct Case {
    const char* what;
    std::string page;
    PageCheck check;
  } cases[] = {
      {"checksum as written", sealed, PageCheck::kPasses},
      {"a bit flipped in a record", flip(sealed, 5000, 0x10), PageCheck::kFailsChecksum},
      {"a bit flipped in the header", flip(sealed, 22, 0x01), PageCheck::kFailsChecksum},
      {"a bit flipped in the checksum", flip(sealed, 62, 0x80), PageCheck::kFailsChecksum},
      {"the same bit flipped in two words of a sector cancels out", flip(flip(sealed, 1000, 4), 1004, 4),
       PageCheck::kPasses},
      {"the same bit flipped in two sectors", flip(flip(sealed, 1000, 4), 1512, 4), PageCheck::kFailsChecksum},
      {"the torn-page flag added: the checksum rules, and covers the flags", flags(sealed, kFlagChecksum | kFlagTornPage),
       PageCheck::kFailsChecksum},
      {"header version 0", flip(sealed, 0, 0x01), PageCheck::kNone},
      {"no flag", plain, PageCheck::kNone},
      {"no flag, altered", flip(plain, 5000, 0x10), PageCheck::kNone},
      {"torn bits as written", torn, PageCheck::kPasses},
      {"torn bits do not see a bit flipped inside a sector", flip(torn, 5000, 0x10), PageCheck::kPasses},
      {"sector 1 of an older write", flip(torn, 1 * 512 + 511, 0x03), PageCheck::kTorn},
      {"sector 9 of an older write", flip(torn, 9 * 512 + 511, 0x03), PageCheck::kTorn},
      {"sector 15 of an older write", flip(torn, 15 * 512 + 511, 0x01), PageCheck::kTorn},
      {"the pattern changed", flip(torn, 60, 0x03), PageCheck::kTorn},
      {"the first sector's end is no witness", flip(torn, 511, 0x03), PageCheck::kPasses},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, kPageSize> bytes{};
    std::memcpy(bytes.data(), c.page.data(), kPageSize);
    EXPECT_EQ(CheckPageBytes(bytes), c.check) << c.what;
    PageHeader h;
    ASSERT_TRUE(TakePageBytes(bytes, kPageSize, 1, 42, &h).ok()) << c.what;
    EXPECT_EQ(h.check, c.check) << c.what;
  }
  // The repair after the check gives the bytes back as they were before the torn write.
  std::array<uint8_t, kPageSize> bytes{};
  std::memcpy(bytes.data(), torn.data(), kPageSize);
  PageHeader h;
  ASSERT_TRUE(TakePageBytes(bytes, kPageSize, 1, 42, &h).ok());
  for (size_t k = 1; k < 16; ++k) EXPECT_EQ(bytes[k * 512 + 511], uint8_t(plain[k * 512 + 511])) << "sector " << k;
  EXPECT_EQ(PageCheckText(1, 42, PageCheck::kFailsChecksum), "page 1:42 fails its checksum");
  EXPECT_EQ(PageCheckText(3, 7, PageCheck::kTorn), "page 3:7 is torn");
}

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

TEST(PageTest, PageNameIsFileAndPageId) {
  EXPECT_EQ(PageName(3, 4294967295), "page 3:4294967295");
}

}  // namespace
}  // namespace mq
