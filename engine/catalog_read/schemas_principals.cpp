// Principal and schema names of a 2005-or-later database, read at scan time: every
// table name is qualified with its schema, and the schema and role writers of a save
// send their statements from these lists.
#include "engine/catalog_read/catalog_2005.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/principal_schema_rows_2005.h"

namespace mq {
namespace {
constexpr uint16_t kSqlUserType = 0x0053;  // type letter 'S' followed by a zero byte
}  // namespace

std::vector<StructIdName> ReadPrincipalNames(DatabaseFiles& files, const PageList& principalPages) {
  std::vector<StructIdName> names;
  CatalogWalkOptions opts;
  WalkCatalogPages(files, principalPages, [&](const CatalogRecord& rec) {
    PrincipalRow2005 row;
    if (!DecodePrincipalRow2005(rec.bytes, &row).ok() || row.typeWord == kSqlUserType) return RowVerdict::kSkipped;
    names.push_back({uint16_t(row.principalId & 0xFFFF), row.name, row.TypeLetter()});
    return RowVerdict::kCounted;
  }, opts);
  return names;
}

std::vector<StructIdName> ReadSchemaNames(DatabaseFiles& files, const PageList& schemaPages) {
  std::vector<StructIdName> names;
  std::vector<StructFilePages> pages;
  // Only pages of the clustered index (index id 1) hold schema rows.
  for (const auto& addr : schemaPages) {
    const Page* p = files.CatalogPage(addr);
    if (p && (p->header.indexId & 0xFF) == 1) pages.push_back(addr);
  }
  CatalogWalkOptions opts;
  opts.progress = false;
  bool finished = WalkCatalogPages(files, pages, [&](const CatalogRecord& rec) {
    SchemaRow2005 row;
    if (!DecodeSchemaRow2005(rec.bytes, &row).ok() || !row.IsSchema()) return RowVerdict::kSkipped;
    names.push_back({uint16_t(row.schemaId & 0xFFFF), row.name});
    return RowVerdict::kCounted;
  }, opts);
  if (finished && names.empty()) names.push_back({1, "dbo"});
  return names;
}

}  // namespace mq
