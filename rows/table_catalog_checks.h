// What a table's catalog entry says of a read of its rows: before the read, whether the
// storage of its rows and columns is known (so that rows can be found, counted and
// decoded); after it, whether the rows read match the catalog's count. Each finding is
// reported once per read, in a line that names the table (never capped).
#pragma once

#include <cstdint>

#include "rows/loss_counts.h"
#include "rows/table_row_reader.h"

namespace mq {

struct StructTable;
class TablePageSource;

// What the catalog lets a read of a table's rows do.
struct TableReadCheck {
  // False: no row is read, neither counted nor decoded (its losses are told).
  bool read = true;
  // False: no stored column has known storage, so that no row can be decoded.
  bool decodable = true;
  // False: neither the storage of the rows or columns nor the pages are known: the rows
  // cannot even be counted.
  bool rowsKnown = true;
  LossCounts lost;  // tables not read, columns left out (by reads that decode)
};

// Reports what the catalog lost of table's rows and columns and tells what a read in
// mode can do: the rows of a table whose columns were lost are still counted.
TableReadCheck CheckTableBeforeRead(TablePageSource& source, const StructTable& table, RowReadMode mode);

// Names columns of table its rows hold that could not be read (columns > 0), once per
// read, and returns how many are left out of a read in mode: none when only counting.
int64_t ReportColumnsLeftOut(TablePageSource& source, const StructTable& table, int64_t columns, RowReadMode mode);

// The columns that a row holding recordColumns columns holds beyond those the catalog
// lists or knows lost, where column rows of a 7.0/2000 catalog were lost
// (StructTable::m_bColumnRowsLost); 0 otherwise.
int64_t UnlistedRecordColumns(const StructTable& table, uint16_t recordColumns);

// Tells a difference between rowsRead and the catalog's count of the table's rows:
// damage where the count is kept exactly, or where the pages were found without their
// map (pagesFoundWithoutMap); information where the count may lag. Returns the records
// not found: those the catalog counts beyond the rows read and the damagedRecords
// skipped, where the difference is damage. REQUIRES: a whole read of rows a decoder or
// the count takes.
int64_t CompareCatalogRowCount(TablePageSource& source, const StructTable& table, int64_t rowsRead,
                               int64_t damagedRecords, bool pagesFoundWithoutMap);

}  // namespace mq
