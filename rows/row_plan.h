// The column plan of a table: how a row decoder reads each of its columns, worked out
// once per table from the catalog (whose records are never rewritten), with the value
// context and the statements around a saved row. The plain, sparse-column and
// compressed decoders are built over it (PlannedRowDecoder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app_state.h"
#include "engine/files/decoder_inputs.h"
#include "rows/fixed_var_record.h"
#include "rows/insert_statement.h"
#include "rows/large_value.h"
#include "rows/row_decoder.h"
#include "rows/value_text.h"

namespace mq {

struct StructColumn;
struct StructTable;

struct ColumnPlan {
  const StructColumn* column = nullptr;
  bool skipped = false;     // not stored in the row (computed, column set, no storage)
  bool known = true;        // the type id has value rules
  bool sparse = false;      // its value lives in the row's sparse vector
  bool unplaced = false;    // its place in the records is not known: NULL in every row
  bool variable = false;    // leaf is a variable-value index
  uint16_t leaf = 0;        // fixed offset, or 1-based variable index (normalised here)
  int bitmapPosition = -1;  // its flag in the null bitmap
  int index = -1;           // column id - 1: a compressed row's descriptor entry
  std::string placeholder;  // grid text of a skipped column
  std::string bracketed;    // the name as the INSERT writes it
  uint16_t groupType = 0;   // the type its values go as in a group of rows (GroupValueType)
};

struct RowPlan {
  ValueContext ctx;
  std::vector<ColumnPlan> columns;
  bool hasVariable = false;  // some column's leaf is a variable-value index
  RowSaveTexts texts;
};

// The column's 0-based place in a record's null bitmap, which also tells whether a record
// was written before the column was added: on 2008 and later its leaf null bit; on 2005
// the column-offset row's id (the null bit already); on 7.0/2000 its column id.
int NullBitmapPosition(const StructColumn& c, const DatabaseVersion& version);

// The plan of table's columns for a decoder of the given style. kSparse reads sparse
// columns from the row's sparse vector and writes "SET IDENTITY_INSERT  " with two
// blanks, as the statements of that row format always have.
RowPlan BuildRowPlan(const AppState& app, const StructTable& table, ValueStyle style, ValueOutput output);

// What the decoders over a RowPlan share: the plan, the large-value fetcher (which also
// takes their damage: to the sink when set, else to the damage log), the INSERT in hand, and the loop that turns a row's values into its grid
// texts or its INSERT.
class PlannedRowDecoder : public RowDecoder {
 public:
  const RowSaveTexts& saveTexts() const override { return plan_.texts; }
  LossCounts lost() const override {
    LossCounts all = lost_;
    all += fetcher_.lost();
    return all;
  }

  // Damage found while decoding goes to sink when set, else to the damage log.
  void SetDamageSink(std::vector<std::string>* sink) override { fetcher_.SetDamageSink(sink); }
  void SetFailingPageSink(std::vector<std::string>* sink) override { fetcher_.SetFailingPageSink(sink); }

 protected:
  PlannedRowDecoder(const DecoderInputs& in, const StructTable& table, ValueStyle style, ValueOutput output);

  void Report(const std::string& what);
  // Starts the page of the row in hand; true when it differs from the last row's, which
  // opens its damage reports again.
  bool BeginPage(const RowPage& page);
  // A value that cannot be read: NULL (or the NOT NULL filler), reported once per page
  // and column.
  ValueText Damaged(size_t planIndex, const RowPage& page, const std::string& why);
  // ConvertValue, with a value whose bytes hold none of its type read as Damaged; as:
  // the column read as (nullptr: the plan's).
  ValueText Converted(size_t planIndex, const RowPage& page, const StoredValue& value,
                      const StructColumn* as = nullptr);
  // Reports what is wrong with a column's value, once per page and column.
  void ReportColumn(size_t planIndex, const RowPage& page, const std::string& what);
  // What of a column's row its records contradict.
  enum class Contradiction : uint8_t { kNull = 1, kPlace = 2, kLength = 4 };
  // Names a column whose row the records contradict (what), once per read and fault, and
  // counts the column once per read.
  void Contradicted(size_t planIndex, const RowPage& page, const std::string& what, Contradiction fault);
  // The NULL a record holds: saved as NULL, also where the column row says NOT NULL,
  // which is then named and the row marked (DecodedRow::nullsInNotNull).
  ValueText HeldNull(size_t planIndex, const RowPage& page);
  // The NULL of a column whose place in the records is not known, named and counted once
  // before the read; a NOT NULL one marks the row (DecodedRow::unplacedInNotNull).
  ValueText Unplaced(size_t planIndex);
  // Whether a record whose status byte is statusA, which is no row (kNotARow), is damaged
  // where this table's rows lie: a forwarding stub of a table with a clustered index.
  RowResult NotARow(ByteView page, size_t recordOffset, RecordKind (*classify)(uint8_t)) const;
  // A fixed column whose position is past r's columns while r's fixed part holds its
  // bytes (ColumnState::kPlaceHeld): a NOT NULL one is read there, named and counted;
  // another, whose null bit is not known, is read as damaged.
  ValueText FixedPlaceHeld(const FixedVarRecord& r, size_t planIndex, const RowPage& page);
  // A variable value longer than its column's length (bytes): no server writes one, so
  // the column row's length is the fault. The value is read whole, the column named and
  // counted, and the row marked (DecodedRow::longerThanColumn) for the writer to widen it.
  ValueText Longer(size_t planIndex, const RowPage& page, const StoredValue& value);
  // Whether an in-row value of n bytes is longer than its column's length (Longer).
  bool LongerThanColumn(size_t planIndex, size_t n) const;
  // The value of a column held in the fixed part or among the variable values of r.
  ValueText FixedVarValue(const FixedVarRecord& r, size_t planIndex, const RowPage& page);

  // Fills *out from valueOf(plan, planIndex) of each stored column of a known type.
  // stopMidRow: a stop request ends the row after the column in hand; nothing of it
  // is produced (kNotARow).
  template <typename ValueOf>
  RowResult EmitRow(DecodedRow* out, bool stopMidRow, ValueOf&& valueOf);
  void AddToInsert(const ColumnPlan& p, ValueText& v);

  const AppState& app_;
  const StructTable& table_;
  RowPlan plan_;
  const ValueContext& ctx_ = plan_.ctx;
  ValueFetcher fetcher_;
  InsertBuilder insert_;
  LossCounts lost_;  // values read as NULL (the fetcher counts the large values)

 private:
  uint64_t reportedPage_ = UINT64_MAX;
  std::vector<bool> reportedColumns_;
  std::vector<uint8_t> contradicted_;  // by column, the Contradiction bits named
  std::vector<size_t> nullsInNotNull_;  // of the row in hand
  std::vector<size_t> unplacedInNotNull_;  // of the row in hand
  std::vector<std::pair<size_t, uint16_t>> longerThanColumn_;  // of the row in hand
};

template <typename ValueOf>
RowResult PlannedRowDecoder::EmitRow(DecodedRow* out, bool stopMidRow, ValueOf&& valueOf) {
  const bool grid = ctx_.output != ValueOutput::kInsert;
  const bool save = ctx_.output != ValueOutput::kGrid;
  insert_.Reset();
  nullsInNotNull_.clear();
  unplacedInNotNull_.clear();
  longerThanColumn_.clear();
  if (grid) out->grid.reserve(plan_.columns.size());
  for (size_t i = 0; i < plan_.columns.size(); ++i) {
    const ColumnPlan& p = plan_.columns[i];
    if (p.skipped) {
      if (grid) out->grid.push_back(p.placeholder);
      continue;
    }
    if (!p.known) {
      // No value rules for this type: an empty cell keeps the grid's columns aligned,
      // and the INSERT leaves the column to its default.
      if (grid) out->grid.emplace_back();
      continue;
    }
    ValueText v = p.unplaced ? Unplaced(i) : valueOf(p, i);
    if (grid) out->grid.push_back(std::move(v.grid));
    if (save) AddToInsert(p, v);
    if (stopMidRow && app_.StopRequested()) {
      out->grid.clear();
      return RowResult::kNotARow;
    }
  }
  if (save) {
    out->insert = insert_.Statement(plan_.texts.table);
    insert_.Places(plan_.texts.table, &out->form);
    out->params = insert_.TakeParams();
    out->nullsInNotNull.swap(nullsInNotNull_);
    out->unplacedInNotNull.swap(unplacedInNotNull_);
    out->longerThanColumn.swap(longerThanColumn_);
  }
  return RowResult::kRow;
}

}  // namespace mq
