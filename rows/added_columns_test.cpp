// Columns added by ALTER TABLE after rows were written, in each row format: the older
// rows hold fewer columns than the table, and every column at or past their count
// (variable or fixed) reads NULL from them, listed and saved, without a damage report.
#include <gtest/gtest.h>

#include "platform/connection.h"
#include "tests/fixture/compressed_pages.h"
#include "tests/fixture/sparse_rows.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/decoded_rows.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::CCell;
using fixture::CInt;
using fixture::CompressedRecordBytes;
using fixture::CUnicode;
using fixture::FixedVarRow;
using fixture::SparseRow;
using fixture::SparseVectorBytes;
using fixture::TableFixture;

enum class Format : uint8_t { kPlain, kSparse, kCompressed };

std::string Le32(int32_t v) { return Bytes().U32(uint32_t(v)).str(); }

const std::string kX("x\0", 2), kY("y\0", 2);

// id int NOT NULL, a nvarchar NULL, b nvarchar NULL and c int NULL, where b and c came
// later; the sparse table has a sparse int s between a and b.
void Columns(TableFixture& f, Format format) {
  f.Column("id", 56, 4, 4, true);
  f.Column("a", 231, 40, 1);
  if (format == Format::kSparse) f.Column("s", 56, 4, 0).m_bIsSparse = 1;
  f.Column("b", 231, 40, 2);
  f.Column("c", 56, 4, 8);
}

std::string PlainRow(const std::string& fixed, uint16_t columnCount, std::vector<bool> nulls,
                     std::vector<std::string> variable) {
  FixedVarRow r;
  r.fixed = fixed;
  r.columnCount = columnCount;
  r.nulls = std::move(nulls);
  r.variable = std::move(variable);
  return r.Build();
}

std::string SparseRowBytes(const std::string& fixed, uint16_t columnCount, std::vector<std::string> variable,
                           int32_t s) {
  SparseRow r;
  r.fixed = fixed;
  r.columnCount = columnCount;
  r.variable = std::move(variable);
  r.vector = SparseVectorBytes({{3, Le32(s)}});
  return r.Build();
}

// A compressed record of one column whose descriptor byte still holds an empty entry
// in its spare half: no column of the row.
std::string CompressedOneColumnWithSpareEntry(int64_t id) {
  std::string r = CompressedRecordBytes({CCell::Value(CInt(id)), CCell::Value("")});
  r[1] = 1;  // the column count
  return r;
}

TEST(AddedColumnsTest, ColumnsPastTheRowsCountAreNullInEveryRowFormat) {
  struct Case {
    const char* what;
    Format format;
    std::string record;
    RowTexts grid;
    std::string values;  // of the INSERT, parameters inline
  };
  const std::vector<Case> cases = {
      {"plain, before b and c", Format::kPlain, PlainRow(Le32(1), 2, {}, {kX}),
       {"1", "x", " NULL", " NULL"}, "1,N'x',NULL,NULL"},
      {"plain, before a, b and c", Format::kPlain, PlainRow(Le32(3), 1, {}, {}),
       {"3", " NULL", " NULL", " NULL"}, "3,NULL,NULL,NULL"},
      {"plain, after: b empty and left out, c NULL", Format::kPlain,
       PlainRow(Le32(2) + Le32(0), 4, {false, false, false, true}, {kY}), {"2", "y", "", " NULL"},
       "2,N'y','',NULL"},
      // The old row's sparse vector stands where b's value stands in later rows.
      {"sparse, before b and c", Format::kSparse, SparseRowBytes(Le32(1), 3, {kX}, 7),
       {"1", "x", "7", " NULL", " NULL"}, "1,N'x',7,NULL,NULL"},
      {"sparse, after: b empty", Format::kSparse, SparseRowBytes(Le32(2) + Le32(5), 5, {kY, ""}, 8),
       {"2", "y", "8", "", "5"}, "2,N'y',8,'',5"},
      {"compressed, before b and c", Format::kCompressed,
       CompressedRecordBytes({CCell::Value(CInt(1)), CCell::Value(CUnicode(U"x"))}), {"1", "x", "NULL", "NULL"},
       "1,N'x',NULL,NULL"},
      {"compressed, before a, b and c", Format::kCompressed, CompressedOneColumnWithSpareEntry(3),
       {"3", "NULL", "NULL", "NULL"}, "3,NULL,NULL,NULL"},
      {"compressed, after: b empty, c NULL", Format::kCompressed,
       CompressedRecordBytes({CCell::Value(CInt(2)), CCell::Value(CUnicode(U"y")), CCell::Value(""), CCell::Null()}),
       {"2", "y", "", "NULL"}, "2,N'y','',NULL"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TableFixture f;
    Columns(f, k.format);
    if (k.format == Format::kCompressed) f.Page(0x00, "", {k.record});
    else f.Row(k.record);
    f.Open();
    if (k.format == Format::kSparse) f.table->m_bHasSparseColumns = 1;
    if (k.format == Format::kCompressed) f.table->m_nCompressionLevel = 1;

    f.Read(RowReadMode::kList);
    ASSERT_EQ(f.rep.rows.size(), 1u);
    EXPECT_EQ(f.rep.rows[0], k.grid);
    RecordingConnection* c = f.Connect();
    f.Save();
    ASSERT_EQ(c->statements.size(), 1u);
    const std::string columns = k.format == Format::kSparse ? "[id],[a],[s],[b],[c]" : "[id],[a],[b],[c]";
    EXPECT_EQ(fixture::InlineParameters(c->statements[0].sql, c->statements[0].params),
              "insert into [dbo].[T] (" + columns + ") values (" + k.values + ");");
    EXPECT_EQ(f.last.rows, 1);
    EXPECT_EQ(f.last.damageReports, 0);
  }
}

// A 2008-or-later table altered after rows were written: a column widened (its new
// physical column took the next partition column id, 5, but the null bit 2 the records
// use) and a column c added later. The records are laid out by each column's null bit
// (the low half of the word whose high half is the clustered key's place); a partition
// id past a record's column count, or another column's, must not decide its value.
TEST(AddedColumnsTest, AnAlteredTablesRecordsAreReadByEachColumnsNullBit) {
  struct Case {
    const char* what;
    std::string record;
    RowTexts grid;
    std::string values;
  };
  const std::vector<Case> cases = {
      {"every column held", PlainRow(Le32(1) + Le32(7) + Le32(9), 4, {}, {kX}), {"1", "x", "7", "9"}, "1,N'x',7,9"},
      {"a NULL: its own bit, not b's", PlainRow(Le32(2) + Le32(0) + Le32(5), 4, {false, true}, {kY}),
       {"2", "y", " NULL", "5"}, "2,N'y',NULL,5"},
      {"b NULL, written before c", PlainRow(Le32(3) + Le32(8), 3, {false, false, true}, {}), {"3", " NULL", "8", " NULL"},
       "3,NULL,8,NULL"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TableFixture f;
    f.Column("id", 56, 4, 4, true).m_nColumnId2012 = 0x00010001;
    StructColumn& b = f.Column("b", 231, 40, 1);
    b.m_nColumnId2005 = 2;
    b.m_nColumnId2012 = 3;
    StructColumn& a = f.Column("a", 56, 4, 8);
    a.m_nColumnId2005 = 5;
    a.m_nColumnId2012 = 2;
    StructColumn& c = f.Column("c", 56, 4, 12);
    c.m_nColumnId2005 = 6;
    c.m_nColumnId2012 = 4;
    f.Row(k.record);
    f.Open();

    f.Read(RowReadMode::kList);
    ASSERT_EQ(f.rep.rows.size(), 1u);
    EXPECT_EQ(f.rep.rows[0], k.grid);
    RecordingConnection* conn = f.Connect();
    f.Save();
    ASSERT_EQ(conn->statements.size(), 1u);
    EXPECT_EQ(fixture::InlineParameters(conn->statements[0].sql, conn->statements[0].params),
              "insert into [dbo].[T] ([id],[b],[a],[c]) values (" + k.values + ");");
    EXPECT_EQ(f.last.damageReports, 0);
  }
}

}  // namespace
}  // namespace mq
