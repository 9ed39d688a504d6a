// User-defined (alias) types of a 7.0/2000 catalog (system table 4), read at scan time
// into m_listUserTypes. Row: 4 base type id, 5 status, 6 16-bit user type id (a
// user-defined type has a non-zero high byte), 8 length, 10 precision, 11 scale,
// 12 bound default, 16 bound rule; the name is the variable value.
#include "engine/catalog_walk.h"
#include "engine/engine.h"
#include "engine/system_row_2000.h"

namespace mq {

int CDivOvurizedTool::ReadUserTypes2000() {
  AppState& app = this->app();
  // The 7.0 row's fixed part is four bytes shorter; bytes 24 and 28 are tested on both.
  const size_t fixedBytes = app.m_bSql70 ? 29 : 33;
  CatalogWalkOptions options;
  options.progress = false;
  WalkCatalogPages(*this, m_arrTypePages, [&](const CatalogRecord& rec) {
    ByteView r = rec.bytes;
    auto fixedEnd = r.U16(2);
    if (!fixedEnd || !r.Contains(4, fixedBytes)) {
      ReportDamage("type row in page " + std::to_string(rec.page->pageId) + " slot " + std::to_string(rec.slot) +
                   ": shorter than its fixed part");
      return RowVerdict::kSkipped;
    }
    if (*r.U8(28) == 12 || *r.U8(7) == 0 || *r.U8(24) == 11) return RowVerdict::kCounted;
    StructUserType t;
    t.m_nTypeKey = *r.U32(4);
    t.m_nValue3 = *r.U32(12);  // bound default
    t.m_nValue4 = *r.U32(16);  // bound rule
    SystemRowVarPart part;
    if (DecodeSystemRowVarPart(r, *fixedEnd, &part).ok()) t.m_strTypeName = SystemRowName(r, part, 0);
    m_listUserTypes.push_back(std::move(t));
    return RowVerdict::kCounted;
  }, options);
  return 1;
}

}  // namespace mq
