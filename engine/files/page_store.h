// PageStore: the one place that reads the pages of an opened database's data files and
// knows which it holds. It owns the files' readers (the primary and the others, opened
// on first use), the verdicts of the pages' own checks, the pages held (the boot page,
// each file's page 0, the PFS pages, the IAM pages kept and the system tables' pages)
// and the headers the scan noted of pages it passed. A read of a held page is served
// from memory: the files do not change while they are open.
//
// It logs nothing: what a read meets is told to its owner (DatabaseFiles) through the
// Listener, which keeps the log, the damage accounting and the hush.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/app_state.h"
#include "engine/page/page.h"
#include "engine/page/page_verdicts.h"
#include "engine/page_address.h"
#include "platform/file_reader.h"
#include "platform/status.h"

namespace mq {

class PageStore final {
 public:
  // What the store's reads tell the engine that owns it.
  class Listener {
   public:
    // A page could not be read (or its file opened).
    virtual void ReadFailed() = 0;
    // Whether a page just read from the file is to be held (Keep).
    virtual bool KeepRead(const PageHeader& header) = 0;
    // ReadPageHeader met a page the file does not hold whole.
    virtual void FileEndsAt(uint16_t fileId, uint32_t pageId) = 0;

   protected:
    ~Listener() = default;
  };

  // app: the chosen file's path and the data files found beside it (m_arrDataFiles),
  // by which the files are opened.
  PageStore(const AppState& app, FileOpener opener, Listener& listener);
  PageStore(const PageStore&) = delete;
  PageStore& operator=(const PageStore&) = delete;

  // ---- The files --------------------------------------------------------------------
  // Opens the chosen file read-only (up to six attempts, RetryPause between them); the
  // verdicts are taken anew. True when open.
  bool OpenPrimary();
  void ClosePrimary();
  // The open reader of a data file, or nullptr (the file cannot be opened or no entry).
  FileReader* DataFile(uint16_t fileId);
  // Whether the database has a data file of that id (listed, whether it opens or not).
  bool KnownFile(uint16_t fileId) const { return app_.HasDataFile(fileId); }
  // Forgets every open data file but the primary (end of a task).
  void CloseDataFiles();
  void SetOpener(FileOpener opener) {
    opener_ = std::move(opener);
    verdicts_.Forget();
  }
  const FileOpener& opener() const { return opener_; }
  void SetRetryPause(std::function<void()> pause) { retryPause_ = std::move(pause); }
  // The verdicts of the pages' own checks, each taken once while the files are open: every
  // read of a page takes its check from here.
  PageVerdicts& verdicts() { return verdicts_; }

  // ---- Pages --------------------------------------------------------------------------
  // Reads one page of a data file (by file id) into *out with torn-page repair and
  // its header decoded; a held page is copied from memory. Short reads and missing files
  // are errors naming the page. *fileEnds, when given, tells a page the file does not
  // hold whole from a failing read.
  Status ReadPage(uint16_t fileId, uint32_t pageId, Page* out, bool* fileEnds = nullptr);
  Status ReadPage(const StructFilePages& addr, Page* out, bool* fileEnds = nullptr) {
    return ReadPage(addr.m_wFileId, addr.PageId(), out, fileEnds);
  }
  // Holds a copy of a page read (unless one is held) and returns the page held.
  const Page* Keep(const Page& page);
  // Marks a page that could not be read as held unread: CachedPage gives nullptr for it
  // and Holds true, so that it is not tried again.
  void KeepUnread(uint16_t fileId, uint32_t pageId);
  bool Holds(uint16_t fileId, uint32_t pageId) const;
  // A page held, or nullptr.
  const Page* CachedPage(uint16_t fileId, uint32_t pageId) const;
  // The header of a page: from a held page or from the scanner's note of an IAM page it
  // passed, else read from the file. IAM chains are followed by their headers alone, so
  // the scan does not read those pages a second time.
  Status ReadPageHeader(uint16_t fileId, uint32_t pageId, PageHeader* out);
  void NotePageHeader(uint16_t fileId, uint32_t pageId, const PageHeader& header);
  // The byte the page free space map keeps for a page (engine/page/pfs_page.h), or nullopt
  // when the PFS page that covers it is not held or fails its check: the page scan keeps
  // every PFS page it reads, so one it could not read, one damaged (or a file not scanned)
  // tells nothing.
  std::optional<uint8_t> PfsByte(uint16_t fileId, uint32_t pageId) const;
  // Whether the PFS marks the page free: rows on it may be old copies left behind. A
  // page whose PFS page cannot be read is not known to be free.
  bool PageMarkedFree(uint16_t fileId, uint32_t pageId) const;

 private:
  const AppState& app_;
  FileOpener opener_;
  Listener& listener_;
  std::function<void()> retryPause_;
  std::unique_ptr<FileReader> primary_;
  PageVerdicts verdicts_;
  std::unordered_map<uint16_t, std::unique_ptr<FileReader>> files_;
  std::unordered_map<uint16_t, bool> filesFailed_;
  std::unordered_map<uint64_t, std::unique_ptr<Page>> held_;  // nullptr: held unread
  std::unordered_map<uint64_t, PageHeader> pageHeaders_;
};

}  // namespace mq
