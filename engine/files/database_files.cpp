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
uint64_t PageKey(uint16_t fileId, uint32_t pageId) { return (uint64_t(fileId) << 32) | pageId; }
}  // namespace

DatabaseFiles::DatabaseFiles(AppState& app, Reporter& reporter, FileOpener opener)
    : app_(app), reporter_(&reporter), opener_(std::move(opener)),
      retryPause_([] { std::this_thread::sleep_for(std::chrono::seconds(1)); }),
      catalog_(std::make_unique<Catalog>()) {}

DatabaseFiles::~DatabaseFiles() = default;

int DatabaseFiles::ReopenPrimaryFile() {
  m_bPrimaryFileOpen = 0;
  primary_.reset();
  verdicts_.Forget();
  Status st;
  for (int attempt = 1;; ++attempt) {
    primary_ = opener_(app_.m_strFilePath, &st);
    if (primary_) break;
    if (attempt == 6) return 0;
    retryPause_();
  }
  m_bPrimaryFileOpen = 1;
  return 1;
}

void DatabaseFiles::ClosePrimaryFile() {
  if (!m_bPrimaryFileOpen) return;
  primary_.reset();
  m_bPrimaryFileOpen = 0;
}

int DatabaseFiles::DetectDatabaseVersion(AppState& app, const std::string& path, const FileOpener& opener,
                                            const std::function<void()>& pause) {
  std::unique_ptr<FileReader> file;
  for (int attempt = 1;; ++attempt) {
    Status st;
    file = opener(path, &st);
    if (file) break;
    if (attempt == 6) return 0;
    if (pause) pause(); else std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  uint8_t words[4] = {};
  size_t got = 0;
  Status st = file->Read(uint64_t(kBootPageId) * kPageSize + kBootCurrentVersionOffset, sizeof words, words, &got);
  if (!st.ok() || got < 2) {
    // No boot page: the file is too short or unreadable there; no label.
    app.m_version.detectedLabel.clear();
    return 0;
  }
  ApplyDetectedVersion(static_cast<uint16_t>(words[0] | (words[1] << 8)), app.m_version);
  return 1;
}

FileReader* DatabaseFiles::DataFile(uint16_t fileId) {
  if (fileId == 1 && primary_) return primary_.get();
  auto it = files_.find(fileId);
  if (it != files_.end()) return it->second.get();
  if (filesFailed_.count(fileId)) return nullptr;
  for (const auto& f : app_.m_arrDataFiles) {
    if (f.m_wFileId != fileId) continue;
    Status st;
    auto reader = opener_(f.m_strDataFilePath, &st);
    if (!reader) break;
    FileReader* raw = reader.get();
    files_[fileId] = std::move(reader);
    return raw;
  }
  filesFailed_[fileId] = true;
  return nullptr;
}

void DatabaseFiles::CloseDataFiles() {
  files_.clear();
  filesFailed_.clear();
  unitPages_.reset();
}

const UnitPages* DatabaseFiles::PagesByUnit(const UnitPageVisit& visit, const std::function<bool(uint64_t)>& wants) {
  if (!unitPages_) {
    auto pages = std::make_unique<UnitPages>();
    if (!FindUnitPages(*this, [this] { return app_.StopRequested(); }, visit, wants, scanFilings_.get(), pages.get()))
      return nullptr;
    unitPages_ = std::move(pages);
  }
  return unitPages_.get();
}

void DatabaseFiles::SetOpener(FileOpener opener) {
  opener_ = std::move(opener);
  verdicts_.Forget();
  scanFilings_.reset();
}

void DatabaseFiles::SetScanFilings(std::unique_ptr<ScanFilings> filings) { scanFilings_ = std::move(filings); }

Status DatabaseFiles::ReadPage(uint16_t fileId, uint32_t pageId, Page* out, bool* fileEnds) {
  if (fileEnds) *fileEnds = false;
  FileReader* f = DataFile(fileId);
  if (!f) {
    Hushed();
    return Status::IoError(PageName(fileId, pageId) + ": data file " + std::to_string(fileId) + " cannot be opened");
  }
  out->fileId = fileId;
  out->pageId = pageId;
  // A page already held (the boot page, page 0, PFS and IAM pages, the system tables'
  // pages) is not read again: the files do not change while they are open, and its check
  // is the one taken on its read.
  if (const Page* held = CachedPage(fileId, pageId)) {
    *out = *held;
    return Status::Ok();
  }
  const Status st = ReadPageBytes(*f, fileId, pageId, out->bytes, &out->header, fileEnds, &verdicts_);
  // A look ahead that meets a page it cannot read is not relied on.
  if (!st.ok()) Hushed();
  else if (hushed_ && hushKeep_ && hushKeep_(out->header)) CacheCatalogPage(*out);
  return st;
}

const Page* DatabaseFiles::CatalogPage(const StructFilePages& addr, std::string* checkLine) {
  auto note = [&](const Page& page) {
    if (!checkLine) return void(NotePageCheck(page.fileId, page.pageId, page.header.check));
    PageFailsCheck(page.fileId, page.pageId, page.header.check, checkLine);
  };
  uint64_t key = PageKey(addr.m_wFileId, addr.PageId());
  auto it = catalogPages_.find(key);
  if (it != catalogPages_.end()) {
    // A page the scan kept is checked when a reader first takes it.
    if (const Page* held = it->second.get()) note(*held);
    return it->second.get();
  }
  auto page = std::make_unique<Page>();
  bool fileEnds = false;
  Status st = ReadPage(addr, page.get(), &fileEnds);
  if (!st.ok()) {
    if (fileEnds)
      NoteFileCutShort(addr.m_wFileId, addr.PageId());
    else
      NoteUnreadablePage(addr.m_wFileId, addr.PageId());
    ReportDamage(st.message());
    catalogPages_[key] = nullptr;
    return nullptr;
  }
  const Page* raw = page.get();
  catalogPages_[key] = std::move(page);
  note(*raw);
  return raw;
}

Status DatabaseFiles::ReadPageHeader(uint16_t fileId, uint32_t pageId, PageHeader* out) {
  if (const Page* held = CachedPage(fileId, pageId)) {
    *out = held->header;
    return Status::Ok();
  }
  auto it = pageHeaders_.find(PageKey(fileId, pageId));
  if (it != pageHeaders_.end()) {
    *out = it->second;
    return Status::Ok();
  }
  Page page;
  bool fileEnds = false;
  Status st = ReadPage(fileId, pageId, &page, &fileEnds);
  if (fileEnds) NoteFileCutShort(fileId, pageId);
  if (st.ok()) *out = page.header;
  return st;
}

void DatabaseFiles::NotePageHeader(uint16_t fileId, uint32_t pageId, const PageHeader& header) {
  pageHeaders_[PageKey(fileId, pageId)] = header;
}

std::optional<uint8_t> DatabaseFiles::PfsByte(uint16_t fileId, uint32_t pageId) {
  const uint32_t pfsPageId = PfsPageOf(pageId);
  const Page* held = CachedPage(fileId, pfsPageId);
  PfsPage pfs;
  if (!held || !TrustedPfsPage(*held, &pfs).ok()) return std::nullopt;
  return pfs.Of(pageId);
}

bool DatabaseFiles::PageMarkedFree(uint16_t fileId, uint32_t pageId) {
  const std::optional<uint8_t> b = PfsByte(fileId, pageId);
  return b && !(*b & kPfsAllocated);
}

bool DatabaseFiles::CatalogPageOldCopy(uint16_t fileId, uint32_t pageId, const Page* page) {
  if (catalogPagesHeld_.pages.count(PageKey(fileId, pageId))) return false;
  UnmappedFacts f;
  f.pfs = PfsSaysOf(PfsByte(fileId, pageId));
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

void DatabaseFiles::CacheCatalogPage(const Page& page) {
  uint64_t key = PageKey(page.fileId, page.pageId);
  if (!catalogPages_.count(key)) catalogPages_[key] = std::make_unique<Page>(page);
}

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

bool DatabaseFiles::Hushed() {
  if (hushed_) hushDoubted_ = true;
  return hushed_;
}

void DatabaseFiles::KeepScanLines(bool keep) { keepScanLines_ = keep; }

bool DatabaseFiles::PageFailsCheck(uint16_t fileId, uint32_t pageId, PageCheck check, std::string* firstName,
                                   const PfsLookup& pfs) {
  if (!CheckFails(check)) return false;
  if (PfsPageOf(pageId) != pageId) {
    std::optional<uint8_t> b = pfs ? pfs(fileId, pageId) : std::nullopt;
    if (!b) b = PfsByte(fileId, pageId);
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
  const FileReader* f = DataFile(fileId);
  if (f) pageId = std::min(pageId, int64_t(f->Size() / kPageSize));
  readTrouble_.cutShortAt = PageName(fileId, pageId);
  if (auto it = headerPages_.find(fileId); f && it != headerPages_.end() && it->second > f->Size() / kPageSize)
    readTrouble_.cutFileHeaderPages = it->second;
}

void DatabaseFiles::NoteUnreadablePage(uint16_t fileId, int64_t pageId) {
  if (Hushed()) return;
  if (readTrouble_.unreadablePage.empty()) readTrouble_.unreadablePage = PageName(fileId, pageId);
}

void DatabaseFiles::SetCatalog(Catalog catalog) { *catalog_ = std::move(catalog); }

}  // namespace mq
