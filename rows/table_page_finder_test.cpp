#include "rows/table_page_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
  bool DataPage(ByteView, const PageHeader&, uint16_t fileId, uint32_t pageId) override {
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

// Thirty rows on a single page and two extent pages; the IAM header also points at the
// first extent page, a page of another unit, and the IAM page is listed twice.
void ThreePagesAndAForeignOne(TableFixture& f) {
  f.Column("id", 56, 4, 4);
  for (int32_t i = 0; i < 30; ++i) f.Row(IntsRow({i}, 1));
  f.RowsPerPage(10);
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

}  // namespace
}  // namespace mq
