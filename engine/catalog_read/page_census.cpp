/*
 * Runs the opening steps of a scan on one database and returns the facts they yield. An AppState
 * local to the call collects what the steps learn, and the result is copied from it at the end.
 * The order matters: the boot page comes before the catalog kind, which decides how pages are
 * sorted, and secondary files are looked for before the page scan. A failed step returns early
 * with error set and the later fields at their defaults.
 */
#include "engine/catalog_read/page_census.h"

#include <chrono>
#include <filesystem>

#include "engine/catalog_read/catalog_read.h"
#include "engine/files/database_files.h"
#include "engine/files/page_scanner.h"
#include "engine/page/boot_page.h"

namespace mq {

PageCensus RunPageCensus(const std::string& path, Reporter& reporter, const FileOpener& opener) {
  PageCensus c;
  AppState app;
  std::filesystem::path p(path);
  app.m_strFilePath = path;
  app.m_strFileName = p.filename().string();
  // A bare name such as a.mdf gives the folder "./", and /data/a.mdf gives "/data/".
  app.m_strFileFolder = (p.has_parent_path() ? p.parent_path().string() : std::string(".")) + "/";
  DatabaseFiles files(app, reporter, opener);
  files.store().SetRetryPause([] {});

  auto start = std::chrono::steady_clock::now();
  if (!files.ReopenPrimaryFile()) {
    c.error = "cannot open " + path;
    return c;
  }
  CatalogRead read(files);
  Status st = read.ReadBootPage();
  if (!st.ok()) {
    c.error = st.message();
    return c;
  }
  c.catalogKind = read.ChooseCatalogKind();
  if (c.catalogKind == kCatalogNone) c.catalogKind = read.AskCatalogKind();
  // A boot page of another type whose words name no version: nothing of the file can be
  // read (a file of another kind, or one zeroed there). A boot page whose type alone is
  // damaged keeps its versions, and the census goes on.
  if (c.catalogKind == kCatalogNone) {
    Page page;
    bool fileEnds = false;
    BootPage boot;
    // All these tests must hold for the error. A page that cannot be read or decoded here, or one
    // of the right type, lets the census go on with kind 0 and no page scan.
    if (files.store().ReadPage(1, kBootPageId, &page, &fileEnds).ok() && DecodeBootPage(page.view(), &boot).ok() &&
        boot.pageType != kBootPageType) {
      c.error = "page 1:9: not a boot page (page type " + std::to_string(boot.pageType) +
                "), and no version was named: nothing of the file can be read";
      return c;
    }
  }
  files.FindSecondaryDataFiles();
  SystemTablePages pages;
  if (c.catalogKind == CATALOG_2005 || c.catalogKind == CATALOG_2000)
    pages = ScanDataFilePages(files, c.catalogKind == CATALOG_2005).systemPages;
  // The time runs from before the primary file is opened, so it includes any wait for an answer
  // about the version.
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  c.currentVersion = app.m_version.current;
  c.creationVersion = app.m_version.creation;
  c.label = DetectedVersionLabel(app.m_version.current);
  c.flags = {{"Sql2005Plus", app.m_version.sql2005Plus},           {"Sql2008Plus", app.m_version.sql2008Plus},
             {"Sql2012", app.m_version.sql2012},                   {"UpgradedFrom2000", app.m_version.upgradedFrom2000},
             {"Sql2000OrOlder", app.m_version.sql2000OrOlder},     {"Sql70", app.m_version.sql70}};
  c.collationId = app.m_nDatabaseCollationId;
  c.collationName = app.m_strCollationName;
  for (const StructNDFFile& f : app.m_arrDataFiles) {
    if (f.m_wScanFlag != 1) continue;
    c.dataFiles.push_back(f.m_strDataFilePath);
    // Integer division drops a partial last page: 20000 bytes count as 2 pages, while bytes still
    // grows by 20000.
    c.pages += static_cast<int64_t>(f.m_nDataFileSize / 8192);
    c.bytes += f.m_nDataFileSize;
  }
  for (const PageListInfo& l : PageLists()) c.pagesByList.emplace_back(l.name, (pages.*l.member).size());
  return c;
}

}  // namespace mq
