#include "rows/table_page_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/database_files.h"
#include "rows/table_page_source.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/decoded_rows.h"

namespace mq {
namespace {

using fixture::IntsRow;
using fixture::TableFixture;

// What the finder hands on, in order: "1:17" for a data page of the table, "passed
// over", "map done". stopAfter: the walk is ended once that many data pages came.
class RecordingVisitor : public TablePageVisitor {
 public:
  bool DataPage(ByteView, const PageHeader&, uint16_t fileId, uint32_t pageId, bool) override {
    events.push_back(std::to_string(fileId) + ":" + std::to_string(pageId));
    ++pages;
    return true;
  }
  void PassedOver() override { events.push_back("passed over"); }
  bool StopNow() override { return pages >= stopAfter; }
  void MapDone() override { events.push_back("map done"); }

  std::vector<std::string> events;
  size_t pages = 0;
  size_t stopAfter = SIZE_MAX;
};

std::vector<std::string> PageNames(const std::vector<uint32_t>& pageIds) {
  std::vector<std::string> names;
  for (uint32_t id : pageIds) names.push_back("1:" + std::to_string(id));
  return names;
}

std::vector<std::string> DamageLines(const fixture::TableFixture& f) {
  std::vector<std::string> lines;
  for (const std::string& line : f.rep.LogText())
    if (line.rfind("Damaged data skipped: ", 0) == 0) lines.push_back(line);
  return lines;
}

// Walks the table's pages to their end and checks what the finder handed on, the damage
// lines it wrote and the pages it counted as lost.
void ExpectWalk(TableFixture& f, const std::vector<std::string>& events, const std::vector<std::string>& lines,
                int64_t lost) {
  auto pages = fixture::EnginePages(*f.engine);
  TablePageFinder finder(*pages, *f.table);
  RecordingVisitor visitor;
  EXPECT_TRUE(finder.Walk(visitor));
  EXPECT_EQ(visitor.events, events);
  EXPECT_EQ(DamageLines(f), lines);
  EXPECT_EQ(finder.lost().pagesLost, lost);
}

// Thirty rows of one int column, ten a page.
void ThirtyRows(TableFixture& f) {
  f.Column("id", 56, 4, 4);
  for (int32_t i = 0; i < 30; ++i) f.Row(IntsRow({i}, 1));
  f.RowsPerPage(10);
}

// Thirty rows on a single page and two extent pages; the IAM header also points at the
// first extent page, a page of another unit, and the IAM page is listed twice.
void ThreePagesAndAForeignOne(TableFixture& f) {
  ThirtyRows(f);
  f.SinglePages(1);
  f.extraSinglePages.push_back({TableFixture::kFirstExtentPage, 1, 0});
  f.extraSinglePages.push_back({60, 1, 0});
  fixture::PageBuilder foreign(60);
  foreign.TypeWord(0x0101).ObjectId(0x000CA000);
  foreign.AddRecord(IntsRow({99}, 1));
  f.file().SetPage(60, foreign.Build());
  f.Open();
  f.table->m_arrIamPages.push_back(f.table->m_arrIamPages[0]);
}

// The map's single pages in order, then its extents' pages; a page reached twice once;
// a data page of another owner passed over and, allocated, named as lost.
TEST(TablePageFinderTest, HandsOnTheMapsPagesOnceInTheirOrder) {
  TableFixture f;
  ThreePagesAndAForeignOne(f);
  ASSERT_EQ(f.dataPages, (std::vector<uint32_t>{17, 32, 33}));
  auto pages = fixture::EnginePages(*f.engine);
  TablePageSource& source = *pages;
  TablePageFinder finder(source, *f.table);
  RecordingVisitor visitor;
  EXPECT_TRUE(finder.Walk(visitor));
  EXPECT_EQ(visitor.events,
            (std::vector<std::string>{"1:17", "1:32", "passed over", "1:33", "map done", "map done"}));
  EXPECT_EQ(DamageLines(f), (std::vector<std::string>{"Damaged data skipped: data page 1:60 of dbo.T: its header "
                                                      "names another owner (827392); its rows could not be read"}));
  EXPECT_EQ(finder.lost().pagesLost, 1);
  EXPECT_FALSE(finder.mapDamaged());
}

TEST(TablePageFinderTest, AVisitorThatStopsEndsTheWalk) {
  TableFixture f;
  ThreePagesAndAForeignOne(f);
  auto pages = fixture::EnginePages(*f.engine);
  TablePageSource& source = *pages;
  TablePageFinder finder(source, *f.table);
  RecordingVisitor visitor;
  visitor.stopAfter = 1;
  EXPECT_FALSE(finder.Walk(visitor));
  EXPECT_EQ(visitor.events, (std::vector<std::string>{"1:17"}));
}

// A map that names pages in a data file the database does not have (a damaged file id:
// of a single page's pointer, or of the range its extents lie in): the pages are named
// and counted as lost, a single page as one, an extent as its eight.
TEST(TablePageFinderTest, PagesTheMapNamesInNoDataFileAreLost) {
  struct Case {
    const char* what;
    bool rangeElsewhere;  // the extents' range in file 9; else a single page there
    std::vector<std::string> events;
    std::string line;
    int64_t lost;
  };
  const Case cases[] = {
      {"single page", false, {"1:17", "1:32", "1:33", "map done"},
       "Damaged data skipped: data page 9:50 of dbo.T: no data file has id 9", 1},
      {"extent", true, {"1:17", "map done"}, "Damaged data skipped: extent 9:32 of dbo.T: no data file has id 9", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableFixture f;
    ThirtyRows(f);
    f.SinglePages(1);
    if (c.rangeElsewhere) {
      fixture::PageBuilder iam(TableFixture::kIamPage);
      iam.TypeWord(0x0A01).ObjectId(TableFixture::kAllocUnit);
      iam.AddRecord(fixture::IamHeader(0, 9, {{17, 1, 0}}));
      iam.AddRecord(fixture::IamBitmap({TableFixture::kFirstExtentPage / 8}));
      f.overwrite[TableFixture::kIamPage] = iam.Build();
    } else {
      f.extraSinglePages.push_back({50, 9, 0});
    }
    f.Open();
    ExpectWalk(f, c.events, {c.line}, c.lost);
  }
}

// Index pages among the map's pages of a file upgraded from 7.0/2000, whose unit keeps
// that form: in a clustered index those of its upper levels (level 0, index id 1) are
// passed over without a word; one with the same level and index id that is linked to the
// table's data pages is a leaf page whose type was damaged, and in a heap every index
// page is: each is named and counted as lost.
TEST(TablePageFinderTest, IndexPagesAtTheLeafLevelOrInAHeapAreLost) {
  struct Case {
    const char* what;
    uint16_t rowsetIndexId;
    std::vector<uint32_t> lost;
  } cases[] = {
      {"clustered", 1, {41}},
      {"heap", 0, {40, 41}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableFixture f;
    ThirtyRows(f);
    // 40: the index's root above the data pages; 41: a data page linked to the next one
    // (33), its type and index id damaged.
    fixture::PageBuilder root(40), leaf(41);
    root.TypeWord(0x0201).ObjectId(TableFixture::kAllocUnit).IndexId(1);
    root.AddRecord(fixture::Bytes().U8(0x06).U32(17).U16(1).str());
    leaf.TypeWord(0x0201).ObjectId(TableFixture::kAllocUnit).IndexId(1).Next(33, 1);
    leaf.AddRecord(IntsRow({99}, 1));
    f.file().SetPage(40, root.Build());
    f.file().SetPage(41, leaf.Build());
    f.extraSinglePages = {{40, 1, 0}, {41, 1, 0}};
    f.Open();
    f.app.m_version.upgradedFrom2000 = true;
    f.table->m_bRowsetKeySet = true;
    f.table->m_nRowsetIndexId = c.rowsetIndexId;
    auto pages = fixture::EnginePages(*f.engine);
    TablePageSource& source = *pages;
    TablePageFinder finder(source, *f.table);
    RecordingVisitor visitor;
    EXPECT_TRUE(finder.Walk(visitor));
    EXPECT_EQ(visitor.events, (std::vector<std::string>{"1:17", "1:32", "1:33", "map done"}));
    std::vector<std::string> lines;
    for (uint32_t page : c.lost)
      lines.push_back("Damaged data skipped: data page 1:" + std::to_string(page) +
                      " of dbo.T: not a data page (page type 2); its rows could not be read");
    EXPECT_EQ(DamageLines(f), lines);
    EXPECT_EQ(finder.lost().pagesLost, int64_t(c.lost.size()));
  }
}

// A damaged map: the table's pages are found by their headers among the pages the PFS
// marks allocated, in file order, each once; a page of the unit the PFS marks free never.
TEST(TablePageFinderTest, PagesOfADamagedMapAreFoundInFileOrder) {
  for (bool sql2005Plus : {true, false}) {
    SCOPED_TRACE(sql2005Plus ? "2005" : "2000");
    TableFixture f(sql2005Plus);
    f.Column("id", 56, 4, 4);
    for (int32_t i = 0; i < 120; ++i) f.Row(IntsRow({i}, 1));
    f.RowsPerPage(10);
    f.SinglePages(2);
    fixture::PageBuilder stale(60);
    stale.TypeWord(0x0101).ObjectId(sql2005Plus ? TableFixture::kAllocUnit : uint32_t(TableFixture::kTableId));
    stale.AddRecord(IntsRow({1000}, 1));
    f.file().SetPage(60, stale.Build());
    f.pfs[60] = 0;
    f.overwrite[TableFixture::kIamPage] = std::string(8192, '\0');
    f.Open();
    auto pages = fixture::EnginePages(*f.engine);
    TablePageSource& source = *pages;
    TablePageFinder finder(source, *f.table);
    RecordingVisitor visitor;
    EXPECT_TRUE(finder.Walk(visitor));
    std::vector<uint32_t> sorted = f.dataPages;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> expected = PageNames(sorted);
    expected.insert(expected.begin(), "map done");
    EXPECT_EQ(visitor.events, expected);
    EXPECT_TRUE(finder.mapDamaged());
    EXPECT_EQ(finder.lost().pagesLost, 0);
    EXPECT_EQ(DamageLines(f), (std::vector<std::string>{"Damaged data skipped: the allocation map of " +
                                                        std::string(sql2005Plus ? "dbo.T" : "T") +
                                                        " is damaged at page 1:16"}));
  }
}

// A data page of the table with three rows from value on, whose header gives `header` as
// its place.
std::string RowsPage(uint32_t header, int32_t value) {
  fixture::PageBuilder page(header);
  page.TypeWord(0x0101).ObjectId(TableFixture::kAllocUnit);
  for (int32_t i = 0; i < 3; ++i) page.AddRecord(IntsRow({value + i}, 1));
  return page.Build();
}

// The pages of the map's extent 1:32..39 beside the table's two there (1:32, 1:33; 1:17 is a single page): a
// page the PFS marks free holds rows deleted long ago, or an older image of a live page,
// and feeds nothing, unless a live page links to it; a page the PFS marks allocated whose
// header gives another place is an image that took the place of the table's page.
TEST(TablePageFinderTest, PagesOfTheMapsExtentsByThePfsAndTheirPlace) {
  struct Case {
    const char* what;
    uint32_t header;    // the place the header of page 1:34 gives
    uint8_t pfs;        // its PFS byte
    bool linkedFrom33;  // page 1:33 names it as its next page
    std::vector<std::string> events;
    std::vector<std::string> lines;
    int64_t lost;
  } cases[] = {
      {"a freed page", 34, 0x00, false, {"1:17", "1:32", "1:33", "map done"}, {}, 0},
      {"an older image of 1:33 on a free page", 33, 0x00, false, {"1:17", "1:32", "1:33", "map done"}, {}, 0},
      {"a page marked free that a live page links to", 34, 0x00, true,
       {"1:17", "1:32", "1:33", "map done", "1:34"},
       {"Damaged data skipped: page 1:34 of dbo.T is held by its map, but the PFS marks it free"}, 0},
      {"an allocated page imaging 1:33", 33, 0x40, false, {"1:17", "1:32", "1:33", "passed over", "map done"},
       {"Damaged data skipped: data page 1:34 of dbo.T: its header gives page 1:33 as its place (an image of that "
        "page); its rows could not be read"},
       1},
      {"an allocated page", 34, 0x40, false, {"1:17", "1:32", "1:33", "1:34", "map done"}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableFixture f;
    ThirtyRows(f);
    f.file().SetPage(34, RowsPage(c.header, 100));
    f.pfs[34] = c.pfs;
    f.Open();
    ASSERT_EQ(f.dataPages, (std::vector<uint32_t>{17, 32, 33}));
    if (c.linkedFrom33) {
      std::string page = f.file().Build().substr(33 * 8192, 8192);
      page[16] = 34;
      page[20] = 1;
      f.file().SetPage(33, page);
      f.Reopen();
    }
    ExpectWalk(f, c.events, c.lines, c.lost);
  }
}

// The walk reads each page it uses once, and of an extent only the stretch of pages the
// PFS does not mark free: 1:34..39, free, are not read at all.
TEST(TablePageFinderTest, ReadsEachPageOnceAndNoFreePageOfAnExtent) {
  TableFixture f;
  ThirtyRows(f);
  f.Open();
  ASSERT_EQ(f.dataPages, (std::vector<uint32_t>{17, 32, 33}));
  auto counter = std::make_shared<ReadCounter>();
  std::map<uint32_t, int> reads;
  counter->onRead = [&](const std::string&, uint64_t offset, size_t n) {
    for (uint64_t p = offset / 8192; p * 8192 < offset + n; ++p) ++reads[uint32_t(p)];
  };
  f.engine->SetOpener(CountingFileOpener(f.engine->store().opener(), counter));
  ExpectWalk(f, {"1:17", "1:32", "1:33", "map done"}, {}, 0);
  // The PFS page, the IAM page, the single page and the extent's two allocated pages.
  EXPECT_EQ(reads, (std::map<uint32_t, int>{{1, 1}, {16, 1}, {17, 1}, {32, 1}, {33, 1}}));
}

// Without the map, a page the PFS marks allocated whose header names the table but gives
// another place is an image: named with what holds that place, its rows not taken; where
// no page of the table holds the place, the page is counted as lost.
TEST(TablePageFinderTest, ImagesFoundWithoutTheMapFeedNothing) {
  struct Case {
    const char* what;
    uint32_t header;
    std::string line;
    int64_t lost;
  } cases[] = {
      {"an image of a live page", 33,
       "Damaged data skipped: data page 1:60 of dbo.T gives page 1:33 as its place: an image of that page, its rows "
       "are not taken; page 1:33 holds that page too",
       0},
      {"a page naming a place no page of the table holds", 50,
       "Damaged data skipped: data page 1:60 of dbo.T gives page 1:50 as its place: an image of that page, its rows "
       "are not taken",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableFixture f;
    ThirtyRows(f);
    f.file().SetPage(60, RowsPage(c.header, 10));
    f.pfs[60] = 0x40;
    f.overwrite[TableFixture::kIamPage] = std::string(8192, '\0');
    f.Open();
    ExpectWalk(f, {"map done", "1:17", "1:32", "1:33"},
               {"Damaged data skipped: the allocation map of dbo.T is damaged at page 1:16", c.line}, c.lost);
  }
}

}  // namespace
}  // namespace mq
