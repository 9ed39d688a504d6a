#include "engine/system_rows/column_row_rules.h"

#include <gtest/gtest.h>

#include "values/sql_types.h"

namespace mq {
namespace {

TEST(ColumnRowRulesTest, ABitColumnStandsAtOneOfTheEightBitsOfItsByte) {
  const uint8_t bit = uint8_t(SqlTypeId::kBit), integer = uint8_t(SqlTypeId::kInt);
  struct Case {
    uint8_t type, position;
    bool computed, holds;
  } cases[] = {
      {bit, 0, false, true},        {bit, 7, false, true},     {bit, 8, false, false},
      {bit, 255, false, false},     {bit, 255, true, true},    // computed: no storage
      {integer, 255, false, true},  // the field is a bit column's only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at bit " + std::to_string(c.position));
    EXPECT_EQ(BitPositionFault2000(c.type, c.position, c.computed).empty(), c.holds);
  }
  EXPECT_EQ(BitPositionFault2000(bit, 9, false), "its bit position (9) is past the 8 bits of the byte it stands in");
}

}  // namespace
}  // namespace mq
