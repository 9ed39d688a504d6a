/*
 * Works out which engine version wrote a database file and reads its system tables into a catalog.
 * ReadSystemCatalog leads: it reads the boot page, matches a version rule or asks the user, scans
 * the data files, then runs the object readers of the 2000 or the 2005 layout. The scan leaves
 * lists of system pages in pages_; the object readers, and the later ones for types, properties,
 * indexes and texts, walk those lists and add to catalog_. The later readers therefore need a
 * finished scan and the tables already listed. GiveFilesCatalog comes last, since it moves the
 * catalog and three of the page lists out.
 */
#include "engine/catalog_read/catalog_read.h"

#include <utility>

#include "engine/catalog_read/allocation_units.h"
#include "engine/catalog_read/catalog_2000.h"
#include "engine/catalog_read/catalog_2005.h"
#include "engine/catalog_read/column_rows.h"
#include "engine/catalog_read/lost_tables.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/catalog_read/system_table_maps.h"
#include "engine/files/database_files.h"
#include "engine/files/page_scanner.h"
#include "engine/files/version_answer.h"
#include "engine/page/boot_page.h"
#include "values/collation.h"

namespace mq {
namespace {

constexpr const char* kInvalidVersionLog = "Invalid Database File Version.";
constexpr const char* kInvalidVersionMessage =
    "Invalid Database file version.\nPlease select the appropriate Database file version.";

// One failure in two wordings: a single line for the log and a message that may break over lines.
struct NotReadTexts {
  std::string log, message;
};

// A catalog that was not read is told by its cause when the reads met one: a file cut
// short, a page that cannot be read. Only without either is the version to blame.
NotReadTexts CatalogNotReadTexts(const DatabaseFiles::ReadTrouble& trouble) {
  std::string cause;
  // A file cut short outranks an unreadable page: when both were noted, only the cut is told.
  if (!trouble.cutShortAt.empty())
    cause = "the data file is cut short at " + trouble.cutShortAt + ".";
  else if (!trouble.unreadablePage.empty())
    cause = trouble.unreadablePage + " cannot be read.";
  if (cause.empty()) return {kInvalidVersionLog, kInvalidVersionMessage};
  return {"Database structures not read: " + cause, "The database structures could not be read:\n" + cause};
}

}  // namespace

CatalogRead::CatalogRead(DatabaseFiles& files) : files_(files), indexColumns_(std::make_unique<IndexColumnRows>()) {}

// Defined here, where IndexColumnRows is a complete type, because the unique_ptr that holds it
// needs that to delete it.
CatalogRead::~CatalogRead() = default;

AppState& CatalogRead::app() { return files_.app(); }
const AppState& CatalogRead::app() const { return files_.app(); }
Reporter& CatalogRead::reporter() { return files_.reporter(); }
void CatalogRead::ReportDamage(const std::string& what) { files_.ReportDamage(what); }

// Takes the versions, the collation and the start of the catalog from page 1:9. It fails only when
// the page cannot be read or decoded; a wrong page type is reported and the read goes on. The
// start page is checked against the file size in whole pages: a file of 1000 pages holds ids 0 to
// 999, so a start at page 1000 marks it as cut short.
Status CatalogRead::ReadBootPage() {
  Page page;
  bool fileEnds = false;
  Status st = files_.store().ReadPage(1, kBootPageId, &page, &fileEnds);
  if (!st.ok()) {
    // What is noted here is the cause that CatalogNotReadTexts later names in place of the version
    // message.
    if (fileEnds)
      files_.NoteFileCutShort(1, kBootPageId);
    else
      files_.NoteUnreadablePage(1, kBootPageId);
    return Status::IoError("boot " + st.message());
  }
  files_.NotePageCheck(1, kBootPageId, page.header.check);
  BootPage boot;
  st = DecodeBootPage(page.view(), &boot);
  if (!st.ok()) return Status::Corrupt("boot page 1:9: " + st.message());
  if (boot.pageType != kBootPageType)
    ReportDamage("page 1:9: not a boot page (page type " + std::to_string(boot.pageType) +
                 "); its version words are taken as they are");
  // A file that ends on a page boundary before the page where its catalog starts was
  // cut short there, as surely as one that ends inside a page.
  if (boot.pageType == kBootPageType && boot.firstCatalogFileId == 1)
    if (const FileReader* primary = files_.store().DataFile(1); primary && boot.firstCatalogPageId >= primary->Size() / kPageSize)
      files_.NoteFileCutShort(1, boot.firstCatalogPageId);
  // Cleared first, so that a start page from an earlier read cannot linger. It stays empty when
  // the page is not a boot page or names page 0, and the user-page claims and the system table
  // maps are then handed an empty start.
  firstCatalogPage_ = {};
  if (boot.pageType == kBootPageType && boot.firstCatalogPageId != 0)
    firstCatalogPage_ = {boot.firstCatalogFileId, boot.firstCatalogPageId};
  AppState& app = this->app();
  app.m_version.current = boot.currentVersion;
  app.m_version.creation = boot.creationVersion;
  app.m_nDatabaseCollationId = boot.collationId;
  // The collation id is stored even from a page of the wrong type; this flag is what tells that it
  // was not really read.
  app.m_bCollationNotRead = boot.pageType != kBootPageType;
  app.m_strCollationName = CollationName(boot.collationId);
  files_.store().Keep(page);
  // Set only on success. ReadSystemCatalog goes by it to tell a file read again from one newly
  // opened.
  files_.m_bBootPageRead = 1;
  return Status::Ok();
}

// Without a matching rule m_version is left as it was, so the kind stays at the kCatalogNone that
// ReadSystemCatalog put there.
int CatalogRead::ChooseCatalogKind() {
  AppState& app = this->app();
  const VersionRule* rule = FindVersionRule(app.m_version.current, app.m_version.creation);
  if (!rule) return kCatalogNone;
  ApplyVersionFlags(*rule, app.m_version);
  app.m_version.catalogKind = rule->kind;
  return rule->kind;
}

int CatalogRead::AskCatalogKind() {
  DatabaseVersion& version = app().m_version;
  // The log keeps the question and its answer: what the file was read as rests on them.
  reporter().AddLogLine("Version asked : the boot page names version " + std::to_string(version.current) +
                            " (created by " + std::to_string(version.creation) + "), which this program does not know",
                        false);
  if (!reporter().AskVersion(version)) {
    reporter().AddLogLine("Version asked : no answer was given; the file is not read", false);
    return kCatalogNone;
  }
  // While this is set, ReadSystemCatalog skips the boot page and goes by the version words already
  // held.
  version.asked = true;
  version.catalogKind = CatalogKindOfAnswer(version);
  reporter().AddLogLine(std::string("Version asked : answered; the file is read with the catalog of ") +
                            (version.catalogKind == CATALOG_2005 ? "SQL Server 2005 and later" : "SQL Server 7.0/2000"),
                        false);
  return version.catalogKind;
}

// Returns 1 when a catalog was read, else 0. A 0 has three causes: a stop request (silent), a
// version question left unanswered (logged only), and a failed read (m_bCatalogReadFailed set, a
// log line and a message).
int CatalogRead::ReadSystemCatalog() {
  AppState& app = this->app();
  app.m_version.catalogKind = kCatalogNone;
  app.m_bHasFileStream = 0;
  // A new engine is a newly opened file: an answer to the version question given for
  // another file does not apply to this one. A file read again finds its version anew.
  if (!files_.m_bBootPageRead)
    app.m_version.ForgetFile();
  else
    app.m_version.ForgetUnchosen();
  // Has to come before the boot page is read, or a failure now could be blamed on trouble met in
  // an earlier read.
  files_.ForgetReadTrouble();

  // A stop request is the user's wish and no failure, so it is tested before the failure flag is
  // set or anything is shown.
  auto notRead = [&] {
    if (app.StopRequested()) return 0;
    app.m_bCatalogReadFailed = 1;
    const NotReadTexts texts = CatalogNotReadTexts(files_.readTrouble());
    reporter().AddLogLine(texts.log, false);
    reporter().ShowMessage("", texts.message);
    return 0;
  };

  // A version that was answered or chosen stands: reading the boot page would overwrite it with
  // the file's own words.
  if (!app.m_version.asked && !app.m_version.chosenByUser) {
    Status st = ReadBootPage();
    if (!st.ok()) {
      ReportDamage(st.message());
      return notRead();
    }
  }
  int kind = ChooseCatalogKind();
  if (kind != kCatalogNone) {
    // Both readers also return 0 when they meet no object of a kind they list, and that is told as
    // a catalog not read.
    int read = kind == CATALOG_2005 ? ReadCatalog2005() : ReadCatalog2000();
    return read ? 1 : notRead();
  }

  // No notRead here: AskCatalogKind has already logged that no answer came.
  if (AskCatalogKind() == kCatalogNone) return 0;
  int read = app.m_version.catalogKind == CATALOG_2005 ? ReadCatalog2005() : ReadCatalog2000();
  // chosenByUser is cleared on success, stop and failure alike, so the choice serves this one
  // read.
  if (read || app.StopRequested()) {
    app.m_version.chosenByUser = false;
    return read ? 1 : 0;
  }
  notRead();
  app.m_version.chosenByUser = false;
  return 0;
}

void CatalogRead::EmptyFilesCatalog() { files_.SetCatalog(Catalog()); }

// The page lists go into catalog_ before it is handed over, because the files object receives only
// the catalog. The exchanges leave the three lists and catalog_ empty, so a reader called
// afterwards finds no text pages and no tables.
void CatalogRead::GiveFilesCatalog() {
  catalog_.m_arrModuleTextPages = std::exchange(pages_.moduleTexts, {});
  catalog_.m_arrForeignKeyPages2000 = std::exchange(pages_.foreignKeys2000, {});
  catalog_.m_arrForeignKeyPages2005 = std::exchange(pages_.foreignKeys2005, {});
  files_.SetCatalog(std::exchange(catalog_, Catalog()));
}

namespace {
// Adds behind what the list already holds and looks for no duplicates: running a reader twice
// lists its finds twice.
template <typename T>
void Append(std::vector<T>& list, std::vector<T> found) {
  list.insert(list.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}
bool Reads2000Catalog(const AppState& app) {
  return app.m_version.catalogKind == CATALOG_2000 || !app.m_version.sql2005Plus;
}
}  // namespace

int CatalogRead::ScanDataFiles2000() { return ScanDataFiles(false); }
int CatalogRead::ScanDataFiles2005() { return ScanDataFiles(true); }

// Replaces pages_ as a whole. The result is whether the scan found anything, which ReadCatalog2000
// tests and ReadCatalog2005 ignores, leaving the verdict to the object rows.
int CatalogRead::ScanDataFiles(bool is2005) {
  // The pages the user units' maps claim are read by the row read alone: the scan passes
  // over them, so that each page of the file is read once.
  const PageClaims claims = ClaimUserPages(files_, firstCatalogPage_, is2005);
  PageScan scan = ScanDataFilePages(files_, is2005, &claims);
  pages_ = std::move(scan.systemPages);
  return scan.found;
}

// The secondary files must be found first, so that the scan covers them too.
int CatalogRead::ReadCatalog2005() {
  files_.FindSecondaryDataFiles();
  if (app().StopRequested()) return 0;
  ScanDataFiles2005();
  if (app().StopRequested()) return 0;
  return ReadCatalogObjects2005();
}

// The order is fixed by what each reader needs: schemas before objects, since tables are named by
// them; objects before columns; allocation units before rowsets. The result is settled by the
// object rows, but a stop request at a later check still gives 0.
int CatalogRead::ReadCatalogObjects2005() {
  const AppState& app = this->app();
  reporter().AddLogLine(kCatalogReadLine2005, false);
  // The system tables' maps decide which of their pages are live before any row is read.
  std::vector<SystemTableMap> maps = SystemTableMaps2005(files_, firstCatalogPage_, app.m_version.sql2008Plus, pages_.allocUnits);
  TakeSystemTableMaps(files_, maps, pages_, false);
  // A stop request ends the read at once.
  auto stopped = [&] { return app.StopRequested(); };
  Append(catalog_.m_listPrincipalNames, ReadPrincipalNames(files_, pages_.principals));
  if (stopped()) return 0;
  Append(catalog_.m_listSchemaNames, ReadSchemaNames(files_, pages_.schemas));
  if (stopped()) return 0;
  ObjectRowIds objectRows;
  const int found = ReadObjectRows2005(files_, pages_.objects, objectRows, catalog_);
  if (stopped()) return 0;
  // Gathers what is learned of lost columns across ReadColumns2005, ReadRowsetColumns and, before
  // 2008, ReadColumnOffsets2005. It is counted only after the last of them.
  ColumnLoss columnLoss;
  ReadColumns2005(files_, pages_.columns, objectRows, columnLoss, catalog_);
  if (stopped()) return 0;
  AllocationUnitRows units = ReadAllocationUnits(files_, pages_.allocUnits);
  CheckSystemTablePages(files_, maps, pages_);
  const UnlistedOwnerRows unlisted =
      ReadRowsets(files_, pages_.rowsets, pages_.rowsetColumns, units, objectRows, catalog_);
  ReadRowsetColumns(files_, pages_.rowsetColumns, columnLoss, catalog_);
  if (!app.m_version.sql2008Plus) ReadColumnOffsets2005(files_, pages_.columnOffsets, columnLoss, catalog_);
  CountDamagedColumns(columnLoss);
  catalog_.RemoveDuplicateTables();
  catalog_.RemoveDuplicateColumns();
  // A column row met twice counted twice; the count follows the columns kept.
  for (auto& t : catalog_.m_listTables) t->m_nColumnCount = int32_t(t->m_listColumns.size());
  if (stopped()) return 0;
  // These reports compare owners named by other rows with objectRows, so they wait until the
  // object, rowset and duplicate steps are done.
  ReportTablesWithoutObjectRow(files_, objectRows, unlisted, catalog_);
  ReportIndexedTablesWithoutObjectRow(files_, pages_.indexes2005, objectRows, unlisted, catalog_);
  CountObjectsOfUnknownKind(objectRows, catalog_);
  return found;
}

int CatalogRead::ReadCatalog2000() {
  const AppState& app = this->app();
  files_.FindSecondaryDataFiles();
  if (app.StopRequested()) return 0;
  if (!ScanDataFiles2000()) return 0;
  if (app.StopRequested()) return 0;
  return ReadCatalogObjects2000();
}

// Unlike the 2005 reader, a stop request after the object rows returns their result, so a 1 may
// come with a catalog that is only partly filled.
int CatalogRead::ReadCatalogObjects2000() {
  const AppState& app = this->app();
  reporter().AddLogLine(kCatalogReadLine2000, false);
  // Here the maps come from the index rows, where the 2005 reader takes them from the allocation
  // units.
  std::vector<SystemTableMap> maps = SystemTableMaps2000(files_, firstCatalogPage_, pages_.indexes);
  TakeSystemTableMaps(files_, maps, pages_, true);
  ObjectRowIds objectRows;
  int result = ReadObjectRows2000(files_, pages_.objects, objectRows, catalog_);
  if (app.StopRequested()) return result;
  ColumnLoss columnLoss;
  ReadColumns2000(files_, pages_.columns, objectRows, SystemTypesOfTypeIds2000(files_, pages_.types), columnLoss,
                  catalog_);
  if (app.StopRequested()) return result;
  // damagedIndexRows_ is shared with ReadIndexDefinitions2000, which walks the same index pages
  // later, so this step must run first.
  const UnlistedOwnerRows unlisted =
      ReadIndexes2000(files_, pages_.indexes, objectRows, damagedIndexRows_, catalog_);
  CheckSystemTablePages(files_, maps, pages_);
  catalog_.RemoveDuplicateTablesAndColumns();
  // A column row met twice (a stale copy of a page) leaves one column; keep the count true.
  for (auto& t : catalog_.m_listTables) t->m_nColumnCount = int32_t(t->m_listColumns.size());
  if (app.StopRequested()) return result;
  ReportTablesWithoutObjectRow(files_, objectRows, unlisted, catalog_);
  CountObjectsOfUnknownKind(objectRows, catalog_);
  return result;
}

// The return value tells the layout, not success: 0 for the 2005 type rows, 1 for the 2000 ones.
int CatalogRead::ReadUserTypes() {
  if (Reads2000Catalog(app())) return ReadUserTypes2000();
  catalog_.m_bUserTypesRead = true;
  Append(catalog_.m_listUserTypes, ReadUserTypes2005(files_, pages_.types, catalog_));
  return 0;
}

int CatalogRead::ReadUserTypes2000() {
  catalog_.m_bUserTypesRead = true;
  // The mq:: is needed: inside the class the bare name finds the member function, which hides the
  // free one.
  Append(catalog_.m_listUserTypes, mq::ReadUserTypes2000(files_, pages_.types, catalog_));
  return 1;
}

void CatalogRead::ReadExtendedProperties() {
  Append(catalog_.m_listExtProperties, mq::ReadExtendedProperties(files_, pages_.extProperties, false));
}

void CatalogRead::ReadExtendedProperties2() {
  Append(catalog_.m_listExtProperties, mq::ReadExtendedProperties(files_, pages_.extProperties2, true));
}

// indexColumns_ outlives the call, so index-column rows walked here are not walked again by
// ReadIndexStats2005. Both methods set the page pointers, so either may be the first to need them;
// they point into pages_ and hold only as long as this object.
void CatalogRead::ReadKeyIndexes2005() {
  indexColumns_->rowsetPages = &pages_.rowsets;
  indexColumns_->rowsetColumnPages = &pages_.rowsetColumns;
  mq::ReadKeyIndexes2005(files_, pages_.indexes2005, pages_.indexes, *indexColumns_, catalog_);
}

void CatalogRead::ReadIndexStats2005() {
  indexColumns_->rowsetPages = &pages_.rowsets;
  indexColumns_->rowsetColumnPages = &pages_.rowsetColumns;
  Append(catalog_.m_listIndexNames,
         mq::ReadIndexStats2005(files_, pages_.indexes2005, pages_.indexes, *indexColumns_, catalog_));
  // Comes after the index rows are read, because it counts only the indexes that those rows and
  // the constraints have not accounted for.
  ReportIndexesWithoutIndexRow2005(files_, pages_.rowsets, pages_.indexes2005, catalog_);
}

void CatalogRead::ReadIndexDefinitions2000() {
  mq::ReadIndexDefinitions2000(files_, pages_.indexes, damagedIndexRows_, catalog_);
}

// The flag is set before either layout is read, so it means the reading was begun, even if no text
// is found. The 2005 reader matches texts to the objects in catalog_, which must be listed by
// then.
void CatalogRead::AssembleModuleTexts() {
  catalog_.m_bModuleTextsRead = true;
  if (Reads2000Catalog(app())) return AssembleModuleTexts2000();
  ModuleTextRows found = ReadModuleTexts2005(files_, pages_.moduleTexts, catalog_);
  Append(catalog_.m_listModuleTexts, std::move(found.texts));
  Append(catalog_.m_listSequenceDefs, std::move(found.sequences));
  Append(catalog_.m_listSynonymDefs, std::move(found.synonyms));
}

void CatalogRead::AssembleModuleTexts2000() {
  Append(catalog_.m_listModuleTexts, ReadModuleTexts2000(files_, pages_.moduleTexts, catalog_));
}

// To be called before GiveFilesCatalog, which empties catalog_ and these three page lists.
OpenedDatabase CatalogRead::opened() {
  return OpenedDatabase(files_, catalog_, pages_.moduleTexts, pages_.foreignKeys2000, pages_.foreignKeys2005);
}

// The reader lives for this call only, so what is to outlast it has to end up in files.
int ReadSystemCatalogInto(DatabaseFiles& files) {
  CatalogRead read(files);
  return read.ReadIntoFiles([&] { return read.ReadSystemCatalog(); });
}

}  // namespace mq
