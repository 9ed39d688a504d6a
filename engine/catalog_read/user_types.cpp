// User-defined (alias) types of a 2005-or-later database (system table 50), read at
// scan time for the columns, the tree and the writers.
// The type row's layout: engine/type_row_2005.h.
#include "engine/catalog_read/catalog_2005.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/type_row_2005.h"

namespace mq {
namespace {
constexpr uint32_t kSysSchemaId = 4;
constexpr uint32_t kSysnameTypeId = 256;  // user types are numbered from 257
}  // namespace

std::vector<StructUserType> ReadUserTypes2005(DatabaseFiles& files, const PageList& typePages, Catalog& catalog) {
  std::vector<StructUserType> types;
  std::vector<std::string> places;  // of each type's row, for its line
  auto notCreated = [&](const std::string& place, const std::string& name, uint32_t typeId, const std::string& why) {
    files.ReportDamage(place + " (named " + name + "): " + why +
                       "; the type is not created, and its columns are declared by its base type");
    catalog.m_setUserTypesDamaged.insert(typeId);
  };
  WalkCatalogPages(files, typePages, [&](const CatalogRecord& rec) {
    if (!(rec.statusA & kStatusHasVarColumns)) return RowVerdict::kSkipped;
    TypeRow2005 row;
    const Status s = DecodeTypeRow2005(rec.bytes, &row);
    if (s.IsNotFound()) return RowVerdict::kSkipped;
    if (!s.ok() || row.IsBuiltIn()) return RowVerdict::kCounted;
    // Types of the sys schema (sysname) are built in, whatever their id; sysname's id is
    // its own, whatever its schema.
    if (row.schemaId == kSysSchemaId || row.typeId == kSysnameTypeId) return RowVerdict::kCounted;
    // The name is the row's one variable value: a row that counts more, or whose name
    // ends mid-character, gives a name the type never had.
    if (std::string fault = SystemRowLayoutFault(rec.bytes, {kTypeRowFixedEnd2005}, 1); !fault.empty()) {
      notCreated(CatalogRowPlace("type", rec), row.name, row.typeId, fault);
      return RowVerdict::kCounted;
    }
    StructUserType t;
    t.m_strTypeName = row.name;
    t.m_nTypeKey = row.typeId;
    t.m_nTypeSchemaId = row.schemaId;
    t.m_nDefaultObjectId = row.defaultId;
    t.m_nRuleObjectId = row.ruleId;
    t.m_nBaseTypeId = row.baseTypeId;
    t.m_nLength = row.length;
    t.m_nPrecision = row.precision;
    t.m_nScale = row.scale;
    t.m_nStatus = row.status;
    types.push_back(std::move(t));
    places.push_back(CatalogRowPlace("type", rec));
    return RowVerdict::kCounted;
  });
  // The type id is the key of the type rows: two rows that give one id cannot both be
  // right, and nothing tells which is.
  std::vector<bool> shared(types.size(), false);
  for (size_t i = 0; i < types.size(); ++i)
    for (size_t j = 0; j < types.size(); ++j)
      if (i != j && types[i].m_nTypeKey == types[j].m_nTypeKey && !shared[i]) {
        shared[i] = true;
        notCreated(places[i], types[i].m_strTypeName, types[i].m_nTypeKey,
                   "its type id (" + std::to_string(types[i].m_nTypeKey) + ") is also that of the " + places[j] +
                       " (named " + types[j].m_strTypeName + "); nothing tells which is the type's");
      }
  std::vector<StructUserType> kept;
  for (size_t i = 0; i < types.size(); ++i)
    if (!shared[i]) kept.push_back(std::move(types[i]));
  return kept;
}

}  // namespace mq
