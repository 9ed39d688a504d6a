/*
 * Picks the decoder that fits a table's compression and sparse-column flags, sorts records that
 * would not decode into passed-over and damaged ones, and words the damage lines.
 */
#include "rows/row_decoder.h"

#include "engine/catalog.h"
#include "engine/page/page.h"
#include "rows/compressed/compressed_row_decoder.h"
#include "rows/plain_row_decoder.h"
#include "rows/sparse/sparse_row_decoder.h"

namespace mq {

bool LacksStorage(const StructColumn& c) {
  // Offset 0 means missing storage only for an ordinary column; computed, column-set and sparse
  // columns are exempt.
  return c.m_nLeafOffset == 0 && !c.m_bIsComputed && !c.m_bIsColumnSet && !c.m_bIsSparse;
}

RowResult UndecodedRecord(ByteView page, size_t recordOffset, RecordKind (*classify)(uint8_t)) {
  // When the status byte itself cannot be read, a is empty and the record is rejected.
  auto a = page.U8(recordOffset);
  return a && classify(*a) == RecordKind::kNotARow ? RowResult::kNotARow : RowResult::kRejected;
}

std::string DamagedRecordsText(size_t n, uint16_t fileId, uint32_t pageId, const std::string& table) {
  return std::to_string(n) + " damaged record(s) skipped on page " + std::to_string(fileId) + ":" +
         std::to_string(pageId) + " of " + table;
}

std::string SlotArrayDamageText(const Status& why, uint16_t fileId, uint32_t pageId, const std::string& table) {
  return "data page " + std::to_string(fileId) + ":" + std::to_string(pageId) + " of " + table + ": " + why.message();
}

std::unique_ptr<RowDecoder> MakeRowDecoder(const DecoderInputs& in, const StructTable& table, ValueOutput output,
                                           std::string* unsupported) {
  const bool compressed = table.m_nCompressionLevel != 0;
  const bool sparse = table.m_bHasSparseColumns != 0;
  auto none = [&](const std::string& what) -> std::unique_ptr<RowDecoder> {
    // The text is optional, and stays untouched when a decoder is returned.
    if (unsupported)
      *unsupported = "Table " + table.m_strTableName + ": rows of " + what +
                     " are not supported yet; rows are counted, not listed or saved";
    return nullptr;
  };
  // Both flags are tested together first; otherwise the sparse test below would claim such a table
  // and return a decoder instead of nullptr.
  if (sparse && compressed) return none("compressed tables with sparse columns");
  if (sparse) return std::make_unique<SparseRowDecoder>(in, table, output);
  if (compressed) return std::make_unique<CompressedRowDecoder>(in, table, output);
  return std::make_unique<PlainRowDecoder>(in, table, output);
}

}  // namespace mq
