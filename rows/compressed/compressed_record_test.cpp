/*
 * Checks the decoder of compressed records and the decoder of a page's compression information
 * against byte strings, some built by fixture helpers and some written out by hand. Placed copies
 * a record into a zero-filled page, decodes it there and keeps page and entries together, because
 * an entry holds only offsets into the page. The compression information tests put their block at
 * offset 96 of such a page and compare the anchors, the dictionary and the damage state.
 */
#include "rows/compressed/compressed_record.h"

#include <gtest/gtest.h>

#include "rows/compressed/compression_info.h"
#include "tests/fixture/compressed_pages.h"
#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::CCell;
using fixture::CompressedRecordBytes;

// A record placed at offset 100 of a page-sized buffer.
struct Placed {
  std::string page;
  CompressedRecord rec;
  CompressedHead head;
  explicit Placed(const std::string& record, size_t at = 100) : page(8192, '\0') {
    // The record must end by byte 8192: replace would lengthen the page for a longer one, and the
    // tests of values cut by the page's end would lose their boundary.
    page.replace(at, record.size(), record);
    head = DecodeCompressedRecord(ByteView(page), at, &rec);
  }
  // Entries without bytes and damaged ones have start and length 0 and give an empty string, so
  // kind and damage need their own checks.
  std::string Bytes(size_t i) const { return page.substr(rec.entries[i].start, rec.entries[i].length); }
};

TEST(CompressedRecordTest, EntriesLocateShortLongSymbolAndEmptyValues) {
  std::string longValue(20, 'L');
  Placed p(CompressedRecordBytes({CCell::Value("\x81"), CCell::Null(), CCell::Value(""), CCell::Symbol(7),
                                  CCell::Value("ab"), CCell::BitOne(), CCell::Long(longValue, true),
                                  CCell::Value("xyz")}));
  ASSERT_EQ(p.head, CompressedHead::kOk);
  EXPECT_EQ(p.rec.columnCount, 8);
  // Stops the test here on a wrong size, since the checks below index the entries directly.
  ASSERT_EQ(p.rec.entries.size(), 8u);
  const EntryKind kinds[] = {EntryKind::kShort, EntryKind::kNull, EntryKind::kEmpty, EntryKind::kSymbol,
                             EntryKind::kShort, EntryKind::kBitOne, EntryKind::kLong, EntryKind::kShort};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(p.rec.entries[i].kind, kinds[i]) << i;
  EXPECT_EQ(p.Bytes(0), "\x81");
  EXPECT_EQ(p.Bytes(3), "\x07");  // the symbol takes one byte and shifts what follows
  EXPECT_EQ(p.Bytes(4), "ab");
  // The long data starts after the whole short region, 1 + 1 + 2 + 3 = 7 bytes here. "xyz" counts
  // although its column follows the long one, which is why the decoder sizes the region in a first
  // pass.
  EXPECT_EQ(p.Bytes(6), longValue);
  EXPECT_EQ(p.rec.entries[6].longFlags, 8);
  EXPECT_EQ(p.Bytes(7), "xyz");  // the bit value takes no byte
}

TEST(CompressedRecordTest, ClusterBytesTwoByteCountAndSpareDescriptor) {
  // Cluster bytes number (n - 1) / 30: none for 29 and 30 columns, 1 for 31, 2 for 61 and 9 for
  // 300. Only 300 needs the two-byte count, 0x81 0x2C.
  for (size_t n : {29u, 30u, 31u, 61u, 300u}) {
    std::vector<CCell> cells(n, CCell::Null());
    cells[n - 1] = CCell::Value("\x85");
    // The long value lies behind both sets of cluster bytes, the short one in the last column only
    // behind the first set, so a miscount of either set shows.
    cells[0] = CCell::Long(std::string(9, 'q'));
    Placed p(CompressedRecordBytes(cells));
    ASSERT_EQ(p.head, CompressedHead::kOk) << n;
    EXPECT_EQ(p.rec.columnCount, n);
    EXPECT_EQ(p.rec.entries.size(), n + n % 2) << n;
    EXPECT_EQ(p.Bytes(n - 1), "\x85") << n;
    EXPECT_EQ(p.Bytes(0), std::string(9, 'q')) << n;
    if (n % 2) {
      // The spare high nibble is 0 and reads as NULL; only columnCount tells it from a real
      // column.
      EXPECT_EQ(p.rec.entries[n].kind, EntryKind::kNull) << n;
    }
  }
  // A one-byte count in its two-byte form.
  Placed two(CompressedRecordBytes({CCell::Value("\x82"), CCell::Value("\x83")}, 0x21, true));
  // The count bytes 0x80 0x02 give (0x80 - 0x80) << 8 | 2 = 2 and move the descriptors one byte
  // further on.
  ASSERT_EQ(two.head, CompressedHead::kOk);
  EXPECT_EQ(two.Bytes(1), "\x83");
}

TEST(CompressedRecordTest, LongEndOffsetsUseBitTwelveAndTheirFlags) {
  // Hand-made long region: ends 0x9034 (end 0x1034, complex) after 0x8010 (0x10, flags 8).
  Bytes r;
  // 0xAA is two long codes. With no short bytes and no cluster bytes, the long data starts at 4 +
  // 2 + 2 * 2 = 10 from the record start.
  r.U8(0x01).U8(2).U8(0xAA).U8(0x01).U16(2).U16(0x8010).U16(0x9034).Raw(std::string(0x1034, 'v'));
  Placed p(r.str(), 96);
  ASSERT_EQ(p.head, CompressedHead::kOk);
  EXPECT_EQ(p.rec.entries[0].length, 0x10u);
  EXPECT_EQ(p.rec.entries[0].longFlags, 8);
  // 0x1034 - 0x10 = 0x1024; without bit 12 the end would be 0x34 and the length 0x24.
  EXPECT_EQ(p.rec.entries[1].length, 0x1024u);
  // Bit 12 belongs to the end offset and to the flags, so the complex flag 8 comes out as 9.
  EXPECT_EQ(p.rec.entries[1].longFlags, 9);
  EXPECT_EQ(p.rec.entries[1].start, 96u + 10 + 0x10);
  // Bits 13 and 14 take no part in the end offset.
  Bytes r2;
  // 0x6005 has bits 13 and 14 set; masked with 0x1FFF it leaves 5.
  r2.U8(0x01).U8(1).U8(0x0A).U8(0x01).U16(1).U16(0x6005).Raw("12345");
  Placed q(r2.str());
  EXPECT_EQ(q.rec.entries[0].length, 5u);
  EXPECT_FALSE(q.rec.entries[0].damaged);
}

TEST(CompressedRecordTest, DamageStaysWithItsValue) {
  struct Case {
    const char* what;
    std::string record;
    // Offsets near 8192 push a value over the edge while the head still fits. At 8188 the short
    // region starts at 8191: the one-byte value takes the last byte and the eight-byte value after
    // it would start at 8192.
    size_t at;
    size_t damagedEntry;
  } cases[] = {
      {"more long values than E", Bytes().U8(1).U8(2).U8(0xAA).U8(1).U16(1).U16(3).Raw("abc").str(), 100, 1},
      {"long end running backwards", Bytes().U8(1).U8(2).U8(0xAA).U8(1).U16(2).U16(5).U16(3).Raw("abcde").str(), 100,
       1},
      {"long value past the page", Bytes().U8(1).U8(2).U8(0x2A).U8(0x81).U8(1).U16(1).U16(0x1FFF).str(), 8180, 0},
      {"short value past the page", Bytes().U8(1).U8(2).U8(0x92).U8(0x81).str(), 8188, 1},
      {"unused code 13", Bytes().U8(1).U8(2).U8(0xE2).U8(0x81).str(), 100, 1},
      {"unused code 15", Bytes().U8(1).U8(2).U8(0xF2).U8(0x81).str(), 100, 1},
  };
  for (const auto& c : cases) {
    Placed p(c.record, c.at);
    // A bad value leaves the head outcome at kOk, which covers only the count, descriptors and
    // cluster bytes.
    ASSERT_EQ(p.head, CompressedHead::kOk) << c.what;
    ASSERT_LT(c.damagedEntry, p.rec.entries.size()) << c.what;
    // Looks at the neighbours too: the damaged entry must be the only one marked.
    for (size_t i = 0; i < p.rec.entries.size(); ++i)
      EXPECT_EQ(p.rec.entries[i].damaged, i == c.damagedEntry) << c.what << " entry " << i;
  }
}

TEST(CompressedRecordTest, HeadOutcomes) {
  EXPECT_EQ(Placed(Bytes().U8(0x30).U8(1).U8(2).U8(0x81).str()).head, CompressedHead::kNotCompressed);
  // Zero columns: no entries.
  Placed zero(Bytes().U8(0x01).U8(0).str());
  // The decoder treats n = 0 apart, because n - 1 would wrap around in the unsigned cluster
  // formula.
  EXPECT_EQ(zero.head, CompressedHead::kOk);
  EXPECT_TRUE(zero.rec.entries.empty());
  // Descriptors cut by the page's end.
  EXPECT_EQ(Placed(Bytes().U8(0x01).U8(0x81).U8(0x2C).str(), 8189).head, CompressedHead::kCut);
  // Here the count itself is missing. The record before it yields its count, 300, and fails on the
  // 150 descriptor bytes.
  EXPECT_EQ(Placed(Bytes().U8(0x01).str(), 8191).head, CompressedHead::kCut);
}

std::string PageWithInfo(const std::string& info) {
  std::string page(8192, '\0');
  page.replace(96, info.size(), info);
  return page;
}

TEST(CompressionInfoTest, AnchorsAndDictionaryByHeader) {
  std::vector<CCell> anchors = {CCell::Value("\x80\x01\x23"), CCell::Null(), CCell::Long(std::string(12, 'A'))};
  // Both headers get the same anchors and dictionary entries, but only header 6 may yield a
  // dictionary.
  for (uint8_t header : {2, 6}) {
    std::string page = PageWithInfo(fixture::CompressionInfoBytes(header, anchors, {"ab", "", "cdef"}));
    CompressionInfo info;
    DecodeCompressionInfo(ByteView(page), &info);
    ASSERT_TRUE(info.ok()) << info.damage;
    EXPECT_EQ(ByteView(info.Anchor(0)).ToString(), "\x80\x01\x23") << int(header);
    EXPECT_TRUE(info.Anchor(1).empty());
    EXPECT_EQ(info.Anchor(2).ToString(), std::string(12, 'A'));
    EXPECT_TRUE(info.Anchor(40).empty());  // beyond the anchor record: no anchor
    if (header == 2) {
      EXPECT_TRUE(info.dictionary.empty());
    } else {
      ASSERT_EQ(info.dictionary.size(), 3u);
      EXPECT_EQ(std::string(info.dictionary[2].begin(), info.dictionary[2].end()), "cdef");
      // An empty entry keeps its slot; dropping it would shift the symbols after it.
      EXPECT_TRUE(info.dictionary[1].empty());
    }
  }
  // Ends 10, 14, 20 of three entries: 2, 4 and 6 bytes.
  Bytes d;
  // The dictionary starts at offset 9, after 7 bytes and a two-byte anchor record without columns.
  // Ends count from the dictionary's start, where the count and three ends take 2 + 3 * 2 = 8
  // bytes, so the first entry is 10 - 8 = 2 bytes long.
  d.U8(6).U16(0).U16(9).U16(1).U8(0x01).U8(0).U16(3).U16(10).U16(14).U16(20).Raw("abcdefghijkl");
  std::string page = PageWithInfo(d.str());
  CompressionInfo info;
  DecodeCompressionInfo(ByteView(page), &info);
  ASSERT_TRUE(info.ok()) << info.damage;
  ASSERT_EQ(info.dictionary.size(), 3u);
  EXPECT_EQ(info.dictionary[0].size(), 2u);
  EXPECT_EQ(info.dictionary[1].size(), 4u);
  EXPECT_EQ(info.dictionary[2].size(), 6u);
}

TEST(CompressionInfoTest, DamagedInformation) {
  struct Case {
    const char* what;
    // An empty string leaves the page all zeros, so the byte at 96 reads as header 0.
    std::string info;
    bool ok;
  } cases[] = {
      {"header 3", Bytes().U8(3).U16(0).U16(5).U8(1).U8(0).str(), false},
      {"header 0", std::string(), false},
      {"ends backwards", Bytes().U8(6).U16(0).U16(9).U16(1).U8(1).U8(0).U16(2).U16(8).U16(7).Raw("abcd").str(), false},
      {"first end inside the offsets", Bytes().U8(6).U16(0).U16(9).U16(1).U8(1).U8(0).U16(1).U16(3).str(), false},
      {"dictionary past the page", Bytes().U8(6).U16(0).U16(0x2000).U16(1).U8(1).U8(0).str(), false},
      {"entry past the page", Bytes().U8(6).U16(0).U16(9).U16(1).U8(1).U8(0).U16(1).U16(0x3000).str(), false},
      {"zero dictionary word", Bytes().U8(6).U16(0).U16(0x2000).U16(0).U8(1).U8(0).str(), true},
      {"anchor record not compressed", Bytes().U8(2).U16(0).U16(5).U8(0x30).U8(1).str(), true},
  };
  for (const auto& c : cases) {
    std::string page = PageWithInfo(c.info);
    CompressionInfo info;
    DecodeCompressionInfo(ByteView(page), &info);
    EXPECT_EQ(info.ok(), c.ok) << c.what << ": " << info.damage;
  }
  // The information cut by the page's end.
  std::string page(8192, '\0');
  page[96] = 6;
  CompressionInfo info;
  // The view ends at byte 99 although the buffer goes on: the header and two more bytes are all
  // that can be read.
  DecodeCompressionInfo(ByteView(reinterpret_cast<const uint8_t*>(page.data()), 99), &info);
  EXPECT_FALSE(info.ok());
}

}  // namespace
}  // namespace mq
