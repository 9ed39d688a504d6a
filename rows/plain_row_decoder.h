// The decoder of plain rows (FixedVarRecord) of tables without data compression and
// without sparse columns: one row of a page buffer into one grid text per column, or
// into one INSERT statement with its parameters, and the statements of a saved row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/byte_view.h"
#include "engine/reporter.h"
#include "rows/fixed_var_record.h"
#include "rows/insert_statement.h"
#include "rows/large_value.h"
#include "rows/value_text.h"

namespace mq {

class CDivOvurizedTool;
class Connection;
struct StructColumn;
struct StructTable;

// How a table's rows are read.
enum RowReadMode : uint8_t { ROWREAD_COUNT = 1, ROWREAD_LIST = 2, ROWREAD_SAVE = 3 };

// The result of one row.
struct DecodedRow {
  RowTexts grid;                 // list: one text per column, in column order
  std::string insert;            // save: the INSERT statement
  std::vector<SqlParam> params;  // save: its "?" parameters in order
  // Set when Decode refused a record that should have been a row (a status byte no
  // record of a data page has, a header outside the page): damage, not a stub or ghost.
  bool damaged = false;
};

// A column that the row should hold but that has no storage entry in the catalog (its
// rowset-column row was damaged): nothing tells where its value lies.
bool LacksStorage(const StructColumn& column);

// A slot array entry: 0 is an emptied slot; an offset inside the page header or past
// the page is a damaged record.
enum class SlotEntry : uint8_t { kEmpty, kRecord, kDamaged };
SlotEntry ClassifySlotEntry(uint16_t recordOffset);

// The damage line of a page's skipped records (n > 0).
std::string DamagedRecordsText(size_t n, uint16_t fileId, uint32_t pageId, const std::string& table);

class PlainRowDecoder {
 public:
  // output: kGrid for listing, kInsert for saving.
  PlainRowDecoder(CDivOvurizedTool& engine, const StructTable& table, ValueOutput output);

  // Decodes the row that begins at recordOffset of page (a page of data file pageId;
  // rows of a file's first page are never accepted). False when the row is not a
  // plain row or its header does not fit: nothing is produced, and out->damaged tells
  // a damaged record from a record that is no row.
  bool Decode(ByteView page, uint32_t pageId, size_t recordOffset, DecodedRow* out);

  // Runs the statements of a decoded row: SET IDENTITY_INSERT ... ON when the table
  // has an identity column, the INSERT, then ... OFF; a failure of one does not stop
  // the next. Counts the row in m_nRecordCount when the INSERT succeeded (with the
  // record-count report, and the memory report every 100 rows). Returns that outcome.
  bool Save(const DecodedRow& row, Connection& conn);

  const std::string& tableText() const { return tableText_; }

  // Damage found while decoding goes to sink when set (see ValueFetcher).
  void SetDamageSink(std::vector<std::string>* sink) {
    sink_ = sink;
    fetcher_.SetDamageSink(sink);
  }

 private:
  struct ColumnPlan {
    const StructColumn* column = nullptr;
    bool skipped = false;       // not stored in the row, or computed
    bool known = true;          // the type id has value rules
    bool variable = false;      // leaf offset is a variable-value index
    uint16_t leaf = 0;          // fixed offset, or 1-based variable index
    int bitmapPosition = -1;
    std::string placeholder;    // grid text of a skipped column
  };

  CDivOvurizedTool& engine_;
  const StructTable& table_;
  ValueContext ctx_;
  std::vector<ColumnPlan> plan_;
  bool hasVariable_ = false;
  std::string tableText_, identityOn_, identityOff_;
  ValueFetcher fetcher_;
  InsertBuilder insert_;
  FixedVarRecord record_;
  std::vector<std::string>* sink_ = nullptr;
};

// Runs the statements of a decoded row of any row format: identityOn (when not empty),
// the INSERT, identityOff; counts the row when the INSERT succeeded.
bool RunRowStatements(CDivOvurizedTool& engine, const DecodedRow& row, const std::string& identityOn,
                      const std::string& identityOff, Connection& conn);

}  // namespace mq
