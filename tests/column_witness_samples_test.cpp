// The records and the rowset-column rows as second witnesses of the column rows: single
// fields of the samples' catalogs and records changed in memory, each saved as `mdfbench
// save --record` saves a file. Each either ends incomplete with a line naming its table,
// and no NULL the records hold is saved as a value.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/witness_copy.h"

namespace mq::fixture {
namespace {

const WitnessCase kCases[] = {
    {"a NULL column row made NOT NULL, against the rowset-column row", "northwnd-2008r2-from2000.mdf",
     "xor 409+1307=01", "ShipRegion): it says nullable, its column row NOT NULL; the column is read nullable"},
    {"a NULL column row's status made NOT NULL, against the records", "northwnd-2000.mdf", "set 85+1573=ff",
     "Orders.ShipRegion: page 1:205: the record marks it NULL, though its column row says NOT NULL"},
    {"a datetime column's status made NOT NULL, against the records", "northwnd-2000.mdf", "set 85+1125=ff",
     "Orders.ShippedDate: page 1:267: the record marks it NULL"},
    {"a status no column holds", "northwnd-2008r2-from2000.mdf", "set 409+1307=ffffffff",
     "(column 12 of dbo.Orders): its status (FFFFFFFF) marks it ROWGUIDCOL"},
    {"a column id past the records' columns whose place they hold", "northwnd-2000.mdf", "xor 85+1740=01",
     "Orders.ShipCountry: page 1:205: its position (15) is past the 14 columns its record holds"},
    {"a leaf offset past the records' fixed part", "northwnd-2000.mdf", "xor 85+1286=01",
     "Orders.Freight: page 1:205: its bytes (8 at offset 51) run past the fixed part"},
    {"a rowset column's leaf offset over another column", "northwnd-2008r2-from2000.mdf", "xor 432+3426=01",
     "(column 3 of dbo.Orders): its bytes (4 at offset 19) overlap another column of the table"},
    {"a column row's type against the rowset-column row's", "northwnd-2008r2-from2000.mdf", "xor 409+1014=01",
     "named Freight): its values are stored as type id 60, its column row says type id 61"},
    {"a bit column's bit position past its byte", "northwnd-2000.mdf", "set 85+2548=ff",
     "(column 10 of Products): its bit position (255) is past the 8 bits of the byte it stands in"},
    {"a 7.0/2000 column row's type against its type id's row (money turned datetime)", "northwnd-2000.mdf",
     "xor 85+1276=01",
     "(column 8 of Orders): its system type id (61) is not that of its type (type id 60, system type id 60)"},
    {"a column row's length made shorter than values its records hold", "northwnd-2000.mdf", "set 85+1504=1c00",
     "Orders.ShipCity: page 1:232: its record holds a value of 30 bytes, longer than the 28 its column row gives"},
    {"a column row's length made shorter, 2", "northwnd-2000.mdf", "set 88+1356=0600",
     "Employees.Extension: page 1:136: its record holds a value of 8 bytes, longer than the 6"},
    {"a rowset column's number in the records made another column's", "northwnd-2008r2-from2000.mdf",
     "set 20+3956=0b000000",
     "(column 10 of dbo.Suppliers): its column number in the records (11) is also that of the rowset-column row"},
    {"a rowset column's number in the records made another column's, 2", "northwnd-2008r2-from2000.mdf",
     "set 432+3956=0d000000", "(column 12 of dbo.Orders): its column number in the records (13) is also that of"},
    {"a rowset column's number in the records none a record has", "northwnd-2008r2-from2000.mdf",
     "set 20+3212=ffffffff", "(column 1 of dbo.Shippers): its column number in the records (4294967295) is none"},
    {"a rowset column's column id made another column's", "northwnd-2008r2-from2000.mdf", "set 20+3332=0200",
     "(column 2 of dbo.Shippers): the rowset-column row in page 20 slot 52 names its column too; the column is left out"},
    {"a 2005 column-offset row's column number past the records' columns", "bltoolkit-2005.mdf",
     "set 69+4633=ffffffff",
     "dbo.Person.PersonID: page 1:73: its position (65535) is past the 5 columns its record holds, though the record's "
     "fixed part holds its bytes (4 at offset 4); the values are read from the records"},
    {"a record made a forwarding stub on a table with a clustered index", "northwnd-2000.mdf", "xor 148+96=04",
     "1 damaged record(s) skipped on page 1:148 of Order Details"},
    {"a record made a ghost index record on a data page", "northwnd-2000.mdf", "xor 148+96=0a",
     "1 damaged record(s) skipped on page 1:148 of Order Details"},
};

// A column row's place that no record holds, while the records hold one that no column row
// gives, where the place left is certain: named, and every value read from that place.
const WitnessCase kPlaceCases[] = {
    {"a variable column's place moved past every place its records hold", "northwnd-2000.mdf", "xor 299+4362=01",
     "EmployeeTerritories.TerritoryID: its column row gives it variable place 2, which no record of the table holds, "
     "while the records hold place 1, which no column row gives; the values are read from place 1"},
    {"a large-value column's place moved past its records' places", "northwnd-2000.mdf", "xor 88+1978=01",
     "Categories.Picture: its column row gives it variable place 4, which no record of the table holds"},
    {"a nullable last variable column's place moved past its records' places", "northwnd-2000.mdf",
     "xor 88+3902=01", "Suppliers.HomePage: its column row gives it variable place 12"},
    {"a bit column's bit moved past the bits its byte's columns hold", "northwnd-2000.mdf", "xor 85+2548=01",
     "Products.Discontinued: its column row gives it bit 1 of the byte at offset 30, which no record of the table "
     "sets, while the records set bit 0, which no column row gives; the values are read from bit 0"},
};

TEST(ColumnWitnessSamplesTest, EachContradictionIsNamedAndNoNullIsSavedAsAValue) {
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf", "northwnd-2008r2-from2000.mdf", "bltoolkit-2005.mdf");
  TempDir data;
  // valuesRead: every value is saved as the undamaged file's save has it.
  auto check = [&](const WitnessCase& c, bool valuesRead) {
    SCOPED_TRACE(c.what);
    const std::optional<EditedCopy> copy = SaveNamedWitnessCase(c, data.path());
    ASSERT_TRUE(copy);
    const CopyVerdict& v = copy->verdict;
    EXPECT_TRUE(v.inventedValues.empty()) << v.Text();
    if (!valuesRead) return;
    EXPECT_FALSE(v.rowsChanged) << v.Text();
    EXPECT_EQ(v.rowsAltered + v.rowsLost + v.rowsForeign, 0) << v.Text();
  };
  for (const WitnessCase& c : kCases) check(c, false);
  for (const WitnessCase& c : kPlaceCases) check(c, true);
}

// A server refuses to make ShippedDate nullable while its index depends on it: the
// index is dropped, the column made nullable, and the index made again after the rows,
// so that no row holding the NULL is refused.
TEST(ColumnWitnessSamplesTest, AnIndexedColumnIsMadeNullableWithItsIndexDroppedAndMadeAgain) {
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf");
  TempDir data;
  const SweepSample sample(SamplePath("northwnd-2000.mdf"), data.path());
  ASSERT_TRUE(sample.ok());
  const FileSave save = SaveFileInMemory(sample.path(), ApplyEdits(sample.bytes(), *ParseEdits("set 85+1125=ff")),
                                         data.path(), nullptr, true);
  const std::string alter = "ALTER TABLE [Orders] ALTER COLUMN [ShippedDate] datetime NULL";
  EXPECT_EQ(save.refused, std::vector<std::string>{alter});
  std::vector<std::string> steps;
  for (const std::string& line : save.log)
    if (line.find("[ShippedDate]") != std::string::npos || line.find("Records not saved in [Orders]") != std::string::npos ||
        line.find("Not saved :") != std::string::npos)
      steps.push_back(line);
  const std::vector<std::string> expected = {
      "Column [ShippedDate] of [Orders] is made nullable: its records hold NULL, though its column row says NOT NULL",
      "Index [ShippedDate] of [Orders] is dropped: it depends on column [ShippedDate], which is made nullable; it is "
      "made again after the table's records",
      "Index [ShippedDate] of [Orders] is made again after the table's records"};
  EXPECT_EQ(steps, expected);
  const std::string index = "Create nonclustered  index  [ShippedDate] on [Orders] ([ShippedDate]) ";
  std::vector<std::string> around;
  for (const std::string& d : save.definitions)
    if (d == index || d == alter || d.rfind("DROP INDEX", 0) == 0) around.push_back(d);
  EXPECT_EQ(around, (std::vector<std::string>{index, alter, "DROP INDEX [ShippedDate] ON [Orders]", alter, index}));
}

// Shippers' two variable columns moved past the places their records hold, which hold two
// places no column row gives: neither column's place is known, so every row saves NULL in
// both, not a value read elsewhere nor '', the NOT NULL one made nullable before its rows.
TEST(ColumnWitnessSamplesTest, ColumnsWhosePlaceIsNotKnownSaveNullInEveryRow) {
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf");
  TempDir data;
  const SweepSample sample(SamplePath("northwnd-2000.mdf"), data.path());
  ASSERT_TRUE(sample.ok());
  const FileSave save = SaveFileInMemory(
      sample.path(), ApplyEdits(sample.bytes(), *ParseEdits("set 88+2938=fdff;set 88+3018=fcff")), data.path());
  EXPECT_FALSE(save.succeeded);
  for (const char* column : {"[CompanyName]", "[Phone]"}) {
    SCOPED_TRACE(column);
    const FileSave::ColumnValues& v = save.values.at("[Shippers]").at(column);
    EXPECT_EQ(v.values, 3);
    EXPECT_EQ(v.nulls, 3);
  }
  const std::string alter = "ALTER TABLE [Shippers] ALTER COLUMN [CompanyName] nvarchar(40) NULL";
  EXPECT_EQ(std::count(save.definitions.begin(), save.definitions.end(), alter), 1);
  EXPECT_NE(std::find(save.log.begin(), save.log.end(),
                      "Column [CompanyName] of [Shippers] is made nullable: which of its records' places holds its "
                      "values is not known; its values are saved as NULL"),
            save.log.end());
}

}  // namespace
}  // namespace mq::fixture
