#include "rows/plain_row_decoder.h"

#include <gtest/gtest.h>

#include "engine/files/decoder_inputs.h"
#include "platform/connection.h"
#include "rows/table_row_reader.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/recording_engine.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::FixedVarRow;
using fixture::IntsRow;
using fixture::LobData;
using fixture::LobLargeRoot;
using fixture::LobNull;
using fixture::PageBuilder;
using fixture::TableFixture;

RecordingConnection* Connect(TableFixture& f) { return f.Connect(); }

TEST(PlainRowDecoderTest, NullAndAbsentColumnsByNullabilityAndType) {
  TableFixture f;
  f.Column("id", 56, 4, 4, true);
  f.Column("big", 127, 8, 8);           // nullable bigint
  f.Column("r", 59, 4, 16, true);       // NOT NULL real
  f.Column("v", 167, 10, 1, true);      // NOT NULL varchar
  f.Column("w", 167, 10, 2);            // nullable varchar
  // Row 0: every column stored, big and v NULL. Row 1: written before the last four
  // columns were added (n = 1).
  FixedVarRow r0;
  r0.fixed = Bytes().U32(7).U64(0).U32(0).str();
  r0.columnCount = 5;
  r0.nulls = {false, true, false, true, false};
  r0.variable = {"", "xy"};
  f.Row(r0.Build());
  f.Row(IntsRow({8}, 1));
  f.Open();
  RecordingConnection* c = Connect(f);
  f.Save();
  auto ins = fixture::InsertTexts(*c);
  ASSERT_EQ(ins.size(), 2u);
  // The NULL row 0 holds in NOT NULL v is saved as NULL (and named); absent, it takes the filler.
  EXPECT_EQ(ins[0], "insert into [dbo].[T] ([id],[big],[r],[v],[w]) values (7,NULL,0,NULL,?);");
  EXPECT_EQ(ins[1], "insert into [dbo].[T] ([id],[big],[r],[v],[w]) values (8,NULL,0,'',NULL);");
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 2u);
  EXPECT_EQ(f.rep.rows[0][1], " NULL");
  EXPECT_EQ(f.rep.rows[0][3], " NULL");
  EXPECT_EQ(f.rep.rows[0][4], "xy");
  EXPECT_EQ(f.rep.rows[1][0], "8");
}

// A column added by ALTER TABLE after rows were written: the older rows hold fewer
// columns (their count stops before the column's null-bitmap position) and read it as
// NULL, whatever the catalog's ordinal says (0 for every column of later versions).
// A row written after it holds it, here empty: left out at the row's end or stored.
TEST(PlainRowDecoderTest, ColumnAddedAfterARowIsNullInThatRow) {
  const std::string x("x\0", 2), y("y\0", 2);
  for (bool sql2005Plus : {true, false}) {
    SCOPED_TRACE(sql2005Plus ? "2008" : "2000");
    TableFixture f(sql2005Plus);
    f.Column("id", 56, 4, 4, true);
    f.Column("a", 231, 40, 1);
    f.Column("b", 231, 40, 2);
    f.Row(IntsRow({1}, 2, {}, {x}));      // written before b existed
    f.Row(IntsRow({2}, 3, {}, {y}));      // after: b empty, left out
    f.Row(IntsRow({3}, 3, {}, {y, ""}));  // after: b empty, stored
    f.Row(IntsRow({4}, 1));               // before a and b: a fixed-only row
    f.Open();

    f.Read(RowReadMode::kCount);
    EXPECT_EQ(f.last.rows, 4);
    f.Read(RowReadMode::kList);
    ASSERT_EQ(f.rep.rows.size(), 4u);
    EXPECT_EQ(f.rep.rows[0], (RowTexts{"1", "x", " NULL"}));
    EXPECT_EQ(f.rep.rows[1], (RowTexts{"2", "y", ""}));
    EXPECT_EQ(f.rep.rows[2], (RowTexts{"3", "y", ""}));
    EXPECT_EQ(f.rep.rows[3], (RowTexts{"4", " NULL", " NULL"}));

    RecordingConnection* c = Connect(f);
    f.Save();
    EXPECT_EQ(f.last.rows, 4);
    std::vector<std::string> inserts;
    for (const auto& st : c->statements) inserts.push_back(fixture::InlineParameters(st.sql, st.params));
    const std::string head =
        std::string("insert into ") + (sql2005Plus ? "[dbo].[T]" : "[T]") + " ([id],[a],[b]) values (";
    EXPECT_EQ(inserts, (std::vector<std::string>{head + "1,N'x',NULL);", head + "2,N'y','');",
                                                 head + "3,N'y','');", head + "4,NULL,NULL);"}));
    EXPECT_EQ(f.last.lost.damagedRecords, 0);
    EXPECT_EQ(f.last.damageReports, 0);
  }
}

// Empty variable-length values at the end of a row are left out of its end-offset
// array; they read as the empty values they are, exactly as stored empty values do.
// Only a column the row does not reach (added later) is NULL.
TEST(PlainRowDecoderTest, TrailingEmptyVariableValuesAreEmptyNotNull) {
  const std::string n16("n\0", 2);
  struct Case {
    const char* what;
    uint16_t columnCount;
    std::vector<bool> nulls;
    std::vector<std::string> variable;
    std::string values;
    RowTexts grid;
  };
  const std::vector<Case> cases = {
      {"last empty", 6, {}, {"ab", n16, "\x01", "mx"}, "?,?,?,?,''", {"ab", "n", "VarBinaryData", "mx", ""}},
      {"last two empty", 6, {}, {"ab", n16, "\x01"}, "?,?,?,'',''", {"ab", "n", "VarBinaryData", "", ""}},
      {"all empty, no variable section", 6, {}, {}, "'','',0x,'',''", {"", "", "VarBinaryData", "", ""}},
      {"all stored empty", 6, {}, {"", "", "", "", ""}, "'','',0x,'',''", {"", "", "VarBinaryData", "", ""}},
      {"later NULL, earlier empty", 6, {false, false, false, true, false, true}, {"ab"}, "?,'',NULL,'',NULL",
       {"ab", "", " NULL", "", " NULL"}},
      {"added after the row", 3, {}, {"ab"}, "?,'',NULL,'',NULL", {"ab", "", "<NULL>", "NULL", " NULL"}},
  };
  TableFixture f;
  f.Column("id", 56, 4, 4, true);
  f.Column("vc", 167, 10, 1);          // nullable varchar
  f.Column("nv", 231, 20, 2, true);    // NOT NULL nvarchar
  f.Column("vb", 165, 10, 3);          // nullable varbinary
  f.Column("mx", 167, 0xFFFF, 4, true).m_nMaxLengthRaw = 0xFFFF;  // NOT NULL varchar(max)
  f.Column("tx", 35, 16, 5);           // nullable text
  for (size_t i = 0; i < cases.size(); ++i)
    f.Row(IntsRow({int32_t(i)}, cases[i].columnCount, cases[i].nulls, cases[i].variable));
  f.Open();
  RecordingConnection* c = Connect(f);
  f.Save();
  auto ins = fixture::InsertTexts(*c);
  f.Read(RowReadMode::kList);
  ASSERT_EQ(ins.size(), cases.size());
  ASSERT_EQ(f.rep.rows.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(ins[i], "insert into [dbo].[T] ([id],[vc],[nv],[vb],[mx],[tx]) values (" + std::to_string(i) + "," +
                          cases[i].values + ");");
    RowTexts grid = cases[i].grid;
    grid.insert(grid.begin(), std::to_string(i));
    EXPECT_EQ(f.rep.rows[i], grid);
  }
}

TEST(PlainRowDecoderTest, SkippedColumnsLeaveNoSeparatorsAndNamesAreEscaped) {
  TableFixture f;
  f.Column("a]b", 56, 4, 4);
  f.Column("calc", 56, 4, 8).m_bIsComputed = 1;
  f.Column("set", 241, 0, 0).m_bIsColumnSet = 1;
  f.Row(IntsRow({5, 6}, 3));
  f.Open();
  RecordingConnection* c = Connect(f);
  f.Save();
  ASSERT_EQ(fixture::InsertTexts(*c).size(), 1u);
  EXPECT_EQ(fixture::InsertTexts(*c)[0], "insert into [dbo].[T] ([a]]b]) values (5);");
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 1u);
  EXPECT_EQ(f.rep.rows[0], (RowTexts{"5", "Formula Base Data", "Column_Set data"}));

  // Every column skipped: empty lists, which the server rejects; the row is not counted.
  TableFixture g;
  g.Column("calc", 56, 4, 4).m_bIsComputed = 1;
  g.Row(IntsRow({1}, 1));
  g.Open();
  RecordingConnection* gc = Connect(g);
  gc->failWhenContains = {"() values ()"};
  g.Save();
  ASSERT_EQ(fixture::InsertTexts(*gc).size(), 1u);
  EXPECT_EQ(fixture::InsertTexts(*gc)[0], "insert into [dbo].[T] () values ();");
  EXPECT_EQ(g.last.rows, 0);
}

TEST(PlainRowDecoderTest, DroppedColumnKeepsTheOthersInPlace) {
  // The row holds three ints; the middle column was dropped from the catalog.
  TableFixture f;
  f.Column("first", 56, 4, 4);
  StructColumn& third = f.Column("third", 56, 4, 12);
  third.m_nColumnId = third.m_nColumnId2005 = 3;
  f.Row(IntsRow({1, 2, 3}, 3));
  f.Row(IntsRow({4, 5, 6}, 3, {false, false, true}));
  f.Open();
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 2u);
  EXPECT_EQ(f.rep.rows[0], (RowTexts{"1", "3"}));
  EXPECT_EQ(f.rep.rows[1], (RowTexts{"4", " NULL"}));
}

TEST(PlainRowDecoderTest, ForwardedRowIsReadWhereItLivesAndTheStubIsPassedOver) {
  // The forwarded record on its own page: status 0x32, the back pointer to the stub as
  // an extra complex variable value.
  FixedVarRow fw;
  fw.fixed = Bytes().U32(2).str();
  fw.columnCount = 2;
  fw.variable = {"two"};
  PageBuilder p(40);
  p.TypeWord(0x0101).ObjectId(TableFixture::kAllocUnit);
  p.AddRecord(fixture::ForwardedRecord(fw, TableFixture::kFirstSinglePage, 1));

  TableFixture f;
  f.Column("id", 56, 4, 4);
  f.Column("name", 167, 20, 1);
  f.Row(IntsRow({1}, 2, {}, {"one"}));
  f.Row(fixture::ForwardingStub(40, 0));
  f.file().SetPage(40, p.Build());
  f.extraSinglePages.push_back({40, 1, 0});
  f.Open();
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 2u);
  EXPECT_EQ(f.rep.rows[0], (RowTexts{"1", "one"}));
  EXPECT_EQ(f.rep.rows[1], (RowTexts{"2", "two"}));
}

TEST(PlainRowDecoderTest, UnknownTypeGivesAnEmptyCellAndNoInsertEntry) {
  TableFixture f;
  f.Column("id", 56, 4, 4);
  f.Column("odd", 200, 4, 8);
  f.Row(IntsRow({1, 2}, 2));
  f.Open();
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 1u);
  EXPECT_EQ(f.rep.rows[0], (RowTexts{"1", ""}));
  RecordingConnection* c = Connect(f);
  f.Save();
  EXPECT_EQ(fixture::InsertTexts(*c)[0], "insert into [dbo].[T] ([id]) values (1);");
}

TEST(PlainRowDecoderTest, DamagedVariableValueIsNullAndReported) {
  TableFixture f;
  f.Column("id", 56, 4, 4);
  f.Column("name", 167, 20, 1);
  FixedVarRow r;
  r.fixed = Bytes().U32(9).str();
  r.columnCount = 2;
  r.variable = {"abc"};
  std::string b = r.Build();
  size_t endWord = 4 + 4 + 2 + 1 + 2;
  b[endWord] = char(0xFF);
  b[endWord + 1] = 0x1F;
  f.Row(b);
  f.Row(b);
  f.Open();
  // The rows lie near the page start: an end offset of 0x1FFF is past the page end.
  f.Read(RowReadMode::kList);
  EXPECT_EQ(f.rep.rows, (std::vector<RowTexts>{{"9", " NULL"}, {"9", " NULL"}}));
  // One report per page and column, naming both.
  size_t reports = 0;
  for (const auto& line : f.rep.LogText())
    reports += line.find("Damaged data skipped: dbo.T.name: page 1:17: variable value ends past the page") == 0;
  EXPECT_EQ(reports, 1u);
}

TEST(PlainRowDecoderTest, RowsOfTheFirstPageAreNeverAccepted) {
  TableFixture f;
  f.Column("id", 56, 4, 4);
  f.Open();
  PlainRowDecoder d(DecoderInputsOf(*f.engine), *f.table, ValueOutput::kGrid);
  std::string page(8192, '\0');
  std::string row = IntsRow({1}, 1);
  page.replace(96, row.size(), row);
  DecodedRow out;
  EXPECT_EQ(d.Decode(RowPage{ByteView(page), 1, 0}, 96, &out), RowResult::kNotARow);
  EXPECT_EQ(d.Decode(RowPage{ByteView(page), 1, 1}, 96, &out), RowResult::kRow);
  EXPECT_EQ(out.grid, (RowTexts{"1"}));
}

// Large values on pages 100..: a text value spread over three pages, an ntext value
// whose chain holds a null record, an image value and a varchar(max) value with an
// in-row root.
TEST(PlainRowDecoderTest, LargeValuesSpanningSeveralPages) {
  TableFixture f(true, 256);
  f.Column("id", 56, 4, 4);
  f.Column("t", 35, 16, 1);
  f.Column("n", 99, 16, 2);
  f.Column("img", 34, 16, 3);
  StructColumn& vm = f.Column("vm", 167, 0xFFFF, 4);
  vm.m_nMaxLengthRaw = 0xFFFF;
  std::string a(3000, 'a'), b(3000, 'b'), c(500, 'c');
  PageBuilder p100 = f.LobPage(100), p101 = f.LobPage(101), p102 = f.LobPage(102), p103 = f.LobPage(103);
  p100.AddRecord(LobLargeRoot({{101, 1, 0, 3000}, {102, 1, 0, 3000}, {103, 1, 0, 500}}));  // text root
  p101.AddRecord(LobData(a));
  p102.AddRecord(LobData(b));
  p103.AddRecord(LobData(c));
  p100.AddRecord(LobNull());                                        // slot 1: ntext
  p100.AddRecord(LobLargeRoot({{103, 1, 1, 3}, {103, 1, 2, 1}}));  // slot 2: image
  p103.AddRecord(LobData(std::string("\x01\x02\x03", 3)));
  p103.AddRecord(LobData(std::string("\xFF", 1)));
  p100.AddRecord(LobData("max value"));                            // slot 3: varchar(max)
  f.file().SetPage(100, p100.Build()).SetPage(101, p101.Build()).SetPage(102, p102.Build()).SetPage(103, p103.Build());
  auto ptr16 = [](uint32_t page, uint16_t slot) { return fixture::TextPointerValue(page, 1, slot); };
  std::string inlineRoot = Bytes().U8(4).U8(0).Zeros(10).U32(9).Raw(fixture::TextPointerBytes(100, 1, 3)).str();
  FixedVarRow r;
  r.fixed = Bytes().U32(1).str();
  r.columnCount = 5;
  r.variable = {ptr16(100, 0), ptr16(100, 1), ptr16(100, 2), inlineRoot};
  r.variableComplex = {true, true, true, true};
  f.Row(r.Build());
  f.Open();
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 1u);
  EXPECT_EQ(f.rep.rows[0][1], a + b + c);
  EXPECT_EQ(f.rep.rows[0][4], "max value");
  RecordingConnection* conn = Connect(f);
  f.Save();
  ASSERT_EQ(fixture::InsertTexts(*conn).size(), 1u);
  const auto& st = conn->statements[0];
  // A text value of a complex value under this collation goes as a Unicode literal.
  EXPECT_EQ(st.sql, "insert into [dbo].[T] ([id],[t],[n],[img],[vm]) values (1,N'" + a + b + c + "',NULL,?,?);");
  ASSERT_EQ(st.params.size(), 2u);
  EXPECT_EQ(st.params[0].bytes, std::string("\x01\x02\x03\xFF", 4));
}

// A large value of which nothing could be read (its first record cut by the page end,
// its page missing), or only a part (a page of its chain missing), is NULL, or the
// filler of a NOT NULL column, with a damage line; the next row is untouched.
TEST(PlainRowDecoderTest, UnreadableLargeValuesAreNullAndReported) {
  TableFixture f(true, 256);
  f.Column("id", 56, 4, 4);
  f.Column("t", 35, 16, 1);        // nullable text
  f.Column("n", 99, 16, 2, true);  // NOT NULL ntext
  f.Column("img", 34, 16, 3);      // nullable image
  f.Column("p", 35, 16, 4);        // nullable text, read in part
  PageBuilder p100 = f.LobPage(100), p101 = f.LobPage(101);
  p100.AddRecord(fixture::LobSmallRoot("never read"));
  p100.Patch(8190, Bytes().U16(8186).str());  // slot 0: the record's type lies past the page
  p100.AddRecord(LobLargeRoot({{101, 1, 0, 2}, {9000, 1, 0, 2}}));  // slot 1: "ab", then a missing page
  p101.AddRecord(LobData("ab"));
  p101.AddRecord(fixture::LobSmallRoot("ok"));
  f.file().SetPage(100, p100.Build()).SetPage(101, p101.Build());
  auto ptr = [](uint32_t page, uint16_t slot) { return fixture::TextPointerValue(page, 1, slot); };
  FixedVarRow r1;
  r1.fixed = Bytes().U32(1).str();
  r1.columnCount = 5;
  r1.variable = {ptr(100, 0), ptr(9000, 0), ptr(100, 0), ptr(100, 1)};
  r1.variableComplex = {true, true, true, true};
  f.Row(r1.Build());
  FixedVarRow r2;
  r2.fixed = Bytes().U32(2).str();
  r2.columnCount = 5;
  r2.nulls = {false, false, true, true, true};
  r2.variable = {ptr(101, 1)};
  r2.variableComplex = {true};
  f.Row(r2.Build());
  f.Open();

  RecordingConnection* c = Connect(f);
  f.Save();
  EXPECT_EQ(fixture::InsertTexts(*c), (std::vector<std::string>{
                            "insert into [dbo].[T] ([id],[t],[n],[img],[p]) values (1,NULL,'',NULL,NULL);",
                            "insert into [dbo].[T] ([id],[t],[n],[img],[p]) values (2,N'ok',NULL,NULL,NULL);"}));
  for (const char* col : {"dbo.T.t: ", "dbo.T.n: ", "dbo.T.img: ", "dbo.T.p: "})
    EXPECT_TRUE(f.rep.LogContains(col)) << col;
  // Row 2's NULL in NOT NULL n is saved as NULL, and named once more.
  EXPECT_EQ(f.last.damageReports, 5);

  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 2u);
  EXPECT_EQ(f.rep.rows[0], (RowTexts{"1", " NULL", " NULL", "<Binary Data>", " NULL"}));
  EXPECT_EQ(f.rep.rows[1], (RowTexts{"2", "ok", " NULL", " NULL", " NULL"}));
}

}  // namespace
}  // namespace mq
