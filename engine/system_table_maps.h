// The pages each system table the catalog reads holds by its allocation map: every page
// the map gives it that the PFS marks allocated is one of its data pages, or a page of
// its index above the data. A page that is not (zeroed, of another type or unit, or one
// that cannot be read) lost the rows the catalog needed from it: it is named ("page
// 1:128 of the catalog could not be read: ...") and counted as a page not read.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/catalog.h"
#include "engine/iam_page.h"
#include "engine/system_table_pages.h"

namespace mq {

class DatabaseFiles;

// A system table's allocation unit: the list the page scan files its data pages in,
// and its map's pages in chain order.
struct SystemTableMap {
  PageList SystemTablePages::*list = nullptr;
  uint32_t objectId = 0;  // as its data pages' headers name it
  std::vector<TableIAMAddress> iamChain;
  // Pages known to be the table's without its map: the first page of the catalog, which
  // the boot page names.
  std::vector<IamPagePointer> knownPages;
  // 7.0/2000: the header of an index page gives its index's id (1 or more), a data
  // page's 0; later headers give both the unit's.
  bool indexPagesCarryTheirIndexId = false;
};

// The maps of the 7.0/2000 system tables the readers walk, by their index rows (a
// heap's or clustered index's) on pages in use.
std::vector<SystemTableMap> SystemTableMaps2000(DatabaseFiles& files, const PageList& indexPages);

// Checks each map's pages against the pages the scan filed; names and counts the others.
void CheckSystemTablePages(DatabaseFiles& files, const std::vector<SystemTableMap>& maps,
                           const SystemTablePages& filed);

}  // namespace mq
