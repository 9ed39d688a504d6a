// Rows of one int column n, numbered, for the tests that drive a row sink (a save's
// RowWriter) with rows of their own instead of a table's pages.
#pragma once

#include <string>

#include "rows/row_decoder.h"
#include "rows/row_sink.h"

namespace mq::fixture {

// Hands sink the rows "insert into [dbo].[T] ([n]) values (i)" followed by end, for i in
// [from, from + count).
inline void TakeNumberedRows(RowSink& sink, int from, int count, const std::string& end = "") {
  for (int i = from; i < from + count; ++i) {
    DecodedRow row;
    row.insert = "insert into [dbo].[T] ([n]) values (" + std::to_string(i) + ")" + end;
    sink.Take(row);
  }
}

}  // namespace mq::fixture
