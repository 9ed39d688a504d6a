// What the catalog readers keep between them while one catalog is read: what they learn
// of tables they cannot list (both catalogs), and for the 2005-or-later catalog the
// allocation units (read once, attached to tables by later readers) and the index-column
// rows (walked once, asked for by each index and key).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/allocation_units.h"
#include "engine/index_rows_2005.h"

namespace mq {

// Index-column rows grouped by (object id, index id), in page and slot order.
using IndexColumnRows = std::map<std::pair<int32_t, uint32_t>, std::vector<IndexColumnRow2005>>;

struct CatalogReadState {
  // The ids of every object row read (of any kind), and the rows of each heap or
  // clustered index whose table is not listed (by owner id).
  std::set<int32_t> objectRowIds;
  // The ids of the object rows read from pages the PFS marks allocated.
  std::set<int32_t> liveObjectRowIds;
  std::map<int32_t, int64_t> unlistedOwnerRows;
  std::vector<StructAllocUnit> allocUnits;
  // The large-value and row-overflow units (UnitIdOf) by the key of the rowset that owns them.
  std::multimap<uint64_t, uint64_t> largeValueUnits;
  // Column rows were lost (their pages do not hold together, one of them is damaged, or a
  // row is): a table may then hold columns the catalog does not list.
  bool columnRowsLost = false;
  // Columns the tables' rows hold whose column rows do not hold together, or (with column
  // rows lost) that only a rowset-column row names, by table and column id.
  std::set<std::pair<StructTable*, uint16_t>> lostColumns;
  // The owner ids of column rows named as owned by no object.
  std::set<int32_t> ownersNamed;
  bool indexColumnsRead = false;
  IndexColumnRows indexColumns;
};

}  // namespace mq
