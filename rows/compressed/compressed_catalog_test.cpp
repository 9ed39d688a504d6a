// ROW- and PAGE-compressed tables as the catalog describes them: the rowset row's
// compression level routes the table to the compressed decoder, which lists, saves and
// counts its rows from pages of both flag bytes.
#include <gtest/gtest.h>

#include "engine/catalog.h"
#include "platform/connection.h"
#include "rows/table_row_reader.h"
#include "tests/fixture/catalog_pages_2005.h"
#include "tests/fixture/compressed_pages.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/recording_engine.h"

namespace mq {
namespace {

using fixture::CCell;
using fixture::CDateTime;
using fixture::CInt;
using fixture::StoredColumn;

// id int identity, "a]b" money, "when" datetime, flag bit.
std::vector<fixture::CatalogColumn> Columns() {
  auto id = StoredColumn("id", 56, 4, 4, 1);
  // The save below expects SET IDENTITY_INSERT around its inserts, which calls for id to be an
  // identity column; the catalog stores that as these twelve bytes.
  id.column.identity = fixture::Bytes().U32(1).U32(1).U32(1).str();
  return {id, StoredColumn("a]b", 60, 8, 8), StoredColumn("when", 61, 8, 16), StoredColumn("flag", 104, 1, 24)};
}

// Money is given in ten-thousandths, so 12345 reads back as 1.2345 and -5 as -.0005. Days count
// from 1900-01-01: 36524 is 2000-01-01 and -1 is 1899-12-31. The time is 300 * 60 ticks of 1/300
// second, one minute past midnight. A false flag is stored as a value of no bytes.
std::vector<CCell> Row(int64_t id, int64_t money, int32_t days, bool flag) {
  return {CCell::Value(CInt(id)), CCell::Value(CInt(money)), CCell::Value(CDateTime(days, 300 * 60)),
          flag ? CCell::BitOne() : CCell::Value("")};
}

// The first three columns may share an anchor and the bit column may not. The encoder's flag byte,
// information and records are handed on together, because the records can be read only with the
// information they were encoded against.
fixture::TableDataPage Page(uint8_t flagByte, uint8_t infoHeader, std::vector<std::vector<CCell>> rows) {
  fixture::CompressedPageContent content;
  content.flagByte = flagByte;
  content.infoHeader = infoHeader;
  content.anchored = {true, true, true, false};
  content.rows = std::move(rows);
  fixture::EncodedPage ep = fixture::EncodeCompressedPage(content);
  return {ep.flagByte, ep.info, ep.records};
}

TEST(CompressedCatalogTest, RowsetCompressionLevelRoutesTheTable) {
  fixture::CatalogFixture2005 f(655);
  f.AddStoredTable(300, "R]", Columns(),
                   {Page(0x00, 6, {Row(1, 12345, 36524, true), Row(2, -5, -1, false)}),
                    Page(0x04, 6, {Row(3, 0, 36524, true)})},
                   1);
  // The row with id 4 has cells for just two of the four columns. The columns its record leaves
  // out must read as NULL, as the last grid row and the last insert expect.
  f.AddStoredTable(301, "P", Columns(),
                   {Page(0x80, 6, {Row(1, 12345, 36524, true), Row(2, 12345, 36524, false)}),
                    Page(0x84, 2, {Row(3, 12340, 36525, true), {CCell::Value(CInt(4)), CCell::Null()}})},
                   2);
  CatalogRead& e = f.Open();
  fixture::ReadCatalog2005WithoutWriters(e);
  // The order is checked first because the two references below pick the tables by position.
  ASSERT_EQ(fixture::TableNames(e.catalog()), (std::vector<std::string>{"dbo.R]", "dbo.P"}));
  StructTable& row = *e.catalog().m_listTables[0];
  StructTable& page = *e.catalog().m_listTables[1];
  EXPECT_EQ(row.m_nCompressionLevel, 1);
  EXPECT_EQ(page.m_nCompressionLevel, 2);
  // The report's rows are cleared before each read and returned as a copy, so one table's rows
  // can't mix with the other's.
  auto list = [&](StructTable& t) {
    f.rep.rows.clear();
    fixture::ReadRows(e.files(), t, RowReadMode::kList);
    return f.rep.rows;
  };
  const std::string y2000 = "01/01/2000 12:01:00.000 AM";
  EXPECT_EQ(list(row), (std::vector<RowTexts>{{"1", "1.2345", y2000, "1"},
                                               {"2", "-.0005", "12/31/1899 12:01:00.000 AM", "0"},
                                               {"3", "0", y2000, "1"}}));  // zero money: the empty entry
  EXPECT_EQ(list(page), (std::vector<RowTexts>{{"1", "1.2345", y2000, "1"},
                                                {"2", "1.2345", y2000, "0"},
                                                {"3", "1.2340", "01/02/2000 12:01:00.000 AM", "1"},
                                                {"4", "NULL", "NULL", "NULL"}}));
  EXPECT_FALSE(f.rep.LogContains("not supported"));

  SaveTarget target(f.rep, "Recovered_x");
  RecordingConnection* c = fixture::ConnectRecording(target);
  fixture::SaveRows(e.files(), target, row);
  fixture::SaveRows(e.files(), target, page);
  const std::vector<std::string> inserts = fixture::InsertTexts(*c);
  // Each insert has an ON statement before it and an OFF statement after it, so seven rows give 21
  // statements and statements 0 to 2 belong to the first row.
  ASSERT_EQ(c->statements.size(), 3 * inserts.size());
  // The closing bracket in the name R] is doubled, and the bracket that ends the quoted name
  // follows, which makes three in a row.
  EXPECT_EQ(c->statements[0].sql, "SET IDENTITY_INSERT [dbo].[R]]]ON");
  EXPECT_EQ(c->statements[2].sql, "SET IDENTITY_INSERT [dbo].[R]]]OFF");
  const std::string r = "insert into [dbo].[R]]] ([id],[a]]b],[when],[flag]) values (";
  const std::string p = "insert into [dbo].[P] ([id],[a]]b],[when],[flag]) values (";
  EXPECT_EQ(inserts, (std::vector<std::string>{r + "1,1.2345,'2000-01-01T00:01:00.000',1);",
                                               r + "2,-.0005,'1899-12-31T00:01:00.000',0);",
                                               r + "3,0,'2000-01-01T00:01:00.000',1);",
                                               p + "1,1.2345,'2000-01-01T00:01:00.000',1);",
                                               p + "2,1.2345,'2000-01-01T00:01:00.000',0);",
                                               p + "3,1.2340,'2000-01-02T00:01:00.000',1);",
                                               p + "4,NULL,NULL,NULL);"}));

  // Counting must reach the same number of rows as listing did: two pages of 2 and 1 rows for the
  // first table, 2 and 2 for the second.
  for (StructTable* t : {&row, &page}) {
    EXPECT_EQ(fixture::ReadRows(e.files(), *t, RowReadMode::kCount).rows, t == &row ? 3 : 4);
  }
}

}  // namespace
}  // namespace mq
