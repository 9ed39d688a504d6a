// The places a 7.0/2000 table's column rows give its variable-length columns and its bit
// columns, checked against what its records hold, before the first row is read.
//
// A record lists its variable values in place order and leaves out the empty ones at its
// end, so a column whose place no record reaches may just be empty in every row; a bit
// column may be 0 in every row. A variable place or a bit that no column row gives may be
// a dropped column's, whose values stay in the records written before the drop. Neither
// alone is damage. Together, on a table that dropped no column (its column ids run 1..N
// without a gap and no record counts more than N columns), they are: the live variable
// columns then hold the places 1..K between them, and the bit columns at one offset the
// bits 0..M-1, so a column row that gives a place no record holds (a bit no record sets)
// while the records hold one that no column row gives names a place its column never had.
#pragma once

#include <optional>

#include "engine/catalog.h"
#include "rows/loss_counts.h"

namespace mq {

class TablePageSource;

// Walks the records of table (a 7.0/2000 one in plain rows whose column rows leave a
// variable place, or a bit of a byte that holds bit columns, free below one they give;
// any other is not walked) and names each column whose place the records contradict,
// once, counted in *lost. Where one place (bit) is left free and one column claims a
// place past the table's variable columns (a bit past its byte's bit columns), that place
// is the column's: the copy returned reads it there. Otherwise no place is known to be
// theirs: the copy reads none of them, each row holding NULL there (m_bPlaceUnknown).
// Nothing is returned where no column is named.
std::optional<StructTable> MendColumnPlaces(TablePageSource& source, const StructTable& table, LossCounts* lost);

}  // namespace mq
