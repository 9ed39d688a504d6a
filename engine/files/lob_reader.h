// Large values stored outside their row: text pointers and the chains of large-value
// records on text pages. A value is gathered in memory, fragment by fragment, in the
// order of the chain's leaves.
//
// Text pages have page type 3 (text mix) or 4 (text tree); the header names the page
// itself (page id at 32, file id at 36) and its owner (engine/page/page.h): on 7.0/2000 pages
// the table's object id with index id 255, later the large-value or row-overflow
// allocation unit of one of the table's rowsets.
//
// Large-value record (offsets from the record start, little-endian):
//   0  u8  status byte A (its record type, bits 1-3, is 4: a large-value record)
//   2  u16 record length          4 u64 blob id          12 u16 record type
//   type 0 small root: u16 data length L at 14, L data bytes from 20
//   type 2 internal:   u16 entry count n at 16, n entries of 16 bytes from 20: u64 end
//                      offset, then the child's text pointer (at 28 + 16k)
//   type 3 data:       data bytes from 14 to the record length
//   type 4, 5 large root: u16 entry count n at 16, n entries of 12 bytes from 24: u32 end
//                      offset, then the child's text pointer (at 28 + 12k)
//   type 8 null:       the value is NULL
//   other types carry nothing the walk reads.
// A text pointer in a row carries 8 leading bytes, the value's timestamp, which its root
// (small, large or null) holds as its blob id. A root's end offsets count from the
// value's start: child k holds the bytes from entry k-1's end (0 for the first) to
// entry k's. An internal record's count from the start of its own part or from the
// value's start: its last end is its part's size or the part's end in the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/page/page.h"
#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

class PageStore;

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

// The index id of the text pages of a 7.0/2000 table (with the table's object id).
constexpr uint16_t kTextIndexId2000 = 255;

// One link of a large root or an internal record.
struct LobLink {
  uint64_t end = 0;  // end offset of the child's data
  TextPointer child;
};

struct LobRecord {
  uint16_t length = 0;
  uint64_t blobId = 0;
  uint16_t type = 0;            // LobRecordType, or another value
  ByteView data;                // small root and data records
  std::vector<LobLink> links;   // internal records and large roots
};

// Decodes the large-value record that starts at record's first byte (record reaches to
// the page end). Corrupt, with what failed, when the status byte is not a large-value
// record's, or a field, the data or the links run past the page end.
Status DecodeLobRecord(ByteView record, LobRecord* out);

// Where a value's chain is entered, which tells what its first record must be.
struct LobStart {
  enum class Kind : uint8_t {
    // A text pointer: a root (small, large or null) whose blob id is the timestamp the
    // pointer carries.
    kTextPointer,
    // A link of a root held in the row, or a row-overflow pointer: a data or internal record.
    kRootLink,
  };
  TextPointer ptr;
  Kind kind = Kind::kRootLink;
  uint64_t timestamp = 0;  // kTextPointer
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
  // A record of the chain could not be read or is not the value's: the bytes are not
  // the value (the fault is the Status the walk returns).
  bool damaged = false;
  // The chain reached a limit (LobLimits): the bytes are the value's start.
  bool cut = false;

  // The fragment i as a view into bytes.
  ByteView Fragment(size_t i) const {
    size_t b = i == 0 ? 0 : fragmentEnds[i - 1];
    return ByteView(reinterpret_cast<const uint8_t*>(bytes.data()) + b, fragmentEnds[i] - b);
  }
  void Clear() {
    bytes.clear();
    fragmentEnds.clear();
    hasNullRecord = damaged = cut = false;
  }
};

struct LobLimits {
  // A chain that would gather more than this is cut there and the cut is reported
  // as an error (never silently).
  size_t maxBytes = size_t(2) << 30;
  // Records visited per value (each record at most once anyway).
  size_t maxRecords = size_t(1) << 24;
};

// How the large-value reader reads a page of the data files: whole, with torn-page repair
// and its header decoded; errors name the page.
using PageRead = std::function<Status(uint16_t fileId, uint32_t pageId, Page* out)>;

// The page reads of an opened database's data files. A file id the database does not have
// is refused, so that its table of open files is only read (decoders may run on several
// threads).
PageRead LargeValuePagesOf(PageStore& store);

// Follows text pointers through the data files (pages read whole, once, with
// torn-page repair). Every record is visited at most once per value: a chain that
// points back into itself ends. Each record is checked against what the format says
// of it: a text page that names itself and (when the owners are set) one of the owners,
// a slot holding a large-value record of the kind its place in the chain calls for, a
// root whose blob id is its text pointer's timestamp, and a data record whose size is
// what its link gives. A record that fails (or cannot be read: missing file, page out
// of the file, slot past the slot count, record cut by the page end) is skipped and
// marks the value damaged; the walk goes on, and the first fault is returned as the Status.
class LobReader {
 public:
  explicit LobReader(PageRead readPage, LobLimits limits = {});

  // The allocation units (UnitIdOf) whose pages may hold the values followed from now
  // on; empty: the owner is not checked.
  void SetOwners(std::vector<uint64_t> units) { owners_ = std::move(units); }

  // Appends the value that begins at start to *out.
  Status Follow(const LobStart& start, LobValue* out);
  // Follows every start in order into one value (pointers of a complex in-row value).
  Status FollowAll(const std::vector<LobStart>& starts, LobValue* out);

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
  // The record ptr points to, read and checked as far as its page and slot tell.
  Status ReadRecord(const TextPointer& ptr, LobRecord* out);

  PageRead readPage_;
  LobLimits limits_;
  std::vector<uint64_t> owners_;
  // The last few pages this reader took, failures as it met them; the pages every
  // reader of a read shares come through readPage (engine/files/large_value_cache.h).
  static constexpr int kCacheSize = 4;
  CachedPage cache_[kCacheSize];
  int nextVictim_ = 0;
  uint64_t pagesRead_ = 0;
};

}  // namespace mq
