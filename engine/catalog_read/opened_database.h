// OpenedDatabase: what the writers read of an opened database, as references to the
// engine's own values: the catalog the readers rebuilt, the application state (version,
// collation, the stop request) and the reporter; and the few system rows they read
// themselves while they write (the stored texts of modules, defaults, rules, triggers
// and computed columns, and the foreign-key rows), through the catalog page walk, with
// the damage they meet logged by the files. It is made from the opened DatabaseFiles, or
// during the scan from the catalog read (CatalogRead::opened()); a writer that takes it sees neither the files nor the scanners.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace mq {

struct AppState;
class DatabaseFiles;
class Reporter;
struct Catalog;
struct CatalogRecord;
struct CatalogWalkOptions;
struct DefinitionTextRow;
struct StructFilePages;
enum class RowVerdict;

// The system tables whose rows the writers read while they write.
enum class WriterRowSource {
  kModuleTexts,      // the stored texts of modules and defaults (both catalogs)
  kForeignKeys2000,  // 7.0/2000: the reference rows
  kForeignKeys2005,  // 2005 or later: the foreign-key column rows
};

struct OpenedDatabase {
  // What the writers read of the opened files (kept by reference: they outlive it).
  explicit OpenedDatabase(DatabaseFiles& files);
  // A catalog still being read, with the pages of those tables the read has sorted out.
  OpenedDatabase(DatabaseFiles& files, Catalog& catalog, const std::vector<StructFilePages>& moduleTextPages,
                 const std::vector<StructFilePages>& foreignKeyPages2000,
                 const std::vector<StructFilePages>& foreignKeyPages2005);

  Catalog& catalog;
  AppState& app;
  Reporter& reporter;

  // Logs "damaged data skipped" with what and where (capped per task).
  void ReportDamage(const std::string& what) const;
  // The pages of one of those tables, in scan order.
  const std::vector<StructFilePages>& PagesOf(WriterRowSource source) const;
  // The catalog page walk (engine/system_rows/catalog_walk.h) over pages of this database.
  bool WalkPages(const std::vector<StructFilePages>& pages, const std::function<RowVerdict(const CatalogRecord&)>& step,
                 const CatalogWalkOptions& options) const;
  // The fixed fields and the text of a stored-text row met by the walk (ReadDefinitionText,
  // engine/catalog_read/definition_text.h: a large value is read whole or not at all).
  Status ReadStoredText(const CatalogRecord& rec, DefinitionTextRow* out) const;
  // The stored definition of one computed column (empty when none), from the rows of
  // the database's catalog kind.
  std::string ComputedColumnText(int32_t tableId, uint16_t columnId) const;

 private:
  DatabaseFiles* files_;
  const std::vector<StructFilePages>* moduleTextPages_;
  const std::vector<StructFilePages>* foreignKeyPages2000_;
  const std::vector<StructFilePages>* foreignKeyPages2005_;
};

}  // namespace mq
