// The rules of grouped rows that depend on no connection (platform/odbc_row_group.cpp
// sends the groups): which row shape a row goes by, and the SQLSTATE a refused row's
// error is given.
#pragma once

#include <cstdint>
#include <vector>

namespace mq {

// A shape of the rows whose statements around the value list are the same: its values'
// types (kNullValue where a NULL stands) and its procedure's number, 0 when it could not
// be made.
struct RowShape {
  std::vector<uint16_t> types;
  int number = 0;
};

// The shape among shapes that takes a row whose values have *types: one of the same
// types, where a NULL of the row may stand for a typed value once the shape's INSERT
// has stored a row (storedBy, by procedure number); *types then gets the shape's types.
// When none does, nullptr, and *types takes the types of such stored shapes where the
// row has a NULL (kMostTypedValues typed values at the most), so that rows whose NULLs
// stand apart share the shape made for them.
const RowShape* ShapeForRow(const std::vector<RowShape>& shapes, const std::vector<bool>& storedBy,
                            std::vector<uint16_t>* types);

// The SQLSTATE the driver gives a server error of this number (FreeTDS 1.3's table for
// SQL Server in its ODBC 3 form, as far as a row's INSERT can meet it); "42000" for
// the others.
const char* SqlStateOfServerError(int64_t number);

}  // namespace mq
