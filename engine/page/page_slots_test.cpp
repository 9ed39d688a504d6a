#include "engine/page/page_slots.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/page/page.h"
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
// page whose records reach past the header while its free count holds bytes in use.
// A page whose last row was deleted has no slot and the whole record area free, its
// free-data offset left where the records ended.
TEST(PageSlotsTest, SlotCountThatDisagreesWithTheRecordsVisitsNoSlot) {
  fixture::PageBuilder b(7);
  b.AddRecord(std::string(100, 'a'));
  b.AddRecord(std::string(100, 'b'));
  const std::string p = b.Build();  // the records end at 296
  constexpr uint16_t kAllFree = kPageSize - kPageHeaderSize;
  struct Case {
    uint16_t slotCount;
    uint16_t freeData;
    std::optional<uint16_t> freeCount;  // instead of the builder's
    std::string damage;                 // empty: the array holds
  } cases[] = {
      {2, 296, {}, ""},
      {0, 96, {}, ""},
      {uint16_t((kPageSize - 296) / 2), 296, {}, ""},
      {uint16_t((kPageSize - 296) / 2 + 1), 296, {}, "slot count 3949 reaches into the records (they end at 296)"},
      {4000, 8044, {}, "slot count 4000 reaches into the records (they end at 8044)"},
      {0, 296, {}, "slot count 0, but the records end at 296"},
      {0, 296, kAllFree, ""},
      {0, 8044, kAllFree, ""},
      {0, 296, uint16_t(kAllFree - 1), "slot count 0, but the records end at 296"},
      {0, 296, uint16_t(kAllFree + 1), "slot count 0, but the records end at 296"},
      {0, 9000, kAllFree, "slot count 0 reaches into the records (they end at 9000)"},
  };
  for (const Case& c : cases) {
    std::string page = p;
    page[30] = char(c.freeData & 0xFF);
    page[31] = char(c.freeData >> 8);
    if (c.freeCount) {
      page[28] = char(*c.freeCount & 0xFF);
      page[29] = char(*c.freeCount >> 8);
    }
    PageSlots slots(ByteView(page), c.slotCount);
    EXPECT_EQ(slots.status().ok(), c.damage.empty()) << c.slotCount << " " << c.freeData;
    if (!c.damage.empty()) {
      EXPECT_EQ(slots.status().message(), c.damage);
      EXPECT_EQ(slots.size(), 0u);
    }
  }
}

// An index page keeps its slots packed: there an entry of 0 is a lost slot entry.
TEST(PageSlotsTest, EmptyEntryOfAnIndexPageIsDamaged) {
  fixture::PageBuilder b(7);
  b.AddRecord("a");
  b.AddRecord("b");
  b.Patch(kPageSize - 4, fixture::Bytes().U16(0).str());
  const std::string p = b.Build();
  EXPECT_EQ(PageSlots(ByteView(p), 2)[1].kind, SlotEntry::kEmpty);
  PageSlots index(ByteView(p), 2, SlotPacking::kIndex);
  ASSERT_EQ(index[1].kind, SlotEntry::kDamaged);
  EXPECT_EQ(index.DamageText(index[1]), "slot 1 is empty in an index page, whose slots are packed");
  EXPECT_EQ(index[0].kind, SlotEntry::kRecord);
}

// The header's free count leaves in use the bytes of the records the slots reach: the
// records of lost slot entries are counted; a deleted row's bytes are free, and bytes
// held back for a transaction or left before a 4-byte boundary are no record.
TEST(PageSlotsTest, RecordsTheFreeCountHoldsButNoSlotReaches) {
  constexpr size_t kSizes[] = {20, 30, 40, 50};
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, uint16_t>> entries;  // slot, stored offset
    int freed = 0;           // bytes the free count adds
    uint16_t heldBack = 0;   // header offset 38
    bool padded = false;     // 2 bytes after each record
    std::optional<uint16_t> freeCount;  // instead of the builder's
    uint8_t firstStatus = 0x10;         // status byte A of the first record
    size_t unreached;
  } cases[] = {
      {"undamaged", {}, 0, 0, false, {}, 0x10, 0},
      {"slot 1 emptied", {{1, 0}}, 0, 0, false, {}, 0x10, 1},
      {"slots 1 and 2 emptied", {{1, 0}, {2, 0}}, 0, 0, false, {}, 0x10, 2},
      {"the first slot emptied", {{0, 0}}, 0, 0, false, {}, 0x10, 1},
      {"the last slot emptied", {{3, 0}}, 0, 0, false, {}, 0x10, 1},
      {"every slot emptied", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, 0, 0, false, {}, 0x10, 4},
      {"slot 2 points past the record area", {{2, 9000}}, 0, 0, false, {}, 0x10, 1},
      {"a deleted row: its slot emptied, its bytes free", {{1, 0}}, 30, 0, false, {}, 0x10, 0},
      {"a deleted row beside a lost one", {{1, 0}, {2, 0}}, 30, 0, false, {}, 0x10, 1},
      {"bytes held back for a transaction", {{1, 0}}, 0, 30, false, {}, 0x10, 0},
      {"bytes a row shrunk in place left in use", {}, -5, 0, false, {}, 0x10, 0},
      {"records on 4-byte boundaries", {}, 0, 0, true, {}, 0x10, 0},
      {"records on 4-byte boundaries, slot 2 emptied", {{2, 0}}, 0, 0, true, {}, 0x10, 1},
      {"a free count past the room", {{1, 0}}, 0, 0, false, uint16_t(9000), 0x10, 0},
      {"a reached record that cannot be measured", {{1, 0}}, 0, 0, false, {}, 0x06, 0},
      {"a reached ghost row", {{1, 0}}, 0, 0, false, {}, 0x1C, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::PageBuilder b(7);
    size_t at = kPageHeaderSize;
    for (size_t size : kSizes) {
      fixture::FixedVarRow row;
      row.statusA = at == kPageHeaderSize ? c.firstStatus : 0x10;
      row.columnCount = 1;
      row.fixed = std::string(size - 7, 'x');
      ASSERT_EQ(row.Build().size(), size);
      const std::string bytes = row.Build() + std::string(c.padded ? 2 : 0, '\0');
      b.AddRecord(bytes);
      at += bytes.size();
    }
    for (const auto& [slot, offset] : c.entries) b.Patch(kPageSize - 2 - 2 * slot, fixture::Bytes().U16(offset).str());
    std::string p = b.Build();
    const uint16_t built = uint16_t(uint8_t(p[28]) | uint8_t(p[29]) << 8);
    ASSERT_EQ(built, kPageSize - at - 2 * std::size(kSizes));
    const uint16_t freeCount = c.freeCount.value_or(uint16_t(int(built) + c.freed));
    p.replace(28, 2, fixture::Bytes().U16(freeCount).str());
    p.replace(38, 2, fixture::Bytes().U16(c.heldBack).str());
    PageSlots slots(ByteView(p), uint16_t(std::size(kSizes)));
    ASSERT_TRUE(slots.status().ok());
    EXPECT_EQ(slots.UnreachedRecords(), c.unreached);
  }
}

}  // namespace
}  // namespace mq
