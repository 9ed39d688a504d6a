/*
 * Holds the tables found by the catalog readers, with lookups by id and the removal of entries met
 * twice. Of several entries with one id, the first added is the one that lookups find and that
 * removal keeps.
 */
#include "engine/catalog.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "values/sql_names.h"

namespace mq {

// Keeps the columns sorted by id, a new one going after those with an equal id. The reference is
// valid only until the next insertion, which may move the columns.
StructColumn& StructTable::InsertColumnById(uint16_t columnId) {
  auto pos = std::upper_bound(m_listColumns.begin(), m_listColumns.end(), columnId,
                              [](uint16_t id, const StructColumn& c) { return id < c.m_nColumnId; });
  auto it = m_listColumns.insert(pos, StructColumn{});
  it->m_nColumnId = columnId;
  return *it;
}

StructColumn* StructTable::FindColumn(uint16_t columnId) {
  return const_cast<StructColumn*>(std::as_const(*this).FindColumn(columnId));
}

const StructColumn* StructTable::FindColumn(uint16_t columnId) const {
  for (const auto& c : m_listColumns)
    if (c.m_nColumnId == columnId) return &c;
  return nullptr;
}

std::string TableText(const StructTable& table, bool sql2005Plus) {
  return TableText(table.m_strTableName, table.m_strSchemaName, sql2005Plus);
}

// Each table is allocated on its own, so its address holds while the list grows.
StructTable& Catalog::AddTable() {
  m_listTables.push_back(std::make_unique<StructTable>());
  return *m_listTables.back();
}

// Pointers to the dropped tables, such as those from TablesById, are dead afterwards.
void Catalog::RemoveDuplicateTables() {
  std::unordered_set<int32_t> seen;
  std::vector<std::unique_ptr<StructTable>> kept;
  kept.reserve(m_listTables.size());
  for (auto& t : m_listTables)
    if (seen.insert(t->m_nTableId).second) kept.push_back(std::move(t));
  m_listTables = std::move(kept);
}

void Catalog::RemoveDuplicateColumns() {
  for (auto& t : m_listTables) {
    std::unordered_set<uint16_t> seen;
    std::vector<StructColumn> kept;
    kept.reserve(t->m_listColumns.size());
    for (auto& c : t->m_listColumns)
      if (seen.insert(c.m_nColumnId).second) kept.push_back(std::move(c));
    t->m_listColumns = std::move(kept);
  }
}

void Catalog::RemoveDuplicateTablesAndColumns() {
  RemoveDuplicateTables();
  RemoveDuplicateColumns();
}

const std::string* Catalog::FindSchemaName(uint16_t schemaId) const {
  for (const auto& s : m_listSchemaNames)
    if (s.m_nId == schemaId) return &s.m_strName;
  return nullptr;
}

// emplace ignores an id already present, which agrees with FindTableById. The catalog still owns
// the tables.
std::unordered_map<int32_t, StructTable*> Catalog::TablesById() {
  std::unordered_map<int32_t, StructTable*> tables;
  for (auto& t : m_listTables) tables.emplace(t->m_nTableId, t.get());
  return tables;
}

StructTable* Catalog::FindTableById(int32_t objectId) {
  for (auto& t : m_listTables)
    if (t->m_nTableId == objectId) return t.get();
  return nullptr;
}

const StructTable* Catalog::FindTableById(int32_t objectId) const {
  return const_cast<Catalog*>(this)->FindTableById(objectId);
}

}  // namespace mq
