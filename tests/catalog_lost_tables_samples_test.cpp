// Copies of the samples with a page of object rows zeroed or cut off: the tables whose
// rows were on it cannot be listed, but each is named by the id its heap or clustered
// index still carries, with the catalog's count of its rows, and counted as lost. Where
// the rows of their storage are lost too, the index row that is left names them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/catalog.h"
#include "engine/catalog_read/catalog_read.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/decoded_rows.h"

namespace mq::fixture {
namespace {

bool Listed(DatabaseFiles& files, const std::string& name) {
  return std::any_of(files.catalog().m_listTables.begin(), files.catalog().m_listTables.end(),
                     [&](const auto& t) { return t->m_strTableName == name; });
}

TEST(CatalogLostTablesSamplesTest, TablesWhoseObjectRowsAreLostAreNamedByTheirIds) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf", "pubs.mdf");
  struct Case {
    const char* sample;
    std::vector<size_t> zeroed;
    size_t cut;  // the file ends before this page (0: not cut)
    const char* lostTable;
    std::string line;  // names it
    int lost;          // tables named lost
  };
  const std::string prefix = "Damaged data skipped: the object row of table id ";
  const Case cases[] = {
      // With it go the model's internal tables, which carry no rows.
      {"northwnd.mdf", {110}, 0, "dbo.Employees",
       prefix + "2105058535 could not be read; its 9 row(s) (the catalog's count) are not listed or saved", 6},
      {"northwnd.mdf", {116}, 0, "dbo.Order Details",
       prefix + "453576654 could not be read; its 2155 row(s) (the catalog's count) are not listed or saved", 7},
      {"northwnd-2000.mdf", {8}, 0, "Order Details",
       prefix + "325576198 could not be read; its 2155 row(s) (the catalog's count) are not listed or saved", 8},
      {"pubs.mdf", {77}, 0, "dbo.authors",
       prefix + "2105058535 could not be read; its 23 row(s) (the catalog's count) are not listed or saved", 6},
      // The object rows and the rowset rows lost, the index rows left: heaps and
      // clustered indexes alike.
      {"northwnd.mdf", {116, 18}, 0, "dbo.Order Details",
       prefix + "453576654 could not be read, nor the row of its rows' storage; its index row (PK_Order_Details) "
                "names it; its rows are not listed or saved", 7},
      {"northwnd.mdf", {}, 111, "dbo.Region",
       prefix + "1013578649 could not be read, nor the row of its rows' storage; its heap's index row names it; its "
                "rows are not listed or saved", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " page " + std::to_string(c.zeroed.empty() ? c.cut : c.zeroed[0]));
    const std::string path = SamplePath(c.sample);
    std::string bytes = ReadWholeFile(path);
    {
      auto clean = OpenSample(path, &bytes);
      ASSERT_TRUE(clean->ok);
      EXPECT_TRUE(Listed(*clean->engine, c.lostTable));
      EXPECT_EQ(clean->engine->catalog().m_nTablesLost, 0);
      EXPECT_FALSE(clean->rep.LogContains("Damaged data skipped"));
    }
    for (size_t page : c.zeroed) std::fill(bytes.begin() + long(page * 8192), bytes.begin() + long((page + 1) * 8192), '\0');
    if (c.cut) bytes.resize(c.cut * 8192);
    auto s = OpenSample(path, &bytes);
    ASSERT_TRUE(s->ok);
    EXPECT_FALSE(Listed(*s->engine, c.lostTable));
    EXPECT_TRUE(s->rep.LogContains(c.line));
    EXPECT_EQ(s->engine->catalog().m_nTablesLost, c.lost);
    size_t lines = 0;
    for (const auto& l : s->rep.log) lines += l.text.rfind(prefix, 0) == 0;
    EXPECT_EQ(lines, size_t(c.lost));
    // A second read of the same file counts its lost tables anew, not on top.
    ReadSystemCatalogInto(*s->engine);
    EXPECT_EQ(s->engine->catalog().m_nTablesLost, c.lost);
  }
}

}  // namespace
}  // namespace mq::fixture
