// The data pages of the system tables, by table, as the page scan sorts them: what the
// catalog readers walk. The scan returns one; the catalog read keeps it for its readers,
// each of which is handed the list (or lists) it walks.
#pragma once

#include <array>
#include <vector>

#include "engine/page_address.h"

namespace mq {

using PageList = std::vector<StructFilePages>;

// Each list in scan order. A 7.0/2000 file fills objects, indexes (its index rows),
// columns, types, moduleTexts, object8, object10 and foreignKeys2000; a 2005-or-later
// file the others, with indexes holding its index-column rows and indexes2005 its index rows.
struct SystemTablePages {
  PageList extProperties, extProperties2, objects, types, columns, indexes, foreignKeys2000, moduleTexts,
      rowsetColumns, rowsets, allocUnits, columnOffsets, indexes2005, object10, object8, schemas, principals,
      foreignKeys2005;
};

struct PageListInfo {
  const char* name;  // as the census names the list
  PageList SystemTablePages::*member;
};

// The 18 lists in declaration order.
const std::array<PageListInfo, 18>& PageLists();

}  // namespace mq
