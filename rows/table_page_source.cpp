/*
 * Turns the opened catalog's version into page rules, which then decide by unit id which pages are
 * a table's own and which units hold its large values.
 */
#include "rows/table_page_source.h"

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/files/lob_reader.h"

namespace mq {

TablePageRules TablePageRulesOf(const AppState& app) {
  TablePageRules r;
  r.is2005 = app.m_version.catalogKind != CATALOG_2000;
  r.skipByte6One = r.is2005 && app.m_version.sql2008Plus && !app.m_version.upgradedFrom2000;
  return r;
}

bool TablePageRules::OwnedBy(const StructTable& table, uint64_t unit) const {
  // The low half is the object id, the high half the index id: 0x100000005 gives object 5, index
  // 1.
  const uint32_t objectId = uint32_t(unit);
  const uint64_t indexId = unit >> 32;
  if (!is2005) return objectId == uint32_t(table.m_nTableId) && indexId <= 1;
  for (uint64_t u : table.m_listAllocUnitIds) {
    if (u == unit) return true;
    // With object 5 index 1 listed, a page naming index 0 matches here, but index 2 needs an exact
    // entry.
    if (!skipByte6One && uint32_t(u) == objectId && (u >> 32) <= 1 && indexId <= 1) return true;
  }
  return false;
}

std::vector<uint64_t> TablePageRules::LargeValueUnits(const StructTable& table) const {
  if (!is2005) return {UnitIdOf(uint32_t(table.m_nTableId), kTextIndexId2000)};
  return table.m_listLargeValueUnitIds;
}

}  // namespace mq
