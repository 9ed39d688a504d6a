// Pages of a data file: 8192 bytes, a 96-byte header, records, and a slot array at
// the end. Layout (little-endian, offsets from the page start):
//   0  u8  header version, 1 u8 page type   (read together as the word 0x0101, 0x4101, 0x0A01 ...)
//   2  u8  flag byte (0x80/0x84: page-compressed data page)
//   3  u8  level in its index (0: leaf or heap page)
//   4  u16 flag bits (0x0100 torn-page detection, 0x0200 checksum)
//   6  u16 index id (with the object id, names the allocation unit: see UnitIdOf)
//   8  u32 previous page id, 12 u16 previous page file id (pages of one index level)
//   16 u32 next page id, 20 u16 next page file id
//   22 u16 slot count
//   24 u32 owner object id
//   28 u16 free count: the bytes of the page no record and no slot entry holds (the
//          records of emptied slots are free, wherever they lie)
//   30 u16 free-data offset (where the next record would go: the records end before it)
//   32 u32 this page id, 36 u16 this file id
//   38 u16 and 50 u16: bytes held back for open transactions (0 on a page at rest)
//   60 4 bytes torn bits (one pair of bits per 512-byte sector), or with flag 0x0200 the
//          u32 page checksum
// Slot array: slot i is the u16 at 8190 - 2i; it holds the record's page offset.
// The page's own check, as the server wrote it (header version 1 only):
// - checksum (flag 0x0200): the XOR over the 16 sectors of 512 bytes of each sector's
//   value rotated left by 15 - the sector's index; a sector's value is the XOR of its
//   128 little-endian u32 words, the word at offset 60 taken as 0.
// - torn-page detection (flag 0x0100 alone): the server kept the two lowest bits of the
//   last byte of each sector 1..15 in the torn bits (sector k: bits 2(k mod 4) and
//   2(k mod 4)+1 of byte k/4) and wrote the bits 0-1 of torn byte 0 there instead; a
//   sector whose two bits differ from those was not written with the rest: torn.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/page/page_slots.h"
#include "platform/byte_view.h"
#include "platform/file_reader.h"
#include "platform/status.h"

namespace mq {

constexpr size_t kPageSize = 8192;
constexpr size_t kPageHeaderSize = 96;
constexpr size_t kSectorSize = 512;
// The previous page's id (u32) and file id (u16): read by the few that follow a level back.
constexpr size_t kPagePreviousPageOffset = 8;

// Page type words at offset 0.
// Every page of 7.0 and later is written with header version 1.
constexpr uint8_t kPageHeaderVersion = 1;
constexpr uint16_t kDataPageWord = 0x0101;
constexpr uint16_t kDataPageWordAlt = 0x4101;  // data page as written by 2005 and later
constexpr uint16_t kIamPageWord = 0x0A01;
// Page types (the high byte of the word) of the pages that hold large values.
constexpr uint8_t kTextMixPageType = 3;
constexpr uint8_t kTextTreePageType = 4;

constexpr uint16_t kFlagTornPage = 0x0100;
constexpr uint16_t kFlagChecksum = 0x0200;
constexpr size_t kPageChecksumOffset = 60;

// What the page's own check says of its bytes as read (see the layout above).
enum class PageCheck : uint8_t {
  kNone,           // no check: neither flag, or a header version other than 1
  kPasses,         // its checksum or its torn bits agree
  kFailsChecksum,  // altered since the server wrote it
  kTorn,           // a sector was not written with the rest
};
inline bool CheckFails(PageCheck c) { return c == PageCheck::kFailsChecksum || c == PageCheck::kTorn; }

// The allocation unit a page belongs to, as its header names it: the object id (24) and
// the index id (6) together. On 7.0/2000 pages the object id is the table's, the index
// id 0 on data pages and 1 on the IAM pages of a clustered index.
constexpr uint64_t UnitIdOf(uint32_t objectId, uint16_t indexId) { return uint64_t(indexId) << 32 | objectId; }

struct PageHeader {
  uint16_t typeWord = 0;   // offset 0
  uint8_t flagByte = 0;    // offset 2
  uint8_t level = 0;       // offset 3
  uint16_t flagBits = 0;   // offset 4
  uint16_t indexId = 0;    // offset 6
  uint32_t nextPageId = 0; // offset 16
  uint16_t nextFileId = 0; // offset 20
  uint16_t slotCount = 0;  // offset 22
  uint32_t objectId = 0;   // offset 24
  uint16_t freeData = 0;   // offset 30
  uint32_t pageId = 0;     // offset 32
  uint16_t fileId = 0;     // offset 36
  std::array<uint8_t, 4> tornBits{};  // offset 60
  // Not a header field: the page's own check of the bytes read, set when a read takes
  // the page (TakePageBytes).
  PageCheck check = PageCheck::kNone;

  uint8_t pageType() const { return static_cast<uint8_t>(typeWord >> 8); }
  uint8_t headerVersion() const { return static_cast<uint8_t>(typeWord & 0xFF); }
  uint64_t unitId() const { return UnitIdOf(objectId, indexId); }
  bool isDataPage2000() const { return typeWord == kDataPageWord; }
  bool isDataPage2005() const { return typeWord == kDataPageWord || typeWord == kDataPageWordAlt; }
};

// Decodes the header fields the readers use. REQUIRES: page.size() >= 96.
Status DecodePageHeader(ByteView page, PageHeader* out);

// Slot offsets in slot order 0..n-1, as stored (PageSlots classifies them), or the
// error of a damaged slot array. For fixtures and fuzzers that want the raw list.
Status DecodeSlotArray(ByteView page, uint16_t slotCount, std::vector<uint16_t>* out);

// The torn-page rule for one byte: the two lowest bits of the last byte of sector
// k (k = position-in-page / 512, 1..15) come back from bits 2(k mod 4), 2(k mod 4)+1
// of torn byte k/4. Unchanged for positions in the first sector and while all four
// torn bytes are 0.
uint8_t RestoreTornBits(uint8_t value, int64_t position, const std::array<uint8_t, 4>& tornBits);

// The bytes of one whole page, writable: a read fills them and the torn-page repair
// works on them in place. The fixed extent makes every page-sized access checked.
using PageBytes = std::span<uint8_t, kPageSize>;

// The checksum of the page's bytes (the rule above), whatever its flags say.
uint32_t PageChecksum(std::span<const uint8_t, kPageSize> page);
// The page's own check of its bytes as read, before the torn-page repair.
PageCheck CheckPageBytes(std::span<const uint8_t, kPageSize> page);
// How a page that fails its check is named: "page 1:42 fails its checksum", "page 1:42
// is torn".
std::string PageCheckText(uint16_t fileId, uint32_t pageId, PageCheck check);
// What was done with a page that fails its check: its rows or the large values on it are
// saved as they read, or (a listing, a count) read as they are, or the page itself is.
enum class FailingPageUse { kReadAsItIs, kRowsSaved, kValuesSaved, kRowsRead, kValuesRead };
// The log's line for such a page, which says what it is and what was done with it,
// naming the table whose rows or values it holds: "Table dbo.T: page 1:42 fails its
// checksum; its rows are saved as read", "Table dbo.T: large-value page 1:43 fails its
// checksum; its values are saved as read" ("…; its values are read as they are" where
// nothing is saved), "page 1:1 is torn; it is read as it is".
std::string FailingPageLine(const std::string& pageName, FailingPageUse use, const std::string& table = {});

// Applies RestoreTornBits to the last byte of sectors 1..15 of the page, only when the
// page says it uses torn-page detection (flag bits 0x0100, not 0x0200). Returns true
// when the page was repaired.
bool RepairTornPage(PageBytes page);

class PageVerdicts;

// The one way bytes read from a data file become a page, for single and bulk reads
// alike. got: how many of the page's bytes the read gave; fewer than 8192 means the
// file ends inside the page, an error ("page F:P: short read (n of 8192 bytes; file
// truncated)"). Otherwise the page is checked (header.check: the verdict verdicts keeps
// for it when given, engine/page/page_verdicts.h), the torn bits are restored and the header
// decoded.
Status TakePageBytes(PageBytes bytes, size_t got, uint16_t fileId, uint32_t pageId, PageHeader* header,
                     PageVerdicts* verdicts = nullptr);

// Reads page pageId of file into bytes and takes them (TakePageBytes). Errors name the
// page. *fileEnds, when given, tells a short read (the file ends) from a failing one.
Status ReadPageBytes(FileReader& file, uint16_t fileId, uint32_t pageId, PageBytes bytes, PageHeader* header,
                     bool* fileEnds = nullptr, PageVerdicts* verdicts = nullptr);

// "page F:P": how messages name a page of a data file.
std::string PageName(uint16_t fileId, int64_t pageId);

// An 8 KiB page read from a data file.
struct Page {
  std::array<uint8_t, kPageSize> bytes{};
  uint16_t fileId = 0;
  uint32_t pageId = 0;
  PageHeader header;

  ByteView view() const { return ByteView(bytes.data(), bytes.size()); }
};

// Record status byte A: bits 1-3 are the record type.
enum class RecordType : uint8_t {
  kPrimary = 0, kForwarded = 1, kForwardingStub = 2, kIndex = 3,
  kBlobFragment = 4, kGhostIndex = 5, kGhostData = 6, kGhostVersion = 7,
};
inline RecordType RecordTypeOf(uint8_t statusA) { return static_cast<RecordType>((statusA >> 1) & 7); }
inline bool IsGhostRecord(uint8_t statusA) {
  RecordType t = RecordTypeOf(statusA);
  return t == RecordType::kGhostData || t == RecordType::kGhostIndex || t == RecordType::kGhostVersion;
}
constexpr uint8_t kStatusHasNullBitmap = 0x10;
constexpr uint8_t kStatusHasVarColumns = 0x20;
constexpr uint8_t kStatusHasVersionTag = 0x40;
// The top bit of status byte A has no meaning in any version: no server sets it.
constexpr uint8_t kStatusUnusedBit = 0x80;
// A row version's tag, after the record's last byte.
constexpr size_t kVersionTagSize = 14;
// A forwarding stub: status byte and the 8-byte address of the row it stands for.
constexpr size_t kForwardingStubSize = 9;

// The length of the fixed/variable record at the start of rest (status byte A, B,
// fixed end, column count, null bitmap, variable offsets), or 0 when its layout does
// not fit inside rest. A record with no variable columns ends after its null bitmap.
size_t FixedVarRecordLength(ByteView rest);
// The column count of the fixed/variable record at the start of rest, kept after its
// fixed part with its null bitmap; nullopt when the record has no null bitmap or the
// count lies past rest.
std::optional<uint16_t> FixedVarColumnCount(ByteView rest);

// The bytes a record of a data page in the plain (uncompressed) row format takes there:
// a row or a deleted row still on the page (its length and version tag), or a
// forwarding stub. 0 for any other record, or one whose layout does not fit in rest: its
// size is not known.
size_t DataRecordSize(ByteView rest);

}  // namespace mq
