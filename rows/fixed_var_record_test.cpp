#include "rows/fixed_var_record.h"

#include <gtest/gtest.h>

#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

using fixture::FixedVarRow;

// The row placed at offset 96 of a zeroed page.
struct OnPage {
  std::string page = std::string(8192, '\0');
  explicit OnPage(const std::string& row, size_t at = 96) { page.replace(at, row.size(), row); }
  ByteView view() const { return ByteView(page); }
};

TEST(FixedVarRecordTest, StatusByteDecidesWhetherTheRowIsDecoded) {
  struct Case { uint8_t status; bool accepted; } cases[] = {
      {0x10, true}, {0x30, true}, {0x50, true}, {0x70, true}, {0x32, true}, {0x72, true},
      {0x00, false}, {0x20, false}, {0x1C, false}, {0x3C, false}, {0x04, false}, {0x21, false}, {0x36, false},
  };
  for (const auto& c : cases) {
    FixedVarRow r;
    r.fixed = std::string(4, '\1');
    r.columnCount = 1;
    std::string bytes = r.Build();
    bytes[0] = char(c.status);
    OnPage p(bytes);
    FixedVarRecord rec;
    EXPECT_EQ(DecodeFixedVarRecord(p.view(), 96, false, &rec).ok(), c.accepted) << int(c.status);
  }
}

TEST(FixedVarRecordTest, HeaderFaultsRejectTheRow) {
  FixedVarRecord rec;
  // F below 4.
  OnPage a(fixture::Bytes().U8(0x10).U8(0).U16(3).U16(1).U8(0).str());
  EXPECT_FALSE(DecodeFixedVarRecord(a.view(), 96, false, &rec).ok());
  // n = 0.
  OnPage b(fixture::Bytes().U8(0x10).U8(0).U16(4).U16(0).U8(0).str());
  EXPECT_FALSE(DecodeFixedVarRecord(b.view(), 96, false, &rec).ok());
  // F pointing past the page.
  OnPage c(fixture::Bytes().U8(0x10).U8(0).U16(0xFFF0).str());
  EXPECT_FALSE(DecodeFixedVarRecord(c.view(), 96, false, &rec).ok());
  // Null bitmap cut by the page end: n = 0xFFFF needs 8192 bytes of bitmap.
  OnPage d(fixture::Bytes().U8(0x10).U8(0).U16(4).U16(0xFFFF).str(), 8000);
  EXPECT_FALSE(DecodeFixedVarRecord(d.view(), 8000, false, &rec).ok());
  // Row offset at the very end of the page.
  EXPECT_FALSE(DecodeFixedVarRecord(d.view(), 8192, false, &rec).ok());
  EXPECT_FALSE(DecodeFixedVarRecord(d.view(), 8191, false, &rec).ok());
}

TEST(FixedVarRecordTest, NullBitmapSizeAndPositionsPastTheColumnCount) {
  for (uint16_t n : {1, 8, 9, 17}) {
    FixedVarRow r;
    r.columnCount = n;
    r.nulls.assign(n, true);
    OnPage p(r.Build());
    FixedVarRecord rec;
    ASSERT_TRUE(DecodeFixedVarRecord(p.view(), 96, false, &rec).ok());
    EXPECT_EQ(rec.nullBitmap.size(), size_t((n + 7) / 8));
    for (size_t k = 0; k < n; ++k) EXPECT_TRUE(rec.IsNull(k));
    EXPECT_FALSE(rec.IsNull(n));  // past the column count: never NULL, absent instead
    EXPECT_FALSE(rec.IsNull(1000));
  }
  // Bits set in the last bitmap byte beyond n do not make a column NULL.
  OnPage q(fixture::Bytes().U8(0x10).U8(0).U16(4).U16(2).U8(0xFC).str());
  FixedVarRecord rec;
  ASSERT_TRUE(DecodeFixedVarRecord(q.view(), 96, false, &rec).ok());
  EXPECT_FALSE(rec.IsNull(0));
  EXPECT_FALSE(rec.IsNull(1));
  EXPECT_FALSE(rec.IsNull(2));
}

TEST(FixedVarRecordTest, VariableValuesFromEndOffsets) {
  FixedVarRow r;
  r.fixed = std::string(4, 'F');
  r.columnCount = 4;
  r.variable = {"abc", "", "defgh"};
  r.variableComplex = {false, false, true};
  OnPage p(r.Build());
  FixedVarRecord rec;
  ASSERT_TRUE(DecodeFixedVarRecord(p.view(), 96, true, &rec).ok());
  ASSERT_EQ(rec.vars.size(), 3u);
  EXPECT_EQ(rec.Var(0)->ToString(), "abc");
  EXPECT_EQ(rec.Var(1)->size(), 0u);
  EXPECT_EQ(rec.Var(2)->ToString(), "defgh");
  EXPECT_FALSE(rec.vars[0].complex());
  EXPECT_TRUE(rec.vars[2].complex());
  EXPECT_FALSE(rec.Var(3).has_value());
  EXPECT_EQ(rec.Fixed(4, 4)->ToString(), "FFFF");
  EXPECT_EQ(rec.Fixed(6, 4)->ToString(), "FF");  // cut at the fixed part's end
  EXPECT_FALSE(rec.Fixed(8, 1).has_value());      // at F: absent
  EXPECT_FALSE(rec.Fixed(2, 1).has_value());      // inside the row header
}

TEST(FixedVarRecordTest, VariableSectionRules) {
  FixedVarRow r;
  r.columnCount = 2;
  r.variable = {"ab", "cd"};
  std::string base = r.Build();
  FixedVarRecord rec;
  {
    // A table without variable-length columns never reads V.
    OnPage p(base);
    ASSERT_TRUE(DecodeFixedVarRecord(p.view(), 96, false, &rec).ok());
    EXPECT_EQ(rec.varCount, 0u);
    EXPECT_TRUE(rec.vars.empty());
  }
  {
    // Status 0x10 reads V and ignores it.
    std::string b = base;
    b[0] = 0x10;
    OnPage p(b);
    ASSERT_TRUE(DecodeFixedVarRecord(p.view(), 96, true, &rec).ok());
    EXPECT_EQ(rec.varCount, 2u);
    EXPECT_TRUE(rec.vars.empty());
  }
  {
    // V above n + 1: no variable values.
    std::string b = base;
    size_t vpos = 4 + 2 + 1;
    b[vpos] = 4;
    OnPage p(b);
    ASSERT_TRUE(DecodeFixedVarRecord(p.view(), 96, true, &rec).ok());
    EXPECT_TRUE(rec.vars.empty());
  }
  {
    // An end offset past the page marks that value damaged; the others stay readable.
    std::string b = base;
    size_t firstEnd = 4 + 2 + 1 + 2;
    b[firstEnd] = char(0xFF);
    b[firstEnd + 1] = 0x1F;  // 0x1FFF: past the page end for a row at 7000
    OnPage p(b, 7000);
    ASSERT_TRUE(DecodeFixedVarRecord(p.view(), 7000, true, &rec).ok());
    ASSERT_EQ(rec.vars.size(), 2u);
    EXPECT_TRUE(rec.vars[0].damaged);
    EXPECT_FALSE(rec.Var(0).has_value());
    EXPECT_EQ(rec.Var(1)->size(), 4u);  // from the array's end to its own end
  }
  {
    // An end offset that goes backwards gives an empty value.
    std::string b = base;
    size_t secondEnd = 4 + 2 + 1 + 2 + 2;
    b[secondEnd] = 3;
    b[secondEnd + 1] = 0;
    OnPage p(b);
    ASSERT_TRUE(DecodeFixedVarRecord(p.view(), 96, true, &rec).ok());
    EXPECT_EQ(rec.Var(1)->size(), 0u);
  }
}

TEST(FixedVarRecordTest, ColumnStateOfEachColumn) {
  // Row: n = 4 (an int at 4, then three variable columns), one variable value stored,
  // column 3 NULL.
  FixedVarRow r;
  r.fixed = std::string(4, '\x07');
  r.columnCount = 4;
  r.nulls = {false, false, true, false};
  r.variable = {"ab"};
  std::string base = r.Build();
  const size_t vpos = 4 + 4 + 2 + 1;
  struct Case {
    const char* what;
    int bitmap;
    bool variable;
    uint16_t leaf;
    ColumnState want;
  };
  const Case cases[] = {
      {"fixed value", 0, false, 4, ColumnState::kPresent},
      // A row that holds the column holds its fixed value whole in its fixed part.
      {"fixed past F", 0, false, 8, ColumnState::kOutsideFixedPart},
      {"fixed crossing F", 0, false, 6, ColumnState::kOutsideFixedPart},
      {"fixed past F, no null-bitmap position", -1, false, 8, ColumnState::kAbsent},
      {"stored variable value", 1, true, 1, ColumnState::kPresent},
      {"NULL wins over everything", 2, true, 2, ColumnState::kNull},
      {"left out at the end", 3, true, 3, ColumnState::kEmpty},
      // Positions at or past n: the row was written before the column was added, even
      // where its leaf offset would find bytes.
      {"variable, added after the row", 4, true, 3, ColumnState::kAbsent},
      // A column added later takes a place past every one the older rows hold.
      {"variable past the row's columns, at a place it holds", 4, true, 1, ColumnState::kPlaceHeld},
      {"fixed, added after the row", 4, false, 8, ColumnState::kAbsent},
      {"fixed past the row's columns, at bytes its fixed part holds", 4, false, 4, ColumnState::kPlaceHeld},
      {"fixed past the row's columns, crossing the fixed part's end", 4, false, 6, ColumnState::kAbsent},
      {"no null-bitmap position", -1, true, 3, ColumnState::kEmpty},
  };
  FixedVarRecord rec;
  OnPage p(base);
  ASSERT_TRUE(DecodeFixedVarRecord(p.view(), 96, true, &rec).ok());
  for (const Case& c : cases) EXPECT_EQ(ColumnStateIn(rec, c.bitmap, c.variable, c.leaf, 4), c.want) << c.what;

  // Without a variable section (status 0x10) every variable value is empty; with an
  // implausible V nothing is known of them: absent.
  std::string noSection = base;
  noSection[0] = 0x10;
  std::string badCount = base;
  badCount[vpos] = 9;
  struct Whole {
    const char* what;
    std::string bytes;
    ColumnState want;
  };
  const Whole rows[] = {{"status 0x10", noSection, ColumnState::kEmpty},
                        {"V above n + 1", badCount, ColumnState::kAbsent}};
  for (const Whole& w : rows) {
    OnPage q(w.bytes);
    ASSERT_TRUE(DecodeFixedVarRecord(q.view(), 96, true, &rec).ok()) << w.what;
    EXPECT_EQ(ColumnStateIn(rec, 1, true, 1, 0), w.want) << w.what;
  }
}

TEST(FixedVarRecordTest, LeafOffsetsOfVariableColumnsAreNormalised) {
  struct Case { uint16_t in, out; } cases[] = {
      {0xFFFF, 1}, {0xFFFE, 2}, {0x7FFF, 1}, {0xFDFF, 1}, {0x0003, 3}, {0, 0}, {0x7FFE, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormaliseVariableLeafOffset(c.in), c.out) << std::hex << c.in;
    EXPECT_EQ(NormaliseVariableLeafOffset(NormaliseVariableLeafOffset(c.in)), c.out);
  }
}

TEST(FixedVarRecordTest, RecordKindsOfADataPageByTable) {
  struct Case {
    const char* what;
    uint8_t status;
    bool clustered;
    RecordKind want;
  };
  const Case cases[] = {
      {"a row", 0x30, true, RecordKind::kRow},
      {"a forwarding stub of a heap", 0x04, false, RecordKind::kNotARow},
      // A clustered index holds its rows in place: no row of it is forwarded.
      {"a forwarding stub of a clustered index", 0x04, true, RecordKind::kDamaged},
      {"a ghost data record", 0x0C, true, RecordKind::kNotARow},
      {"a ghost index record: on no data page", 0x0A, false, RecordKind::kDamaged},
      {"an index record", 0x06, false, RecordKind::kDamaged},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyOnTable(ClassifyRecordStatus(c.status), c.status, c.clustered), c.want) << c.what;
}

}  // namespace
}  // namespace mq
