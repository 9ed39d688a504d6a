#include "rows/table_catalog_checks.h"

#include <algorithm>
#include <string>

#include "engine/catalog.h"
#include "rows/table_page_source.h"
#include "values/sql_names.h"

namespace mq {

namespace {

// A table the catalog knows too little of to find or decode any row: the storage of
// its rows, or every column, was lost. Reported and counted (in every mode: the rows
// of a table not created are counted, not saved); true when no row is to be read.
bool TableNotRead(TablePageSource& source, const StructTable& table, RowReadMode mode, TableReadCheck* check) {
  std::string why;
  if (table.m_bRowStorageLost) {
    // Without the storage of its rows not even a count can be given.
    check->rowsKnown = false;
    why = "the storage of its rows could not be read; its rows are not listed or saved";
  }
  else if (table.m_bColumnsLost)
    why = "none of its columns could be read; its rows are counted, not listed or saved";
  else
    return false;
  source.ReportTableDamage("table " + table.m_strTableName + ": " + why);
  check->lost.tablesNotRead = 1;
  // Records are counted by their status bytes alone, without the columns.
  return table.m_bRowStorageLost || mode != RowReadMode::kCount;
}

// Reports columns without storage once, a line the cap of damage lines never drops;
// false when no stored column has any, so that no row can be decoded. Decoding reads
// count the columns left out, or the table.
bool CheckColumnStorage(TablePageSource& source, const StructTable& table, RowReadMode mode, TableReadCheck* check) {
  const bool decodes = mode != RowReadMode::kCount;
  check->lost.columnsLeftOut += ReportColumnsLeftOut(source, table, table.m_nColumnsLost, mode);
  size_t stored = 0;
  std::string missing;
  size_t missingCount = 0;
  for (const StructColumn& c : table.m_listColumns) {
    if (c.m_bIsComputed || c.m_bIsColumnSet || c.m_bIsSparse) continue;
    ++stored;
    if (!LacksStorage(c)) continue;
    missing += (missingCount++ ? ", " : "") + BracketName(c.m_strColumnName);
  }
  if (missingCount == 0) return true;
  if (missingCount == stored) {
    check->rowsKnown = !(table.m_arrIamPages.empty() && table.m_listAllocUnitIds.empty());
    source.ReportTableDamage("table " + table.m_strTableName +
                             (!check->rowsKnown ? ": the storage of its columns and its pages could not be read; its "
                                                  "rows are not counted, listed or saved"
                                                : ": the storage of its columns could not be read; its rows are "
                                                  "counted, not listed or saved"));
    if (decodes) check->lost.tablesNotRead = 1;
    return false;
  }
  source.ReportTableDamage("table " + table.m_strTableName + ": the storage of column(s) " + missing +
                           " could not be read; they are left empty");
  if (decodes) check->lost.columnsLeftOut += int64_t(missingCount);
  return true;
}

}  // namespace

int64_t ReportColumnsLeftOut(TablePageSource& source, const StructTable& table, int64_t columns, RowReadMode mode) {
  if (columns <= 0) return 0;
  source.ReportTableDamage("table " + table.m_strTableName + ": " + std::to_string(columns) +
                           " column(s) its rows hold could not be read; they are left out");
  return mode != RowReadMode::kCount ? columns : 0;
}

int64_t UnlistedRecordColumns(const StructTable& table, uint16_t recordColumns) {
  if (!table.m_bColumnRowsLost) return 0;
  int64_t listed = table.m_nColumnsLost;
  for (const StructColumn& c : table.m_listColumns)
    if (!c.m_bIsComputed) ++listed;
  return std::max<int64_t>(0, int64_t(recordColumns) - listed);
}

TableReadCheck CheckTableBeforeRead(TablePageSource& source, const StructTable& table, RowReadMode mode) {
  TableReadCheck check;
  if (TableNotRead(source, table, mode, &check)) check.read = false;
  else check.decodable = CheckColumnStorage(source, table, mode, &check);
  return check;
}

int64_t CompareCatalogRowCount(TablePageSource& source, const StructTable& table, int64_t rowsRead,
                               int64_t damagedRecords, bool pagesFoundWithoutMap) {
  const int64_t counted = table.m_nCatalogRowCount;
  if (counted < 0 || counted == rowsRead) return 0;
  const std::string text = "table " + table.m_strTableName + ": the catalog counts " + std::to_string(counted) +
                           " row(s), " + std::to_string(rowsRead) + " were read";
  // The count is kept where it may not lag, and is the one measure of a table whose
  // pages were looked for without their map.
  if (source.rules().RowCountsMayBeStale() && !pagesFoundWithoutMap) {
    source.reporter().AddLogLine(text + " (the catalog's count may be stale)", false);
    return 0;
  }
  source.ReportTableDamage(text);  // names a table that lost rows: never capped
  // The records skipped as damaged are counted as such already.
  return std::max<int64_t>(0, counted - rowsRead - damagedRecords);
}

}  // namespace mq
