// The pages of each system table the catalog reads, as the table's own allocation gives
// them: on 2005 and later the allocation-unit rows of the first page of those rows (the
// boot page names it) give each system table's IAM chain; on 7.0/2000 the index rows of
// the first page of the index rows (the boot page names it too) do. A page a map gives
// is live: a single page of the map always (the server clears the pointer when it frees
// the page), a page of one of its extents when the PFS marks it allocated or when a live
// page of the table is linked to it. A live page is read whatever the PFS says; where the
// PFS calls it free, the two disagree and the page is named. A live page that holds none
// of the rows the readers take (zeroed, of another type or owner, one that cannot be
// read) lost them: it is named with its table and counted as a page not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/files/page_scanner.h"
#include "engine/files/system_table_pages.h"
#include "engine/page/iam_page.h"

namespace mq {

class DatabaseFiles;

// A system table's allocation unit: the list the page scan files its data pages in, its
// map's pages in chain order and the live pages they give.
struct SystemTableMap {
  PageList SystemTablePages::*list = nullptr;
  uint32_t objectId = 0;  // as its data pages' headers name it
  uint16_t indexId = 0;   // 2005 and later: the unit's index id, as its pages' headers give it
  std::string name;       // the system table's name, for the lines
  std::vector<TableIAMAddress> iamChain;
  // Pages known to be the table's without its map: the first page of the catalog, which
  // the boot page names.
  std::vector<IamPagePointer> knownPages;
  // 7.0/2000: the header of an index page gives its index's id (1 or more), a data
  // page's 0; later headers give both the unit's.
  bool indexPagesCarryTheirIndexId = false;
  // What TakeSystemTableMaps found: the live pages, in map order, and why the map could
  // not be read (empty when it was).
  std::vector<IamPagePointer> live;
  std::string unread;
};

// The maps of the system tables the readers walk, from the first page of the catalog the
// boot page names (the allocation-unit rows', on 7.0/2000 the index rows'). Where it names
// none (a file 7.0 created), the first page of those rows' leaf level among the pages the
// scan filed for them (filed) stands for it; where that cannot be told, no map is read.
std::vector<SystemTableMap> SystemTableMaps2005(DatabaseFiles& files, IamPagePointer firstPage, bool sql2008Plus,
                                               const PageList& filed);
std::vector<SystemTableMap> SystemTableMaps2000(DatabaseFiles& files, IamPagePointer firstPage, const PageList& filed);

// Reads each map's live pages and hands the files the pages held (before the readers
// walk): names the live pages the PFS marks free, and each map that cannot be read (whose
// live pages are told from the pages filed for its table).
void TakeSystemTableMaps(DatabaseFiles& files, std::vector<SystemTableMap>& maps, const SystemTablePages& filed,
                         bool ownersByObjectId);

// Checks each map's live pages against the pages the scan filed; names and counts the others.
void CheckSystemTablePages(DatabaseFiles& files, const std::vector<SystemTableMap>& maps,
                           const SystemTablePages& filed);

// The pages the allocation maps of user units claim, for the scan to pass over (the row
// read reads each once): found before the scan from the first page of the catalog the
// boot page names (firstPage), the PFS pages and the maps. A page is claimed when one user
// unit's map alone gives it, no system table's map, allocation page or IAM page is there,
// and the row read takes it as live by that map (a single page, a page of an extent the
// PFS marks allocated); a map claims only when every one of its IAM pages is whole. Read
// hushed (DatabaseFiles::Hush): what the reads meet is told by the scan and the readers
// after. None (every page is scanned) where anything met was doubtful: a page that could
// not be read or fails its check, a PFS page not to trust, a system table's map not read
// whole, a file that does not end on a page boundary.
PageClaims ClaimUserPages(DatabaseFiles& files, IamPagePointer firstPage, bool is2005);

}  // namespace mq
