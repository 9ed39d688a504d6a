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

TEST(ColumnRowRulesTest, AColumnsSystemTypeIsThatOfItsTypeIdsRow) {
  struct Case {
    uint8_t type;
    uint16_t typeId;
    std::optional<uint8_t> typesRow;
    bool holds;
  } cases[] = {
      {60, 60, 60, true},     // money
      {189, 80, 189, true},   // timestamp: type id 80 is stored as system type 189
      {231, 256, 231, true},  // sysname
      {167, 257, 167, true},  // an alias type of varchar
      {61, 60, 60, false},    // money's type id, stored as datetime
      {60, 61, 61, false},
      {167, 257, 175, false},
      {61, 60, std::nullopt, true},  // no row of the type id was read: nothing tells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " with type id " + std::to_string(c.typeId));
    EXPECT_EQ(TypeIdFault2000(c.type, c.typeId, c.typesRow).empty(), c.holds);
  }
  EXPECT_EQ(TypeIdFault2000(61, 60, 60), "its system type id (61) is not that of its type (type id 60, system type id 60)");
}

}  // namespace
}  // namespace mq
