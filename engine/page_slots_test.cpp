#include "engine/page_slots.h"

#include <gtest/gtest.h>

#include "engine/page.h"
#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

// One rule for every reader: what each stored offset of a three-slot page is.
TEST(PageSlotsTest, EntriesByOffset) {
  const size_t areaEnd = kPageSize - 2 * 3;
  struct Case {
    uint16_t offset;
    SlotEntry kind;
    std::string damage;
  } cases[] = {
      {0, SlotEntry::kEmpty, ""},
      {95, SlotEntry::kDamaged, "slot 1 points into the page header"},
      {96, SlotEntry::kRecord, ""},
      {uint16_t(areaEnd - 1), SlotEntry::kRecord, ""},
      {uint16_t(areaEnd), SlotEntry::kDamaged, "slot 1 points past the record area (offset 8186)"},
      {9000, SlotEntry::kDamaged, "slot 1 points past the record area (offset 9000)"},
  };
  for (const Case& c : cases) {
    fixture::PageBuilder b(7);
    b.AddRecord("a");
    b.AddRecord("b");
    b.AddRecord("c");
    b.Patch(kPageSize - 4, fixture::Bytes().U16(c.offset).str());
    std::string p = b.Build();
    PageSlots slots(ByteView(p), 3);
    ASSERT_TRUE(slots.status().ok());
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots.recordAreaEnd(), areaEnd);
    std::vector<Slot> seen(slots.begin(), slots.end());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].offset, 96);
    EXPECT_EQ(seen[1].index, 1);
    EXPECT_EQ(seen[1].offset, c.offset);
    EXPECT_EQ(seen[1].kind, c.kind) << c.offset;
    if (c.kind == SlotEntry::kDamaged) {
      EXPECT_EQ(slots.DamageText(seen[1]), c.damage);
    }
    EXPECT_EQ(seen[2].kind, SlotEntry::kRecord);
  }
}

TEST(PageSlotsTest, ArrayReachingIntoTheHeaderVisitsNoSlot) {
  std::string p = fixture::PageBuilder(7).Build();
  PageSlots fits(ByteView(p), 4048);
  EXPECT_TRUE(fits.status().ok());
  PageSlots slots(ByteView(p), 4049);
  EXPECT_EQ(slots.status().message(), "slot count 4049 reaches into the page header");
  EXPECT_EQ(slots.size(), 0u);
  EXPECT_FALSE(slots.begin() != slots.end());
}

// A header that does not hold together damages the whole array: a slot array that
// would reach into the records (which end at the free-data offset), or no slot on a
// page whose records reach past the header.
TEST(PageSlotsTest, SlotCountThatDisagreesWithTheRecordsVisitsNoSlot) {
  fixture::PageBuilder b(7);
  b.AddRecord(std::string(100, 'a'));
  b.AddRecord(std::string(100, 'b'));
  const std::string p = b.Build();  // the records end at 296
  struct Case {
    uint16_t slotCount;
    uint16_t freeData;
    std::string damage;  // empty: the array holds
  } cases[] = {
      {2, 296, ""},
      {0, 96, ""},
      {uint16_t((kPageSize - 296) / 2), 296, ""},
      {uint16_t((kPageSize - 296) / 2 + 1), 296, "slot count 3949 reaches into the records (they end at 296)"},
      {4000, 8044, "slot count 4000 reaches into the records (they end at 8044)"},
      {0, 296, "slot count 0, but the records end at 296"},
  };
  for (const Case& c : cases) {
    std::string page = p;
    page[30] = char(c.freeData & 0xFF);
    page[31] = char(c.freeData >> 8);
    PageSlots slots(ByteView(page), c.slotCount);
    EXPECT_EQ(slots.status().ok(), c.damage.empty()) << c.slotCount;
    if (!c.damage.empty()) {
      EXPECT_EQ(slots.status().message(), c.damage);
      EXPECT_EQ(slots.size(), 0u);
    }
  }
}

}  // namespace
}  // namespace mq
