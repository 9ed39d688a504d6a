// Large values stored outside their row: text pointers and the chains of large-value
// records on text pages. A value is gathered in memory, fragment by fragment, in the
// order of the chain's leaves.
//
// Large-value record (offsets from the record start, little-endian):
//   2  u16 record length          12 u16 record type
//   type 0 small root: u16 data length L at 14, L data bytes from 20
//   type 2 internal:   u16 entry count n at 16, n entries of 16 bytes from 20,
//                      entry k has its text pointer at 28 + 16k
//   type 3 data:       data bytes from 14 to the record length
//   type 4, 5 large root: u16 entry count n at 16, n entries of 12 bytes from 24,
//                      entry k has its text pointer at 28 + 12k
//   type 8 null:       the value is NULL
//   other types carry nothing the walk needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/page.h"
#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

class DatabaseFiles;

// 8 bytes: u32 page id, u16 file id, u16 slot.
struct TextPointer {
  uint32_t pageId = 0;
  uint16_t fileId = 0;
  uint16_t slot = 0;
  bool operator==(const TextPointer& o) const { return pageId == o.pageId && fileId == o.fileId && slot == o.slot; }
};

Status DecodeTextPointer(ByteView bytes, TextPointer* out);

enum class LobRecordType : uint16_t {
  kSmallRoot = 0, kInternal = 2, kData = 3, kLargeRoot = 4, kLargeRootOld = 5, kNull = 8,
};

// The pointers of a complex value held in a row: the first at value offset
// firstOffset, then one every 12 bytes, as long as 8 bytes of the value remain after
// the `uncounted` leading bytes (a pointer may reach up to 8 bytes past the end of
// the value; its bytes must still lie inside `value`'s backing view, else it ends the
// list).
std::vector<TextPointer> ComplexValuePointers(ByteView value, size_t firstOffset, size_t uncounted);

// Header size of a complex in-row value from its type byte: 16 for 4 and 2 (and 1
// when acceptOne, the text/ntext/xml rule), else 8.
inline size_t ComplexHeaderSize(uint8_t typeByte, bool acceptOne) {
  return (typeByte == 4 || typeByte == 2 || (acceptOne && typeByte == 1)) ? 16 : 8;
}

struct LobValue {
  std::string bytes;                 // data fragments, in chain order
  std::vector<size_t> fragmentEnds;  // end of each fragment within bytes
  bool hasNullRecord = false;        // the chain held a null record

  // The fragment i as a view into bytes.
  ByteView Fragment(size_t i) const {
    size_t b = i == 0 ? 0 : fragmentEnds[i - 1];
    return ByteView(reinterpret_cast<const uint8_t*>(bytes.data()) + b, fragmentEnds[i] - b);
  }
  void Clear() { bytes.clear(); fragmentEnds.clear(); hasNullRecord = false; }
};

struct LobLimits {
  // A chain that would gather more than this is cut there and the cut is reported
  // as an error (never silently).
  size_t maxBytes = size_t(2) << 30;
  // Records visited per value (each record at most once anyway).
  size_t maxRecords = size_t(1) << 24;
};

// Follows text pointers through the engine's data files (pages read whole, once, with
// torn-page repair). Every record is visited at most once per value: a chain that
// points back into itself ends. Damage (missing file, page out of the file, slot past
// the slot count, record cut by the page end) skips that record and the walk goes on;
// the first such fault is returned as the Status while the value keeps what was found.
class LobReader {
 public:
  explicit LobReader(DatabaseFiles& engine, LobLimits limits = {});

  // Appends the value that begins at ptr to *out.
  Status Follow(const TextPointer& ptr, LobValue* out);
  // Follows every pointer in order into one value (pointers of a complex in-row value).
  Status FollowAll(const std::vector<TextPointer>& ptrs, LobValue* out);

  // Pages read by this reader so far (tests).
  uint64_t pagesRead() const { return pagesRead_; }

 private:
  struct CachedPage {
    uint16_t fileId = 0;
    uint32_t pageId = 0;
    bool valid = false;
    bool ok = false;
    Page page;
  };
  const Page* LoadPage(uint16_t fileId, uint32_t pageId, Status* st);

  DatabaseFiles& engine_;
  LobLimits limits_;
  static constexpr int kCacheSize = 4;
  CachedPage cache_[kCacheSize];
  int nextVictim_ = 0;
  uint64_t pagesRead_ = 0;
};

}  // namespace mq
