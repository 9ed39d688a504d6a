// IAM page: which pages of one data file belong to one table (7.0/2000) or one
// allocation unit (2005 and later). The table row readers start from a table's IAM
// pages and reach its data pages through them.
//
// An IAM page is an ordinary page (header and slot array as engine/page/page.h); its
// records are of two kinds, told apart by the fixed-part length. Offsets from the
// record start, integers little-endian:
//
//   every record:      0 u8  status byte A (0x1C, 0x3C: a ghost, passed over)
//                      1 u8  status byte B
//                      2 u16 fixed-part length
//   header record      4 .. 39  other header fields, not read
//   (fixed-part        40 u32   first page id of the covered range; its bytes 41..43
//    length 94):                are taken as a 24-bit number S, the page id without
//                               its low 8 bits
//                      44 u16   file id of that range (F)
//                      46       eight single-page pointers of 6 bytes: u32 page id,
//                               u16 file id; page id 0 = none
//   extent bitmap      4 .. 7991  bitmap of 7988 bytes: bit j (least significant
//   (any other               first) of byte i set = extent k = 8i + j of the range
//    record):                belongs to the owner. Extent k is the 8 pages from page
//                            (k + 32 S) x 8 of file F. A record placed too late for
//                            the whole bitmap covers the extents of the bytes the
//                            page holds.
//
// The range of a bitmap is that of the header record met last on the page (S = F = 0
// before one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint16_t kIamHeaderFixedLength = 94;
constexpr size_t kIamSinglePages = 8;
constexpr size_t kIamBitmapBytes = 7988;
constexpr size_t kExtentPages = 8;

// One page of a data file.
struct IamPagePointer {
  uint16_t fileId = 0;
  uint32_t pageId = 0;
};

// The stretch of a file that an IAM page's bitmap covers.
struct IamRange {
  uint32_t start = 0;  // S: the range's first page id without its low 8 bits
  uint16_t fileId = 0;  // F
};

enum class IamRecordKind : uint8_t {
  kHeader,       // range and single-page pointers
  kBitmap,       // extents
  kUnreadable,   // cut by the page end before its fields: status says where
};

struct IamRecord {
  IamRecordKind kind = IamRecordKind::kUnreadable;
  uint16_t slot = 0;
  // The record's own status: a header whose pointers the page cuts keeps the pointers
  // before the cut and says so here.
  Status status;
  IamRange range;  // header: its own; bitmap: the one in force
  std::vector<IamPagePointer> singlePages;  // header: the pointers set, in order
  std::vector<uint64_t> extents;  // bitmap: the first page id of each extent, in bit order
};

struct IamPage {
  std::vector<IamRecord> records;  // in slot order; ghosts and empty or damaged slots left out

  // Every IAM page holds a header record and an extent bitmap: without either it is no
  // map (a map that maps nothing would lose its unit's pages without a word).
  Status Complete() const;
};

// Decodes the records of the IAM page `page` (the whole page) with `slotCount` slots
// from its header. Not ok only when its slot array is damaged (the status of
// PageSlots); a record that cannot be read is kept as kUnreadable with its reason.
Status DecodeIamPage(ByteView page, uint16_t slotCount, IamPage* out);

}  // namespace mq
