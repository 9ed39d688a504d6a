#include "rows/sparse/sparse_row_decoder.h"

#include <gtest/gtest.h>

#include "rows/table_row_reader.h"
#include "platform/connection.h"
#include "tests/fixture/sparse_rows.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/decoded_rows.h"

namespace mq {
namespace {

using fixture::BackPointerBytes;
using fixture::Bytes;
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

  ReadTableRows(*f.engine, *f.table, ROWREAD_COUNT);
  EXPECT_EQ(f.app.m_nRecordCount.load(), 3);  // counting stays with the plain statuses (0x30, 0x32, 0x10)

  ReadTableRows(*f.engine, *f.table, ROWREAD_LIST);
  ASSERT_EQ(f.rep.rows.size(), 4u);
  EXPECT_FALSE(f.rep.LogContains("not supported"));
  const std::string cs = "Column_Set data", calc = "Formula Base Data";
  EXPECT_EQ(f.rep.rows[0], (RowTexts{"1", "abc", "7", kLong, "<VarBinaryData>", "01/01/1900 01:30:00 PM", cs, calc}));
  EXPECT_EQ(f.rep.rows[1], (RowTexts{" NULL", "", "-5", "NULL", "<VarBinaryData>", "NULL", cs, calc}));
  EXPECT_EQ(f.rep.rows[2], (RowTexts{"3", "x", "-1", "NULL", "<VarBinaryData>", "NULL", cs, calc}));
  EXPECT_EQ(f.rep.rows[3], (RowTexts{"4", "", "NULL", "NULL", "<VarBinaryData>", "NULL", cs, calc}));

  RecordingConnection* c = f.Connect();
  fixture::SaveRows(*f.engine, *f.table);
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
  EXPECT_EQ(f.app.m_nRecordCount.load(), 4);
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
  SparseRowDecoder grid(*f.engine, *f.table, ValueOutput::kGrid);
  grid.SetDamageSink(&damage);
  DecodedRow out;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(DecodeOne(grid, r.Build(), &out), RowResult::kRow);
  EXPECT_EQ(out.grid[2], " NULL");
  EXPECT_EQ(out.grid[0], "1");
  ASSERT_EQ(damage.size(), 1u);  // once per page and column, not per row
  EXPECT_NE(damage[0].find("dbo.T.s_int"), std::string::npos);
  EXPECT_NE(damage[0].find("1:20"), std::string::npos);

  SparseRowDecoder insert(*f.engine, *f.table, ValueOutput::kInsert);
  insert.SetDamageSink(&damage);
  ASSERT_EQ(DecodeOne(insert, r.Build(), &out), RowResult::kRow);
  EXPECT_NE(out.insert.find("values (1,?,NULL,"), std::string::npos) << out.insert;
}

TEST(SparseRowDecoderTest, RejectedRowsAndStopRequestsProduceNothing) {
  TableFixture f;
  Columns(f);
  f.Open();
  SparseRowDecoder d(*f.engine, *f.table, ValueOutput::kInsert);
  DecodedRow out;
  for (std::string bad : {std::string("\x40\x00\x08\x00", 4), std::string("\x30\x00\x02\x00", 4)})
    EXPECT_EQ(DecodeOne(d, bad + std::string(16, '\0'), &out), RowResult::kNotARow);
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

}  // namespace
}  // namespace mq
