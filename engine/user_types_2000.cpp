// User-defined (alias) types of a 7.0/2000 catalog (system table 4), read at scan time
// into m_listUserTypes. Row: 4 base type id, 5 status, 6 16-bit user type id, 8 length, 10 precision, 11 scale,
// 12 bound default, 16 bound rule, 20 owner, 24 collation (2000 only); fixed end 28
// (7.0: 24); the name is the variable value.
#include "engine/catalog_walk.h"
#include "engine/database_files.h"
#include "engine/system_row_2000.h"

namespace mq {

int DatabaseFiles::ReadUserTypes2000() {
  CatalogWalkOptions options;
  options.progress = false;
  WalkCatalogPages(*this, m_arrTypePages, [&](const CatalogRecord& rec) {
    ByteView r = rec.bytes;
    auto fixedEnd = r.U16(2);
    // The fields up to the bound rule (offset 19) must lie in the fixed part.
    if (!fixedEnd || *fixedEnd < 20 || !r.Contains(0, *fixedEnd)) {
      ReportDamage(CatalogRowPlace("type", rec) + ": shorter than its fixed part");
      return RowVerdict::kSkipped;
    }
    // Built-in types have user type ids below 256 and sysname has 256; user-defined
    // types begin at 257. The row's column count (12 on 2000, 11 on 7.0, at offsets 28
    // and 24) tells nothing: every row of the table has it.
    if (*r.U16(6) <= 256) return RowVerdict::kCounted;
    StructUserType t;
    t.m_nTypeKey = *r.U32(4);
    t.m_nDefaultObjectId = *r.U32(12);
    t.m_nRuleObjectId = *r.U32(16);
    t.m_nBaseTypeId = *r.U8(4);
    t.m_nStatus = *r.U8(5);
    t.m_nLength = *r.U16(8);
    t.m_nPrecision = *r.U8(10);
    t.m_nScale = *r.U8(11);
    SystemRowVarPart part;
    if (DecodeSystemRowVarPart(r, *fixedEnd, &part).ok()) t.m_strTypeName = SystemRowName(r, part, 0);
    m_listUserTypes.push_back(std::move(t));
    return RowVerdict::kCounted;
  }, options);
  return 1;
}

}  // namespace mq
