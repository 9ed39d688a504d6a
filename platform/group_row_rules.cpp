/*
 * Chooses the row shape a grouped row goes by and translates server error numbers to SQLSTATEs,
 * both from its arguments and constants alone. ShapeForRow first looks for a shape that accepts
 * the row and, failing that, fills in the row's NULL types for a new one. It may rewrite *types in
 * either case, so callers must go on with the types as they stand after the call.
 */
#include "platform/group_row_rules.h"

#include <algorithm>

#include "platform/group_batch_text.h"

namespace mq {

using namespace param_type;

const RowShape* ShapeForRow(const std::vector<RowShape>& shapes, const std::vector<bool>& storedBy,
                            std::vector<uint16_t>* types) {
  auto stored = [&](const RowShape& shape) {
    // Number 0 and numbers past the end of storedBy count as not stored, which also keeps the
    // index in range.
    return shape.number > 0 && static_cast<size_t>(shape.number) < storedBy.size() && storedBy[static_cast<size_t>(shape.number)];
  };
  // The match is one-way: a NULL may go as a typed parameter, but a typed value cannot go where
  // the shape has kNullValue, since its procedure writes NULL there and has no parameter.
  auto takes = [&](const RowShape& shape) {
    if (shape.types.size() != types->size()) return false;
    for (size_t i = 0; i < types->size(); ++i)
      if (shape.types[i] != (*types)[i] && !((*types)[i] == kNullValue && stored(shape))) return false;
    return true;
  };
  // The first match wins. The pointer returned is into shapes and lasts only until that vector
  // changes.
  for (const RowShape& shape : shapes)
    if (takes(shape)) {
      *types = shape.types;
      return &shape;
    }
  // The row's own typed values count towards the limit, so only the remaining room is filled from
  // stored shapes.
  size_t typed = static_cast<size_t>(std::count_if(types->begin(), types->end(), [](uint16_t t) { return t != kNullValue; }));
  // Earlier shapes have precedence: a position filled from one is no longer kNullValue, so later
  // shapes only fill what is left.
  for (const RowShape& shape : shapes)
    if (stored(shape) && shape.types.size() == types->size())
      for (size_t i = 0; i < types->size() && typed < kMostTypedValues; ++i)
        if ((*types)[i] == kNullValue && shape.types[i] != kNullValue) {
          (*types)[i] = shape.types[i];
          ++typed;
        }
  return nullptr;
}

const char* SqlStateOfServerError(int64_t number) {
  struct Entry {
    int64_t number;
    const char* state;
  };
  static constexpr Entry kStates[] = {
      {109, "21S01"}, {110, "21S01"}, {168, "HY019"}, {206, "22018"}, {207, "42S22"}, {208, "42S02"},
      {210, "22007"}, {213, "21S01"}, {220, "HY019"}, {232, "HY019"}, {233, "23000"}, {234, "HY019"},
      {235, "22018"}, {236, "HY019"}, {238, "HY019"}, {241, "22007"}, {242, "22007"}, {244, "HY019"},
      {245, "22018"}, {246, "HY019"}, {247, "22018"}, {248, "HY019"}, {249, "22018"}, {256, "22018"},
      {257, "22018"}, {273, "23000"}, {295, "22007"}, {296, "22007"}, {298, "22007"}, {305, "22018"},
      {409, "22018"}, {515, "23000"}, {517, "22007"}, {518, "22018"}, {519, "HY019"}, {520, "HY019"},
      {521, "HY019"}, {522, "HY019"}, {523, "HY019"}, {524, "HY019"}, {529, "22018"}, {530, "23000"},
      {535, "22007"}, {542, "22007"}, {544, "23000"}, {547, "23000"}, {550, "23000"}, {1007, "HY019"},
      {1505, "23000"}, {1508, "23000"}, {1911, "42S22"}, {2601, "23000"}, {2615, "23000"}, {2626, "23000"},
      {2627, "23000"}, {3604, "23000"}, {3605, "23000"}, {3606, "HY019"}, {3607, "22012"}, {3725, "23000"},
      {3726, "23000"}, {4415, "23000"}, {4712, "23000"}, {4924, "42S22"}, {4926, "42S22"}, {8115, "HY019"},
      {8134, "22012"}, {8152, "22001"},
  };

  for (const Entry& e : kStates)
    if (e.number == number) return e.state;
  return "42000";
}

}  // namespace mq
