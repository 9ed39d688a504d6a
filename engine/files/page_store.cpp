/*
 * Fetches pages by file and page number, opening data files on first use and keeping chosen pages
 * in memory. A read finds its file's reader first, then copies a held page or reads from the file,
 * and the listener decides whether a good read is kept. Header lookups fall back on that same
 * path, while the PFS queries consult held pages only and never cause a read.
 */
#include "engine/files/page_store.h"

#include <chrono>
#include <thread>

#include "engine/page/pfs_page.h"

namespace mq {

namespace {
// The file id sits above the 32 page bits, so keys cannot collide: file 1, page 8 gives
// 0x100000008.
uint64_t PageKey(uint16_t fileId, uint32_t pageId) { return (uint64_t(fileId) << 32) | pageId; }
}  // namespace

PageStore::PageStore(const AppState& app, FileOpener opener, Listener& listener)
    : app_(app), opener_(std::move(opener)), listener_(listener),
      retryPause_([] { std::this_thread::sleep_for(std::chrono::seconds(1)); }) {}

bool PageStore::OpenPrimary() {
  primary_.reset();
  verdicts_.Forget();
  Status st;
  for (int attempt = 1;; ++attempt) {
    primary_ = opener_(app_.m_strFilePath, &st);
    if (primary_) return true;
    // Six tries with five pauses between them, so about five seconds of waiting with the default
    // pause.
    if (attempt == 6) return false;
    retryPause_();
  }
}

void PageStore::ClosePrimary() { primary_.reset(); }

// The store owns the returned reader; closing its file leaves the pointer dangling.
FileReader* PageStore::DataFile(uint16_t fileId) {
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
  // Remembered so later reads fail at once, until CloseDataFiles clears it.
  filesFailed_[fileId] = true;
  return nullptr;
}

void PageStore::CloseDataFiles() {
  files_.clear();
  filesFailed_.clear();
}

Status PageStore::ReadPage(uint16_t fileId, uint32_t pageId, Page* out, bool* fileEnds) {
  if (fileEnds) *fileEnds = false;
  FileReader* f = DataFile(fileId);
  if (!f) {
    listener_.ReadFailed();
    return Status::IoError(PageName(fileId, pageId) + ": data file " + std::to_string(fileId) + " cannot be opened");
  }
  out->fileId = fileId;
  out->pageId = pageId;
  // A held page's check is the one taken on its read.
  if (const Page* held = CachedPage(fileId, pageId)) {
    *out = *held;
    return Status::Ok();
  }
  const Status st = ReadPageBytes(*f, fileId, pageId, out->bytes, &out->header, fileEnds, &verdicts_);
  if (!st.ok()) listener_.ReadFailed();
  else if (listener_.KeepRead(out->header)) Keep(*out);
  return st;
}

// Returns null if the page was marked by KeepUnread, since the existing null entry is left in
// place.
const Page* PageStore::Keep(const Page& page) {
  // A page held unread stays so.
  auto [it, added] = held_.try_emplace(PageKey(page.fileId, page.pageId));
  if (added) it->second = std::make_unique<Page>(page);
  return it->second.get();
}

// Holds then reports true but CachedPage gives null, so ReadPage still goes to the file. A copy
// held before is freed, ending pointers to it.
void PageStore::KeepUnread(uint16_t fileId, uint32_t pageId) { held_[PageKey(fileId, pageId)] = nullptr; }

bool PageStore::Holds(uint16_t fileId, uint32_t pageId) const { return held_.count(PageKey(fileId, pageId)) != 0; }

const Page* PageStore::CachedPage(uint16_t fileId, uint32_t pageId) const {
  auto it = held_.find(PageKey(fileId, pageId));
  return it == held_.end() ? nullptr : it->second.get();
}

Status PageStore::ReadPageHeader(uint16_t fileId, uint32_t pageId, PageHeader* out) {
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
  // Reported even when the read failed.
  if (fileEnds) listener_.FileEndsAt(fileId, pageId);
  if (st.ok()) *out = page.header;
  return st;
}

void PageStore::NotePageHeader(uint16_t fileId, uint32_t pageId, const PageHeader& header) {
  pageHeaders_[PageKey(fileId, pageId)] = header;
}

std::optional<uint8_t> PageStore::PfsByte(uint16_t fileId, uint32_t pageId) const {
  const Page* held = CachedPage(fileId, PfsPageOf(pageId));
  PfsPage pfs;
  if (!held || !TrustedPfsPage(*held, &pfs).ok()) return std::nullopt;
  return pfs.Of(pageId);
}

bool PageStore::PageMarkedFree(uint16_t fileId, uint32_t pageId) const {
  const std::optional<uint8_t> b = PfsByte(fileId, pageId);
  // An unknown PFS byte yields false, so false does not prove the page is allocated.
  return b && !(*b & kPfsAllocated);
}

}  // namespace mq
