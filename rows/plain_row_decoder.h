// The decoder of plain rows (FixedVarRecord) of tables without data compression and
// without sparse columns: one row of a page buffer into one grid text per column, or
// into one INSERT statement with its parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_view.h"
#include "rows/fixed_var_record.h"
#include "rows/insert_statement.h"
#include "rows/large_value.h"
#include "rows/row_decoder.h"
#include "rows/value_text.h"

namespace mq {

class CDivOvurizedTool;
class Connection;
struct StructColumn;
struct StructTable;

class PlainRowDecoder : public RowDecoder {
 public:
  // output: kGrid for listing, kInsert for saving.
  PlainRowDecoder(CDivOvurizedTool& engine, const StructTable& table, ValueOutput output);

  // A record whose status byte belongs to a record kind of data pages that is no row
  // of its own (a forwarding stub, a ghost) is not a row; any other status byte, or a
  // header that does not fit the page, rejects the record as damaged.
  RowResult Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) override;

  const RowSaveTexts& saveTexts() const override { return texts_; }

  // Damage found while decoding goes to sink when set (see ValueFetcher).
  void SetDamageSink(std::vector<std::string>* sink) override {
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
  RowSaveTexts texts_;
  ValueFetcher fetcher_;
  InsertBuilder insert_;
  FixedVarRecord record_;
  std::vector<std::string>* sink_ = nullptr;
};

}  // namespace mq
