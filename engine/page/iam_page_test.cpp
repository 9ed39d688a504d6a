/*
 * Tests the IAM page decoder on pages built in memory. Each layout case adds records to a
 * PageBuilder, in some cases patches the slot array or places a cut record by hand, and compares
 * the whole result as text through Describe. The other tests cover Complete, which needs both
 * record kinds, and a slot count too large for the page.
 */
#include "engine/page/iam_page.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/page/page.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::IamBitmap;
using fixture::IamHeader;
using fixture::LobPtr;
using fixture::PageBuilder;

// The decoded page as one line per record, to compare with a case's expectation.
std::string Describe(const IamPage& page) {
  std::string s;
  for (const IamRecord& r : page.records) {
    s += "slot " + std::to_string(r.slot) + ": ";
    if (r.kind == IamRecordKind::kHeader) s += "header";
    if (r.kind == IamRecordKind::kBitmap) s += "bitmap";
    if (r.kind == IamRecordKind::kUnreadable) s += "unreadable";
    if (r.kind != IamRecordKind::kUnreadable)
      s += " range " + std::to_string(r.range.start) + "/" + std::to_string(r.range.fileId);
    for (const IamPagePointer& p : r.singlePages) s += " " + std::to_string(p.fileId) + ":" + std::to_string(p.pageId);
    for (uint64_t e : r.extents) s += " x" + std::to_string(e);
    if (!r.status.ok()) s += " (" + r.status.message() + ")";
    s += "\n";
  }
  return s;
}

// Moves slot `slot` of a built page to `offset` and writes `record` there.
void PlaceAt(PageBuilder& b, int slot, size_t offset, const std::string& record) {
  // Slot entries are 2 bytes each and run backwards from the page end: slot 0 is at 8190, slot 1
  // at 8188.
  b.Patch(kPageSize - 2 - 2 * size_t(slot), Bytes().U16(uint16_t(offset)).str());
  b.Patch(offset, record);
}

std::string Ghost(uint8_t status) {
  std::string r = IamHeader(0x4500, 1, {{30, 1, 0}});
  // The record is a well-formed header in all but its status byte, so only that byte can make the
  // decoder leave it out.
  r[0] = char(status);
  return r;
}

TEST(IamPageTest, RecordsByLayout) {
  struct Case {
    const char* what;
    std::function<void(PageBuilder&)> build;
    std::string expected;
  } cases[] = {
      {"header then bitmap: the bitmap's extents lie in the header's range (S from bytes 41..43)",
       [](PageBuilder& b) {
         b.AddRecord(IamHeader(0x00012345, 3, {{20, 1, 0}, {0, 1, 0}, {21, 2, 0}}));
         // S = 0x123 = 291 puts extent 0 at page 291 x 256 = 74496. 63903 is the bitmap's last bit
         // (7988 x 8 - 1), at page (63903 + 9312) x 8 = 585720.
         b.AddRecord(IamBitmap({0, 9, 63903}));
       },
       "slot 0: header range 291/3 1:20 2:21\n"
       "slot 1: bitmap range 291/3 x74496 x74568 x585720\n"},
      {"a bitmap before any header lies in range S = 0 of file 0; after one, in that header's",
       [](PageBuilder& b) {
         b.AddRecord(IamBitmap({1, 8}));
         b.AddRecord(IamHeader(0x200, 2, {}));
         // The empty record only gains a third slot entry, at kPageSize - 6, which the patch
         // points at offset 96, where the first record starts. With S = 2, bit 1 becomes extent
         // 65, page 520.
         b.AddRecord("");
         b.Patch(kPageSize - 6, Bytes().U16(96).str());  // slot 2: the bitmap again
       },
       "slot 0: bitmap range 0/0 x8 x64\n"
       "slot 1: header range 2/2\n"
       "slot 2: bitmap range 2/2 x520 x576\n"},
      {"ghost records are left out, whatever their layout",
       [](PageBuilder& b) {
         b.AddRecord(Ghost(0x1C));
         b.AddRecord(Ghost(0x3C));
         b.AddRecord(IamHeader(0, 1, {{7, 1, 0}}));
       },
       "slot 2: header range 0/1 1:7\n"},
      {"an empty slot is left out",
       [](PageBuilder& b) {
         b.AddRecord(IamHeader(0, 1, {{7, 1, 0}}));
         b.AddRecord(IamBitmap({2}));
         b.Patch(kPageSize - 4, Bytes().U16(0).str());
       },
       "slot 0: header range 0/1 1:7\n"},
      {"a header cut inside its pointers keeps the ones before the cut",
       [](PageBuilder& b) {
         b.AddRecord("");
         // 92 bytes remain, the last 2 being slot 0's own entry. Pointer 8 starts at 46 + 42 = 88,
         // so its page id just fits and its file id at 92 does not.
         PlaceAt(b, 0, kPageSize - 92, IamHeader(0x300, 1, {{1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {4, 1, 0},
                                                          {5, 1, 0}, {6, 1, 0}, {7, 1, 0}, {8, 1, 0}}).substr(0, 90));
       },
       "slot 0: header range 3/1 1:1 1:2 1:3 1:4 1:5 1:6 1:7 (IAM header record: single-page pointer 8 past the "
       "page end)\n"},
      {"a header cut before its range is unreadable",
       [](PageBuilder& b) {
         b.AddRecord("");
         // With 42 bytes left the fixed-part length still reads as 94, but the range start needs
         // bytes 41 to 43.
         PlaceAt(b, 0, kPageSize - 42, IamHeader(0x300, 1, {}).substr(0, 40));
       },
       "slot 0: unreadable (IAM header record: range past the page end)\n"},
      {"a record whose header the page cuts is unreadable",
       [](PageBuilder& b) {
         b.AddRecord("");
         PlaceAt(b, 0, kPageSize - 3, std::string(1, '\0'));
       },
       "slot 0: unreadable (IAM record: record header past the page end)\n"},
      {"a bitmap placed too late covers the bytes the page holds",
       [](PageBuilder& b) {
         b.AddRecord("");
         // Its last two bytes are the slot array's entry (7998 = 3E 1F): bits it reads too.
         std::string bitmap = IamBitmap({0, 8 * 185, 8 * 190});
         // 190 bitmap bytes remain (194 - 4). Extent 8 x 190 would be in byte 190 and is lost;
         // bytes 188 and 189 are the entry 3E 1F, whose bits give x12040 to x12072 and x12096 to
         // x12128.
         PlaceAt(b, 0, kPageSize - 194, bitmap.substr(0, 192));
       },
       "slot 0: bitmap range 0/0 x0 x11840 x12040 x12048 x12056 x12064 x12072 x12096 x12104 x12112 x12120 x12128\n"},
  };
  for (const Case& c : cases) {
    PageBuilder b(40);
    b.TypeWord(0x0A01);
    c.build(b);
    std::string page = b.Build();
    PageHeader h;
    ASSERT_TRUE(DecodePageHeader(ByteView(page), &h).ok()) << c.what;
    IamPage out;
    ASSERT_TRUE(DecodeIamPage(ByteView(page), h.slotCount, &out).ok()) << c.what;
    EXPECT_EQ(Describe(out), c.expected) << c.what;
  }
}

// An IAM page holds its header record and its extent bitmap, else it is no map.
TEST(IamPageTest, APageWithoutBothRecordsIsIncomplete) {
  struct Case {
    std::vector<std::string> records;
    const char* status;  // nullptr: complete
  } cases[] = {
      {{IamHeader(0, 1, {{7, 1, 0}}), IamBitmap({2})}, nullptr},
      {{}, "IAM page without its header record"},
      {{IamBitmap({2})}, "IAM page without its header record"},
      {{IamHeader(0, 1, {{7, 1, 0}})}, "IAM page without its extent bitmap"},
  };
  for (const Case& c : cases) {
    PageBuilder b(40);
    b.TypeWord(0x0A01);
    for (const std::string& r : c.records) b.AddRecord(r);
    const std::string page = b.Build();
    PageHeader h;
    ASSERT_TRUE(DecodePageHeader(ByteView(page), &h).ok());
    IamPage out;
    ASSERT_TRUE(DecodeIamPage(ByteView(page), h.slotCount, &out).ok());
    // Complete looks for the header first, so an empty page and one with only a bitmap give the
    // same message.
    const Status st = out.Complete();
    EXPECT_EQ(st.ok(), c.status == nullptr) << c.records.size();
    if (c.status) {
      EXPECT_EQ(st.message(), c.status);
    }
  }
}

TEST(IamPageTest, DamagedSlotArrayIsThePagesStatus) {
  PageBuilder b(40);
  b.AddRecord(IamHeader(0, 1, {{7, 1, 0}}));
  std::string page = b.Build();
  IamPage out;
  // A leftover record shows that the output is cleared even when the call fails.
  out.records.emplace_back();
  // The 96-byte page header leaves room for (8192 - 96) / 2 = 4048 entries, so 4049 is the first
  // count refused.
  Status st = DecodeIamPage(ByteView(page), 4049, &out);
  EXPECT_EQ(st.message(), "slot count 4049 reaches into the page header");
  EXPECT_TRUE(out.records.empty());
}

}  // namespace
}  // namespace mq
