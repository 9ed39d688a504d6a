// The rules of grouped rows that depend on no connection: the shape a row goes by and
// the SQLSTATE of a refused row.
#include "platform/group_row_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/group_batch_text.h"

namespace mq {
namespace {

using namespace param_type;

TEST(GroupRowRulesTest, ARowGoesByTheShapeOfItsTypesOrOneWhoseStoredRowTypesItsNulls) {
  // Shape 1 stored a row, shape 2 did not; shape 0's procedure could not be made.
  const std::vector<RowShape> shapes = {{{kInt, kNVarChar}, 1}, {{kBigInt, kNVarChar}, 2}, {{kFloat}, 0}};
  const std::vector<bool> storedBy = {false, true, false};
  struct Case {
    std::vector<uint16_t> types;
    int taken;  // the number of the shape that takes it; -1 none
    std::vector<uint16_t> after;
  } cases[] = {
      {{kInt, kNVarChar}, 1, {kInt, kNVarChar}},
      {{kNullValue, kNVarChar}, 1, {kInt, kNVarChar}},      // a stored shape types the NULL
      {{kBigInt, kNullValue}, -1, {kBigInt, kNVarChar}},    // shape 2 stored nothing: a new shape, typed by 1
      {{kNullValue, kVarBinary}, -1, {kInt, kVarBinary}},   // none takes it; its NULL typed as shape 1 has it
      {{kFloat}, 0, {kFloat}},                              // a shape that could not be made: its rows go alone
      {{kNullValue}, -1, {kNullValue}},                     // no stored shape of its size
      {{kInt, kNVarChar, kInt}, -1, {kInt, kNVarChar, kInt}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> types = c.types;
    const RowShape* shape = ShapeForRow(shapes, storedBy, &types);
    EXPECT_EQ(shape ? shape->number : -1, c.taken) << testing::PrintToString(c.types);
    EXPECT_EQ(types, c.after) << testing::PrintToString(c.types);
  }
}

TEST(GroupRowRulesTest, ARefusedRowsErrorHasTheDriversSqlState) {
  const std::pair<int64_t, std::string> cases[] = {
      {2627, "23000"}, {515, "23000"}, {547, "23000"}, {8152, "22001"}, {245, "22018"},
      {8134, "22012"}, {207, "42S22"}, {208, "42S02"}, {109, "21S01"}, {50000, "42000"}, {0, "42000"}};
  for (const auto& [number, state] : cases) EXPECT_EQ(SqlStateOfServerError(number), state) << number;
}

}  // namespace
}  // namespace mq
