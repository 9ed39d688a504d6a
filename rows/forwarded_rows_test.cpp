// A heap's row moved to another page: the forwarding stub left in its place points to
// the forwarded record, which is read where it lives. A stub whose target is not read as
// a forwarded record of the table stands for a lost row: named with its table and the
// stub's page, and counted, in every mode. A forwarded record is read whether a stub
// points to it or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/connection.h"
#include "rows/table_row_reader.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/recording_engine.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::FixedVarRow;
using fixture::IntsRow;
using fixture::PageBuilder;
using fixture::TableFixture;

// The forwarded record of row 2, moved from slot 1 of the table's first page.
std::string Forwarded() {
  FixedVarRow fw;
  fw.fixed = Bytes().U32(2).str();
  fw.columnCount = 2;
  fw.variable = {"two"};
  return fixture::ForwardedRecord(fw, TableFixture::kFirstSinglePage, 1);
}

struct StubCase {
  const char* what;
  bool stub;                 // the table's first page holds a stub
  uint32_t targetPage;       // where it points
  uint16_t targetSlot;
  std::vector<RowTexts> rows;
  const char* line;          // the damage line; nullptr: none
};

// Page 40 is the table's, with the forwarded record in slot 0 and a row of its own in
// slot 1; page 41 is another table's, with a forwarded record in slot 0; the file ends
// before page 300.
const StubCase kCases[] = {
    {"a stub whose forwarded record is read", true, 40, 0, {{"1", "one"}, {"2", "two"}, {"3", "three"}}, nullptr},
    {"a forwarded record no stub points to", false, 0, 0, {{"1", "one"}, {"2", "two"}, {"3", "three"}}, nullptr},
    {"a stub pointing to a row that is not forwarded", true, 40, 1, {{"1", "one"}, {"2", "two"}, {"3", "three"}},
     "1 forwarded row(s) not found for the forwarding stubs on page 1:17 of dbo.T (the first points to page 1:40 slot 1, "
     "which holds no forwarded row of the table)"},
    {"a stub pointing to a slot the page does not have", true, 40, 7, {{"1", "one"}, {"2", "two"}, {"3", "three"}},
     "1 forwarded row(s) not found for the forwarding stubs on page 1:17 of dbo.T (the first points to page 1:40 slot 7"},
    {"a stub pointing to another table's page", true, 41, 0, {{"1", "one"}, {"2", "two"}, {"3", "three"}},
     "1 forwarded row(s) not found for the forwarding stubs on page 1:17 of dbo.T (the first points to page 1:41 slot 0"},
    {"a stub pointing past the file's end", true, 300, 0, {{"1", "one"}, {"2", "two"}, {"3", "three"}},
     "1 forwarded row(s) not found for the forwarding stubs on page 1:17 of dbo.T (the first points to page 1:300 slot 0"},
};

TEST(ForwardedRowsTest, AStubWhoseForwardedRecordIsNotReadIsALostRowInEveryMode) {
  for (const StubCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TableFixture f;
    f.Column("id", 56, 4, 4);
    f.Column("name", 167, 20, 1);
    f.Row(IntsRow({1}, 2, {}, {"one"}));
    if (c.stub) f.Row(fixture::ForwardingStub(c.targetPage, c.targetSlot));
    PageBuilder own(40);
    own.TypeWord(0x0101).ObjectId(TableFixture::kAllocUnit);
    own.AddRecord(Forwarded());
    own.AddRecord(IntsRow({3}, 2, {}, {"three"}));
    f.file().SetPage(40, own.Build());
    f.extraSinglePages.push_back({40, 1, 0});
    PageBuilder other(41);
    other.TypeWord(0x0101).ObjectId(TableFixture::kAllocUnit + 0x100);
    other.AddRecord(Forwarded());
    f.file().SetPage(41, other.Build());
    f.Open();
    const int64_t lost = c.line ? 1 : 0;
    auto expectLine = [&] {
      if (c.line) EXPECT_TRUE(f.rep.LogContains(std::string("Damaged data skipped: ") + c.line));
      else EXPECT_FALSE(f.rep.LogContains("forwarded row(s) not found"));
      EXPECT_EQ(f.last.lost.damagedRecords, lost);
    };

    f.Read(RowReadMode::kList);
    EXPECT_EQ(f.rep.rows, c.rows);
    expectLine();

    f.rep.log.clear();
    RecordingConnection* conn = f.Connect();
    f.Save();
    EXPECT_EQ(fixture::InsertTexts(*conn).size(), c.rows.size());
    expectLine();

    f.rep.log.clear();
    f.Read(RowReadMode::kCount);
    EXPECT_EQ(f.last.rows, int64_t(c.rows.size()));
    expectLine();
  }
}

}  // namespace
}  // namespace mq
