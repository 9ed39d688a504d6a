/*
 * Runs the checks made before and after a read of a table's rows through lists of cases. Each case
 * builds its own small table in a fixture, opens it, then alters the opened table entry directly,
 * so that a loss or a row count is simulated without damaged page bytes. The check then runs on a
 * page source made from the fixture's engine. Its results are compared with the case, and so is
 * the fixture's log, since what is told matters as much as what is returned.
 */
#include "rows/table_catalog_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rows/table_page_source.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/decoded_rows.h"

namespace mq {
namespace {

using fixture::TableFixture;

// Keeps the lines that begin with the damage prefix, in log order; rfind from position 0 can match
// only at the start of a line. Information lines are left out.
std::vector<std::string> DamageLines(const TableFixture& f) {
  std::vector<std::string> lines;
  for (const std::string& line : f.rep.LogText())
    if (line.rfind("Damaged data skipped: ", 0) == 0) lines.push_back(line);
  return lines;
}

// What the catalog lost of a table's rows and columns, in each mode: whether its rows
// are read, decoded, known at all, what is counted as lost and the one line told.
TEST(TableCatalogChecksTest, WhatTheCatalogLostDecidesWhatIsRead) {
  enum Lost { kNothing, kRowStorage, kColumns, kColumnB, kEveryColumn, kEveryColumnAndPages, kTwoColumnsOfRows };
  struct Case {
    const char* what;
    Lost lost;
    RowReadMode mode;
    // When read is false, decodable is never worked out and keeps its default of true; the loop
    // below does not compare it then.
    bool read, decodable, rowsKnown;
    int64_t tablesNotRead, columnsLeftOut;
    const char* line;  // after "Damaged data skipped: table dbo.T: "; nullptr: none
  };
  const char* kRows = "the storage of its rows could not be read; its rows are not listed or saved";
  const char* kColumnsLine = "none of its columns could be read; its rows are counted, not listed or saved";
  const char* kB = "the storage of column(s) [b] could not be read; they are left empty";
  const char* kEvery = "the storage of its columns could not be read; its rows are counted, not listed or saved";
  const char* kEveryAndPages =
      "the storage of its columns and its pages could not be read; its rows are not counted, listed or saved";
  const char* kTwo = "2 column(s) its rows hold could not be read; they are left out";
  // Lost columns count as one table not read in every mode, but missing column storage counts only
  // in modes that decode: without b's storage, kList leaves out 1 column and kCount 0, with the
  // same line told.
  const Case cases[] = {
      {"whole", kNothing, RowReadMode::kList, true, true, true, 0, 0, nullptr},
      {"row storage lost, count", kRowStorage, RowReadMode::kCount, false, true, false, 1, 0, kRows},
      {"columns lost, count", kColumns, RowReadMode::kCount, true, true, true, 1, 0, kColumnsLine},
      {"columns lost, list", kColumns, RowReadMode::kList, false, true, true, 1, 0, kColumnsLine},
      {"column b without storage, list", kColumnB, RowReadMode::kList, true, true, true, 0, 1, kB},
      {"column b without storage, count", kColumnB, RowReadMode::kCount, true, true, true, 0, 0, kB},
      {"no column with storage, save", kEveryColumn, RowReadMode::kSave, true, false, true, 1, 0, kEvery},
      {"no column with storage, count", kEveryColumn, RowReadMode::kCount, true, false, true, 0, 0, kEvery},
      {"no column storage nor pages", kEveryColumnAndPages, RowReadMode::kCount, true, false, false, 0, 0,
       kEveryAndPages},
      {"columns of the rows lost, save", kTwoColumnsOfRows, RowReadMode::kSave, true, true, true, 0, 2, kTwo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableFixture f;
    f.Column("a", 56, 4, 4);
    f.Column("b", 56, 4, 8);
    f.Open();
    StructTable& t = *f.table;
    if (c.lost == kRowStorage) t.m_bRowStorageLost = true;
    // The two listed columns keep their storage, so in kCount mode the column check that follows
    // finds nothing missing and adds no second line.
    if (c.lost == kColumns) t.m_bColumnsLost = true;
    // A leaf offset of 0 stands for lost storage. With b alone, 1 of 2 stored columns is missing
    // and rows still decode; with a as well it is 2 of 2, and none can.
    if (c.lost == kColumnB || c.lost == kEveryColumn || c.lost == kEveryColumnAndPages) t.m_listColumns[1].m_nLeafOffset = 0;
    if (c.lost == kEveryColumn || c.lost == kEveryColumnAndPages) t.m_listColumns[0].m_nLeafOffset = 0;
    // Both lists must be emptied: the rows stay countable while either one still holds an entry.
    if (c.lost == kEveryColumnAndPages) {
      t.m_arrIamPages.clear();
      t.m_listAllocUnitIds.clear();
    }
    if (c.lost == kTwoColumnsOfRows) t.m_nColumnsLost = 2;
    auto pages = fixture::EnginePages(*f.engine);
    TablePageSource& source = *pages;
    const TableReadCheck check = CheckTableBeforeRead(source, t, c.mode);
    EXPECT_EQ(check.read, c.read);
    if (c.read) {
      EXPECT_EQ(check.decodable, c.decodable);
    }
    EXPECT_EQ(check.rowsKnown, c.rowsKnown);
    EXPECT_EQ(check.lost.tablesNotRead, c.tablesNotRead);
    EXPECT_EQ(check.lost.columnsLeftOut, c.columnsLeftOut);
    std::vector<std::string> expected;
    if (c.line) expected.push_back(std::string("Damaged data skipped: table dbo.T: ") + c.line);
    // Comparing the whole list also proves that no second damage line was written, and none at all
    // for an undamaged table.
    EXPECT_EQ(DamageLines(f), expected);
  }
}

// The rows read against the catalog's count: damage where the count is kept (2008 or
// later) or the pages were found without their map, and the rows it counts beyond those
// read and those skipped as damaged are not found; information where it may lag; no
// count, or the same count, says nothing.
TEST(TableCatalogChecksTest, ACatalogRowCountThatDiffersIsToldOnce) {
  struct Case {
    bool kept;  // 2008 or later: the count does not lag
    bool foundWithoutMap;
    int64_t counted, read, damaged;
    const char* line;  // nullptr: none
    // Counted less read less damaged, but not below 0: 30 - 25 - 3 gives 2, while 30 - 25 - 9
    // gives 0.
    int64_t notFound;
  };
  const char* k30 = "Damaged data skipped: table dbo.T: the catalog counts 30 row(s), 25 were read";
  // A negative count means the catalog has none. A count below the rows read, 24 against 25, is
  // still told as damage though nothing is missing.
  const Case cases[] = {
      {true, false, 25, 25, 0, nullptr, 0},
      {true, false, -1, 25, 0, nullptr, 0},
      {true, false, 30, 25, 0, k30, 5},
      {true, false, 30, 25, 3, k30, 2},
      {true, false, 30, 25, 9, k30, 0},
      {true, false, 24, 25, 0, "Damaged data skipped: table dbo.T: the catalog counts 24 row(s), 25 were read", 0},
      {false, false, 25, 25, 0, nullptr, 0},
      {false, false, 30, 25, 0, "table T: the catalog counts 30 row(s), 25 were read (the catalog's count may be stale)",
       0},
      {false, true, 30, 25, 1, "Damaged data skipped: table T: the catalog counts 30 row(s), 25 were read", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.counted) + (c.kept ? " 2008" : " 2000") + (c.foundWithoutMap ? " without map" : "") +
                 ", damaged " + std::to_string(c.damaged));
    TableFixture f(c.kept);
    f.Column("a", 56, 4, 4);
    f.Open();
    f.table->m_nCatalogRowCount = c.counted;
    auto pages = fixture::EnginePages(*f.engine);
    TablePageSource& source = *pages;
    EXPECT_EQ(CompareCatalogRowCount(source, *f.table, c.read, c.damaged, c.foundWithoutMap), c.notFound);
    size_t lines = 0;
    // Matches text shared by damage and information lines, so a difference told twice, or once as
    // each kind, fails the test.
    for (const std::string& l : f.rep.LogText()) lines += l.find("the catalog counts") != std::string::npos;
    EXPECT_EQ(lines, c.line ? 1u : 0u);
    if (c.line) {
      EXPECT_TRUE(f.rep.LogContains(c.line));
    }
  }
}

}  // namespace
}  // namespace mq
