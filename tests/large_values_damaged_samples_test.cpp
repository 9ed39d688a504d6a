// Copies of the samples whose large values lead to records that are not theirs: text
// pages swapped with other pages, a text page given another owner, root records moved
// between slots, a link's size or a record's status byte changed. Each such value is
// saved as NULL with a line naming its table and column, and counted, so that the save
// ends incomplete; every other value and row is the undamaged file's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/decoded_rows.h"

namespace mq::fixture {
namespace {

struct Case {
  const char* what;
  const char* sample;
  const char* edits;  // as `mdfbench damage-apply` takes them
  const char* table;
  std::vector<std::string> columns;  // the columns whose values may be lost
  int valuesLost;
  std::string line;  // the first line that names the loss
};

StructTable* FindTable(DatabaseFiles& files, const std::string& name) {
  for (auto& t : files.catalog().m_listTables)
    if (t->m_strTableName == name) return t.get();
  return nullptr;
}

bool SameLiteral(const SqlLiteral& a, const SqlLiteral& b) {
  if (a.kind != b.kind || a.text != b.text || a.castType != b.castType || a.castInner.size() != b.castInner.size())
    return false;
  for (size_t i = 0; i < a.castInner.size(); ++i)
    if (!SameLiteral(a.castInner[i], b.castInner[i])) return false;
  return true;
}

TEST(LargeValuesDamagedSamplesTest, ValuesLedToOtherRecordsAreNullNamedAndCounted) {
  MQ_REQUIRE_SAMPLES("pubs.mdf", "northwnd.mdf", "northwnd-2000.mdf", "northwnd-2008r2-from2000.mdf");
  // pubs page 110 holds the first row's logo (data in slot 0, root in slot 1 at 753, its
  // link's end offset at 777) and pr_info (root in slot 3 at 1616); slot k's entry lies
  // at 8190 - 2k. pr_info of another row runs over pages 184..191, and pages 120, 121
  // and 126 hold a third's. northwnd-2000 page 133 holds the first employee's Photo
  // root (slot 1 at 5576) and Notes root (slot 3 at 6038); pages 141 and 142 another
  // employee's photo.
  const std::string pubInfo = "Damaged data skipped: dbo.pub_info.";
  const Case cases[] = {
      {"two pages of one value swapped", "pubs.mdf", "swap 185,184", "dbo.pub_info", {"pr_info"}, 1,
       pubInfo + "pr_info: large value record 1:184:0: the page's header names page 1:185"},
      {"a text page given another unit", "pubs.mdf", "set 120+24=28000000", "dbo.pub_info", {"pr_info"}, 1,
       pubInfo + "pr_info: large value record 1:120:0: the page belongs to object 40 index 256, not to the "
                 "table's large values"},
      {"two roots swapped in the slot array", "pubs.mdf", "set 110+8188=5006; set 110+8184=F102", "dbo.pub_info",
       {"logo", "pr_info"}, 2,
       pubInfo + "logo: large value record 1:110:1: blob id 131203072 where the text pointer's timestamp is "
                 "131137536"},
      {"a root and its data swapped in the slot array", "pubs.mdf", "set 110+8190=F102; set 110+8188=6000",
       "dbo.pub_info", {"logo"}, 1,
       pubInfo + "logo: large value record 1:110:1: a record of type 3 where a text pointer's root belongs"},
      {"a link's size changed", "pubs.mdf", "set 110+777=82020000", "dbo.pub_info", {"logo"}, 1,
       pubInfo + "logo: large value record 1:110:0: 643 data bytes where its link gives 642"},
      {"a data record's status byte changed", "pubs.mdf", "set 110+96=10", "dbo.pub_info", {"logo"}, 1,
       pubInfo + "logo: large value record 1:110:0: not a large-value record (status byte 0x10)"},
      {"a photo's page swapped with a data page", "northwnd.mdf", "swap 180,218", "dbo.Employees", {"Photo"}, 1,
       "Damaged data skipped: dbo.Employees.Photo: large value record 1:218:0: not a text page (page type 1)"},
      {"7.0/2000: a photo's page swapped with an index page", "northwnd-2000.mdf", "swap 51,141", "Employees",
       {"Photo"}, 1, "Damaged data skipped: Employees.Photo: large value record 1:141:0: not a text page (page type 2)"},
      {"7.0/2000: a text page given another table's object id", "northwnd-2000.mdf", "set 141+24=0314A879",
       "Employees", {"Photo"}, 1,
       "Damaged data skipped: Employees.Photo: large value record 1:141:0: the page belongs to object 2041058307 "
       "index 255, not to the table's large values"},
      {"7.0/2000: two roots swapped in the slot array", "northwnd-2000.mdf", "set 133+8188=9617; set 133+8184=C815",
       "Employees", {"Photo", "Notes"}, 2,
       "Damaged data skipped: Employees.Photo: large value record 1:133:1: blob id 9961472 where the text pointer's "
       "timestamp is 9895936"},
      {"upgraded from 2000: a photo's page swapped with an index page", "northwnd-2008r2-from2000.mdf",
       "swap 328,142", "dbo.Employees", {"Photo"}, 1,
       "Damaged data skipped: dbo.Employees.Photo: large value record 1:142:0: not a text page (page type 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.sample + " " + c.edits);
    const std::string path = SamplePath(c.sample);
    const std::string clean = ReadWholeFile(path);
    const auto edits = ParseEdits(c.edits);
    ASSERT_TRUE(edits.has_value());
    const std::string damaged = ApplyEdits(clean, *edits);

    auto before = OpenSample(path, &clean);
    ASSERT_TRUE(before->ok);
    StructTable* cleanTable = FindTable(*before->engine, c.table);
    ASSERT_NE(cleanTable, nullptr);
    const std::vector<ScriptInsert> want = DecodeTableInserts(*before->engine, *cleanTable);
    EXPECT_FALSE(before->rep.LogContains("Damaged data skipped")) << "the undamaged sample is silent";

    auto after = OpenSample(path, &damaged);
    ASSERT_TRUE(after->ok);
    StructTable* table = FindTable(*after->engine, c.table);
    ASSERT_NE(table, nullptr);
    const std::vector<ScriptInsert> got = DecodeTableInserts(*after->engine, *table);
    ASSERT_EQ(got.size(), want.size());
    int lost = 0;
    for (size_t r = 0; r < got.size(); ++r) {
      ASSERT_EQ(got[r].columns, want[r].columns) << "row " << r;
      ASSERT_EQ(got[r].values.size(), want[r].values.size()) << "row " << r;
      for (size_t k = 0; k < got[r].values.size(); ++k) {
        if (SameLiteral(got[r].values[k], want[r].values[k])) continue;
        const std::string& column = got[r].columns[k];
        EXPECT_NE(std::find(c.columns.begin(), c.columns.end(), column), c.columns.end())
            << "row " << r << " column " << column << " changed";
        EXPECT_EQ(got[r].values[k].kind, SqlLiteral::kNull) << "row " << r << " column " << column;
        ++lost;
      }
    }
    EXPECT_EQ(lost, c.valuesLost);
    const auto& log = after->rep.LogText();
    EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end()) << c.line;

    // The whole file's save names the loss and does not end in success.
    TempDir data;
    const FileSave save = SaveFileInMemory(path, damaged, data.path());
    ASSERT_TRUE(save.scanned);
    EXPECT_FALSE(save.succeeded);
    EXPECT_NE(std::find(save.log.begin(), save.log.end(), c.line), save.log.end()) << c.line;
    EXPECT_TRUE(std::any_of(save.log.begin(), save.log.end(), [](const std::string& l) {
      return l.find("large value(s) could not be read and were saved as NULL") != std::string::npos;
    }));
  }
}

}  // namespace
}  // namespace mq::fixture
