// The places a 7.0/2000 table's column rows give against what its records hold: a place
// (a bit) only the records hold and a column's place no record holds name the column
// row, and the column is read from the place left when only one is, from none (NULL)
// when more are; a dropped column, or a place some record holds, names nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixture/table_fixture.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::FixedVarRow;
using fixture::TableFixture;

const std::string kX("x\0", 2), kY("y\0", 2), kZ("z\0", 2);

std::string Record(uint8_t bits, uint16_t columnCount, std::vector<std::string> variable,
                   std::vector<bool> nulls = {}) {
  FixedVarRow r;
  r.nulls = std::move(nulls);
  r.fixed = Bytes().U32(1).str() + std::string(1, char(bits));
  r.columnCount = columnCount;
  r.variable = std::move(variable);
  return r.Build();
}

TEST(ColumnPlacesTest, APlaceOnlyTheRecordsHoldNamesTheColumnRowThatGivesNone) {
  struct Case {
    const char* what;
    uint16_t bPlace;       // b's variable place as its column row gives it (a's is 1)
    uint8_t fBit;          // bit column f's bit (e's is 0)
    uint16_t extraColumn;  // 0, or a column id past a gap (a dropped column's)
    std::vector<std::string> records;
    RowTexts grid;         // the first row's
    std::string line;      // part of the one damage line; empty: none
  };
  const std::vector<Case> cases = {
      {"sound: places 1, 2 and bits 0, 1", 2, 1, 0, {Record(3, 5, {kX, kY})}, {"1", "x", "y", "TRUE", "TRUE"}, ""},
      {"b past the records' places while they hold place 2", 3, 1, 0, {Record(3, 5, {kX, kY})},
       {"1", "x", "y", "TRUE", "TRUE"},
       "T.b: its column row gives it variable place 3, which no record of the table holds, while the records hold "
       "place 2, which no column row gives; the values are read from place 2"},
      {"f's bit past its byte's bit columns while the records set bit 1", 2, 2, 0, {Record(3, 5, {kX, kY})},
       {"1", "x", "y", "TRUE", "TRUE"},
       "T.f: its column row gives it bit 2 of the byte at offset 8, which no record of the table sets, while the "
       "records set bit 1, which no column row gives; the values are read from bit 1"},
      {"two places only the records hold: named, read from neither", 4, 1, 0, {Record(3, 5, {kX, kY, kZ})},
       {"1", "x", " NULL", "TRUE", "TRUE"},
       "T.b: its column row gives it variable place 4, which no record of the table holds, while the records hold "
       "places 2, 3, which no column row gives; which place is the column's is not known; the values are read as "
       "NULL"},
      {"two bits only the records set: named, read from neither", 2, 3, 0, {Record(7, 5, {kX, kY})},
       {"1", "x", "y", "TRUE", " NULL"},
       "T.f: its column row gives it bit 3 of the byte at offset 8, which no record of the table sets, while the "
       "records set bits 1, 2, which no column row gives; which bit is the column's is not known; the values are "
       "read as NULL"},
      {"a record that holds b's place", 3, 1, 0, {Record(3, 5, {kX, kY}), Record(3, 5, {kX, kY, kZ})},
       {"1", "x", "", "TRUE", "TRUE"}, ""},
      {"a record that sets f's bit", 2, 2, 0, {Record(3, 5, {kX, kY}), Record(4, 5, {kX, kY})},
       {"1", "x", "y", "TRUE", "FALSE"}, ""},
      {"a dropped column: a gap in the column ids", 3, 1, 7,
       {Record(3, 7, {kX, kY}, {false, false, false, false, false, false, true})},
       {"1", "x", "", "TRUE", "TRUE", " NULL"}, ""},
      {"a dropped column: records that count more columns than the table", 3, 1, 0, {Record(3, 6, {kX, kY})},
       {"1", "x", "", "TRUE", "TRUE"}, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TableFixture f(false);
    f.Column("id", 56, 4, 4, true);
    f.Column("a", 231, 40, 1);
    f.Column("b", 231, 40, k.bPlace);
    f.Column("e", 104, 1, 8).m_nNullBit = 0;
    f.Column("f", 104, 1, 8).m_nNullBit = k.fBit;
    if (k.extraColumn) f.Column("g", 56, 4, 9).m_nColumnId = k.extraColumn;
    for (const std::string& r : k.records) f.Row(r);
    f.Open();

    f.Read(RowReadMode::kList);
    ASSERT_EQ(f.rep.rows.size(), k.records.size());
    EXPECT_EQ(f.rep.rows[0], k.grid);
    EXPECT_EQ(f.last.damageReports, k.line.empty() ? 0 : 1);
    EXPECT_EQ(f.last.lost.columnsContradicted, k.line.empty() ? 0 : 1);
    if (k.line.empty()) continue;
    bool named = false;
    for (const std::string& l : f.rep.LogText()) named = named || l.find(k.line) != std::string::npos;
    EXPECT_TRUE(named) << k.line;
  }
}

}  // namespace
}  // namespace mq
