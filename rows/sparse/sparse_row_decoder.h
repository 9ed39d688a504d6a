// The decoder of rows of tables with sparse columns or a column set (no data
// compression): one row of a page buffer into one grid text per column, or into one
// INSERT with its parameters. Each value is located in the fixed part, the variable
// part or the row's sparse vector (sparse_record.h) and written by ConvertValue with
// ValueStyle::kSparse.
#pragma once

#include <cstddef>
#include <vector>

#include "rows/row_plan.h"
#include "rows/sparse/sparse_record.h"

namespace mq {

class SparseRowDecoder : public PlannedRowDecoder {
 public:
  // output: kGrid for listing, kInsert for saving.
  SparseRowDecoder(const DecoderInputs& in, const StructTable& table, ValueOutput output);

  // Decodes the row at recordOffset. kNotARow, with nothing produced or reported: a
  // record of page 0, a ghost or forwarding stub, or a stop request ended the row.
  // kRejected: any other status, or a row's status over a header that does not fit
  // (F < 4, count or null bitmap past the page); the reader counts and reports it.
  // Its IDENTITY_INSERT texts have two blanks: "SET IDENTITY_INSERT  [dbo].[T]ON".
  RowResult Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) override;

 private:
  ValueText ValueOf(size_t planIndex, const RowPage& page);

  std::vector<bool> claimed_;  // variable values of columns that are not sparse
  SparseRecord row_;
};

}  // namespace mq
