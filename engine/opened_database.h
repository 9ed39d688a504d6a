// OpenedDatabase: what the writers read of an opened database: the catalog the readers
// rebuilt, the application state (version, collation, the stop request), the reporter,
// the damage log, and the few system rows they read themselves while they write (the
// stored texts of modules, defaults, rules, triggers and computed columns, and the
// foreign-key rows), through the catalog page walk. DatabaseFiles is the one the
// program uses; a writer that takes this depends neither on the engine's files nor on
// its scanners.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_walk.h"
#include "engine/definition_text.h"
#include "engine/reporter.h"

namespace mq {

// The system tables whose rows the writers read while they write.
enum class WriterRowSource {
  kModuleTexts,      // the stored texts of modules and defaults (both catalogs)
  kForeignKeys2000,  // 7.0/2000: the reference rows
  kForeignKeys2005,  // 2005 or later: the foreign-key column rows
};

class OpenedDatabase {
 public:
  virtual ~OpenedDatabase() = default;

  virtual Catalog& catalog() = 0;
  virtual const Catalog& catalog() const = 0;
  virtual AppState& app() = 0;
  virtual const AppState& app() const = 0;
  virtual Reporter& reporter() = 0;
  // Logs "damaged data skipped" with what and where (capped per task).
  virtual void ReportDamage(const std::string& what) = 0;

  // The pages of one of those tables, in scan order.
  virtual const std::vector<StructFilePages>& PagesOf(WriterRowSource source) const = 0;
  // The catalog page walk (engine/catalog_walk.h) over pages of this database.
  virtual bool WalkPages(const std::vector<StructFilePages>& pages, const CatalogRowStep& step,
                         const CatalogWalkOptions& options = {}) = 0;
  // The fixed fields and the text of a stored-text row met by the walk (ReadDefinitionText,
  // engine/definition_text.h: a large value is read whole or not at all).
  virtual Status ReadStoredText(const CatalogRecord& rec, DefinitionTextRow* out) = 0;
  // The stored definition of one computed column (empty when none), from the rows of
  // the database's catalog kind.
  virtual std::string ComputedColumnText(int32_t tableId, uint16_t columnId) = 0;
};

}  // namespace mq
