// Copies of the samples with one page damaged the way real files are damaged: an IAM
// page zeroed, a data page zeroed or with one wrong header field. No page is lost
// without a line: the rows of a damaged IAM page are still found through the page
// headers and the PFS, each exactly once; a data page that is not what its IAM says is
// named with its table and counted, alike in counting, listing and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/catalog.h"
#include "engine/database_files.h"
#include "rows/table_row_reader.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/decoded_rows.h"

namespace mq::fixture {
namespace {

struct Damage {
  const char* sample;
  size_t page;
  size_t offset;      // where the damage starts in the page
  std::string bytes;  // written there; empty: the whole page zeroed
  const char* table;
  int64_t rows;       // rows still read
  int64_t lostPages;
  std::string line;   // the log line that names the damage
};

StructTable* FindTable(DatabaseFiles& engine, const std::string& name) {
  for (auto& t : engine.catalog().m_listTables)
    if (t->m_strTableName == name) return t.get();
  return nullptr;
}

std::vector<RowTexts> Sorted(std::vector<RowTexts> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(RowsLostPagesSamplesTest, DamagedPagesAreFoundOrNamed) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf");
  const std::string zeroedIam2008 = "Damaged data skipped: the allocation map of dbo.Order Details is damaged at page 1:256";
  const std::string page231 = "Damaged data skipped: data page 1:231 of dbo.Order Details: ";
  const Damage cases[] = {
      {"northwnd.mdf", 256, 0, "", "dbo.Order Details", 2155, 0, zeroedIam2008},
      {"northwnd-2000.mdf", 110, 0, "", "Customers", 91, 0,
       "Damaged data skipped: the allocation map of Customers is damaged at page 1:110"},
      {"northwnd.mdf", 231, 0, "", "dbo.Order Details", 2155 - 261, 1,
       page231 + "the page is zeroed; its rows could not be read"},
      {"northwnd.mdf", 231, 24, std::string(1, char(62)), "dbo.Order Details", 2155 - 261, 1,
       page231 + "its header names another owner (62); its rows could not be read"},
      {"northwnd.mdf", 231, 1, std::string(1, char(3)), "dbo.Order Details", 2155 - 261, 1,
       page231 + "not a data page (page type 3); its rows could not be read"},
  };
  std::map<std::string, std::vector<RowTexts>> cleanRows;
  for (const Damage& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " page " + std::to_string(c.page) + " at " + std::to_string(c.offset));
    const std::string path = SamplePath(c.sample);
    const std::string clean = ReadWholeFile(path);
    if (!cleanRows.count(c.sample)) {
      auto s = OpenSample(path, &clean);
      ASSERT_TRUE(s->ok);
      StructTable* t = FindTable(*s->engine, c.table);
      ASSERT_NE(t, nullptr);
      ReadRows(*s->engine, *t, RowReadMode::kList);
      cleanRows[c.sample] = Sorted(s->rep.rows);
      EXPECT_FALSE(s->rep.LogContains("Damaged data skipped")) << "the undamaged sample is silent";
    }
    std::string bytes = clean;
    const size_t at = c.page * 8192 + c.offset;
    if (c.bytes.empty())
      std::fill(bytes.begin() + long(at), bytes.begin() + long(at + 8192), '\0');
    else
      bytes.replace(at, c.bytes.size(), c.bytes);
    auto s = OpenSample(path, &bytes);
    ASSERT_TRUE(s->ok);
    StructTable* t = FindTable(*s->engine, c.table);
    ASSERT_NE(t, nullptr);

    for (RowReadMode mode : {RowReadMode::kCount, RowReadMode::kList}) {
      s->rep.log.clear();
      s->rep.rows.clear();
      const RowsRead read = ReadRows(*s->engine, *t, mode);
      EXPECT_EQ(read.rows, c.rows) << "mode " << int(mode);
      EXPECT_EQ(read.lost.pagesLost, c.lostPages) << "mode " << int(mode);
      EXPECT_TRUE(s->rep.LogContains(c.line)) << "mode " << int(mode);
      // A page lost: the catalog's row count differs as well (one line a table).
      EXPECT_EQ(read.damageReports, c.lostPages ? 2 : 1) << "mode " << int(mode);
    }
    // Each row once: the rows listed are the undamaged file's, less those of a lost page.
    const std::vector<RowTexts> listed = Sorted(s->rep.rows);
    const std::vector<RowTexts>& all = cleanRows[c.sample];
    EXPECT_TRUE(std::includes(all.begin(), all.end(), listed.begin(), listed.end()));
    if (c.lostPages == 0) {
      EXPECT_EQ(listed, all);
    }
  }
}

}  // namespace
}  // namespace mq::fixture
