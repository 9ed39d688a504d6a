// CatalogRead: one read of a database's catalog, from the boot page to the Catalog. It
// is given page access (the data files, whose readers may hold pages in memory in a
// test), keeps the system tables' pages the page scan returns, runs the readers, each
// handed the pages it walks and what an earlier reader found, adds what they return to
// its catalog and gives the files that Catalog once (ReadIntoFiles). Each read is an object of
// its own: a second read of the same files starts from nothing. While it runs, the
// scan-time writers read it as an OpenedDatabase (opened()), the one way its catalog
// is changed from outside.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/reader_handover.h"
#include "engine/files/system_table_pages.h"
#include "engine/page/iam_page.h"
#include "platform/status.h"

namespace mq {

class DatabaseFiles;
class Reporter;
struct IndexColumnRows;
struct OpenedDatabase;

class CatalogRead final {
 public:
  explicit CatalogRead(DatabaseFiles& files);
  ~CatalogRead();
  CatalogRead(const CatalogRead&) = delete;
  CatalogRead& operator=(const CatalogRead&) = delete;

  // The files the pages are read from.
  DatabaseFiles& files() { return files_; }
  AppState& app();
  const AppState& app() const;

  // ---- Boot page, version and catalog driver --------------------------------------
  // The boot page, the version, the page scan and the readers of objects and columns.
  // Returns 1 when read; 0 when not (what it met is reported) or stopped.
  int ReadSystemCatalog();
  // The line the catalog read starts, which the scan's end continues.
  static constexpr const char* kCatalogReadLine2000 = "Reading System Structures...";
  static constexpr const char* kCatalogReadLine2005 = "Reading Database Structures...";
  int ReadCatalog2000();
  int ReadCatalog2005();
  int ScanDataFiles2000();
  int ScanDataFiles2005();
  // Everything of ReadCatalog2005 after the page scan, over the pages the read holds:
  // principals, schemas, objects, columns, the storage rows, then the tables the catalog
  // cannot list. Returns 1 when an object of a listed kind was met, 0 when none was or
  // the read was stopped.
  int ReadCatalogObjects2005();
  // The same for 7.0/2000: objects, columns, index rows, then the tables the catalog
  // cannot list. Returns 1 when an object was stored, 0 when none was.
  int ReadCatalogObjects2000();
  // The system tables' pages the readers walk, as a scan returns them: what a test that
  // runs the readers without a scan hands the read.
  void UsePages(SystemTablePages pages) { pages_ = std::move(pages); }
  // The two halves of the driver's start: the boot page's version words and default
  // collation into the application state (an error names the page), and the version
  // table applied to those words (returns the CatalogKind, 0 when no row matches).
  Status ReadBootPage();
  int ChooseCatalogKind();
  // The version question, for a version the table does not know: the answer chooses
  // the catalog kind (returned; kCatalogNone when the question went unanswered).
  int AskCatalogKind();

  // ---- Readers that run after the driver (the scan task's order) ------------------
  // Each runs its reader over its pages and adds what it found to the catalog.
  int ReadUserTypes();  // the user-defined types (2000: returns 1, else 0)
  int ReadUserTypes2000();
  void ReadExtendedProperties();   // from the property rows
  void ReadExtendedProperties2();  // from the principal pages
  void ReadKeyIndexes2005();       // the tables' primary keys and XML indexes
  void ReadIndexStats2005();       // their indexes and unique constraints, the key indexes' names
  void ReadIndexDefinitions2000();
  void AssembleModuleTexts();  // the modules' texts (2005 or later: and sequences, synonyms)
  void AssembleModuleTexts2000();

  // ---- What the read gives ----------------------------------------------------------
  // Runs the read's steps (run(), whose answer it returns) and then gives the files the
  // catalog the readers filled, with the pages of the rows the writers read while they
  // write, whether the steps ran to their end or a stop ended them. While they run, the
  // files hold an empty catalog: what an earlier read gave them is gone from the start.
  // Once per read: the read is spent afterwards, its catalog and those page lists empty.
  template <typename Run>
  auto ReadIntoFiles(Run run) {
    EmptyFilesCatalog();
    auto answer = run();
    GiveFilesCatalog();
    return answer;
  }

  // ---- What the scan-time writers read while it runs ----------------------------------
  // The read's catalog and page lists as the writers see an opened database.
  OpenedDatabase opened();
  // What the readers have found so far.
  const Catalog& catalog() const { return catalog_; }

 private:
  int ScanDataFiles(bool is2005);
  void EmptyFilesCatalog();
  void GiveFilesCatalog();
  Reporter& reporter();
  void ReportDamage(const std::string& what);

  DatabaseFiles& files_;
  SystemTablePages pages_;
  Catalog catalog_;
  // The index-column rows, walked once for both index readers.
  std::unique_ptr<IndexColumnRows> indexColumns_;
  DamagedIndexRows damagedIndexRows_;
  // The first page of the catalog as the boot page names it (0:0 where it names none).
  IamPagePointer firstCatalogPage_;
};

// The catalog driver alone (no later reader) in a read of its own into the files: what the row readers, and the tools that read only rows, need.
// Returns ReadSystemCatalog's answer.
int ReadSystemCatalogInto(DatabaseFiles& files);

}  // namespace mq
