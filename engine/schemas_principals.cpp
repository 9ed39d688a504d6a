// Principal and schema names of a 2005-or-later database, read at scan time: every
// table name is qualified with its schema, and the schema and role writers of a save
// send their statements from these lists.
#include "engine/catalog_2005.h"
#include "engine/catalog_walk.h"
#include "engine/database_files.h"

namespace mq {
namespace {
constexpr uint8_t kPrincipalFixedEnd = 29;
constexpr uint16_t kSqlUserType = 0x0053;  // type letter 'S' followed by a zero byte
}  // namespace

void ReadPrincipalNames(DatabaseFiles& engine) {
  CatalogWalkOptions opts;
  WalkCatalogPages(engine, engine.m_arrRolePages, [&](const CatalogRecord& rec) {
    ByteView r = rec.bytes;
    if (r.U8(2).value_or(0) != kPrincipalFixedEnd) return RowVerdict::kSkipped;
    auto id = r.U32(4);
    auto type = r.U16(8);
    if (!id || !type || *type == kSqlUserType) return RowVerdict::kSkipped;
    // The name is the first variable column, wherever the offset array ends.
    engine.m_listPrincipalNames.push_back({uint16_t(*id & 0xFFFF), VariableColumnName(r, 0), char(*type & 0xFF)});
    return RowVerdict::kCounted;
  }, opts);
}

void ReadSchemaNames(DatabaseFiles& engine) {
  std::vector<StructFilePages> pages;
  // Only pages of the clustered index (index id 1) hold schema rows.
  for (const auto& addr : engine.m_arrSchemaPages) {
    const Page* p = engine.CatalogPage(addr);
    if (p && (p->header.indexId & 0xFF) == 1) pages.push_back(addr);
  }
  CatalogWalkOptions opts;
  opts.progress = false;
  bool finished = WalkCatalogPages(engine, pages, [&](const CatalogRecord& rec) {
    ByteView r = rec.bytes;
    auto cls = r.U8(4);
    auto id = r.U32(5);
    auto zero = r.U16(9);
    if (!cls || !id || !zero || *cls == 0x1F || *cls == 0x20 || *zero != 0) return RowVerdict::kSkipped;
    engine.m_listSchemaNames.push_back({uint16_t(*id & 0xFFFF), VariableColumnName(r, 0)});
    return RowVerdict::kCounted;
  }, opts);
  if (finished && engine.m_listSchemaNames.empty()) engine.m_listSchemaNames.push_back({1, "dbo"});
}

}  // namespace mq
