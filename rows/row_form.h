// The form of a row that goes in a group of rows (platform/connection.h GroupRowForm):
// read once from its INSERT when it is taken, so that the connection only sends what
// it says. Each value of the INSERT's value list goes as a parameter that takes it
// whole, so that the INSERT converts it to its column as it would the constant:
// - its column's type where the table gives one that takes the value whole (bigint,
//   float, numeric(38,<the column's scale>), the wider text and binary types: see
//   GroupValueType in rows/value_text.h), a NULL of that column going as a NULL of that
//   type, so that a table's rows share one shape however their numbers are written;
// - otherwise the type of its own constant: a number without a point is int
//   (numeric(38,0) past int, as the server types such a constant), with a point
//   numeric(38,<its scale>), with an exponent float; N'...' nvarchar(4000), or
//   nvarchar(max) past 4000 units; '...' varchar(8000) (ASCII only: a parameter of a
//   temporary procedure may have another collation than the database), or varchar(max)
//   past 8000; 0x... varbinary(8000), or varbinary(max) past 8000 bytes; a "?" as the
//   driver binds it (nvarchar(4000), varbinary(8000));
// - a NULL of a column without a type is written in the statements, as the INSERT has
//   it: a typed NULL would not go into every column an untyped one goes into.
// A row holding any other value (an expression, a text that is not ASCII between plain
// quotes), or more typed values than a call passes, cannot go in a group; nor can an
// INSERT whose value list does not end it.
#pragma once

#include <string_view>
#include <vector>

#include "platform/connection.h"
#include "platform/group_row_form.h"

namespace mq {

// Reads the form of the row whose INSERT is insert ("?" markers, params in order) into
// *form, which may come holding the places of its values and their columns' types as
// its builder told them (else with listAt 0); false when the row cannot go in a group.
bool ReadRowForm(std::string_view insert, const std::vector<SqlParam>& params, GroupRowForm* form);

}  // namespace mq
