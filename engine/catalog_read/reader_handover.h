// What one catalog reader hands the next: small values the hub (CatalogRead) keeps
// between readers and passes on, in a header of their own so that a reader names them
// without including the hub.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace mq {

struct StructTable;

// The ids of the object rows the object reader met: every one, of any kind, and those
// read from pages the PFS marks allocated.
struct ObjectRowIds {
  std::set<int32_t> all, live;
  // 7.0/2000 (live rows): the names of each table's PRIMARY KEY and UNIQUE constraints, by
  // table id.
  std::map<int32_t, std::set<std::string>> keys;
  // Objects whose rows were named damaged and counted as definitions not created: what
  // binds to them is not counted again.
  std::set<int32_t> notCreated;
  // Objects whose row's type code is none the catalog has (rows on pages in use): each is
  // counted as a definition not created unless it is named as a lost table.
  std::set<int32_t> unknownKind;
};
// The 7.0/2000 index rows the catalog read named as damaged, by their place in their data
// file (CatalogRecord::FilePosition): the later reader of their definitions passes them over.
using DamagedIndexRows = std::set<int64_t>;
// The rows (the catalog's count) of each heap or clustered index whose table is not
// listed, by owner id, as the storage rows name them.
using UnlistedOwnerRows = std::map<int32_t, int64_t>;
// What the column readers learn of the columns the catalog lost: whether column rows
// were lost (their pages do not hold together, one of them is damaged, or a row is),
// so that a table may hold columns the catalog does not list; and the columns the
// tables' rows hold whose rows do not hold together, or (with column rows lost) that
// only a rowset-column row names, by table and column id.
struct ColumnLoss {
  bool rowsLost = false;
  std::set<std::pair<StructTable*, uint16_t>> columns;
};

}  // namespace mq
