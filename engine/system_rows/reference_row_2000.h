// Reference row of a 7.0/2000 catalog (system table 14), one per foreign key. Offsets
// from the record start, integers little-endian:
//   2 fixed end (20), 4 constraint object id, 8 referencing table id, 12 referenced
//   table id, 16 not read, 18 key count n (16 bits); the column count sits at the
//   fixed end. Two variable values: the referencing and the referenced column ids, n
//   16-bit ids each, in key order (with the server's bitmap of 8 columns the
//   referencing ids start at 29, the referenced ones at 29 + 2n).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint8_t kReferenceRowFixedEnd2000 = 20;
// A foreign key has at most 16 columns; a larger count is damage.
constexpr size_t kMaxReferenceKeyColumns2000 = 16;

struct ReferenceRow2000 {
  int32_t constraintId = 0;
  int32_t tableId = 0;     // the referencing table
  int32_t refTableId = 0;  // the referenced table
  uint16_t keyCount = 0;
  // Set once the fields above are read, also when the key columns then do not fit.
  bool fixedPartRead = false;
  std::vector<uint16_t> columns;     // referencing column ids, in key order
  std::vector<uint16_t> refColumns;  // referenced column ids, in key order
};

// NotFound when the fixed end is not a reference row's or the row does not hold two
// variable values (a row of another layout); Corrupt when the fixed fields do not fit,
// or when the key count is 0 or above 16 or either variable value holds fewer than
// that many ids (the fixed fields are then read, fixedPartRead tells which).
Status DecodeReferenceRow2000(ByteView record, ReferenceRow2000* out);

}  // namespace mq
