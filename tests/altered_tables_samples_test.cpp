// Real 2012 files whose tables were altered after rows were written: some columns' leaf
// null bit differs from their partition column id, and the records are laid out by the
// null bit. Each value is read from its own place, with no damage line; and a sample
// given that layout by one edited partition id reads as the undamaged file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/damage_edits.h"
#include "tests/support/decoded_rows.h"

namespace mq::fixture {
namespace {

const StructTable* Table(DatabaseFiles& files, const std::string& name) {
  for (const auto& t : files.catalog().m_listTables)
    if (t->m_strTableName == name) return t.get();
  return nullptr;
}

// The grid texts of one column of every row of the table, and the damage lines read.
struct ColumnRead {
  std::vector<std::string> values;
  int64_t rows = 0;
  int damageReports = 0;
};

ColumnRead ReadColumn(OpenedSample& s, const std::string& table, const std::string& column) {
  ColumnRead out;
  const StructTable* t = Table(*s.engine, table);
  if (!t) {
    ADD_FAILURE() << "no table " << table;
    return out;
  }
  size_t index = 0;
  while (index < t->m_listColumns.size() && t->m_listColumns[index].m_strColumnName != column) ++index;
  if (index == t->m_listColumns.size()) {
    ADD_FAILURE() << "no column " << column;
    return out;
  }
  s.rep.rows.clear();
  const RowsRead read = ReadRows(*s.engine, *t, RowReadMode::kList);
  out.rows = read.rows;
  out.damageReports = read.damageReports;
  for (const auto& row : s.rep.rows) out.values.push_back(index < row.size() ? row[index] : "(none)");
  return out;
}

TEST(AlteredTablesSamplesTest, EachColumnIsReadByItsNullBit) {
  struct Case {
    const char* file;
    const char* table;
    const char* column;
    std::vector<std::string> values;
  };
  const std::vector<Case> cases = {
      {"../more-samples/horizon-database-2012.mdf", "dbo.Game", "GameTypeID",
       {"1", "3", "1", "3", "2", "2", "2", "3", "1", "2", "3", "3", "1", "1", "2", "3", "1", "2", "1", "2", "3"}},
      {"../more-samples/horizon-database-2012.mdf", "dbo.Game", "GameProducerID",
       {"0", "1", "1", "2", "3", "2", "1", "1", "3", "1", "1", "2", "2", "1", "1", "1", "1", "2", "3", "3", "1"}},
      {"../more-samples/horizon-database-2012.mdf", "dbo.Video", "GameID", {"1", "2", "3", "4", "5"}},
      {"../more-samples/goldhunter-database1-2012.mdf", "dbo.login", "Number",
       {"7838401231", "9999999999", "9999999999", "9999999999", "9999999999", "9999999999", "9999999999",
        "9999999999", "9999999999"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.table + "." + c.column);
    MQ_REQUIRE_SAMPLES(c.file);
    auto s = OpenSample(SamplePath(c.file));
    ASSERT_TRUE(s->ok);
    const ColumnRead read = ReadColumn(*s, c.table, c.column);
    EXPECT_EQ(read.values, c.values);
    EXPECT_EQ(read.damageReports, 0);
  }
}

// goldhunter's login.Security is a variable column whose partition id (14) is past the
// 13 columns its records hold, and whose null bit (13) is within them: no damage.
TEST(AlteredTablesSamplesTest, AVariableColumnPastItsPartitionIdIsNoDamage) {
  const char* file = "../more-samples/goldhunter-database1-2012.mdf";
  MQ_REQUIRE_SAMPLES(file);
  auto s = OpenSample(SamplePath(file));
  ASSERT_TRUE(s->ok);
  const ColumnRead read = ReadColumn(*s, "dbo.login", "Security");
  EXPECT_EQ(read.rows, 9);
  EXPECT_EQ(read.damageReports, 0);
  ASSERT_EQ(read.values.size(), 9u);
  EXPECT_EQ(read.values[0], "What does the admin do?");
}

// Products.UnitsInStock's partition column id edited from 7 to 11, its null bit left at
// 7: the records still hold its values where the null bit says.
TEST(AlteredTablesSamplesTest, APartitionIdAlonePastTheRecordsColumnsMovesNoValue) {
  const char* file = "northwnd-2008r2-from2000.mdf";
  MQ_REQUIRE_SAMPLES(file);
  const std::string healthy = ReadWholeFile(SamplePath(file));
  const auto edits = ParseEdits("set 20+608=0b000000");
  ASSERT_TRUE(edits);
  const std::string edited = ApplyEdits(healthy, *edits);
  auto before = OpenSample(SamplePath(file));
  auto after = OpenSample(SamplePath(file), &edited);
  ASSERT_TRUE(before->ok);
  ASSERT_TRUE(after->ok);
  const ColumnRead want = ReadColumn(*before, "dbo.Products", "UnitsInStock");
  const ColumnRead got = ReadColumn(*after, "dbo.Products", "UnitsInStock");
  ASSERT_EQ(want.values.size(), 77u);
  EXPECT_EQ(got.values, want.values);
  EXPECT_EQ(got.damageReports, 0);
}

}  // namespace
}  // namespace mq::fixture
