// The decoder of rows of ROW- and PAGE-compressed tables: one compressed record of a
// page buffer into one grid text per column, or into one INSERT with its parameters.
// Values are located in the record (compressed_record.h), assembled from the page's
// anchors and dictionary on PAGE-compressed pages (compression_info.h), turned into
// their type's plain bytes (compressed_value.h) and written by ConvertValue with
// ValueStyle::kCompressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rows/compressed/compressed_record.h"
#include "rows/compressed/compressed_value.h"
#include "rows/compressed/compression_info.h"
#include "rows/insert_statement.h"
#include "rows/row_decoder.h"
#include "rows/value_text.h"

namespace mq {

class CDivOvurizedTool;
struct StructColumn;
struct StructTable;

class CompressedRowDecoder : public RowDecoder {
 public:
  // output: kGrid for listing, kInsert for saving.
  CompressedRowDecoder(CDivOvurizedTool& engine, const StructTable& table, ValueOutput output);

  // False when a stored column has a type whose compressed form is not decoded yet:
  // such a table is counted only. unsupportedType() names the first such type id.
  bool supported() const { return unsupportedType_ == 0; }
  uint8_t unsupportedType() const { return unsupportedType_; }

  // Decodes the record at recordOffset. kNotARow: not a compressed record (nothing is
  // produced, nothing reported) or a stop request ended the row; kRejected: its head
  // does not fit the page (reported).
  RowResult Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) override;

  const RowSaveTexts& saveTexts() const override { return texts_; }

  // Damage found while decoding goes to sink when set, else to the engine's reporter.
  void SetDamageSink(std::vector<std::string>* sink) override { sink_ = sink; }

 private:
  struct ColumnPlan {
    const StructColumn* column = nullptr;
    enum class Action : uint8_t { kPlaceholder, kNoCase, kValue } action = Action::kValue;
    std::string placeholder;                 // grid text of a column not stored or computed
    const CompressedTypeCase* tc = nullptr;  // kValue
    int index = -1;                          // descriptor index (column id - 1)
  };

  ValueText ValueOf(const ColumnPlan& p, size_t planIndex, const RowPage& page);
  // The bytes of an entry in page form (anchor prefix + suffix, a dictionary entry, or
  // the whole anchor) into scratch_; false with *why set when they cannot be assembled.
  bool Assemble(const CompressedEntry& e, ByteView anchor, const RowPage& page, const char** why);
  ValueText Damaged(const ColumnPlan& p, size_t planIndex, const RowPage& page, const std::string& why);
  void Report(const std::string& what);

  CDivOvurizedTool& engine_;
  const StructTable& table_;
  ValueContext ctx_;
  std::vector<ColumnPlan> plan_;
  uint8_t unsupportedType_ = 0;
  RowSaveTexts texts_;
  CompressedRecord record_;
  InsertBuilder insert_;
  std::vector<uint8_t> scratch_;
  std::vector<std::string>* sink_ = nullptr;
  // Damage is reported once per page and column (and once per page for the page's
  // compression information), not once per row.
  uint64_t reportedPage_ = UINT64_MAX;
  std::vector<bool> reportedColumns_;
  bool reportedInfo_ = false;
};

}  // namespace mq
