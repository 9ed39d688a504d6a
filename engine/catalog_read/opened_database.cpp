/*
 * Gives writers a narrow view of an opened database, binding references to its catalog,
 * application state and reporter and keeping pointers to the files and three page lists. Callers
 * choose a list with PagesOf, hand it to WalkPages, and read the text of a row met there with
 * ReadStoredText; each step forwards to the shared readers with the same files. The lists are not
 * copied, so their owner must outlive this object.
 */
#include "engine/catalog_read/opened_database.h"

#include "engine/catalog.h"
#include "engine/catalog_read/catalog_2005.h"
#include "engine/catalog_read/definition_text.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"

namespace mq {

OpenedDatabase::OpenedDatabase(DatabaseFiles& files)
    : OpenedDatabase(files, files.catalog(), files.catalog().m_arrModuleTextPages,
                     files.catalog().m_arrForeignKeyPages2000, files.catalog().m_arrForeignKeyPages2005) {}

// The lists are kept by address. A temporary vector would bind to these const references and leave
// a dangling pointer after the call.
OpenedDatabase::OpenedDatabase(DatabaseFiles& files, Catalog& catalog,
                               const std::vector<StructFilePages>& moduleTextPages,
                               const std::vector<StructFilePages>& foreignKeyPages2000,
                               const std::vector<StructFilePages>& foreignKeyPages2005)
    : catalog(catalog),
      app(files.app()),
      reporter(files.reporter()),
      files_(&files),
      moduleTextPages_(&moduleTextPages),
      foreignKeyPages2000_(&foreignKeyPages2000),
      foreignKeyPages2005_(&foreignKeyPages2005) {}

void OpenedDatabase::ReportDamage(const std::string& what) const { files_->ReportDamage(what); }

const std::vector<StructFilePages>& OpenedDatabase::PagesOf(WriterRowSource source) const {
  switch (source) {
    case WriterRowSource::kModuleTexts: return *moduleTextPages_;
    case WriterRowSource::kForeignKeys2000: return *foreignKeyPages2000_;
    case WriterRowSource::kForeignKeys2005: return *foreignKeyPages2005_;
  }
  // Reached only by a value outside the enumerators; leaving out a default case lets compilers
  // warn when a new source has no case.
  return *moduleTextPages_;
}

bool OpenedDatabase::WalkPages(const std::vector<StructFilePages>& pages, const CatalogRowStep& step,
                               const CatalogWalkOptions& options) const {
  return WalkCatalogPages(*files_, pages, step, options);
}

Status OpenedDatabase::ReadStoredText(const CatalogRecord& rec, DefinitionTextRow* out) const {
  return ReadDefinitionText(*files_, rec, out);
}

std::string OpenedDatabase::ComputedColumnText(int32_t tableId, uint16_t columnId) const {
  return ReadModuleDefinitionText(*this, tableId, columnId);
}

}  // namespace mq
