#include "rows/sparse/sparse_row_decoder.h"

#include <gtest/gtest.h>

#include "engine/files/decoder_inputs.h"
#include "platform/connection.h"
#include "rows/table_row_reader.h"
#include "tests/fixture/catalog_pages_2005.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/fixture/sparse_rows.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/recording_engine.h"

namespace mq {
namespace {

using fixture::BackPointerBytes;
using fixture::Bytes;
using fixture::LobData;
using fixture::LobLargeRoot;
using fixture::LobNull;
using fixture::PageBuilder;
using fixture::SparseEntry;
using fixture::SparseRow;
using fixture::SparseVectorBytes;
using fixture::TableFixture;

std::string Le32(int32_t v) { return Bytes().U32(uint32_t(v)).str(); }

// id int identity, "n]ame" varchar, four sparse columns (int, varchar, varbinary,
// smalldatetime), a column set and a computed column.
void Columns(TableFixture& f) {
  f.Column("id", 56, 4, 4, true);
  f.Column("n]ame", 167, 50, 1);
  f.Column("s_int", 56, 4, 0).m_bIsSparse = 1;
  f.Column("s_vc", 167, 100, 0).m_bIsSparse = 1;
  f.Column("s_vb", 165, 100, 0).m_bIsSparse = 1;
  f.Column("s_sdt", 58, 4, 0).m_bIsSparse = 1;
  StructColumn& set = f.Column("cs", 241, 0xFFFF, 0);
  set.m_bIsColumnSet = 1;
  set.m_bIsSparse = 1;
  f.Column("calc", 56, 4, 0).m_bIsComputed = 1;
}

const std::string kLong = "a text that is longer than thirty characters, whole";

std::vector<std::string> Rows() {
  std::vector<std::string> rows;
  SparseRow r1;  // every kind of value, the sparse varbinary missing from the vector
  r1.fixed = Le32(1);
  r1.columnCount = 8;
  r1.nulls = {false, false, true, true};  // bitmap flags never make a sparse column NULL
  r1.variable = {"abc"};
  r1.vector = SparseVectorBytes({{3, Le32(7)}, {4, kLong}, {6, Bytes().U16(13 * 60 + 30).U16(0).str()}});
  rows.push_back(r1.Build());
  SparseRow r2;  // status 0x20: no count, no bitmap; every value in the vector
  r2.statusA = 0x20;
  r2.fixed = Le32(2);
  r2.vector = SparseVectorBytes({{5, "\x01\x02"}, {3, Le32(-5)}});
  rows.push_back(r2.Build());
  SparseRow r3;  // forwarded: the back-pointer follows the vector
  r3.statusA = 0x32;
  r3.fixed = Le32(3);
  r3.columnCount = 8;
  r3.variable = {"x"};
  r3.vector = SparseVectorBytes({{3, Le32(-1)}});
  r3.backPointer = BackPointerBytes(9, 1, 0);
  rows.push_back(r3.Build());
  SparseRow r4;  // no variable section: the varchar is empty, the sparse columns have no value
  r4.statusA = 0x10;
  r4.fixed = Le32(4);
  r4.columnCount = 8;
  rows.push_back(r4.Build());
  return rows;
}

TEST(SparseRowDecoderTest, TableIsListedAndSavedThroughTheRowReader) {
  TableFixture f;
  Columns(f);
  for (const auto& r : Rows()) f.Row(r);
  f.Open();
  f.table->m_bHasSparseColumns = 1;
  f.table->m_bHasIdentity = 1;
  f.table->m_strTableName = "dbo.T]";

  f.Read(RowReadMode::kCount);
  EXPECT_EQ(f.last.rows, 4);  // the row of status 0x20 too, as listing and saving take it
  EXPECT_EQ(f.last.lost.damagedRecords, 0);

  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 4u);
  EXPECT_FALSE(f.rep.LogContains("not supported"));
  const std::string cs = "Column_Set data", calc = "Formula Base Data";
  EXPECT_EQ(f.rep.rows[0], (RowTexts{"1", "abc", "7", kLong, "<VarBinaryData>", "01/01/1900 01:30:00 PM", cs, calc}));
  EXPECT_EQ(f.rep.rows[1], (RowTexts{" NULL", "", "-5", "NULL", "<VarBinaryData>", "NULL", cs, calc}));
  EXPECT_EQ(f.rep.rows[2], (RowTexts{"3", "x", "-1", "NULL", "<VarBinaryData>", "NULL", cs, calc}));
  EXPECT_EQ(f.rep.rows[3], (RowTexts{"4", "", "NULL", "NULL", "<VarBinaryData>", "NULL", cs, calc}));

  RecordingConnection* c = f.Connect();
  f.Save();
  ASSERT_EQ(c->statements.size(), 12u);
  EXPECT_EQ(c->statements[0].sql, "SET IDENTITY_INSERT  [dbo].[T]]]ON");
  EXPECT_EQ(c->statements[2].sql, "SET IDENTITY_INSERT  [dbo].[T]]]OFF");
  const std::string head = "insert into [dbo].[T]]] ([id],[n]]ame],[s_int],[s_vc],[s_vb],[s_sdt]) values (";
  EXPECT_EQ(c->statements[1].sql, head + "1,?,7,?,NULL,'1900-01-01T13:30:00');");
  ASSERT_EQ(c->statements[1].params.size(), 2u);
  EXPECT_EQ(c->statements[1].params[0].name, "n]ame");
  EXPECT_EQ(c->statements[1].params[1].name, "s_vc");
  EXPECT_EQ(c->statements[4].sql, head + "0,NULL,-5,NULL,?,NULL);");  // id NOT NULL and absent: its filler
  EXPECT_EQ(c->statements[7].sql, head + "3,?,-1,NULL,NULL,NULL);");
  EXPECT_EQ(c->statements[10].sql, head + "4,'',NULL,NULL,NULL,NULL);");
  EXPECT_EQ(f.last.rows, 4);
}

// Decodes one row placed on page 1:20 with the decoder given.
RowResult DecodeOne(SparseRowDecoder& d, const std::string& row, DecodedRow* out) {
  std::string page(8192, '\0');
  page.replace(96, row.size(), row);
  return d.Decode(RowPage{ByteView(page), 1, 20, 0, nullptr}, 96, out);
}

TEST(SparseRowDecoderTest, DamagedVectorValueIsNullWithOneReportAndTheRowGoesOn) {
  TableFixture f;
  Columns(f);
  f.Open();
  f.table->m_strTableName = "dbo.T";
  SparseRow r;
  r.fixed = Le32(1);
  r.columnCount = 8;
  r.variable = {"abc"};
  // The int's value ends past the vector; the varchar's is sound.
  Bytes v;
  v.U16(5).U16(2).U16(4).U16(3).U16(14).U16(200).Raw("xy");
  r.vector = v.str();
  std::vector<std::string> damage;
  SparseRowDecoder grid(DecoderInputsOf(*f.engine), *f.table, ValueOutput::kGrid);
  grid.SetDamageSink(&damage);
  DecodedRow out;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(DecodeOne(grid, r.Build(), &out), RowResult::kRow);
  EXPECT_EQ(out.grid[2], " NULL");
  EXPECT_EQ(out.grid[0], "1");
  ASSERT_EQ(damage.size(), 1u);  // once per page and column, not per row
  EXPECT_NE(damage[0].find("dbo.T.s_int"), std::string::npos);
  EXPECT_NE(damage[0].find("1:20"), std::string::npos);

  SparseRowDecoder insert(DecoderInputsOf(*f.engine), *f.table, ValueOutput::kInsert);
  insert.SetDamageSink(&damage);
  ASSERT_EQ(DecodeOne(insert, r.Build(), &out), RowResult::kRow);
  EXPECT_NE(out.insert.find("values (1,?,NULL,"), std::string::npos) << out.insert;
}

TEST(SparseRowDecoderTest, RejectedRowsAndStopRequestsProduceNothing) {
  TableFixture f;
  Columns(f);
  f.Open();
  SparseRowDecoder d(DecoderInputsOf(*f.engine), *f.table, ValueOutput::kInsert);
  DecodedRow out;
  // A status that is no row's, or a row's status over a fixed part that ends at 2, is
  // damage; a ghost and a forwarding stub are no rows.
  for (std::string bad : {std::string("\x40\x00\x08\x00", 4), std::string("\x30\x00\x02\x00", 4)})
    EXPECT_EQ(DecodeOne(d, bad + std::string(16, '\0'), &out), RowResult::kRejected);
  for (std::string none : {std::string("\x3C\x00\x08\x00", 4), std::string("\x04\x00\x11\x00", 4)})
    EXPECT_EQ(DecodeOne(d, none + std::string(16, '\0'), &out), RowResult::kNotARow);
  SparseRow r;
  r.fixed = Le32(1);
  r.columnCount = 8;
  r.vector = SparseVectorBytes({{3, Le32(7)}});
  std::string page(8192, '\0');
  page.replace(96, r.Build().size(), r.Build());
  EXPECT_EQ(d.Decode(RowPage{ByteView(page), 1, 0, 0, nullptr}, 96, &out), RowResult::kNotARow);  // page 0
  f.app.m_bStopRequested = 1;
  EXPECT_EQ(DecodeOne(d, r.Build(), &out), RowResult::kNotARow);
  EXPECT_TRUE(out.insert.empty());
}

std::string Utf16(const std::string& ascii) {
  std::string s;
  for (char ch : ascii) s.append({ch, '\0'});
  return s;
}

// A 16-byte text pointer (timestamp, then page, file, slot) and an in-row root of a
// (max) value with one pointer to its data.
std::string TextPtr(uint32_t page, uint16_t slot) { return fixture::TextPointerValue(page, 1, slot); }
std::string InRowRoot(uint32_t length, uint32_t page, uint16_t slot) {
  return Bytes().U8(4).U8(0).Zeros(10).U32(length).Raw(fixture::TextPointerBytes(page, 1, slot)).str();
}

// Binary XML: <NAME><!--it's--></NAME>, NAME given as UTF-16LE.
std::string XmlWithComment(const std::string& utf16Name) {
  return std::string("\xDF\xFF\x01\xB0\x04\xF0", 6) + char(utf16Name.size() / 2) + utf16Name +
         std::string("\xEF\0\0\x01\xF8\0\xF3\x04", 8) + Utf16("it's") + "\xF7";
}

// Values that live on other pages (text over three pages, image, varchar(max) behind
// an in-row root, a sparse varchar(max) whose vector entry is such a root), character
// data with line breaks and xml, all read through the sparse decoder.
TEST(SparseRowDecoderTest, LargeValuesCharactersAndXml) {
  TableFixture f(true, 256);
  f.Column("id", 56, 4, 4);
  f.Column("c", 175, 4, 8);
  f.Column("t", 35, 16, 1);
  f.Column("n", 99, 16, 2);
  f.Column("img", 34, 16, 3);
  f.Column("vm", 167, 0xFFFF, 4).m_nMaxLengthRaw = 0xFFFF;
  f.Column("x", 241, 0xFFFF, 5).m_nMaxLengthRaw = 0xFFFF;
  StructColumn& svm = f.Column("s_vm", 167, 0xFFFF, 0);
  svm.m_nMaxLengthRaw = 0xFFFF;
  svm.m_bIsSparse = 1;
  f.Column("s_c", 175, 4, 0).m_bIsSparse = 1;
  f.Column("s_x", 241, 0xFFFF, 0).m_bIsSparse = 1;

  const std::string a(3000, 'a'), b(3000, 'b'), c(500, 'c');
  PageBuilder p100 = f.LobPage(100), p101 = f.LobPage(101), p102 = f.LobPage(102), p103 = f.LobPage(103);
  p100.AddRecord(LobLargeRoot({{101, 1, 0, 3000}, {102, 1, 0, 3000}, {103, 1, 0, 500}}));  // slot 0: text
  p101.AddRecord(LobData(a));
  p102.AddRecord(LobData(b));
  p103.AddRecord(LobData(c));
  p100.AddRecord(fixture::LobSmallRoot(Utf16("NULL")));            // slot 1: ntext "NULL", a string
  p100.AddRecord(LobLargeRoot({{103, 1, 1, 3}, {103, 1, 2, 1}}));  // slot 2: image
  p103.AddRecord(LobData(std::string("\x01\x02\x03", 3)));
  p103.AddRecord(LobData(std::string("\xFF", 1)));
  p100.AddRecord(LobData("max value"));                            // slot 3: varchar(max)
  p100.AddRecord(LobData("sparse max"));                           // slot 4: sparse varchar(max)
  p100.AddRecord(LobNull());                                        // slot 5: an ntext chain holding NULL
  f.file().SetPage(100, p100.Build()).SetPage(101, p101.Build()).SetPage(102, p102.Build()).SetPage(103, p103.Build());

  const std::string xmlAscii = XmlWithComment(Utf16("a")), xmlAcute = XmlWithComment(std::string("\xE9\0", 2));
  SparseRow r1;
  r1.fixed = Le32(1) + "a\r\nb";
  r1.columnCount = 10;
  r1.variable = {TextPtr(100, 0), TextPtr(100, 1), TextPtr(100, 2), InRowRoot(9, 100, 3), xmlAscii};
  r1.variableComplex = {true, true, true, true, false};
  r1.vector = SparseVectorBytes({{8, InRowRoot(10, 100, 4), true}, {9, "x\r\ny"}, {10, xmlAcute}});
  f.Row(r1.Build());
  SparseRow r2;
  r2.fixed = Le32(2) + "    ";
  r2.columnCount = 10;
  r2.nulls = {false, false, true, false, true, true, true};
  r2.variable = {"", TextPtr(100, 5)};
  r2.variableComplex = {false, true};
  r2.vector = SparseVectorBytes({});
  f.Row(r2.Build());
  f.Open();
  f.table->m_bHasSparseColumns = 1;

  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 2u);
  EXPECT_EQ(f.rep.rows[0], (RowTexts{"1", "a  b", a + b + c, "NULL", "<Binary Data>", "max value",
                                     "<a><!--it''s--></a>", "sparse max", "x  y", "<\xC3\xA9><!--it''s--></\xC3\xA9>"}));
  EXPECT_EQ(f.rep.rows[1], (RowTexts{"2", "    ", " NULL", " NULL", " NULL", " NULL", " NULL", "NULL", "NULL", "NULL"}));

  RecordingConnection* conn = f.Connect();
  f.Save();
  ASSERT_EQ(conn->statements.size(), 2u);
  const auto& s1 = conn->statements[0];
  EXPECT_EQ(s1.sql, "insert into [dbo].[T] ([id],[c],[t],[n],[img],[vm],[x],[s_vm],[s_c],[s_x]) values (1,?,N'" + a +
                        b + c + "',?,?,?,'<a><!--it''s--></a>',?,?,N'<\xC3\xA9><!--it''s--></\xC3\xA9>');");
  ASSERT_EQ(s1.params.size(), 6u);
  EXPECT_EQ(s1.params[0].bytes, Utf16("a\r\nb"));  // the INSERT keeps the line breaks
  EXPECT_EQ(s1.params[1].bytes, Utf16("NULL"));     // a string, not the NULL flag
  EXPECT_EQ(s1.params[2].bytes, std::string("\x01\x02\x03\xFF", 4));
  EXPECT_EQ(s1.params[3].bytes, Utf16("max value"));
  EXPECT_EQ(s1.params[4].bytes, Utf16("sparse max"));
  EXPECT_EQ(s1.params[5].bytes, Utf16("x\r\ny"));
  EXPECT_EQ(conn->statements[1].sql,
            "insert into [dbo].[T] ([id],[c],[t],[n],[img],[vm],[x],[s_vm],[s_c],[s_x]) values "
            "(2,?,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL);");
}

// The catalog alone marks the columns sparse (column status) and the column set: the
// table goes to the sparse decoder, which reads the vector, while a table of the same
// database without sparse columns stays with the plain one.
TEST(SparseRowDecoderTest, CatalogRowsMarkingColumnsSparseRouteTheTable) {
  fixture::CatalogFixture2005 f(655);
  using fixture::StoredColumn;
  const uint32_t kSparse = 0x1000000, kColumnSet = 0x2000000;
  auto id = StoredColumn("id", 56, 4, 4, 1);
  id.column.identity = Bytes().U32(1).U32(1).U32(1).str();
  auto set = StoredColumn("cs", 241, 0xFFFF, 0, kColumnSet | kSparse);
  set.stored = false;
  SparseRow r1;
  r1.fixed = Le32(1);
  r1.columnCount = 4;
  r1.variable = {"abc"};
  r1.vector = SparseVectorBytes({{3, Le32(7)}, {4, "\x01\x02"}});
  SparseRow r2 = r1;
  r2.fixed = Le32(2);
  r2.variable = {"d"};
  r2.vector = SparseVectorBytes({{4, "\x03"}});
  f.AddStoredTable(200, "S]", {id, StoredColumn("name", 167, 20, 0xFFFF), StoredColumn("s_int", 56, 4, 0, kSparse),
                               StoredColumn("s_vb", 165, 20, 0, kSparse), set},
                   {{0, "", {r1.Build(), r2.Build()}}});
  f.AddStoredTable(201, "P", {StoredColumn("a", 56, 4, 4), StoredColumn("vb", 165, 20, 0xFFFF)},
                   {{0, "", {fixture::IntsRow({5}, 2, {}, {"\x09"})}}});
  CatalogRead& e = f.Open();
  fixture::ReadCatalog2005WithoutWriters(e);
  ASSERT_EQ(fixture::TableNames(e.catalog()), (std::vector<std::string>{"dbo.S]", "dbo.P"}));
  StructTable& sparse = *e.catalog().m_listTables[0];
  StructTable& plain = *e.catalog().m_listTables[1];
  EXPECT_EQ(sparse.m_bHasSparseColumns, 1);
  EXPECT_EQ(plain.m_bHasSparseColumns, 0);
  fixture::ReadRows(e.files(), sparse, RowReadMode::kList);
  EXPECT_FALSE(f.rep.LogContains("not supported"));
  EXPECT_EQ(f.rep.rows, (std::vector<RowTexts>{{"1", "abc", "7", "<VarBinaryData>", "Column_Set data"},
                                                {"2", "d", "NULL", "<VarBinaryData>", "Column_Set data"}}));
  f.rep.rows.clear();
  fixture::ReadRows(e.files(), plain, RowReadMode::kList);
  EXPECT_EQ(f.rep.rows, (std::vector<RowTexts>{{"5", "VarBinaryData"}}));

  SaveTarget target(f.rep, "Recovered_x");
  RecordingConnection* c = fixture::ConnectRecording(target);
  fixture::SaveRows(e.files(), target, sparse);
  ASSERT_EQ(c->statements.size(), 6u);
  EXPECT_EQ(c->statements[0].sql, "SET IDENTITY_INSERT  [dbo].[S]]]ON");
  EXPECT_EQ(c->statements[1].sql, "insert into [dbo].[S]]] ([id],[name],[s_int],[s_vb]) values (1,?,7,?);");
  EXPECT_EQ(c->statements[1].params[1].bytes, "\x01\x02");
  EXPECT_EQ(c->statements[4].sql, "insert into [dbo].[S]]] ([id],[name],[s_int],[s_vb]) values (2,?,NULL,?);");
  EXPECT_EQ(c->statements[5].sql, "SET IDENTITY_INSERT  [dbo].[S]]]OFF");
}

// The vector's first word ends sector 1 (page offset 1023): a torn-page write kept its
// low two bits in the page header and the sector holds 6 in place of 5. The decoder
// reads the restored page, so the vector and its value are found.
TEST(SparseRowDecoderTest, TheVectorIsReadFromThePageWithItsTornBitsRestored) {
  TableFixture f;
  f.Column("id", 56, 4, 4);
  f.Column("s_int", 56, 4, 0).m_bIsSparse = 1;
  // A record before the row that is none of this format (F < 4): passed over.
  const std::string filler = Bytes().U8(0x30).U8(0).U16(2).str() + std::string(912 - 4, 'x');
  SparseRow r;
  r.fixed = Le32(1);
  r.columnCount = 2;
  r.vector = SparseVectorBytes({{2, Le32(7)}});
  const std::string row = r.Build();
  ASSERT_EQ(row[1023 - 96 - filler.size()], '\x05');
  fixture::PageBuilder torn(TableFixture::kFirstSinglePage);
  torn.TypeWord(0x0101).ObjectId(TableFixture::kAllocUnit).FlagBits(0x0100).TornBits({0x04, 0, 0, 0});
  torn.AddRecord(filler);
  torn.AddRecord(row);
  torn.Patch(1023, "\x06");
  f.Row(row);
  f.Open();
  f.table->m_bHasSparseColumns = 1;
  f.file().SetPage(TableFixture::kFirstSinglePage, torn.Build());
  f.Reopen();
  f.Read(RowReadMode::kList);
  EXPECT_EQ(f.rep.rows, (std::vector<RowTexts>{{"1", "7"}}));
}

}  // namespace
}  // namespace mq
