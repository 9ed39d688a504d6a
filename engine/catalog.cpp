#include "engine/catalog.h"

#include <algorithm>

#include "values/sql_names.h"

namespace mq {

StructColumn& StructTable::InsertColumnById(uint16_t columnId) {
  auto pos = std::upper_bound(m_listColumns.begin(), m_listColumns.end(), columnId,
                              [](uint16_t id, const StructColumn& c) { return id < c.m_nColumnId; });
  auto it = m_listColumns.insert(pos, StructColumn{});
  it->m_nColumnId = columnId;
  return *it;
}

StructColumn* StructTable::FindColumn(uint16_t columnId) {
  for (auto& c : m_listColumns)
    if (c.m_nColumnId == columnId) return &c;
  return nullptr;
}

std::string TableText(const StructTable& table, bool sql2005Plus) {
  return TableText(table.m_strTableName, table.m_strSchemaName, sql2005Plus);
}

}  // namespace mq
