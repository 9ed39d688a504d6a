// Each type as a plain column and as a sparse column of a sparse table: present,
// NULL by the bitmap, absent from the row, and missing from the vector.
#include <gtest/gtest.h>

#include "engine/catalog.h"
#include "engine/files/decoder_inputs.h"
#include "rows/sparse/sparse_row_decoder.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sparse_rows.h"
#include "tests/fixture/table_fixture.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::SparseRow;
using fixture::SparseVectorBytes;
using fixture::TableFixture;

struct TypeCase {
  uint8_t type;
  uint16_t length;
  std::string bytes;
  uint8_t scale = 0;
};

std::string Le(uint64_t v, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  return s;
}

std::vector<TypeCase> Types() {
  return {
      {48, 1, "\xFF"},
      {52, 2, "\xFF\xFF"},
      {56, 4, Le(0x80000000u, 4)},
      {127, 8, Le(uint64_t(-42), 8)},
      {104, 1, "\x01"},
      {59, 4, Le(0x40490FDB, 4)},
      {62, 8, Le(0x400921FB54442D18ull, 8)},
      {60, 8, Le(uint64_t(-5), 8)},
      {122, 4, Le(10000, 4)},
      {61, 8, Le(299, 4) + Le(36524, 4)},
      {58, 4, Le(13 * 60 + 30, 2) + Le(1, 2)},
      {106, 5, std::string("\x01", 1) + Le(12345, 4), 2},
      {36, 16, std::string(16, '\x11')},
      {40, 3, Le(737424, 3)},
      {41, 5, Le(123456789, 5), 7},
      {42, 8, Le(1, 5) + Le(737424, 3), 7},
      {43, 10, Le(1, 5) + Le(737424, 3) + Le(60, 2), 7},
      {189, 8, Le(7, 8)},
      {175, 4, "ab\r\n"},
      {239, 4, std::string("a\0b\0", 4)},
      {173, 3, "\x01\x02\x03"},
      {167, 100, "a varchar text that runs well past thirty characters"},
      {231, 20, std::string("x\0y\0", 4)},
      {165, 20, "\x0A\x0B"},
      {241, 0xFFFF, std::string("\xDF\xFF\x01\xB0\x04\xF0\x01" "a\0\xEF\0\0\x01\xF8\x01\xF7", 17)},
      {240, 10, "\x58\x40"},
      {98, 8016, std::string("\x38\x01", 2) + Le(uint32_t(-5), 4)},
  };
}

StructColumn ColumnOf(const TypeCase& tc) {
  StructColumn col;
  col.m_nSystemTypeId = tc.type;
  col.m_nMaxLength = tc.length;
  col.m_nScale = tc.scale;
  col.m_nCollationId = 0x3400D008;
  return col;
}

struct Decoded {
  RowTexts grid;
  std::string insert;
};

// Decodes one row of a table of two columns of tc's type: "p" (plain) and "s" (sparse).
Decoded DecodeBoth(const TypeCase& tc, const std::string& row, bool notNull) {
  TableFixture f;
  bool variable = IsVariableIndexType(tc.type);
  StructColumn& p = f.Column("p", tc.type, tc.length, variable ? 1 : 4, notNull);
  p.m_nScale = tc.scale;
  StructColumn& s = f.Column("s", tc.type, tc.length, 0);
  s.m_nScale = tc.scale;
  s.m_bIsSparse = 1;
  f.Row(row);
  f.Open();
  Decoded out;
  std::string page(8192, '\0');
  page.replace(96, row.size(), row);
  RowPage rp{ByteView(page), 1, 20, 0, nullptr};
  DecodedRow d;
  SparseRowDecoder grid(DecoderInputsOf(*f.engine), *f.table, ValueOutput::kGrid);
  EXPECT_EQ(grid.Decode(rp, 96, &d), RowResult::kRow);
  out.grid = d.grid;
  SparseRowDecoder insert(DecoderInputsOf(*f.engine), *f.table, ValueOutput::kInsert);
  EXPECT_EQ(insert.Decode(rp, 96, &d), RowResult::kRow);
  out.insert = d.insert;
  return out;
}

// present: the sparse column's value is in the vector, and a variable-length plain
// column's value in the row when the row holds that column.
std::string RowWith(const TypeCase& tc, bool present, bool nullBits, uint16_t columnCount) {
  SparseRow r;
  bool variable = IsVariableIndexType(tc.type);
  r.fixed = variable ? std::string() : tc.bytes + std::string(tc.length > tc.bytes.size() ? tc.length - tc.bytes.size() : 0, '\0');
  r.columnCount = columnCount;
  r.nulls = {nullBits, nullBits};
  if (variable && present && columnCount > 0) r.variable = {tc.bytes};
  r.vector = SparseVectorBytes(present ? std::vector<fixture::SparseEntry>{{2, tc.bytes}} : std::vector<fixture::SparseEntry>{});
  return r.Build();
}

TEST(SparseValueCasesTest, EveryTypePresentNullAbsentAndMissing) {
  for (const TypeCase& tc : Types()) {
    SCOPED_TRACE(int(tc.type));
    StructColumn col = ColumnOf(tc);
    col.m_strColumnName = "p";
    ValueContext sparse;
    sparse.sql2005Plus = sparse.sql2008Plus = true;
    sparse.style = ValueStyle::kSparse;
    StoredValue sv;
    sv.bytes = ByteView(tc.bytes);
    ValueText expected = ConvertValue(col, sv, sparse);

    // Present: a sparse value reads as the same value stored in the row.
    Decoded d = DecodeBoth(tc, RowWith(tc, true, false, 2), false);
    ASSERT_EQ(d.grid.size(), 2u);
    EXPECT_EQ(d.grid[0], expected.grid);
    EXPECT_EQ(d.grid[1], expected.grid);
    std::string sql = expected.sql;
    EXPECT_EQ(d.insert, "insert into [dbo].[T] ([p],[s]) values (" + sql + "," + sql + ");");

    // NULL bits never make a sparse column NULL; a sparse value missing from the vector
    // is NULL (the binary types keep their placeholders). The NULL the row holds in NOT
    // NULL p is saved as NULL.
    d = DecodeBoth(tc, RowWith(tc, false, true, 2), true);
    ValueText missing = MissingSparseValueText(col, sparse);
    EXPECT_EQ(d.grid, (RowTexts{" NULL", missing.grid}));
    EXPECT_EQ(d.insert, "insert into [dbo].[T] ([p],[s]) values (NULL,NULL);");

    // Absent: a row of no columns; the sparse column still reads from the vector.
    d = DecodeBoth(tc, RowWith(tc, true, false, 0), false);
    EXPECT_EQ(d.grid, (RowTexts{AbsentValueText(col, sparse).grid, expected.grid}));
    EXPECT_EQ(d.insert, "insert into [dbo].[T] ([p],[s]) values (NULL," + sql + ");");
  }
}

TEST(SparseValueCasesTest, SparseTextsDifferOnlyWhereListed) {
  ValueContext plain, sparse;
  plain.sql2005Plus = sparse.sql2005Plus = true;
  sparse.style = ValueStyle::kSparse;
  for (const TypeCase& tc : Types()) {
    SCOPED_TRACE(int(tc.type));
    StructColumn col = ColumnOf(tc);
    StoredValue sv;
    sv.bytes = ByteView(tc.bytes);
    ValueText a = ConvertValue(col, sv, plain), b = ConvertValue(col, sv, sparse);
    EXPECT_EQ(a.sql, b.sql);
    EXPECT_EQ(NullValueText(col, plain).grid, NullValueText(col, sparse).grid);
    switch (tc.type) {
      case 167:
        EXPECT_EQ(a.grid, "a varchar text that runs well ");  // 30 characters
        EXPECT_EQ(b.grid, tc.bytes);  // whole
        EXPECT_EQ(AbsentValueText(col, plain).grid, "NULL");
        EXPECT_EQ(AbsentValueText(col, sparse).grid, "");
        break;
      case 165:
        EXPECT_EQ(a.grid, "VarBinaryData");
        EXPECT_EQ(b.grid, "<VarBinaryData>");
        EXPECT_EQ(AbsentValueText(col, sparse).grid, "<VarBinaryData>");
        break;
      case 58:
        EXPECT_EQ(a.grid, "01/02/1900 1:30:00 PM");
        EXPECT_EQ(b.grid, "01/02/1900 01:30:00 PM");
        break;
      default:
        EXPECT_EQ(a.grid, b.grid);
        EXPECT_EQ(AbsentValueText(col, plain).grid, AbsentValueText(col, sparse).grid);
        break;
    }
  }
}

}  // namespace
}  // namespace mq
