// The variable part of a row of a 7.0/2000 system table. The rows are plain
// fixed/variable rows: after the fixed part come the column count, the null bitmap
// (one bit per column, rounded up to whole bytes), the variable-column count and one
// 16-bit end offset per variable column; the variable values follow the offsets.
// The bitmap size is always taken from the column count, so rows with an unusual
// number of columns still give their names from the right place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

struct SystemRowVarPart {
  uint16_t columnCount = 0;
  size_t varCountOffset = 0;  // record offset of the variable-column count
  uint16_t varCount = 0;
  size_t endsOffset = 0;      // record offset of the first end offset
  size_t dataStart = 0;       // first byte of the first variable value

  // End offset of variable column i (0-based), without the complex-column bit;
  // nullopt when i is not stored or the offset lies outside the record.
  std::optional<size_t> End(ByteView record, size_t i) const;
  // Start of variable column i: dataStart for the first, else the previous end.
  std::optional<size_t> Start(ByteView record, size_t i) const;
  // The bytes of variable column i; nullopt when not stored or out of the record.
  std::optional<ByteView> Value(ByteView record, size_t i) const;
};

// Reads the column count at columnCountOffset (the row's fixed end) and places the
// variable part after the null bitmap.
Status DecodeSystemRowVarPart(ByteView record, size_t columnCountOffset, SystemRowVarPart* out);

// The UTF-16LE text of variable column i up to its first NUL, empty when absent.
std::string SystemRowName(ByteView record, const SystemRowVarPart& part, size_t i);

// A row that holds its name alone as its one variable value, read as its variable part
// stands after fixedEnd (the fixed end its table gives, where the stored one is
// damaged): the name, and its stored units in units; empty unless the part holds
// exactly one value, a name.
std::string OnlyNameAfter(ByteView record, size_t fixedEnd, ByteView* units);

// The fault of a row whose stored fixed end is not its table's: "the object row of NAME
// (id N): its fixed part ends at byte X, not at Y".
std::string FixedEndFault(const char* row, const std::string& name, int32_t id, uint16_t stored, uint16_t expected);

}  // namespace mq
