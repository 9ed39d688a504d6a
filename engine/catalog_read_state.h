// What the 2005-or-later catalog readers keep between them while one catalog is read:
// the allocation units (read once, attached to tables by later readers) and the
// index-column rows (walked once, asked for by each index and key).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/allocation_units.h"
#include "engine/database_files.h"
#include "engine/index_rows_2005.h"

namespace mq {

// Index-column rows grouped by (object id, index id), in page and slot order.
using IndexColumnRows = std::map<std::pair<int32_t, uint32_t>, std::vector<IndexColumnRow2005>>;

struct DatabaseFiles::CatalogReadState {
  std::vector<StructAllocUnit> allocUnits;
  bool indexColumnsRead = false;
  IndexColumnRows indexColumns;
};

}  // namespace mq
