// The catalog page walk: how every reader of a system table visits its rows. Pages
// come from the engine's page cache in list order, records in slot order. A record is
// handed to the row step only when it lies inside the page's record area and its own
// length (from the row's fixed/variable layout) fits there; ghosts, forwarding stubs,
// index and text records are passed over by the record-type bits of status byte A.
// Damaged pages and records are reported once (ReportDamage) and skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "engine/page/page.h"
#include "engine/page_address.h"
#include "platform/byte_view.h"

namespace mq {

class DatabaseFiles;

// One accepted record of a system-table page.
struct CatalogRecord {
  ByteView bytes;          // the record, exactly its own length
  const Page* page = nullptr;
  uint16_t slot = 0;
  uint16_t offset = 0;     // page offset of the record
  uint8_t statusA = 0;
  // The record's page is an old copy left behind (DatabaseFiles::CatalogPageOldCopy),
  // whose rows may be read for what they hold but are no evidence of what the database
  // holds now (only walks that ask for such pages meet them).
  bool onFreePage = false;
  // Byte offset of the record in its data file (page id x 8192 + offset).
  int64_t FilePosition() const { return int64_t(page->pageId) * 8192 + offset; }
};

// What a row step tells the walk.
enum class RowVerdict {
  kCounted,   // the row counts for the progress counter
  kSkipped,   // the row is not counted
};

// The fault of a record the walk could not cut out of its page.
inline constexpr const char* kLayoutPastRecordArea = "its layout runs past the record area";

struct CatalogWalkOptions {
  bool progress = true;      // StatusProgress start/step/finish and memory use per page
  bool countRows = true;     // the record counter from 0, raised per counted row, reported per page
  bool startProgress = true; // false when the caller has already sent the start
  // Whether records of pages the PFS marks free are handed on too (onFreePage set): old
  // copies, which the readers of tables and their storage weigh against the live rows.
  // No other definition is made from them: by default they are passed over.
  bool freePages = false;
  // False for a walk that only looks: another walk of the same pages names and counts
  // what it finds damaged.
  bool reportDamage = true;
  // When given, set when a page of the list that the PFS does not mark free could not be
  // read whole: the page itself, its slot array or one of its records damaged.
  bool* damaged = nullptr;
  // When given, a record the walk cannot hand on as a row goes here with its fault
  // instead of the walk's own report, so that the reader can name what it held: one whose
  // layout runs past the record area (its bytes to the end of the area), or one whose
  // status byte A no record of its page has (StatusByteFault; on a page the PFS does not
  // mark free).
  std::function<void(const CatalogRecord&, const std::string& fault)> unreadable;
  // When given, a page that fails its check or is torn is named once its records were
  // walked (they are read: no data is skipped), its line ("page 1:58 fails its checksum;
  // it is read as it is") followed by what this returns of the rows that stand on it.
  std::function<std::string(const Page&)> failingPageHolds;
};

using CatalogRowStep = std::function<RowVerdict(const CatalogRecord&)>;

// The default walk, with the records of pages the PFS marks free handed on too.
inline CatalogWalkOptions WithFreePages() {
  CatalogWalkOptions options;
  options.freePages = true;
  return options;
}

// Walks the pages in order and runs step for each accepted record. Tests the stop
// request after each page: when set, returns false.
bool WalkCatalogPages(DatabaseFiles& files, const std::vector<StructFilePages>& pages,
                      const CatalogRowStep& step, const CatalogWalkOptions& options = {});

// Whether the leaf pages of a system table's clustered index fail to hold together: a
// page (not marked free) names as its previous or next page one that is not among
// pages. The rows of that page were lost with it.
bool PageChainBroken(DatabaseFiles& files, const std::vector<StructFilePages>& pages);

// True for the record types the catalog readers read (primary and forwarded records).
bool IsCatalogDataRecord(uint8_t statusA);
// What no record's status byte A holds (the top bit, which no server sets) or no record of
// a data page holds (dataPage: the type of an index record, a ghost index record or a
// large-value fragment, which stand on index and text pages), or empty: such a record is
// damaged, whichever type its other bits give it, a ghost's included.
std::string StatusByteFault(uint8_t statusA, bool dataPage);

// Where a record's own length carries it past the room its page gives it: past the start
// of the next record in page order, the page's free-data offset (where the records end;
// read only when it lies past the record's start) or the slot array. Empty when it fits;
// a server never writes one record over another.
std::string RecordRoomFault(const CatalogRecord& rec);

// A name stored from record offset start to the end offset end: empty when end is
// before start; bounded by the record.
std::string RecordName(ByteView record, size_t start, size_t end);

// ASCII case-insensitive equality (catalog name comparisons).
bool EqualsNoCase(const std::string& a, const std::string& b);

// Where a damaged catalog row stands, for its damage report: "<what> row in page P slot S".
std::string CatalogRowPlace(const std::string& what, const CatalogRecord& rec);

// The page offset the record rec must end by: the start of the next record the slot array
// reaches, or after the last one the header's free-data offset. Records never overlap and
// all end before the free-data offset; a record whose own offsets run past this end was
// cut by damage to its own fields.
size_t RecordRoomEnd(const CatalogRecord& rec);

// Variable column i (0-based) of a fixed/variable record: the bytes from the end of
// the previous column (or the end of the offset array) to its own end offset, the
// complex-column bit removed. nullopt when the record holds no such column or its
// offsets do not fit the record.
struct VariableColumnView {
  ByteView bytes;
  size_t start = 0;     // record offset of the first byte
  bool complex = false; // the 0x8000 bit: a value kept outside the row
};
std::optional<VariableColumnView> VariableColumn(ByteView record, size_t i);
// Number of variable columns the record holds (0 when it has none or is damaged).
size_t VariableColumnCount(ByteView record);
// The UTF-16LE text of variable column i up to its first NUL; empty when absent.
std::string VariableColumnName(ByteView record, size_t i);
// The value of a record that holds exactly one variable column; empty otherwise.
ByteView OnlyVariableValue(ByteView record);

// What does not hold together in the layout of a system row whose fixed part ends at one
// of fixedEnds, that holds at most maxVarColumns variable columns and its name as variable
// column nameColumn: the fixed part ending elsewhere, more variable columns, an end offset
// before the previous one, or a name of an odd number of bytes. Empty when the layout
// holds together.
std::string SystemRowLayoutFault(ByteView record, std::initializer_list<uint16_t> fixedEnds, size_t maxVarColumns,
                                 size_t nameColumn = 0);

}  // namespace mq
