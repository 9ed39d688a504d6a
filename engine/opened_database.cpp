/*
 * Forwards what the writers ask for to one DatabaseFiles: the constructor takes over its catalog,
 * application state and reporter, and the methods pass page lists, page walks, text reads and
 * damage reports through files_. The object holds a plain pointer, so the files must outlive it.
 */
#include "engine/opened_database.h"

#include "engine/catalog_2005.h"
#include "engine/catalog_walk.h"
#include "engine/database_files.h"
#include "engine/definition_text.h"

namespace mq {

OpenedDatabase::OpenedDatabase(DatabaseFiles& files)
    : catalog(files.catalog()), app(files.app()), reporter(files.reporter()), files_(&files) {}

void OpenedDatabase::ReportDamage(const std::string& what) const { files_->ReportDamage(what); }

const std::vector<StructFilePages>& OpenedDatabase::PagesOf(WriterRowSource source) const {
  switch (source) {
    case WriterRowSource::kModuleTexts: return files_->m_arrModuleTextPages;
    case WriterRowSource::kForeignKeys2000: return files_->m_arrForeignKeyPages2000;
    case WriterRowSource::kForeignKeys2005: return files_->m_arrForeignKeyPages2005;
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new source gets no case.
  return files_->m_arrModuleTextPages;
}

bool OpenedDatabase::WalkPages(const std::vector<StructFilePages>& pages, const CatalogRowStep& step,
                               const CatalogWalkOptions& options) const {
  return WalkCatalogPages(*files_, pages, step, options);
}

Status OpenedDatabase::ReadStoredText(const CatalogRecord& rec, DefinitionTextRow* out) const {
  return ReadDefinitionText(*files_, rec, out);
}

std::string OpenedDatabase::ComputedColumnText(int32_t tableId, uint16_t columnId) const {
  return ReadModuleDefinitionText(*files_, tableId, columnId);
}

}  // namespace mq
