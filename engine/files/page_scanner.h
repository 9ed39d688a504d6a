// The page scanners sort the data pages of the system tables by owner: every data page
// whose owner names a system table goes, as a page address, into that table's page list,
// which the scan returns. The catalog readers then walk only their own pages.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/page/page.h"

#include "engine/files/system_table_pages.h"

namespace mq {

class DatabaseFiles;

// The lists a 7.0/2000 data page of this owner belongs to (none or one).
std::vector<PageList SystemTablePages::*> PageLists2000(uint32_t objectId);

// The lists a 2005-or-later data page belongs to (none, one, or two for the principals).
// The owner is an allocation unit: object id (offset 24) and index id (offset 6)
// together. System tables have index id 0 or 1; user allocation units start at 256,
// so a user page whose object id part is small is not a system page.
std::vector<PageList SystemTablePages::*> PageLists2005(uint32_t objectId, uint16_t indexId, bool sql2008Plus);

bool IsSystemAllocationUnit(uint16_t indexId);

// Whether the scan keeps a page it reads with this header for the catalog readers: a data
// page, an IAM page or an index page of a system table the readers walk, a PFS page.
bool ScanKeepsPage(const PageHeader& header, bool is2005, bool sql2008Plus);

// The user tables' IAM pages the files keep at most (2 MiB): the row read follows their
// maps, a database of many tables reads the rest again.
constexpr int64_t kUserMapsKept = 256;

// The pages a scan passes over, a bit a page by file: pages the allocation maps of user
// units claim, which the row read reads once through the map that claims them. A page
// not in the file's list is not claimed.
struct PageClaims {
  std::unordered_map<uint16_t, std::vector<bool>> byFile;
  // Of those, the pages the maps of large-value units claim (text pages), by file: a pass
  // that looks for data pages by their headers needs not read them again.
  std::unordered_map<uint16_t, std::vector<bool>> textByFile;
  // The user tables' IAM pages the files already hold (kept while the claims were found).
  int64_t userMapsKept = 0;
  bool Claims(uint16_t fileId, int64_t pageId) const {
    const auto it = byFile.find(fileId);
    return it != byFile.end() && pageId >= 0 && size_t(pageId) < it->second.size() && it->second[size_t(pageId)];
  }
};

// What a scan of the data files gives. found: 1 when a data page of a system table was
// filed, 0 when none was or a stop request ended the scan (ScanDataFiles2000/2005
// return it). pages: the record counter of the last file scanned, one per page read.
// systemPages: the pages filed, each list in scan order.
struct PageScan {
  int found = 0;
  int64_t pages = 0;
  SystemTablePages systemPages;
};
// claims, when given, names the pages not to read: each is passed over as if read, and
// nothing is filed, kept or noted of it.
PageScan ScanDataFilePages(DatabaseFiles& files, bool is2005, const PageClaims* claims = nullptr);

}  // namespace mq
