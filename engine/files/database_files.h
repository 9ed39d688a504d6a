// DatabaseFiles: the engine, one per opened database. It owns the PageStore that reads the
// data files' pages and holds those kept, keeps the damage log and its accounting (what
// the store's reads met is told here), and holds the Catalog the last catalog read
// (engine/catalog_read/catalog_read.h) returned (catalog()). Row readers and writers read it. It runs
// on the worker thread and reports through the Reporter; it never writes the data files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/app_state.h"
#include "engine/files/page_store.h"
#include "engine/page/page.h"
#include "engine/page/pfs_page.h"
#include "engine/page_address.h"
#include "engine/reporter.h"
#include "platform/file_reader.h"
#include "platform/status.h"

namespace mq {

struct Catalog;
struct PageRef;
struct ScanFilings;
struct UnitPages;

class DatabaseFiles final : private PageStore::Listener {
 public:
  DatabaseFiles(AppState& app, Reporter& reporter, FileOpener opener = PosixFileOpener());
  ~DatabaseFiles();
  DatabaseFiles(const DatabaseFiles&) = delete;
  DatabaseFiles& operator=(const DatabaseFiles&) = delete;

  AppState& app() { return app_; }
  const AppState& app() const { return app_; }
  Reporter& reporter() { return *reporter_; }
  // The reporter may be swapped between tasks (the GUI gives each task its own).
  void SetReporter(Reporter& r) { reporter_ = &r; }

  // ---- Data files and pages -------------------------------------------------------
  // The files' readers and the pages read and held: every page is read through it.
  PageStore& store() { return store_; }
  const PageStore& store() const { return store_; }
  // Opens m_strFilePath read-only (up to six attempts one second apart; the pause is
  // injectable for tests: store().SetRetryPause). Returns 1 when open.
  int ReopenPrimaryFile();
  void ClosePrimaryFile();
  // Fills app().m_arrDataFiles with the primary file and the other data files of the
  // same database found in its folder.
  void FindSecondaryDataFiles();
  // Adds the file to app().m_arrDataFiles when its file header names the same database
  // (binding id) and a file id not yet listed (1 and 2 are never secondary data files).
  void ReadDataFileHeader(const std::string& path, const std::string& name, const std::array<uint8_t, 16>& bindingId);
  // A page of a system table, read once per scan and kept: the catalog readers walk
  // the same pages several times. nullptr when it cannot be read (already reported).
  // A page that fails its check is named when first taken; with checkLine given, the
  // line is put there for the caller to log with what it found on the page.
  const Page* CatalogPage(const StructFilePages& addr, std::string* checkLine = nullptr);
  // The pages the system tables' own maps reach (live), the owners (page-header units; on
  // 7.0/2000 object ids) whose maps were read, and the owner whose map gives each page at
  // all (mapped: its extents' and single pages): set by the catalog read before its readers.
  struct CatalogPagesHeld {
    std::unordered_set<uint64_t> pages, owners;
    std::unordered_multimap<uint64_t, uint64_t> mapped;
    bool ownersByObjectId = false;
  };
  void SetCatalogPagesHeld(CatalogPagesHeld held) { catalogPagesHeld_ = std::move(held); }
  // While hushed, a read that would name, note or report anything (a page failing its
  // check, a file cut short, damage) does not: it marks the hush doubted instead. A look
  // ahead at pages runs hushed, so that what it met is told by the reads that follow, in
  // their order; a doubted look ahead is not relied on. keep: which pages read while
  // hushed are held (store().Keep), so that the reads that follow do not read them again.
  void Hush(bool hushed, std::function<bool(const PageHeader&)> keep = {}) {
    hushed_ = hushed;
    hushDoubted_ = false;
    hushKeep_ = std::move(keep);
  }
  bool hushDoubted() const { return hushDoubted_; }
  // Whether a page filed for a system table holds an old copy whose rows feed no
  // definition: a page its table's map does not reach that the PFS marks free, or, where
  // the PFS cannot be read, one outside every extent and single page of the map. Where the
  // map was not read, a free page whose header gives its own place, or a place that holds
  // a live page (page: nullptr when it could not be read). A page the map reaches is live
  // whatever the PFS says.
  bool CatalogPageOldCopy(uint16_t fileId, uint32_t pageId, const Page* page);
  // Forgets every open data file but the primary (end of a task), and the pages by unit.
  void CloseDataFiles();
  // The data pages of every unit, found without the allocation maps (engine/files/page_units.h):
  // one pass over the files at the first call of a task, which hands each page found whose
  // unit is one wants takes (every unit's when wants is empty) to visit; nullptr when the
  // task or visit stopped it. Where the last scan filed the pages it read (SetScanFilings),
  // the pass reads only the pages it hands to visit.
  const UnitPages* PagesByUnit(
      const std::function<bool(const UnitPages&, const PageRef&, ByteView, const PageHeader&)>& visit,
      const std::function<bool(uint64_t unit)>& wants);
  // What the scan of the open files filed for PagesByUnit; nullptr forgets it (a scan
  // begins, or one did not end).
  void SetScanFilings(std::unique_ptr<ScanFilings> filings);
  // The files are opened through opener from now on (store().SetOpener); the scan's
  // filings go with the files they were of.
  void SetOpener(FileOpener opener);

  // Logs "damaged data skipped" with what and where (capped per task).
  void ReportDamage(const std::string& what);
  // The same for a line that names a table whose rows were not all read: never capped,
  // so that a flood of record and slot lines cannot hide which tables lost rows.
  void ReportTableDamage(const std::string& what);
  int damageReports() const { return damageReports_; }

  // A page whose own check fails (PageHeader::check): the server did not write the bytes
  // read. True unless it passes or the PFS marks it free (a free page may be written
  // over, and is no damage): by pfs when given and it knows the byte, else by the PFS
  // pages the scan kept; a PFS page covers itself and is never asked. A failing page is
  // named once in each part of the log (the catalog read's, each save's), by the first
  // read of that part that meets it: that caller, when it gives firstName, gets the name
  // ("page 1:42 fails its checksum") to log (FailingPageLine). The decoding threads may ask.
  bool PageFailsCheck(uint16_t fileId, uint32_t pageId, PageCheck check, std::string* firstName = nullptr,
                      const PfsLookup& pfs = {});
  // PageFailsCheck that logs the line itself (NameCatalogPage), for a page read as it is.
  bool NotePageCheck(uint16_t fileId, uint32_t pageId, PageCheck check);
  // Logs the line that names a failing page (FailingPageLine): never capped, no prefix,
  // since the page's data is not skipped.
  void ReportFailingPage(const std::string& line);
  // Logs the line that names a page the engine's own reads met failing or lost (the
  // catalog's pages, the PFS, boot and file header pages): never capped, and kept, since
  // a save depends on such a page without reading it again.
  void NameCatalogPage(uint16_t fileId, uint32_t pageId, const std::string& line);
  // NameCatalogPage for a page whose rows may be wrong or lost: "Damaged data skipped: " and what.
  void NameDamagedCatalogPage(uint16_t fileId, uint32_t pageId, const std::string& what);
  // A part of the log begins (a save's): the lines NameCatalogPage kept, and the damage
  // lines the scan logged while it kept them (KeepScanLines), are logged again at once, and
  // every other failing page is named again by the read that meets it next, so that the
  // part names every page and every loss of the catalog its end counts.
  void StartLogPart();
  // While on, each damage line logged (ReportDamage, ReportTableDamage) is kept for the
  // parts of the log that follow: the scan's, whose catalog and definitions a save depends
  // on without reading them again. The kept lines go when the catalog read begins again.
  void KeepScanLines(bool keep);
  // The pages that failed their check since the catalog read began, each once.
  int64_t pagesFailingCheck() const;

  // A page a system table's allocation map gives it that holds none of its rows
  // (engine/catalog_read/system_table_maps.h), or a PFS page that cannot be read: logged (NameCatalogPage;
  // as damage, NameDamagedCatalogPage, when rows are lost with it) and counted.
  enum class LostPageCost { kRowsLost, kNothingSkipped };
  void NoteCatalogPageLost(uint16_t fileId, uint32_t pageId, const std::string& line, LostPageCost cost);
  // A page of a system table whose rows the catalog walk could not all read (the page,
  // its slot array or one of its records damaged): counted once among those pages, unless
  // it is counted among the pages failing their check.
  void NoteCatalogPageDamaged(uint16_t fileId, uint32_t pageId);
  // The pages so noted since the catalog read began.
  int64_t catalogPagesLost() const { return catalogPagesLost_; }

  // What the reads of one catalog read met that can keep the catalog from being read,
  // each the first of its kind ("page F:P"; empty when not met): the first page a data
  // file does not hold whole (the file is cut short there), the first page whose read
  // failed. Emptied when the catalog read starts; its failure message names them.
  struct ReadTrouble {
    std::string cutShortAt;
    // The size in pages the header of the file cut short gives it, when more than the
    // file holds (0: not known, or the header gives no more: a page past the end was
    // asked for by a damaged pointer, not missing from the file).
    uint32_t cutFileHeaderPages = 0;
    std::string unreadablePage;
  };
  void NoteFileCutShort(uint16_t fileId, int64_t pageId);
  void NoteUnreadablePage(uint16_t fileId, int64_t pageId);
  const ReadTrouble& readTrouble() const { return readTrouble_; }
  // Forgets the trouble, the pages that failed their check and which were named, and the
  // catalog's pages lost.
  void ForgetReadTrouble();

  // ---- Boot page and version -------------------------------------------------------
  // Set once this engine (one opened file) has read its boot page.
  int m_bBootPageRead = 0;
  // Sets the label and flags of the Select Database dialog; returns 1 when read.
  // pause: between open attempts (default one second). With boot given, the boot page is
  // read whole and handed out there when the file holds it (else *boot is emptied): the
  // engine that then opens the file keeps it (store().Keep), so that its catalog read
  // does not read the page again.
  static int DetectDatabaseVersion(AppState& app, const std::string& path, const FileOpener& opener = PosixFileOpener(),
                                   const std::function<void()>& pause = {}, std::unique_ptr<Page>* boot = nullptr);
  // The same for this engine's primary file (opened first when not open), its boot page
  // kept, so that the catalog read that follows does not read it again.
  int DetectPrimaryVersion();
  // The paths of the database's data files, the primary first, found before the scan by a
  // quiet pass over page 0 of the open primary and of the files beside it (a command checks
  // its outputs against them): the primary's page 0 is kept for the scan, which lists the
  // files again and logs what it meets on their pages. The primary alone when not open.
  std::vector<std::string> DataFilePaths();

  // ---- The catalog the last read returned (an empty one before) --------------------
  Catalog& catalog() { return *catalog_; }
  const Catalog& catalog() const { return *catalog_; }
  void SetCatalog(Catalog catalog);

  int m_bPrimaryFileOpen = 0;

 private:
  // What the store's reads tell: a failed read doubts a hush, a page read while hushed
  // is kept as the hush says, a header read that meets the file's end notes the cut.
  void ReadFailed() override { Hushed(); }
  bool KeepRead(const PageHeader& header) override { return hushed_ && hushKeep_ && hushKeep_(header); }
  void FileEndsAt(uint16_t fileId, uint32_t pageId) override { NoteFileCutShort(fileId, pageId); }

  AppState& app_;
  Reporter* reporter_;
  PageStore store_;
  int damageReports_ = 0;  // every damage report
  mutable std::mutex failedMutex_;
  std::unordered_set<uint64_t> failedPages_;  // by PageKey, since the catalog read began
  std::unordered_set<uint64_t> namedPages_;   // by PageKey, in this part of the log
  // The lines of NameCatalogPage since the catalog read began, in order, by PageKey.
  std::vector<std::pair<uint64_t, std::string>> catalogPageLines_;
  bool keepScanLines_ = false;
  std::vector<std::string> scanLines_;  // the damage lines kept (KeepScanLines)
  void KeepScanLine(const std::string& line);
  // Whether a report is to be held back (Hush), marking the hush doubted.
  bool Hushed();
  bool hushed_ = false, hushDoubted_ = false;
  std::function<bool(const PageHeader&)> hushKeep_;
  int cappedReports_ = 0;  // those of ReportDamage, which the cap counts
  ReadTrouble readTrouble_;
  int64_t catalogPagesLost_ = 0;
  std::unordered_set<uint64_t> catalogPagesDamaged_;  // by PageKey, those NoteCatalogPageDamaged counted
  CatalogPagesHeld catalogPagesHeld_;
  // Each data file's size in pages as its file header gives it, by file id.
  std::unordered_map<uint16_t, uint32_t> headerPages_;
  std::unique_ptr<Catalog> catalog_;
  std::unique_ptr<UnitPages> unitPages_;
  std::unique_ptr<ScanFilings> scanFilings_;
};

}  // namespace mq
