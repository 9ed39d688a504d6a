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

std::vector<StructUserType> ReadUserTypes2005(DatabaseFiles& files, const PageList& typePages) {
  std::vector<StructUserType> types;
  WalkCatalogPages(files, typePages, [&](const CatalogRecord& rec) {
    if (!(rec.statusA & kStatusHasVarColumns)) return RowVerdict::kSkipped;
    TypeRow2005 row;
    const Status s = DecodeTypeRow2005(rec.bytes, &row);
    if (s.IsNotFound()) return RowVerdict::kSkipped;
    if (!s.ok() || row.IsBuiltIn()) return RowVerdict::kCounted;
    // Types of the sys schema (sysname) are built in, whatever their id; sysname's id is
    // its own, whatever its schema.
    if (row.schemaId == kSysSchemaId || row.typeId == kSysnameTypeId) return RowVerdict::kCounted;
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
    return RowVerdict::kCounted;
  });
  return types;
}

}  // namespace mq
