#include "engine/page/page_membership.h"

#include <gtest/gtest.h>

namespace mq {
namespace {

constexpr PfsSays kAlloc = PfsSays::kAllocated, kFree = PfsSays::kFree, kUnknown = PfsSays::kUnknown;

TEST(PageMembershipTest, PfsBytes) {
  EXPECT_EQ(PfsSaysOf(std::nullopt), kUnknown);
  EXPECT_EQ(PfsSaysOf(0x40), kAlloc);
  EXPECT_EQ(PfsSaysOf(0x60 | 0x10 | 0x04), kAlloc);
  // The other bits (mixed extent, IAM page, ghosts, fullness) do not allocate a page.
  EXPECT_EQ(PfsSaysOf(0x20 | 0x10 | 0x08 | 0x07), kFree);
  EXPECT_EQ(PfsSaysOf(0x00), kFree);
}

TEST(PageMembershipTest, PagesTheMapReaches) {
  struct Case {
    const char* what;
    bool single;
    PfsSays pfs;
    bool linked;
    MappedPage stand;
  } cases[] = {
      {"a single page, allocated", true, kAlloc, false, MappedPage::kLive},
      // The server clears a single-page pointer when it frees the page.
      {"a single page the PFS marks free", true, kFree, false, MappedPage::kLive},
      {"a single page, no PFS", true, kUnknown, false, MappedPage::kLive},
      {"an extent page, allocated", false, kAlloc, false, MappedPage::kLive},
      {"an extent page, allocated and linked", false, kAlloc, true, MappedPage::kLive},
      // A freed page keeps the rows it held: they were deleted.
      {"an extent page the PFS marks free", false, kFree, false, MappedPage::kFree},
      // The server unlinks a page before it frees it: a link from a live page outweighs the PFS.
      {"an extent page marked free that a live page links to", false, kFree, true, MappedPage::kLiveAgainstPfs},
      {"an extent page, no PFS", false, kUnknown, false, MappedPage::kNotKnownFree},
      {"an extent page, no PFS, linked", false, kUnknown, true, MappedPage::kNotKnownFree},
  };
  for (const Case& c : cases) EXPECT_EQ(StandOfMappedPage(c.single, c.pfs, c.linked), c.stand) << c.what;
  EXPECT_TRUE(IsLive(MappedPage::kLiveAgainstPfs));
  EXPECT_FALSE(IsLive(MappedPage::kNotKnownFree));
  EXPECT_FALSE(IsLive(MappedPage::kFree));
}

TEST(PageMembershipTest, PagesNoMapReaches) {
  struct Case {
    const char* what;
    UnmappedFacts f;
    UnmappedPage stand;
  } cases[] = {
      // PFS, read, mapRead, inThatMap, atOwnPlace, namedPlaceLive, allocatedImages
      {"allocated, at its own place", {kAlloc, true, false, false, true, false, true}, UnmappedPage::kTheUnits},
      {"allocated, at its own place, its map read", {kAlloc, true, true, false, true, false, true},
       UnmappedPage::kTheUnits},
      {"allocated, another place", {kAlloc, true, false, false, false, false, true}, UnmappedPage::kImage},
      {"allocated, another place that holds the page", {kAlloc, true, false, false, false, true, true},
       UnmappedPage::kImage},
      {"allocated, another place, where the catalog reads such pages", {kAlloc, true, false, false, false, false, false},
       UnmappedPage::kTheUnits},
      // A free page no map reaches is an old copy, wherever its header says it stands.
      {"free, its map read", {kFree, true, true, false, true, false, true}, UnmappedPage::kOldCopy},
      {"free, its map read, another place", {kFree, true, true, false, false, false, true}, UnmappedPage::kOldCopy},
      {"free, not read", {kFree, false, false, false, true, false, true}, UnmappedPage::kOldCopy},
      {"free, no map, its own place", {kFree, true, false, false, true, false, true}, UnmappedPage::kOldCopy},
      {"free, no map, imaging a live page", {kFree, true, false, false, false, true, true}, UnmappedPage::kOldCopy},
      // Its header moved by damage: it may be a live page; nothing says it is not.
      {"free, no map, a place no live page holds", {kFree, true, false, false, false, false, true},
       UnmappedPage::kTheUnits},
      {"no PFS, outside its map", {kUnknown, true, true, false, true, false, true}, UnmappedPage::kOldCopy},
      {"no PFS, inside its map", {kUnknown, true, true, true, true, false, true}, UnmappedPage::kTheUnits},
      {"no PFS, no map", {kUnknown, true, false, false, true, false, true}, UnmappedPage::kTheUnits},
      {"no PFS, not read", {kUnknown, false, true, false, true, false, true}, UnmappedPage::kTheUnits},
  };
  for (const Case& c : cases) EXPECT_EQ(StandOfUnmappedPage(c.f), c.stand) << c.what;
}

TEST(PageMembershipTest, OwnPlace) {
  PageHeader h;
  h.fileId = 1;
  h.pageId = 277;
  EXPECT_TRUE(AtItsOwnPlace(h, 1, 277));
  EXPECT_FALSE(AtItsOwnPlace(h, 1, 290));
  EXPECT_FALSE(AtItsOwnPlace(h, 3, 277));
}

TEST(PageMembershipTest, MapPages) {
  struct Case {
    const char* what;
    uint16_t typeWord;
    PageCheck check;
    bool ofUnit, decodes;
    const char* why;
  } cases[] = {
      {"a map", kIamPageWord, PageCheck::kPasses, true, true, ""},
      {"a map without a check", kIamPageWord, PageCheck::kNone, true, true, ""},
      // Its bitmap cannot be trusted: the extents it lists may be another's.
      {"a map failing its checksum", kIamPageWord, PageCheck::kFailsChecksum, true, true,
       "page 1:9 fails its checksum"},
      {"a torn map", kIamPageWord, PageCheck::kTorn, true, true, "page 1:9 is torn"},
      {"a data page", kDataPageWord, PageCheck::kPasses, true, true, "page 1:9 is no IAM page"},
      {"another unit's map", kIamPageWord, PageCheck::kPasses, false, true, "page 1:9 is the map of another unit"},
      {"a map that cannot be decoded", kIamPageWord, PageCheck::kPasses, true, false, "page 1:9 cannot be decoded"},
  };
  for (const Case& c : cases) {
    PageHeader h;
    h.typeWord = c.typeWord;
    h.check = c.check;
    EXPECT_EQ(WhyNotTheMap(h, 1, 9, c.ofUnit, c.decodes), c.why) << c.what;
  }
}

TEST(PageMembershipTest, DisagreementLine) {
  EXPECT_EQ(PfsDisagreementLine(1, 330, "sysclsobjs"), "page 1:330 of sysclsobjs is held by its map, but the PFS marks it free");
}

}  // namespace
}  // namespace mq
