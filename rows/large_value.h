// Fetching a column's stored value for the value converter: a variable value that is
// a complex value (a pointer structure) is replaced by the bytes of the large-value
// chains it points to; a FILESTREAM value by the contents of its file. Values whose
// text the caller does not need (binary values in the grid) are not followed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/files/decoder_inputs.h"
#include "engine/files/lob_reader.h"
#include "platform/byte_view.h"
#include "rows/loss_counts.h"
#include "rows/table_page_source.h"
#include "rows/value_text.h"

namespace mq {

struct StructColumn;
struct StructTable;

class ValueFetcher {
 public:
  explicit ValueFetcher(const DecoderInputs& in, LobLimits limits = {});
  // Its page reads refer to it.
  ValueFetcher(const ValueFetcher&) = delete;
  ValueFetcher& operator=(const ValueFetcher&) = delete;

  // The value of column held in the row as inRow (the variable value's bytes).
  // complex: the end-offset word marked the value as complex. Pointers are read only
  // from inside the value. The returned view may point into this object's buffer:
  // valid until the next call.
  StoredValue Fetch(const StructColumn& column, const StructTable& table, ByteView inRow, bool complex,
                    const ValueContext& ctx);

  LobReader& lobReader() { return lob_; }
  // Damage found while fetching goes to sink when set (a decoder on another thread
  // hands it on in order), else straight to the damage log.
  void SetDamageSink(std::vector<std::string>* sink) { sink_ = sink; }
  // The lines that name the large-value pages failing their check go to sink when set
  // (handed on like the damage), else straight to the log.
  void SetFailingPageSink(std::vector<std::string>* sink) { failingPageSink_ = sink; }
  void Damage(const std::string& what);
  // The large values not read (whole or in part) so far.
  const LossCounts& lost() const { return lost_; }
  // Compressed rows: a kind byte's 16-byte header is taken as it is, also when it
  // leaves no room for a pointer in the value (the value then points nowhere), instead
  // of being read as the 8-byte header of a plain row's text pointer.
  void SetStrictHeaders(bool strict) { strictHeaders_ = strict; }
  // Whether the values fetched are saved (an INSERT's), which the line of a failing
  // large-value page says; else they are only read (a listing).
  void SetSaving(bool saving) { saving_ = saving; }

 private:
  StoredValue FromPointers(const StructColumn& column, const StructTable& table, ByteView value,
                           size_t firstOffset, size_t uncounted);
  StoredValue FromFileStream(const StructColumn& column, const StructTable& table, ByteView inRow);
  // A text page read for a value: one that fails its own check is named with the table
  // whose value is read, once in each part of the log; its values are read as they are.
  Status ReadLargeValuePage(uint16_t fileId, uint32_t pageId, Page* out);

  DecoderInputs in_;
  TablePageRules rules_;
  LobReader lob_;
  LobValue buffer_;
  std::string fileBuffer_;
  std::vector<std::string>* sink_ = nullptr;
  std::vector<std::string>* failingPageSink_ = nullptr;
  const StructTable* valueTable_ = nullptr;  // whose value the chains being followed hold
  bool strictHeaders_ = false;
  bool saving_ = true;
  LossCounts lost_;
};

}  // namespace mq
