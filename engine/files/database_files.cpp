/*
 * Opens the primary file, finds the database's version, hands out its pages and keeps account of
 * the damage met on the way. Pages come through store_; a failed read or page check is noted here
 * in sets, counters and lines, and the reporter gets the text. While hushed, the noting and
 * reporting methods leave nothing but a mark that something was held back. failedMutex_ guards the
 * sets of failed and named pages and the kept lines, and is released before the reporter is
 * called.
 */
#include "engine/files/database_files.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_set>

#include "engine/catalog.h"
#include "engine/files/page_units.h"
#include "engine/page/boot_page.h"
#include "engine/page/page_membership.h"
#include "engine/page/pfs_page.h"
#include "platform/connection.h"

namespace mq {

namespace {
constexpr int kMaxDamageReports = 200;
// The file id sits above the 32 bits of the page number, so two pages cannot share a key: page
// 3:40 gives 3 * 4294967296 + 40 = 12884901928.
uint64_t PageKey(uint16_t fileId, uint32_t pageId) { return (uint64_t(fileId) << 32) | pageId; }
}  // namespace

DatabaseFiles::DatabaseFiles(AppState& app, Reporter& reporter, FileOpener opener)
    : app_(app), reporter_(&reporter), store_(app, std::move(opener), *this), catalog_(std::make_unique<Catalog>()) {}

DatabaseFiles::~DatabaseFiles() = default;

int DatabaseFiles::ReopenPrimaryFile() {
  m_bPrimaryFileOpen = store_.OpenPrimary() ? 1 : 0;
  return m_bPrimaryFileOpen;
}

void DatabaseFiles::ClosePrimaryFile() {
  if (!m_bPrimaryFileOpen) return;
  store_.ClosePrimary();
  m_bPrimaryFileOpen = 0;
}

namespace {
// The label and flags from the boot page's version words (at their place), else no label:
// the file is too short or unreadable there.
int DetectVersionFrom(ByteView words, AppState& app) {
  ByteReader r(words);
  const uint16_t current = r.U16();
  if (!r.ok()) {
    app.m_version.detectedLabel.clear();
    return 0;
  }
  ApplyDetectedVersion(current, app.m_version);
  return 1;
}

// Reads just the version words from their place in the boot page, for when the whole page is not
// wanted or cannot be read. A failed read passes on an empty view, which clears the label.
int DetectVersionAt(FileReader& file, AppState& app) {
  uint8_t words[4] = {};
  size_t got = 0;
  Status st = file.Read(uint64_t(kBootPageId) * kPageSize + kBootCurrentVersionOffset, sizeof words, words, &got);
  return DetectVersionFrom(ByteView(words, st.ok() ? got : 0), app);
}
}  // namespace

// Tries to open the file six times with a pause between tries, by default one second, then returns
// 0 and leaves app.m_version as it was. If boot is given, the whole boot page is read and handed
// over; should that read fail, the version words alone are tried and boot stays empty.
int DatabaseFiles::DetectDatabaseVersion(AppState& app, const std::string& path, const FileOpener& opener,
                                            const std::function<void()>& pause, std::unique_ptr<Page>* boot) {
  if (boot) boot->reset();
  std::unique_ptr<FileReader> file;
  for (int attempt = 1;; ++attempt) {
    Status st;
    file = opener(path, &st);
    if (file) break;
    if (attempt == 6) return 0;
    if (pause) pause(); else std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (boot) {
    auto page = std::make_unique<Page>();
    if (ReadPageBytes(*file, 1, kBootPageId, page->bytes, &page->header).ok()) {
      page->fileId = 1;
      page->pageId = kBootPageId;
      *boot = std::move(page);
      return DetectVersionFrom((*boot)->view().From(kBootCurrentVersionOffset), app);
    }
  }
  return DetectVersionAt(*file, app);
}

int DatabaseFiles::DetectPrimaryVersion() {
  if (!m_bPrimaryFileOpen && !ReopenPrimaryFile()) return 0;
  std::unique_ptr<Page> boot;
  const int read = DetectDatabaseVersion(app_, app_.m_strFilePath, store_.opener(), {}, &boot);
  if (boot) store_.Keep(*boot);
  return read;
}

// Borrows the file search for its paths alone. The primary comes first, and is the whole answer if
// that file is not open.
std::vector<std::string> DatabaseFiles::DataFilePaths() {
  std::vector<std::string> paths = {app_.m_strFilePath};
  if (!m_bPrimaryFileOpen) return paths;
  Hush(true);
  FindSecondaryDataFiles();
  Hush(false);
  for (const StructNDFFile& f : app_.m_arrDataFiles)
    if (f.m_wFileId != 1) paths.push_back(f.m_strDataFilePath);
  // The scan lists the files itself, and logs what this pass met on their pages.
  app_.m_arrDataFiles.clear();
  headerPages_.clear();
  return paths;
}

void DatabaseFiles::CloseDataFiles() {
  store_.CloseDataFiles();
  unitPages_.reset();
}

// The map is built once and kept until CloseDataFiles, so visit and wants count just on the call
// that builds it. A walk that does not finish keeps nothing and gives nullptr; the next call
// starts again.
const UnitPages* DatabaseFiles::PagesByUnit(const UnitPageVisit& visit, const std::function<bool(uint64_t)>& wants) {
  if (!unitPages_) {
    auto pages = std::make_unique<UnitPages>();
    if (!FindUnitPages(*this, [this] { return app_.StopRequested(); }, visit, wants, scanFilings_.get(), pages.get()))
      return nullptr;
    unitPages_ = std::move(pages);
  }
  return unitPages_.get();
}

// Drops the scan filings along with the old opener, so SetScanFilings has to be called after this,
// and before PagesByUnit builds its map.
void DatabaseFiles::SetOpener(FileOpener opener) {
  store_.SetOpener(std::move(opener));
  scanFilings_.reset();
}

void DatabaseFiles::SetScanFilings(std::unique_ptr<ScanFilings> filings) { scanFilings_ = std::move(filings); }

// The page returned is held by store_; nullptr means it could not be read. A failing check does
// not withhold the page: without checkLine the failure is logged at once, with it the text goes to
// the caller.
const Page* DatabaseFiles::CatalogPage(const StructFilePages& addr, std::string* checkLine) {
  auto note = [&](const Page& page) {
    if (!checkLine) return void(NotePageCheck(page.fileId, page.pageId, page.header.check));
    PageFailsCheck(page.fileId, page.pageId, page.header.check, checkLine);
  };
  if (store_.Holds(addr.m_wFileId, addr.PageId())) {
    // A page the scan kept is checked when a reader first takes it.
    const Page* held = store_.CachedPage(addr.m_wFileId, addr.PageId());
    if (held) note(*held);
    return held;
  }
  Page page;
  bool fileEnds = false;
  Status st = store_.ReadPage(addr, &page, &fileEnds);
  if (!st.ok()) {
    if (fileEnds)
      NoteFileCutShort(addr.m_wFileId, addr.PageId());
    else
      NoteUnreadablePage(addr.m_wFileId, addr.PageId());
    ReportDamage(st.message());
    // Remembers the failure, so that a later call ends in the Holds branch instead of reading and
    // reporting the page again.
    store_.KeepUnread(addr.m_wFileId, addr.PageId());
    return nullptr;
  }
  const Page* held = store_.Keep(page);
  note(*held);
  return held;
}

// True when the page is outside the held catalog pages and the facts gathered here do not show it
// to be the unit's own. A page that could not be read is judged by its PFS byte, without any
// header facts.
bool DatabaseFiles::CatalogPageOldCopy(uint16_t fileId, uint32_t pageId, const Page* page) {
  if (catalogPagesHeld_.pages.count(PageKey(fileId, pageId))) return false;
  UnmappedFacts f;
  f.pfs = PfsSaysOf(store_.PfsByte(fileId, pageId));
  f.read = page != nullptr;
  f.allocatedImages = false;
  if (page) {
    const PageHeader& h = page->header;
    const uint64_t owner = catalogPagesHeld_.ownersByObjectId ? h.objectId : h.unitId();
    f.mapRead = catalogPagesHeld_.owners.count(owner) > 0;
    const auto [first, last] = catalogPagesHeld_.mapped.equal_range(PageKey(fileId, pageId));
    f.inThatMap = std::any_of(first, last, [&](const auto& m) { return m.second == owner; });
    f.atOwnPlace = AtItsOwnPlace(h, fileId, pageId);
    f.namedPlaceLive = catalogPagesHeld_.pages.count(PageKey(h.fileId, h.pageId)) > 0;
  }
  return StandOfUnmappedPage(f) != UnmappedPage::kTheUnits;
}

// The first 200 reports are logged, the 201st puts one closing notice in the log and later ones
// are silent, while damageReports_ goes on counting them.
void DatabaseFiles::ReportDamage(const std::string& what) {
  if (Hushed()) return;
  ++damageReports_;
  ++cappedReports_;
  if (cappedReports_ <= kMaxDamageReports) {
    KeepScanLine("Damaged data skipped: " + what);
    reporter_->AddLogLine("Damaged data skipped: " + what, false);
  } else if (cappedReports_ == kMaxDamageReports + 1) {
    reporter_->AddLogLine("Damaged data skipped: further reports of this task are not logged", false);
  }
}

// Neither counts towards the cap of ReportDamage nor is stopped by it.
void DatabaseFiles::ReportTableDamage(const std::string& what) {
  if (Hushed()) return;
  ++damageReports_;
  KeepScanLine("Damaged data skipped: " + what);
  reporter_->AddLogLine("Damaged data skipped: " + what, false);
}

void DatabaseFiles::KeepScanLine(const std::string& line) {
  if (!keepScanLines_) return;
  std::lock_guard<std::mutex> lock(failedMutex_);
  scanLines_.push_back(line);
}

// Asking has an effect: during a hush it marks that something was held back, so call it just where
// there is something to report.
bool DatabaseFiles::Hushed() {
  if (hushed_) hushDoubted_ = true;
  return hushed_;
}

void DatabaseFiles::KeepScanLines(bool keep) { keepScanLines_ = keep; }

bool DatabaseFiles::PageFailsCheck(uint16_t fileId, uint32_t pageId, PageCheck check, std::string* firstName,
                                   const PfsLookup& pfs) {
  if (!CheckFails(check)) return false;
  // A page whose PFS byte says it is not allocated does not count as failing; if no byte can be
  // had, the failure stands. A page that is its own PFS page skips this test.
  if (PfsPageOf(pageId) != pageId) {
    std::optional<uint8_t> b = pfs ? pfs(fileId, pageId) : std::nullopt;
    if (!b) b = store_.PfsByte(fileId, pageId);
    if (b && !(*b & kPfsAllocated)) return false;
  }
  if (Hushed()) return true;
  std::lock_guard<std::mutex> lock(failedMutex_);
  failedPages_.insert(PageKey(fileId, pageId));
  if (firstName && namedPages_.insert(PageKey(fileId, pageId)).second) *firstName = PageCheckText(fileId, pageId, check);
  return true;
}

bool DatabaseFiles::NotePageCheck(uint16_t fileId, uint32_t pageId, PageCheck check) {
  std::string name;
  const bool fails = PageFailsCheck(fileId, pageId, check, &name);
  if (!name.empty()) NameCatalogPage(fileId, pageId, FailingPageLine(name, FailingPageUse::kReadAsItIs));
  return fails;
}

void DatabaseFiles::ReportFailingPage(const std::string& line) {
  if (Hushed()) return;
  ++damageReports_;
  reporter_->AddLogLine(line, false);
}

void DatabaseFiles::NameCatalogPage(uint16_t fileId, uint32_t pageId, const std::string& line) {
  if (Hushed()) return;
  {
    std::lock_guard<std::mutex> lock(failedMutex_);
    catalogPageLines_.emplace_back(PageKey(fileId, pageId), line);
  }
  ReportFailingPage(line);
}

void DatabaseFiles::NameDamagedCatalogPage(uint16_t fileId, uint32_t pageId, const std::string& what) {
  NameCatalogPage(fileId, pageId, "Damaged data skipped: " + what);
}

// Repeats the kept lines at the head of a new log part. Catalog pages stay marked as named, since
// their lines are repeated here, while other pages may be named again.
void DatabaseFiles::StartLogPart() {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(failedMutex_);
    namedPages_.clear();
    for (const auto& [key, line] : catalogPageLines_) {
      namedPages_.insert(key);
      lines.push_back(line);
    }
    lines.insert(lines.end(), scanLines_.begin(), scanLines_.end());
  }
  for (const std::string& line : lines) ReportFailingPage(line);
}

int64_t DatabaseFiles::pagesFailingCheck() const {
  std::lock_guard<std::mutex> lock(failedMutex_);
  return int64_t(failedPages_.size());
}

void DatabaseFiles::NoteCatalogPageLost(uint16_t fileId, uint32_t pageId, const std::string& line,
                                        LostPageCost cost) {
  if (Hushed()) return;
  ++catalogPagesLost_;
  if (cost == LostPageCost::kRowsLost) NameDamagedCatalogPage(fileId, pageId, line);
  else NameCatalogPage(fileId, pageId, line);
}

// Adds a page to the lost count at most once, however often it is noted.
void DatabaseFiles::NoteCatalogPageDamaged(uint16_t fileId, uint32_t pageId) {
  if (Hushed()) return;
  const uint64_t key = PageKey(fileId, pageId);
  {
    // A page failing its check is counted among those already.
    std::lock_guard<std::mutex> lock(failedMutex_);
    if (failedPages_.count(key)) return;
  }
  if (catalogPagesDamaged_.insert(key).second) ++catalogPagesLost_;
}

void DatabaseFiles::ForgetReadTrouble() {
  // damageReports_ and cappedReports_ are left alone, so the cap on logged reports is not renewed
  // here.
  readTrouble_ = {};
  catalogPagesLost_ = 0;
  catalogPagesDamaged_.clear();
  catalogPagesHeld_ = {};
  std::lock_guard<std::mutex> lock(failedMutex_);
  failedPages_.clear();
  namedPages_.clear();
  catalogPageLines_.clear();
  scanLines_.clear();
}

void DatabaseFiles::NoteFileCutShort(uint16_t fileId, int64_t pageId) {
  if (Hushed()) return;
  if (!readTrouble_.cutShortAt.empty()) return;
  // A page past the end is named by where the file's whole pages end: that is the cut.
  const FileReader* f = store_.DataFile(fileId);
  if (f) pageId = std::min(pageId, int64_t(f->Size() / kPageSize));
  readTrouble_.cutShortAt = PageName(fileId, pageId);
  // The header's size is given just where it exceeds the whole pages present: 16 against 12 is
  // kept, 40 against 40 leaves 0.
  if (auto it = headerPages_.find(fileId); f && it != headerPages_.end() && it->second > f->Size() / kPageSize)
    readTrouble_.cutFileHeaderPages = it->second;
}

void DatabaseFiles::NoteUnreadablePage(uint16_t fileId, int64_t pageId) {
  if (Hushed()) return;
  if (readTrouble_.unreadablePage.empty()) readTrouble_.unreadablePage = PageName(fileId, pageId);
}

// Assigns into the existing object, so pointers to the catalog itself stay valid.
void DatabaseFiles::SetCatalog(Catalog catalog) { *catalog_ = std::move(catalog); }

}  // namespace mq
