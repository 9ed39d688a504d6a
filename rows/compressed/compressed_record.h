// Rows of ROW- and PAGE-compressed tables. Layout (offsets from the record start;
// n = column count, B = 1 when the count takes two bytes, D = ceil(n / 2) descriptor
// bytes, l = (n - 1) / 30 cluster bytes, S = short region size, E = long value count):
//   0                   u8  header: 0x01 or 0x21 (anything else is not such a row)
//   1                   count: b < 0x80 gives n = b; else n = (b - 0x80) << 8 | next byte
//   2+B                 D   descriptors, two 4-bit codes per byte, low nibble first
//   2+B+D               l   short cluster bytes (not used)
//   2+B+D+l             S   short region: short values and 1-byte page symbols in order
//   2+B+D+l+S           u8  long region flag (not used)
//   3+B+D+l+S           u16 E
//   5+B+D+l+S           2E  long value end offsets: low 12 bits plus bit 12 are the end
//                           from the start of the long data; bits 12-15 are its flags
//                           (bit 15: complex value)
//   5+B+D+l+S+2E        l   long cluster bytes (not used)
//   5+B+D+2l+S+2E           long data, values back to back
// Descriptor codes: 0 NULL, 1 empty, 2..9 short value of code-1 bytes, 10 long value,
// 11 bit value 1, 12 page symbol (one byte of the short region), 13..15 unused.
// The same layout holds the anchor record of a page's compression information.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_view.h"
#include "rows/fixed_var_record.h"

namespace mq {

enum class EntryKind : uint8_t {
  kNull,     // no value
  kEmpty,    // zero bytes (in page form: the whole anchor)
  kShort,    // 1..8 bytes in the short region
  kLong,     // bytes in the long data
  kBitOne,   // a bit column's value 1; no bytes
  kSymbol,   // one byte in the short region: an index into the page dictionary
  kUnused,   // codes 13..15: the format gives them no value
};

// Where one column's value lies. Offsets are from the start of the view that was
// decoded (the page). A value whose bytes would lie outside the record or the view,
// or whose long end offset runs backwards or has no slot in the offset array, is
// damaged: its start and length are 0.
struct CompressedEntry {
  EntryKind kind = EntryKind::kNull;
  bool damaged = false;
  uint8_t longFlags = 0;  // top four bits of a long value's end offset word (kComplexLongFlag)
  uint32_t start = 0;
  uint32_t length = 0;
};

// The long flag of a complex value: its bytes are a pointer to large-value records.
constexpr uint8_t kComplexLongFlag = 0x08;

// Per-row state: one entry per descriptor (2 x D entries, one spare when n is odd).
struct CompressedRecord {
  uint8_t header = 0;
  uint16_t columnCount = 0;
  std::vector<CompressedEntry> entries;
};

enum class CompressedHead : uint8_t {
  kOk,
  kNotCompressed,  // header byte other than 0x01 / 0x21
  kCut,            // the head (count, descriptors, cluster bytes) runs past the view
};

// The kind of a record of a compressed table from its header byte: 0x01 and 0x21 are
// rows; ghosts and forwarding stubs (bits 1-3, in the plain or the compressed form) are
// no rows; every other byte is damage.
RecordKind ClassifyCompressedHeader(uint8_t header);

// Decodes the record at offset of view. Values are located, not read; each entry
// carries its own damage, so one bad value costs only that value.
CompressedHead DecodeCompressedRecord(ByteView view, size_t offset, CompressedRecord* out);

}  // namespace mq
