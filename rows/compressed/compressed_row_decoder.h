// The decoder of rows of ROW- and PAGE-compressed tables: one compressed record of a
// page buffer into one grid text per column, or into one INSERT with its parameters.
// Values are located in the record (compressed_record.h), assembled from the page's
// anchors and dictionary on PAGE-compressed pages (compression_info.h), turned into
// their type's plain bytes (compressed_value.h) and written by ConvertValue with
// ValueStyle::kCompressed. Pointers to large values and FILESTREAM references are
// followed by the plain decoder's ValueFetcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rows/compressed/compressed_record.h"
#include "rows/compressed/compressed_value.h"
#include "rows/compressed/compression_info.h"
#include "rows/row_plan.h"

namespace mq {

class CompressedRowDecoder : public PlannedRowDecoder {
 public:
  // output: kGrid for listing, kInsert for saving.
  CompressedRowDecoder(const DecoderInputs& in, const StructTable& table, ValueOutput output);

  // Decodes the record at recordOffset. kNotARow: a ghost or forwarding stub (nothing
  // is produced, nothing reported) or a stop request ended the row; kRejected: a header
  // byte that no record kind uses (counted and reported per page by the reader), or a
  // head that does not fit the page (also reported here).
  RowResult Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) override;

 private:
  ValueText ValueOf(size_t planIndex, const RowPage& page);
  // The bytes of an entry in page form (anchor prefix + suffix, a dictionary entry, or
  // the whole anchor) into scratch_; false with *why set when they cannot be assembled.
  bool Assemble(const CompressedEntry& e, ByteView anchor, const RowPage& page, const char** why);

  std::vector<const CompressedTypeCase*> cases_;  // per column; nullptr: not read
  CompressedRecord record_;
  std::vector<uint8_t> scratch_;
  std::string unicode_;  // UTF-16LE of the SCSU value in hand
  bool reportedInfo_ = false;  // the page's compression information is reported once
};

}  // namespace mq
