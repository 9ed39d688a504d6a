// The page scanners sort the data pages of the system tables by owner: every data page
// whose owner names a system table goes, as a page address, into that table's page list,
// which the scan returns. The catalog readers then walk only their own pages.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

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

// What a scan of the data files gives. found: 1 when a data page of a system table was
// filed, 0 when none was or a stop request ended the scan (ScanDataFiles2000/2005
// return it). pages: the record counter of the last file scanned, one per page read.
// systemPages: the pages filed, each list in scan order.
struct PageScan {
  int found = 0;
  int64_t pages = 0;
  SystemTablePages systemPages;
};
PageScan ScanDataFilePages(DatabaseFiles& files, bool is2005);

}  // namespace mq
