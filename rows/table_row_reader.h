// Table row readers: every row of one user table, on the data pages the table's page
// finder hands on (rows/table_page_finder.h: its IAM pages, or the pages found without
// them), counted, listed into the grid or saved into the target database. What the
// catalog says of the table is checked before and after (rows/table_catalog_checks.h).
// The table passed in is the one whose pages are walked and whose columns decode the
// rows; the pages come from a TablePageSource.
#pragma once

#include <cstdint>

#include "rows/loss_counts.h"
#include "rows/row_decoder.h"
#include "rows/row_sink.h"

namespace mq {

struct StructTable;
class TablePageSource;

// How a table's rows are read.
enum class RowReadMode : uint8_t { kCount = 1, kList = 2, kSave = 3 };

// What one read of a table's rows came to.
struct RowsRead {
  int64_t rows = 0;       // counted, listed, or accepted by the server (the sink's count)
  LossCounts lost;        // what could not be read (a save sums it up at its end)
  int damageReports = 0;  // damage lines reported while the table was read
  // False when neither the storage of the table's columns nor its pages are known: its
  // rows could not even be counted (rows is 0).
  bool rowsKnown = true;
};

// The rows leave through sink. Without one, a count goes to a RowCounter and a listing
// to a GridRowSink; a save needs one (writer/row_writer.h) and decodes nothing without.
RowsRead ReadTableRows(TablePageSource& source, const StructTable& table, RowReadMode mode, RowSink* sink = nullptr);

// The number of the table's rows, by their status bytes.
int64_t CountRows(TablePageSource& source, const StructTable& table);
// The table's rows decoded into sink, by default into grid batches for the reporter.
RowsRead ListRows(TablePageSource& source, const StructTable& table, RowSink* sink = nullptr);

}  // namespace mq
