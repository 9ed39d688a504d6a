// The index rows of a 2005-or-later catalog. Offsets from the record start, integers
// little-endian.
// Index row (system table 54), one per index or statistic of an object:
//   4 owning object id, 8 index id (1 the clustered index), 12 index status (its bits
//   are read in indexes_2005.cpp), 13 second status byte (lock and recompute options),
//   20 fill factor, 21 index type (1 clustered, 2 nonclustered, 3 XML), 22 secondary
//   XML index kind ('P' path, 'V' value, 'R' property); the name (UTF-16LE) is the
//   first variable value.
// Index-column row (system table 55), one per column of an index, fixed end 26 or 27:
//   4 owning object id, 8 index id, 16 column status (7 descending key column, 0x12
//   included column), 20 column id, 24 key ordinal (1-based; 0 for a column that is
//   not a key column), 25 partition ordinal (1-based; 0 for a column that does not
//   partition the index).
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

struct IndexRow2005 {
  int32_t objectId = 0;
  uint32_t indexId = 0;
  uint8_t status = 0, status2 = 0, fillFactor = 0, type = 0, kind = 0;
  std::string name;
  // What does not hold in the row's variable part: an end offset that runs back or past
  // the row, or a name that ends mid-character (UTF-16LE). Empty in every sound row.
  std::string layoutFault;
};
// Corrupt when the fixed fields do not fit.
Status DecodeIndexRow2005(ByteView record, IndexRow2005* out);

struct IndexColumnRow2005 {
  int32_t objectId = 0;
  uint32_t indexId = 0;
  uint8_t columnStatus = 0;
  uint16_t columnId = 0;
  uint16_t ordinal = 0;
  uint8_t partitionOrdinal = 0;
};
// NotFound when the fixed end is not an index-column row's; Corrupt when the fixed
// fields do not fit.
Status DecodeIndexColumnRow2005(ByteView record, IndexColumnRow2005* out);

}  // namespace mq
