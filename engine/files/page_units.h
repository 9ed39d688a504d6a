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

// Called with each data page found, its bytes and header, and what the pass has found so
// far: every map is read before the first data page (UnitPages::ClaimOf). False stops
// the pass.
using UnitPageVisit =
    std::function<bool(const UnitPages& found, const PageRef& page, ByteView bytes, const PageHeader& header)>;

// Fills *out from the data files of engine, handing each data page to visit (when given)
// as it is found. False when stop() or visit asked to stop (out is then partial).
bool FindUnitPages(DatabaseFiles& files, const std::function<bool()>& stop, const UnitPageVisit& visit,
                   UnitPages* out);

}  // namespace mq
