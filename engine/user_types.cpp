// User-defined (alias) types of a 2005-or-later database (system table 50), read at
// scan time into m_listUserTypes for the columns, the tree and the writers.
//
// Type row: fixed part ending at 49; type id at 4 (a user type when its second byte
// is not 0), schema id at 8, base type at 12, length at 13, precision 15, scale 16,
// status 21 (bit 0 NOT NULL), bound default at 41 and rule at 45; the name is the
// first variable column.
#include "engine/catalog_walk.h"
#include "engine/database_files.h"

namespace mq {
namespace {
constexpr uint32_t kSysSchemaId = 4;
}  // namespace

int DatabaseFiles::ReadUserTypes() {
  if (app().m_nCatalogKind == CATALOG_2000 || !app().m_bSql2005Plus) return ReadUserTypes2000();
  WalkCatalogPages(*this, m_arrTypePages, [&](const CatalogRecord& rec) {
    ByteView r = rec.bytes;
    if (!(rec.statusA & kStatusHasVarColumns)) return RowVerdict::kSkipped;
    if (r.U16(2).value_or(0) != 49) return RowVerdict::kSkipped;
    auto typeId = r.U32(4);
    auto schemaId = r.U32(8);
    auto defaultId = r.U32(41);
    auto ruleId = r.U32(45);
    if (!typeId || !schemaId || !defaultId || !ruleId) return RowVerdict::kCounted;
    if (((*typeId >> 8) & 0xFF) == 0) return RowVerdict::kCounted;  // a built-in type
    // Types of the sys schema (sysname) are built in, whatever their id.
    if (*schemaId == kSysSchemaId) return RowVerdict::kCounted;
    StructUserType t;
    t.m_strTypeName = VariableColumnName(r, 0);
    t.m_nTypeKey = *typeId;
    t.m_nTypeSchemaId = *schemaId;
    t.m_nDefaultObjectId = *defaultId;
    t.m_nRuleObjectId = *ruleId;
    t.m_nBaseTypeId = r.U8(12).value_or(0);
    t.m_nLength = r.U16(13).value_or(0);
    t.m_nPrecision = r.U8(15).value_or(0);
    t.m_nScale = r.U8(16).value_or(0);
    t.m_nStatus = r.U8(21).value_or(0);
    m_listUserTypes.push_back(std::move(t));
    return RowVerdict::kCounted;
  });
  return 0;
}

}  // namespace mq
