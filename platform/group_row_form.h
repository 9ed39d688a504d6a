// GroupRowForm in a header of its own: the connection names it by pointer only, so a
// change to the form rebuilds what reads or fills it, not all that talks to the server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mq {

// The form of a row that goes in a group, read once when it is taken (rows/row_form.h)
// and gone by when its group is sent: where the INSERT's value list starts and, for each
// of its values, where it lies, the type of its own constant, the type its column's
// values go as (both platform/group_batch_text.h codes; 0: a NULL, or a column without
// one), the type of the parameter it goes as (0: a NULL the statements write) and the
// parameter of a "?"; and the bytes the row adds to its group's request as sent, at the
// most. The INSERT's builder tells the places and the columns' types; a form without
// them (listAt 0) is read from the INSERT's text, its columns typed by none.
struct GroupRowForm {
  struct Value {
    uint32_t at = 0, size = 0;
    uint16_t own = 0, column = 0, type = 0;
    int32_t param = -1;
  };
  uint32_t listAt = 0;
  std::vector<Value> values;
  size_t sentBytes = 0;
};

}  // namespace mq
