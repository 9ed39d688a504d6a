// The damage sweep finds the fields of the system rows by decoding the samples: each case
// is a field whose place in the file was read off the file by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/system_row_fields.h"
#include "tests/support/tsql_insert_parser.h"

namespace mq::fixture {
namespace {

// The sample names the file to open; row and field are the labels to look up, and the three
// numbers are the place expected for them.
struct FieldCase {
  const char* sample;
  const char* row;
  const char* field;
  size_t page, offset, size;
};

// Labels are compared exactly, and their form differs between samples: "dbo.Orders.Freight" in
// one, "Orders.Freight" in another.
const FieldCase kCases[] = {
    {"northwnd.mdf", "dbo.Orders.Freight", "column row: object id", 42, 1294, 4},
    {"northwnd.mdf", "dbo.Orders.Freight", "column row: type", 42, 1304, 1},
    {"northwnd.mdf", "dbo.Categories", "object row: variable count", 116, 3562, 2},
    {"bltoolkit-2005.mdf", "dbo.Person unit of type 1", "allocation-unit row: first IAM page", 20, 6632, 4},
    {"northwnd-2000.mdf", "Orders index 1", "index row: first IAM page", 84, 4692, 4},
    {"northwnd-2000.mdf", "Orders.Freight", "column row: object id", 85, 1272, 4},
};

TEST(SystemRowFieldsSamplesTest, FieldsLieWhereTheFileHoldsThem) {
  for (const FieldCase& c : kCases) {
    SCOPED_TRACE(std::string(c.sample) + " " + c.row + " " + c.field);
    MQ_REQUIRE_SAMPLES(c.sample);
    const std::string bytes = ReadWholeFile(SamplePath(c.sample));
    // The engine and the field search get the same bytes, which are declared first and so outlive
    // the opened sample.
    auto opened = OpenSample(SamplePath(c.sample), &bytes);
    // A failed ASSERT leaves the whole test, so later cases do not run.
    ASSERT_TRUE(opened->ok);
    std::vector<SweptTable> tables;
    for (const auto& t : opened->engine->catalog().m_listTables) tables.push_back({t->m_nTableId, t->m_strTableName});
    // Any catalog kind other than CATALOG_2000 counts as the newer layout.
    const bool catalog2005 = opened->engine->app().m_version.catalogKind != CATALOG_2000;
    const std::vector<SystemRowField> fields = SystemRowFields(bytes, catalog2005, tables);
    // Points into fields and stays null when no label matches, hence the check before it is used.
    const SystemRowField* found = nullptr;
    for (const SystemRowField& f : fields)
      if (f.row == c.row && f.field == c.field) found = &f;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->page, c.page);
    EXPECT_EQ(found->offset, c.offset);
    EXPECT_EQ(found->size, c.size);
  }
}

}  // namespace
}  // namespace mq::fixture
