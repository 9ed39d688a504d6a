/*
 * Tests the decoder through whole tables instead of calling it directly: each test declares
 * columns on a TableFixture, adds encoded or hand-built pages, opens it and runs the row reader
 * over them. Listing leaves grid texts in the fixture's rows, saving leaves SQL on the recording
 * connection, and damage leaves lines in the log. The order matters: columns and pages come before
 * Open, the table's compression level is set after it, and the connection is taken before Save.
 */
#include "rows/compressed/compressed_row_decoder.h"

#include <gtest/gtest.h>

#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "rows/table_row_reader.h"
#include "tests/fixture/compressed_pages.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/decoded_rows.h"

namespace mq {
namespace {

using fixture::CCell;
using fixture::CDateTime;
using fixture::CInt;
using fixture::CompressedPageContent;
using fixture::CompressedRecordBytes;
using fixture::CompressionInfoBytes;
using fixture::CVarDecimal;
using fixture::EncodedPage;
using fixture::TableFixture;

void AddPage(TableFixture& f, const EncodedPage& ep) { f.Page(ep.flagByte, ep.info, ep.records); }

RecordingConnection* Connect(TableFixture& f) { return f.Connect(); }

std::vector<std::string> Statements(RecordingConnection* c) {
  std::vector<std::string> out;
  for (auto& s : c->statements) out.push_back(s.sql);
  return out;
}

// Columns: id int identity, "a]b" money, calc computed, when datetime, set column set,
// amount decimal, flag bit.
void Columns(TableFixture& f) {
  f.Column("id", 56, 4, 4, true).m_strIdentitySeed = "1";
  f.Column("a]b", 60, 8, 8);
  // The computed column and the column set below still take a cell in the records built by Row.
  // The grid shows a fixed text for both, and the INSERT names neither.
  f.Column("calc", 56, 4, 16).m_bIsComputed = 1;
  f.Column("when", 61, 8, 20);
  f.Column("set", 241, 0xFFFF, 0).m_bIsColumnSet = 1;
  f.Column("amount", 106, 9, 28);
  f.Column("flag", 104, 1, 37);
}

// One cell per column, in the order of Columns. money counts ten-thousandths, so -5 reads -.0005.
// days counts from 1900-01-01: 36524 is 100 * 365 plus 24 leap days, 2000-01-01, and -1 is
// 1899-12-31. The time is in 1/300 seconds, so 300 * 60 is one minute past midnight. A false flag
// is a value of no bytes.
std::vector<CCell> Row(int64_t id, int64_t money, int32_t days, const char* amount, bool flag) {
  return {CCell::Value(CInt(id)), CCell::Value(CInt(money)), CCell::Value(CInt(id * 2)),
          CCell::Value(CDateTime(days, 300 * 60)), CCell::Null(), CCell::Value(CVarDecimal(amount)),
          flag ? CCell::BitOne() : CCell::Value("")};
}

// Follows the order of Columns. The column set, null in each row, and the bit have no anchor.
const std::vector<bool> kAnchored = {true, true, true, true, false, true, false};

TEST(CompressedRowDecoderTest, RowAndPageTablesAreListedSavedAndCounted) {
  for (uint8_t level : {1, 2}) {
    SCOPED_TRACE(int(level));
    TableFixture f;
    Columns(f);
    CompressedPageContent a;
    a.flagByte = level == 1 ? 0x00 : 0x80;
    a.anchored = kAnchored;
    a.rows = {Row(1, 12345, 36524, "5.00", true), Row(2, 12345, 36524, "-0.25", false)};
    CompressedPageContent b = a;
    b.flagByte = level == 1 ? 0x04 : 0x84;
    b.infoHeader = 2;
    b.rows = {Row(3, -5, -1, "100", false), {CCell::Value(CInt(4)), CCell::Null()}};
    AddPage(f, EncodeCompressedPage(a));
    AddPage(f, EncodeCompressedPage(b));
    f.Open();
    f.table->m_nCompressionLevel = level;
    f.table->m_bHasIdentity = 1;
    // The closing bracket has to be doubled inside the quoted name: T] becomes [T]]].
    f.table->m_strTableName = "dbo.T]";

    f.Read(RowReadMode::kList);
    ASSERT_EQ(f.rep.rows.size(), 4u);
    EXPECT_EQ(f.rep.rows[0], (RowTexts{"1", "1.2345", "Formula Base Data", "01/01/2000 12:01:00.000 AM",
                                       "Column_Set data", "5.", "1"}));
    EXPECT_EQ(f.rep.rows[1][5], "-0.25");
    EXPECT_EQ(f.rep.rows[1][6], "0");
    EXPECT_EQ(f.rep.rows[2], (RowTexts{"3", "-.0005", "Formula Base Data", "12/31/1899 12:01:00.000 AM",
                                       "Column_Set data", "100.", "0"}));
    // A row written before the later columns were added: they are absent.
    EXPECT_EQ(f.rep.rows[3], (RowTexts{"4", "NULL", "Formula Base Data", "NULL", "Column_Set data", "NULL", "NULL"}));
    EXPECT_EQ(f.last.rows, 4);

    RecordingConnection* c = Connect(f);
    f.Save();
    auto s = Statements(c);
    // Each row is saved as three statements, identity insert on, the INSERT, identity insert off:
    // 4 * 3 = 12. The INSERT of row i, counted from 0, is s[3 * i + 1], so the third row is at
    // s[7] and the fourth at s[10].
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(s[0], "SET IDENTITY_INSERT [dbo].[T]]]ON");
    EXPECT_EQ(s[1],
              "insert into [dbo].[T]]] ([id],[a]]b],[when],[amount],[flag]) values "
              "(1,1.2345,'2000-01-01T00:01:00.000',5.,1);");
    EXPECT_EQ(s[2], "SET IDENTITY_INSERT [dbo].[T]]]OFF");
    EXPECT_EQ(s[7], "insert into [dbo].[T]]] ([id],[a]]b],[when],[amount],[flag]) values "
                    "(3,-.0005,'1899-12-31T00:01:00.000',100.,0);");
    EXPECT_EQ(s[10], "insert into [dbo].[T]]] ([id],[a]]b],[when],[amount],[flag]) values (4,NULL,NULL,NULL,NULL);");
    EXPECT_EQ(f.last.rows, 4);

    f.Read(RowReadMode::kCount);
    EXPECT_EQ(f.last.rows, 4);
  }
}

// A readable column without a value stays in the INSERT, as NULL or as the filler 0 when it is NOT
// NULL, while the grid shows NULL for both. The columns odd and lost get an empty cell and are not
// named in the INSERT.
TEST(CompressedRowDecoderTest, ColumnsTheRowDoesNotHold) {
  TableFixture f;
  f.Column("a", 56, 4, 4);
  f.Column("b", 56, 4, 8, true);  // NOT NULL: the filler when absent
  StructColumn& zero = f.Column("z", 56, 4, 12);
  zero.m_nColumnId2005 = 0;  // no descriptor
  f.Column("odd", 200, 4, 16);   // a type without value rules
  f.Column("lost", 56, 4, 0);    // its storage entry was damaged: no formula, an empty cell
  CompressedPageContent p;
  p.rows = {{CCell::Value(CInt(7))}, {}};
  AddPage(f, EncodeCompressedPage(p));
  f.Open();
  f.table->m_nCompressionLevel = 1;
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 2u);
  EXPECT_EQ(f.rep.rows[0], (RowTexts{"7", "NULL", "NULL", "", ""}));
  EXPECT_EQ(f.rep.rows[1], (RowTexts{"NULL", "NULL", "NULL", "", ""}));
  RecordingConnection* c = Connect(f);
  f.Save();
  ASSERT_EQ(c->statements.size(), 2u);
  EXPECT_EQ(c->statements[0].sql, "insert into [dbo].[T] ([a],[b],[z]) values (7,0,NULL);");
  EXPECT_EQ(c->statements[1].sql, "insert into [dbo].[T] ([a],[b],[z]) values (NULL,0,NULL);");
}

// The first record starts with 0x30, which no compressed record uses. It must be passed over
// without ending the page, so that the record behind it is still listed. Its byte 0x82 reads as 2
// because a one-byte integer is stored 0x80 higher.
TEST(CompressedRowDecoderTest, RowsThatAreNotCompressedRecordsProduceNothing) {
  TableFixture f;
  f.Column("a", 56, 4, 4);
  EncodedPage ep;
  ep.records = {fixture::Bytes().U8(0x30).U8(1).U8(0x02).U8(0x81).str(), CompressedRecordBytes({CCell::Value("\x82")})};
  AddPage(f, ep);
  f.Open();
  f.table->m_nCompressionLevel = 1;
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 1u);
  EXPECT_EQ(f.rep.rows[0][0], "2");
  // A skipped record is not a damaged value, so no report may name the column.
  EXPECT_FALSE(f.rep.LogContains("T.a"));
}

TEST(CompressedRowDecoderTest, TablesOfTheLastTypesAddedAreListedNotCountedOnly) {
  TableFixture f;
  f.Column("a", 56, 4, 4);
  f.Column("s", 231, 20, 0xFFFF);
  f.Column("g", 36, 16, 8);
  CompressedPageContent p;
  p.rows = {{CCell::Value(CInt(7)), CCell::Value(fixture::CUnicode(U"x\u00E9")), CCell::Value("\x01")}};
  AddPage(f, EncodeCompressedPage(p));
  f.Open();
  f.table->m_nCompressionLevel = 2;
  f.Read(RowReadMode::kList);
  // The identifier's single byte 01 is filled up with zeros; its first group is little-endian,
  // hence 00000001.
  EXPECT_EQ(f.rep.rows, (std::vector<RowTexts>{{"7", "x\xC3\xA9", "{00000001-0000-0000-0000-000000000000}"}}));
  EXPECT_FALSE(f.rep.LogContains("not supported"));
}

TEST(CompressedRowDecoderTest, DamagedValuesAreNullAndReportedOncePerPage) {
  // The anchor of column a has two bytes, that of s is null, and the dictionary has one entry. So
  // symbol 1 is out of range, a prefix count of 3 is too long, and a lone 0x81, whose high bit
  // announces a second count byte, is cut short.
  std::string anchorInfo = CompressionInfoBytes(6, {CCell::Value("\x80\x01"), CCell::Null()}, {"\x81"});
  struct Case {
    const char* what;
    EncodedPage page;
    const char* report;
    int reports = 1;  // per page: one for each damaged column
  } cases[] = {
      {"unused code", {0x00, "", {CompressedRecordBytes({CCell::Code(13), CCell::Value("\x85")})}}, "outside the row"},
      {"bit code in an int column", {0x00, "", {CompressedRecordBytes({CCell::BitOne(), CCell::Value("\x85")})}},
       "a bit value in a column of another type"},
      {"nine bytes for an int", {0x00, "", {CompressedRecordBytes({CCell::Long(std::string(9, '\x80')), CCell::Value("\x85")})}},
       "9 bytes do not fit the type"},
      {"a value beyond smallint", {0x00, "", {CompressedRecordBytes({CCell::Value("\x85"), CCell::Value(fixture::CIntWidth(40000, 3))})}},
       "3 bytes do not fit the type"},
      {"symbol on a page without a dictionary", {0x00, "", {CompressedRecordBytes({CCell::Symbol(0), CCell::Value("\x85")})}},
       "a page symbol on a page without a dictionary"},
      {"flag byte 0x40", {0x40, "", {CompressedRecordBytes({CCell::Value("\x85"), CCell::Value("\x85")})}},
       "the page flag byte 64", 2},
      {"symbol beyond the dictionary", {0x80, anchorInfo, {CompressedRecordBytes({CCell::Symbol(1), CCell::Value("\x85")})}},
       "a page symbol beyond the page dictionary"},
      {"prefix longer than the anchor", {0x80, anchorInfo, {CompressedRecordBytes({CCell::Value("\x03\x01"), CCell::Value("\x85")})}},
       "a prefix count longer than the anchor"},
      {"prefix count cut", {0x80, anchorInfo, {CompressedRecordBytes({CCell::Value("\x81"), CCell::Value("\x85")})}},
       "a prefix count cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TableFixture f;
    f.Column("a", 56, 4, 4);
    f.Column("s", 52, 2, 8, true);
    // The same damaged record stands twice on the page, so a report made per row would be counted
    // twice.
    EncodedPage twice = c.page;
    twice.records.push_back(c.page.records[0]);
    AddPage(f, twice);
    f.Open();
    f.table->m_nCompressionLevel = 2;
    RecordingConnection* conn = Connect(f);
    f.Save();
    ASSERT_EQ(conn->statements.size(), 2u);
    const std::string& sql = conn->statements[0].sql;
    // Depending on the case, a is damaged and goes as NULL beside 5, or s is damaged and, being
    // NOT NULL, goes as 0 beside 5, or the flag byte spoils both.
    EXPECT_TRUE(sql.find("values (NULL,5)") != std::string::npos || sql.find("values (5,0)") != std::string::npos ||
                sql.find("values (NULL,0)") != std::string::npos)
        << sql;
    int reports = 0;
    for (const auto& line : f.rep.LogText())
      if (line.find(c.report) != std::string::npos) {
        ++reports;
        EXPECT_NE(line.find("page 1:"), std::string::npos) << line;
        EXPECT_NE(line.find("dbo.T."), std::string::npos) << line;
      }
    EXPECT_EQ(reports, c.reports) << "one report per column and page";
  }
}

// The cell of a holds 0x85, yet a page-form value cannot be assembled without the page's
// information, so the row is kept and a is NULL. Both rows meet the same fault, which may be
// reported once only.
TEST(CompressedRowDecoderTest, DamagedCompressionInformationIsReportedOnce) {
  TableFixture f;
  f.Column("a", 56, 4, 4);
  f.Column("b", 52, 2, 8, true);
  std::string info = fixture::Bytes().U8(3).U16(0).U16(5).str();
  std::string rec = CompressedRecordBytes({CCell::Value("\x85"), CCell::Null()});
  f.Page(0x84, info, {rec, rec});
  f.Open();
  f.table->m_nCompressionLevel = 2;
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 2u);
  EXPECT_EQ(f.rep.rows[1], (RowTexts{"NULL", "NULL"}));
  int reports = 0;
  for (const auto& line : f.rep.LogText())
    if (line.find("header 3 is neither 2 nor 6") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1);
}

TEST(CompressedRowDecoderTest, RowsAreReadFromThePageWithItsTornBitsRestored) {
  // The int value's byte ends sector 1 (page offset 1023): a torn-page write stored its
  // low two bits in the page header, and the sector holds 0x86 in place of 0x85.
  TableFixture f;
  f.Column("a", 56, 4, 4);
  // 4 + 920 = 924 bytes, begun with 0x30 so that the filler moves the next record without adding a
  // row.
  std::string filler = fixture::Bytes().U8(0x30).U8(0).U16(4).str() + std::string(924 - 4, 'x');
  std::string rec = CompressedRecordBytes({CCell::Value("\x85")});
  f.Page(0x00, "", {filler, rec});
  f.Open();
  // 96 bytes of page header, the filler, then the three bytes of the record that precede its
  // value. A change to any of these lengths moves the value off the sector's last byte.
  ASSERT_EQ(96 + filler.size() + 3, 1023u);
  f.table->m_nCompressionLevel = 1;
  // Rewrite the page as torn-page detection leaves it.
  fixture::PageBuilder torn(TableFixture::kFirstSinglePage);
  // 0x04 holds 01 in bits 2 and 3, the pair of sector 1. Put back over the low bits of 0x86 it
  // gives 0x84 + 1 = 0x85, which reads as 5; unrestored, the value would be 6.
  torn.TypeWord(0x0101).ObjectId(TableFixture::kAllocUnit).FlagBits(0x0100).TornBits({0x04, 0, 0, 0});
  torn.AddRecord(filler);
  torn.AddRecord(rec);
  torn.Patch(1023, "\x86");
  f.file().SetPage(TableFixture::kFirstSinglePage, torn.Build());
  f.Reopen();
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 1u);
  EXPECT_EQ(f.rep.rows[0][0], "5");
}

// Nothing is wrong with the record, so the stop request alone keeps the INSERT from being sent.
TEST(CompressedRowDecoderTest, StopRequestEndsTheRowWithoutItsStatement) {
  TableFixture f;
  f.Column("a", 56, 4, 4);
  f.Column("b", 56, 4, 8);
  CompressedPageContent p;
  p.rows = {{CCell::Value("\x81"), CCell::Value("\x82")}};
  AddPage(f, EncodeCompressedPage(p));
  f.Open();
  f.table->m_nCompressionLevel = 1;
  RecordingConnection* c = Connect(f);
  f.app.m_bStopRequested = 1;
  f.Save();
  EXPECT_TRUE(c->statements.empty());
}

}  // namespace
}  // namespace mq
