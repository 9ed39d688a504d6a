// User-defined (alias) types of a 7.0/2000 catalog (system table 4), read at scan time. The type row's layout: engine/type_row_2000.h.
#include <unordered_set>

#include "engine/catalog_read/catalog_2000.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/type_row_2000.h"

namespace mq {

std::vector<StructUserType> ReadUserTypes2000(DatabaseFiles& files, const PageList& typePages, Catalog& catalog) {
  std::vector<StructUserType> types;
  // Every database's types table holds a row of each built-in type (ids up to 256). A
  // user type is made from one of them, so its system type is a built-in row's: a row
  // with a user type's id whose system type no built-in row holds is a built-in row whose
  // id was damaged, or a user type whose base is not known. Nothing is said where no
  // built-in row was read.
  std::unordered_set<uint8_t> builtInSystemTypes;
  for (const auto& [typeId, systemType] : SystemTypesOfTypeIds2000(files, typePages))
    if (typeId <= 256) builtInSystemTypes.insert(systemType);
  CatalogWalkOptions options;
  options.progress = false;
  WalkCatalogPages(files, typePages, [&](const CatalogRecord& rec) {
    TypeRow2000 row;
    if (!DecodeTypeRow2000(rec.bytes, &row).ok()) {
      files.ReportDamage(CatalogRowPlace("type", rec) + ": shorter than its fixed part");
      return RowVerdict::kSkipped;
    }
    // Built-in types and sysname are not written. The row's column count tells nothing:
    // every row of the table has it.
    if (!row.IsUserDefined()) return RowVerdict::kCounted;
    if (!builtInSystemTypes.empty() && !builtInSystemTypes.count(row.baseTypeId)) {
      if (!rec.onFreePage) {
        files.ReportDamage(CatalogRowPlace("type", rec) + " (named " + row.name + "): its type id (" +
                           std::to_string(row.userTypeId) + ") is a user type's, yet no built-in type's row holds " +
                           "its system type id (" + std::to_string(row.baseTypeId) + "); it is not created");
        ++catalog.m_nDefinitionsLost;
      }
      return RowVerdict::kSkipped;
    }
    StructUserType t;
    t.m_nTypeKey = row.typeKey;
    t.m_nDefaultObjectId = row.defaultId;
    t.m_nRuleObjectId = row.ruleId;
    t.m_nBaseTypeId = row.baseTypeId;
    t.m_nStatus = row.status;
    t.m_nLength = row.length;
    t.m_nPrecision = row.precision;
    t.m_nScale = row.scale;
    t.m_strTypeName = row.name;
    types.push_back(std::move(t));
    return RowVerdict::kCounted;
  }, options);
  return types;
}

std::unordered_map<uint16_t, uint8_t> SystemTypesOfTypeIds2000(DatabaseFiles& files, const PageList& typePages) {
  std::unordered_map<uint16_t, uint8_t> types;
  std::unordered_set<uint16_t> contradicted;
  CatalogWalkOptions look;
  look.progress = false;
  look.countRows = false;
  look.reportDamage = false;
  WalkCatalogPages(files, typePages, [&](const CatalogRecord& rec) {
    TypeRow2000 row;
    if (!DecodeTypeRow2000(rec.bytes, &row).ok()) return RowVerdict::kSkipped;
    // Two rows of one id that disagree tell nothing.
    const auto [it, added] = types.emplace(row.userTypeId, row.baseTypeId);
    if (!added && it->second != row.baseTypeId) contradicted.insert(row.userTypeId);
    return RowVerdict::kCounted;
  }, look);
  for (uint16_t id : contradicted) types.erase(id);
  return types;
}

}  // namespace mq
