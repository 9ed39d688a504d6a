// The decoder of plain rows (FixedVarRecord) of tables without data compression and
// without sparse columns: one row of a page buffer into one grid text per column, or
// into one INSERT statement with its parameters.
#pragma once

#include <cstddef>

#include "rows/fixed_var_record.h"
#include "rows/row_plan.h"

namespace mq {

class PlainRowDecoder : public PlannedRowDecoder {
 public:
  // output: kGrid for listing, kInsert for saving.
  PlainRowDecoder(const DecoderInputs& in, const StructTable& table, ValueOutput output);

  // A record whose status byte belongs to a record kind of data pages that is no row
  // of its own (a forwarding stub, a ghost) is not a row; any other status byte, or a
  // header that does not fit the page, rejects the record as damaged.
  RowResult Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) override;

 private:
  FixedVarRecord record_;
};

}  // namespace mq
