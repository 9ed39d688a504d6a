// The decoder of rows of tables with sparse columns or a column set (no data
// compression): one row of a page buffer into one grid text per column, or into one
// INSERT with its parameters. Each value is located in the fixed part, the variable
// part or the row's sparse vector (sparse_record.h) and written by ConvertValue with
// ValueStyle::kSparse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rows/insert_statement.h"
#include "rows/large_value.h"
#include "rows/row_decoder.h"
#include "rows/sparse/sparse_record.h"
#include "rows/value_text.h"

namespace mq {

class CDivOvurizedTool;
struct StructColumn;
struct StructTable;

class SparseRowDecoder : public RowDecoder {
 public:
  // output: kGrid for listing, kInsert for saving.
  SparseRowDecoder(CDivOvurizedTool& engine, const StructTable& table, ValueOutput output);

  // Decodes the row at recordOffset. kNotARow, with nothing produced or reported: the
  // record is no row of this format (page 0, status byte, F < 4, header past the
  // page), or a stop request ended the row. Never kRejected.
  RowResult Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) override;

  // Its IDENTITY_INSERT texts have two blanks: "SET IDENTITY_INSERT  [dbo].[T]ON".
  const RowSaveTexts& saveTexts() const override { return texts_; }

  // Damage found while decoding goes to sink when set, else to the engine's reporter.
  void SetDamageSink(std::vector<std::string>* sink) override {
    sink_ = sink;
    fetcher_.SetDamageSink(sink);
  }

 private:
  struct ColumnPlan {
    const StructColumn* column = nullptr;
    bool skipped = false;     // not stored in the row (computed, column set, no storage)
    bool known = true;        // the type id has value rules
    bool sparse = false;      // its value lives in the sparse vector
    bool variable = false;    // leaf offset is a variable-value index
    uint16_t leaf = 0;        // fixed offset, or 1-based variable index (normalised once here)
    int bitmapPosition = -1;
    std::string placeholder;  // grid text of a skipped column
  };

  ValueText ValueOf(const ColumnPlan& p, size_t planIndex, const RowPage& page);
  ValueText Damaged(const ColumnPlan& p, size_t planIndex, const RowPage& page, const char* why);

  CDivOvurizedTool& engine_;
  const StructTable& table_;
  ValueContext ctx_;
  std::vector<ColumnPlan> plan_;
  std::vector<bool> claimed_;  // variable values of columns that are not sparse
  RowSaveTexts texts_;
  ValueFetcher fetcher_;
  InsertBuilder insert_;
  SparseRecord row_;
  std::vector<std::string>* sink_ = nullptr;
  // Damage is reported once per page and column, not once per row.
  uint64_t reportedPage_ = UINT64_MAX;
  std::vector<bool> reportedColumns_;
};

}  // namespace mq
