// SparseRecord: a plain row of a table with sparse columns or a column set, read from
// the page buffer. The header is the plain row's (fixed_var_record.h) with two more
// statuses:
//   0x00  a row with column count and null bitmap but no variable section flag
//   0x20  no column count and no null bitmap: V follows F directly (n counts as 0)
// The values of the sparse columns live in one variable value, the sparse vector:
// a complex value (bit 15 of its end offset) whose first word is 5. Offsets from its
// start S:
//   0        u16 5
//   2        u16 N, values present
//   4        N x u16 column ids (StructColumn::m_nColumnId2005), in value order
//   4+2N     N x u16 end offsets from S (low 13 bits; bit 15: the value is complex)
//   4+4N     the values back to back: value k runs from the end of value k-1 (from
//            4+4N for the first value, or when that end is 0) to its own end.
// A forwarded row carries its back-pointer as one more variable value after the
// vector, so the vector is looked for among all the row's values, not only the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_view.h"
#include "rows/fixed_var_record.h"

namespace mq {

constexpr uint16_t kSparseVectorId = 5;

inline bool IsSparseRowStatus(uint8_t statusA) { return statusA == 0x00 || statusA == 0x20 || IsPlainRowStatus(statusA); }

// The kind of a record of a table with sparse columns: the plain rule, with the two
// statuses above as rows.
inline RecordKind ClassifySparseRecordStatus(uint8_t statusA) {
  return IsSparseRowStatus(statusA) ? RecordKind::kRow : ClassifyRecordStatus(statusA);
}

struct SparseRecord {
  FixedVarRecord record;  // header, null bitmap and variable values (n = 0 for status 0x20)
  int vectorIndex = -1;   // 0-based variable value that holds the sparse vector, -1: none
  ByteView vector;        // its bytes
};

// Decodes the row at recordOffset of page. claimed[i]: variable value i belongs to a
// column that is not sparse, so it is taken for the vector only when no other value
// qualifies. False when the row is not decoded (status, F < 4, header past the page):
// nothing is known of it.
bool DecodeSparseRecord(ByteView page, size_t recordOffset, const std::vector<bool>& claimed, SparseRecord* out);

enum class SparseLookup : uint8_t { kFound, kMissing, kDamaged };

struct SparseValue {
  ByteView bytes;
  bool complex = false;
};

// Finds the value of the column with id columnId in the vector. kDamaged: the vector's
// ids or end offsets do not fit it, or the value lies outside it or ends before it
// starts. A column id present twice takes the first value.
SparseLookup FindSparseValue(ByteView vector, uint16_t columnId, SparseValue* out);

}  // namespace mq
