/*
 * Parses a record into record_, then lets the shared column plan turn its columns into grid texts
 * or an INSERT.
 */
#include "rows/plain_row_decoder.h"

namespace mq {

PlainRowDecoder::PlainRowDecoder(const DecoderInputs& in, const StructTable& table, ValueOutput output)
    : PlannedRowDecoder(in, table, ValueStyle::kPlain, output) {}

RowResult PlainRowDecoder::Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) {
  // Cleared before any return, so a record that is no row leaves out empty.
  out->Clear();
  if (page.pageId == 0) return RowResult::kNotARow;
  if (!DecodeFixedVarRecord(page.page, recordOffset, plan_.hasVariable, &record_).ok())
    return NotARow(page.page, recordOffset, ClassifyRecordStatus);
  BeginPage(page);
  return EmitRow(out, false, [&](const ColumnPlan&, size_t i) { return FixedVarValue(record_, i, page); });
}

}  // namespace mq
