// The data pages of a database by the allocation unit their headers name, found without
// the allocation maps: one pass over the pages the PFS marks allocated. Pages the PFS
// marks free are never read (they may hold rows deleted long ago). The IAM pages the PFS
// marks are read first, so that each data page comes with the unit whose map claims it:
// a page another unit's map claims is not a damaged map's page, whatever its header says.
// The row readers look here for the pages of every table whose map is damaged, so that
// the files are read once however many maps are damaged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/page/page.h"
#include "platform/byte_view.h"

namespace mq {

class DatabaseFiles;

struct PageRef {
  uint16_t fileId = 0;
  uint32_t pageId = 0;
};

struct UnitPages {
  // Data pages by unit (UnitIdOf), in file and page order.
  std::unordered_map<uint64_t, std::vector<PageRef>> byUnit;
  // The IAM pages that hold together, each with the unit its header names.
  struct Map {
    PageRef page;
    uint64_t unit = 0;
  };
  std::vector<Map> maps;
  // Which of them claims a page: its index in maps plus 1, kUnclaimed, or kClaimedTwice
  // (IAM pages of two units).
  static constexpr uint32_t kUnclaimed = 0;
  static constexpr uint32_t kClaimedTwice = ~uint32_t(0);
  std::unordered_map<uint16_t, std::vector<uint32_t>> claims;  // by file, then page id
  uint32_t ClaimOf(const PageRef& page) const;
  // PFS pages that could not be read: which of the pages they cover are allocated is
  // not known, so none of them was looked at.
  struct DamagedPfs {
    PageRef page;
    std::string why;
  };
  std::vector<DamagedPfs> damagedPfs;
  // The PFS and IAM pages the pass used that fail their own check, for each read that
  // uses the pass to name.
  struct FailingPage {
    PageRef page;
    PageCheck check;
  };
  std::vector<FailingPage> failingCheck;
};

// What a scan of the files filed for the pass: the unit each page's header names where
// it is a data page, two bytes a page, so that the pass reads only the pages of the units
// it is asked for. A file the scan did not read whole has no filing.
struct ScanFilings {
  static constexpr uint16_t kNoDataPage = 0;
  // A page the scan passed over (a user map claims it): the row read of that map reads it.
  static constexpr uint16_t kPassedOver = 0xFFFF;
  // A page the scan passed over that a map of data pages claims: its header may name
  // another unit, so a pass by headers reads it again.
  static constexpr uint16_t kReadAgain = 0xFFFE;
  // By file, by page id: kNoDataPage, kPassedOver, or the unit's place in units plus 1.
  std::unordered_map<uint16_t, std::vector<uint16_t>> byFile;
  std::vector<uint64_t> units;
  std::unordered_map<uint64_t, uint16_t> placeOfUnit;
  // Files the page's unit; false when there are more units than a filing holds.
  bool File(std::vector<uint16_t>& pages, int64_t pageId, uint64_t unit);
};

// Called with each data page found, its bytes and header, and what the pass has found so
// far: every map is read before the first data page (UnitPages::ClaimOf). False stops
// the pass.
using UnitPageVisit =
    std::function<bool(const UnitPages& found, const PageRef& page, ByteView bytes, const PageHeader& header)>;

// Fills *out from the data files of engine, handing each data page to visit (when given)
// as it is found. False when stop() or visit asked to stop (out is then partial). Where
// filings has the file, the pages are not read again: only the data pages whose unit visit
// wants are read, for visit; pages the scan passed over are left to their map's row read.
bool FindUnitPages(DatabaseFiles& files, const std::function<bool()>& stop, const UnitPageVisit& visit,
                   const std::function<bool(uint64_t unit)>& wants, const ScanFilings* filings, UnitPages* out);

}  // namespace mq
