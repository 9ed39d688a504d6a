#include "engine/files/page_scanner.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/files/database_files.h"
#include "engine/files/page_units.h"
#include "engine/page/pfs_page.h"

namespace mq {
namespace {

using Member = PageList SystemTablePages::*;

constexpr int64_t kPagesPerRead = 128;  // 1 MiB per pread
constexpr int64_t kReaderThreads = 4;
// A chunk a reader, read side by side, then filed in order: 4 MiB, so that the buffer
// stays small and in the cache.
constexpr int64_t kPagesPerGroup = kReaderThreads * kPagesPerRead;
constexpr int64_t kProgressEvery = 1000;
constexpr uint8_t kIndexPageType = 2;

}  // namespace

const std::array<PageListInfo, 18>& PageLists() {
  static const std::array<PageListInfo, 18> lists = {{
      {"ExtPropertyPages", &SystemTablePages::extProperties},
      {"ExtPropertyPages2", &SystemTablePages::extProperties2},
      {"ObjectPages", &SystemTablePages::objects},
      {"TypePages", &SystemTablePages::types},
      {"ColumnPages", &SystemTablePages::columns},
      {"IndexPages", &SystemTablePages::indexes},
      {"ForeignKeyPages2000", &SystemTablePages::foreignKeys2000},
      {"ModuleTextPages", &SystemTablePages::moduleTexts},
      {"RowsetColumnPages", &SystemTablePages::rowsetColumns},
      {"RowsetPages", &SystemTablePages::rowsets},
      {"AllocUnitPages", &SystemTablePages::allocUnits},
      {"Object13Pages", &SystemTablePages::columnOffsets},
      {"IndexPages2005", &SystemTablePages::indexes2005},
      {"Object10Pages", &SystemTablePages::object10},
      {"Object8Pages", &SystemTablePages::object8},
      {"SchemaPages", &SystemTablePages::schemas},
      {"RolePages", &SystemTablePages::principals},
      {"ForeignKeyPages2005", &SystemTablePages::foreignKeys2005},
  }};
  return lists;
}

std::vector<Member> PageLists2000(uint32_t objectId) {
  switch (objectId) {
    case 1: return {&SystemTablePages::objects};
    case 2: return {&SystemTablePages::indexes};
    case 3: return {&SystemTablePages::columns};
    case 4: return {&SystemTablePages::types};
    case 6: return {&SystemTablePages::moduleTexts};
    case 8: return {&SystemTablePages::object8};
    case 10: return {&SystemTablePages::object10};
    case 14: return {&SystemTablePages::foreignKeys2000};
    default: return {};
  }
}

bool IsSystemAllocationUnit(uint16_t indexId) { return indexId <= 1; }

std::vector<Member> PageLists2005(uint32_t objectId, uint16_t indexId, bool sql2008Plus) {
  if (!IsSystemAllocationUnit(indexId)) return {};
  uint32_t rowsetColumns = sql2008Plus ? 3 : 4;
  if (objectId == rowsetColumns) return {&SystemTablePages::rowsetColumns};
  switch (objectId) {
    case 5: return {&SystemTablePages::rowsets};
    case 7: return {&SystemTablePages::allocUnits};
    case 8: return {&SystemTablePages::object8};
    case 13: return {&SystemTablePages::columnOffsets};
    case 27: return {&SystemTablePages::principals, &SystemTablePages::extProperties2};
    case 34: return {&SystemTablePages::objects};
    case 41: return {&SystemTablePages::columns};
    case 49: return {&SystemTablePages::extProperties};
    case 50: return {&SystemTablePages::types};
    case 54: return {&SystemTablePages::indexes2005};
    case 55: return {&SystemTablePages::indexes};
    case 60: return {&SystemTablePages::moduleTexts};
    case 64: return {&SystemTablePages::schemas};
    case 74: return {&SystemTablePages::foreignKeys2005};
    default: return {};
  }
}

bool ScanKeepsPage(const PageHeader& header, bool is2005, bool sql2008Plus) {
  const bool system = !(is2005 ? PageLists2005(header.objectId, header.indexId, sql2008Plus)
                               : PageLists2000(header.objectId))
                           .empty();
  if (is2005 ? header.isDataPage2005() : header.isDataPage2000()) return system;
  if (header.typeWord == kIamPageWord || header.pageType() == kIndexPageType) return system;
  return header.typeWord == kPfsPageWord;
}

namespace {

// What one read of consecutive pages gave: a pointer per page (nullptr for a page that
// could not be read) with its header, how many pages from the start are usable, and
// the damage met.
struct ChunkRead {
  std::vector<const uint8_t*> pageBytes;
  std::vector<bool> claimed;  // passed over: the row read reads it
  std::vector<PageHeader> headers;
  int64_t readable = 0;
  bool truncated = false;
  std::vector<std::string> damage;
};

// Reads pages [first, first + count) of one file into dst (count pages long); each
// page read is taken as every reader takes one (TakePageBytes), its check kept in
// verdicts. Pages the files already hold come from memory and are not read again. Runs
// on reader threads: it only reads the files' held pages, never changes them.
ChunkRead ReadChunk(const PageStore& store, PageVerdicts& verdicts, const PageClaims* claims,
                    FileReader* reader, uint16_t fileId, int64_t first, int64_t count, uint8_t* dst0) {
  ChunkRead c;
  c.pageBytes.assign(size_t(count), nullptr);
  c.claimed.assign(size_t(count), false);
  auto claimed = [&](int64_t i) { return claims && claims->Claims(fileId, first + i); };
  c.headers.resize(size_t(count));
  c.readable = count;
  auto pageAt = [&](int64_t i) { return PageBytes(dst0 + size_t(i) * kPageSize, kPageSize); };
  for (int64_t i = 0; i < count;) {
    if (claimed(i)) {
      c.claimed[size_t(i)] = true;
      ++i;
      continue;
    }
    if (const Page* held = store.CachedPage(fileId, uint32_t(first + i))) {
      c.pageBytes[size_t(i)] = held->bytes.data();
      c.headers[size_t(i)] = held->header;
      ++i;
      continue;
    }
    int64_t run = 1;
    while (i + run < count && !store.CachedPage(fileId, uint32_t(first + i + run)) && !claimed(i + run)) ++run;
    size_t got = 0;
    Status st = reader->Read(uint64_t(first + i) * kPageSize, size_t(run) * kPageSize, pageAt(i).data(), &got);
    for (int64_t k = 0; k < run; ++k) {
      const size_t at = size_t(i + k);
      const uint32_t pageId = uint32_t(first + i + k);
      Status ps;
      if (st.ok()) {
        const size_t before = size_t(k) * kPageSize;
        ps = TakePageBytes(pageAt(i + k), got > before ? got - before : 0, fileId, pageId, &c.headers[at], &verdicts);
        c.truncated = !ps.ok();
      } else {
        // An unreadable stretch: its pages one by one, so that one bad page costs only
        // itself.
        ps = ReadPageBytes(*reader, fileId, pageId, pageAt(i + k), &c.headers[at], &c.truncated, &verdicts);
      }
      if (ps.ok()) {
        c.pageBytes[at] = pageAt(i + k).data();
        continue;
      }
      c.damage.push_back(ps.message());
      if (c.truncated) {
        c.readable = std::min(c.readable, i + k);
        break;
      }
    }
    if (c.truncated) break;
    i += run;
  }
  return c;
}

bool TextClaim(const PageClaims& claims, uint16_t fileId, int64_t pageId) {
  const auto it = claims.textByFile.find(fileId);
  return it != claims.textByFile.end() && size_t(pageId) < it->second.size() && it->second[size_t(pageId)];
}

// Reads the chunks of one group side by side: copying pages out of the page cache is
// bound by one core, so a few readers get through a large file faster than one.
std::vector<ChunkRead> ReadGroup(const PageStore& store, PageVerdicts& verdicts, const PageClaims* claims,
                                 FileReader* reader, uint16_t fileId, int64_t first, int64_t pages, uint8_t* buffer) {
  const int64_t chunks = (pages + kPagesPerRead - 1) / kPagesPerRead;
  std::vector<ChunkRead> out(static_cast<size_t>(chunks));
  auto readChunks = [&](int64_t from, int64_t step) {
    for (int64_t c = from; c < chunks; c += step) {
      const int64_t start = c * kPagesPerRead;
      out[size_t(c)] = ReadChunk(store, verdicts, claims, reader, fileId, first + start,
                                 std::min<int64_t>(kPagesPerRead, pages - start), buffer + size_t(start) * kPageSize);
    }
  };
  const int64_t workers = std::min<int64_t>(chunks, kReaderThreads);
  std::vector<std::thread> threads;
  for (int64_t t = 1; t < workers; ++t) threads.emplace_back(readChunks, t, workers);
  readChunks(0, std::max<int64_t>(workers, 1));
  for (std::thread& t : threads) t.join();
  return out;
}

// The pages from a file's end on (pages: its whole pages) that the PFS page covering
// the end marks allocated: a file that ends on a page boundary before them was cut short.
int64_t AllocatedPagesPastTheEnd(DatabaseFiles& files, uint16_t fileId, int64_t pages) {
  if (pages <= 1 || pages >= int64_t(UINT32_MAX) - kPfsInterval) return 0;
  const uint32_t end = uint32_t(pages);
  const uint32_t pfsPage = PfsPageOf(end);
  if (pfsPage >= end) return 0;
  int64_t allocated = 0;
  for (uint32_t p = end; p < PfsFirstCovered(pfsPage) + kPfsInterval; ++p) {
    const std::optional<uint8_t> b = files.store().PfsByte(fileId, p);
    if (!b) break;
    if (*b & kPfsAllocated) ++allocated;
  }
  return allocated;
}

// Why the page at a PFS place holds no PFS page to trust, or empty when it does.
std::string PfsPlaceFault(const uint8_t* bytes, const PageHeader& header, uint16_t fileId, int64_t pageId) {
  Page page;
  std::memcpy(page.bytes.data(), bytes, kPageSize);
  page.fileId = fileId;
  page.pageId = uint32_t(pageId);
  page.header = header;
  PfsPage pfs;
  return TrustedPfsPage(page, &pfs).message();
}

}  // namespace

// Walks every data file once, page by page, and files the data pages of system tables.
// Several pages are read per pread, groups of them side by side; pages already held
// (page 0, the boot page) are not read again.
PageScan ScanDataFilePages(DatabaseFiles& files, bool is2005, const PageClaims* claims) {
  AppState& app = files.app();
  Reporter& rep = files.reporter();
  const bool sql2008Plus = app.m_version.sql2008Plus;
  PageScan scan;
  // Allocated once for the largest group a file needs (a small file reads into a small
  // buffer), and never zeroed: every byte is read into before it is looked at.
  std::unique_ptr<uint8_t[]> buffer;
  size_t bufferBytes = 0;
  std::vector<std::string> damage;
  int64_t userMapsKept = claims ? claims->userMapsKept : 0;
  // The unit of each data page read, for the pass that finds a damaged map's pages by
  // their headers: it then reads no page again.
  auto filings = std::make_unique<ScanFilings>();
  bool filingsWhole = true;
  files.SetScanFilings(nullptr);

  for (const StructNDFFile& file : std::vector<StructNDFFile>(app.m_arrDataFiles)) {
    if (file.m_wScanFlag != 1) continue;
    FileReader* reader = files.store().DataFile(file.m_wFileId);
    if (!reader) continue;
    const uint16_t fileId = file.m_wFileId;
    rep.AddLogLine((fileId == 1 ? "MDF File selected for repair : " : "NDF File selected for repair  : ") +
                       file.m_strDataFilePath, false);
    rep.AddLogLine("Scanning file...", false);

    const int64_t pages = static_cast<int64_t>(file.m_nDataFileSize / kPageSize);
    damage.clear();
    // The PFS pages the readers will ask that fail their own check, and the pages at a PFS
    // place that are no PFS page to trust (why), named after the walk.
    std::vector<std::pair<uint32_t, PageCheck>> failingPfs;
    std::vector<std::pair<uint32_t, std::string>> damagedPfs;
    if (uint64_t tail = file.m_nDataFileSize % kPageSize)
      damage.push_back(PageName(fileId, pages) + ": the file ends inside this page (" + std::to_string(tail) +
                       " of 8192 bytes); not read");
    if (!is2005) rep.StatusProgress(ProgressAction::kStart, pages / 1000);
    scan.pages = 0;
    rep.UpdateRecordCount(0);
    rep.UpdateMemoryUse();
    if (is2005) rep.StatusProgress(ProgressAction::kStart, pages / 1000);

    // Keeps a page the scan has read, for the catalog readers.
    auto keep = [&](const uint8_t* bytes, const PageHeader& header, int64_t pageId) {
      if (files.store().CachedPage(fileId, uint32_t(pageId))) return;
      Page page;
      std::memcpy(page.bytes.data(), bytes, kPageSize);
      page.fileId = fileId;
      page.pageId = uint32_t(pageId);
      page.header = header;
      files.store().Keep(page);
    };
    // The system table whose pages carry the header's owner, as the lists that file them.
    auto systemLists = [&](const PageHeader& header) {
      return is2005 ? PageLists2005(header.objectId, header.indexId, sql2008Plus) : PageLists2000(header.objectId);
    };
    std::vector<uint16_t>* filed = &filings->byFile[fileId];
    filed->assign(size_t(pages), ScanFilings::kNoDataPage);
    bool truncated = false;
    if (const size_t need = size_t(std::min(kPagesPerGroup, pages)) * kPageSize; need > bufferBytes) {
      buffer.reset(new uint8_t[need]);
      bufferBytes = need;
    }
    for (int64_t group = 0; group < pages && !truncated; group += kPagesPerGroup) {
      std::vector<ChunkRead> chunks =
          ReadGroup(files.store(), files.store().verdicts(), claims, reader, fileId, group,
                    std::min<int64_t>(kPagesPerGroup, pages - group), buffer.get());
      for (size_t ci = 0; ci < chunks.size() && !truncated; ++ci) {
        const ChunkRead& chunk = chunks[ci];
        const int64_t first = group + int64_t(ci) * kPagesPerRead;
        const std::vector<const uint8_t*>& pageBytes = chunk.pageBytes;
        const int64_t readable = chunk.readable;
        damage.insert(damage.end(), chunk.damage.begin(), chunk.damage.end());
        // A file not read whole is left to a pass of its own.
        if (!chunk.damage.empty() && filed) {
          filings->byFile.erase(fileId);
          filed = nullptr;
        }
        // Pages after a truncation are not there: what the group read beyond it is dropped.
        truncated = chunk.truncated;

        if (truncated) files.NoteFileCutShort(fileId, first + readable);

        // What the scan takes of a page it read: the PFS checked, system pages filed and kept.
        auto filePage = [&](int64_t i, int64_t pageId) {
          if (!pageBytes[size_t(i)]) files.NoteUnreadablePage(fileId, pageId);
          if (PfsPageOf(uint32_t(pageId)) == pageId) {
            const PageHeader& header = chunk.headers[size_t(i)];
            if (!pageBytes[size_t(i)])
              damagedPfs.push_back({uint32_t(pageId), "it could not be read"});
            else if (CheckFails(header.check))
              failingPfs.push_back({uint32_t(pageId), header.check});
            else if (std::string why = PfsPlaceFault(pageBytes[size_t(i)], header, fileId, pageId); !why.empty())
              damagedPfs.push_back({uint32_t(pageId), why});
          }
          if (const uint8_t* bytes = pageBytes[size_t(i)]) {
            const PageHeader& header = chunk.headers[size_t(i)];
            if (filed && header.isDataPage2005() && !filings->File(*filed, pageId, header.unitId()))
              filingsWhole = false;
            if (is2005 ? header.isDataPage2005() : header.isDataPage2000()) {
              scan.found = 1;
              auto lists = systemLists(header);
              for (Member m : lists) (scan.systemPages.*m).push_back({pageId * int64_t(kPageSize), fileId});
              // Keep the page for the catalog readers.
              if (!lists.empty()) keep(bytes, header, pageId);
            } else if (header.typeWord == kIamPageWord) {
              // The catalog readers follow IAM chains by their headers: note them now.
              files.store().NotePageHeader(fileId, uint32_t(pageId), header);
              // A system table's map, and below the pages of its index, are checked
              // against the pages filed here (engine/catalog_read/system_table_maps.h): keep them.
              // The row read follows the user tables' maps: a few of them are kept too, so
              // that it does not read them again; a database of many tables reads the rest.
              if (!systemLists(header).empty()) {
                keep(bytes, header, pageId);
              } else if (userMapsKept < kUserMapsKept) {
                keep(bytes, header, pageId);
                ++userMapsKept;
              }
            } else if (header.pageType() == kIndexPageType && !systemLists(header).empty()) {
              keep(bytes, header, pageId);
            } else if (header.typeWord == kPfsPageWord) {
              // The catalog readers ask the PFS which of their pages are free.
              keep(bytes, header, pageId);
            }
          }
        };
        for (int64_t i = 0; i < readable; ++i) {
          const int64_t pageId = first + i;
          if (!chunk.claimed[size_t(i)])
            filePage(i, pageId);
          else if (filed)
            (*filed)[size_t(pageId)] = TextClaim(*claims, fileId, pageId) ? ScanFilings::kPassedOver
                                                                          : ScanFilings::kReadAgain;
          if (++scan.pages % kProgressEvery == 0) {
            rep.UpdateRecordCount(scan.pages);
            rep.StatusProgress(ProgressAction::kStep, 0);
          }
          if (app.StopRequested()) {
            scan.found = 0;
            return scan;
          }
        }
      }
    }

    if (truncated) filings->byFile.erase(fileId);
    if (file.m_nDataFileSize % kPageSize) {
      files.NoteFileCutShort(fileId, pages);
    } else if (!truncated) {
      if (const int64_t allocated = AllocatedPagesPastTheEnd(files, fileId, pages)) {
        files.NoteFileCutShort(fileId, pages);
        damage.push_back("the data file is cut short at " + PageName(fileId, pages) +
                         ": the page free space map marks " + std::to_string(allocated) + " page(s) from there allocated");
      }
    }
    rep.UpdateMemoryUse();
    rep.StatusProgress(ProgressAction::kFinish, 0);
    rep.AddLogLine("Completed", true);
    for (const std::string& d : damage) files.ReportDamage(d);
    for (const auto& [pageId, check] : failingPfs) {
      std::string name;
      files.PageFailsCheck(fileId, pageId, check, &name);
      if (!name.empty()) files.NameCatalogPage(fileId, pageId, FailingPfsLine(name));
    }
    // Every page it covers is read as allocated: nothing is skipped.
    for (const auto& [pageId, why] : damagedPfs)
      files.NoteCatalogPageLost(fileId, pageId,
                                PageName(fileId, pageId) + " of the page free space map is damaged (" + why +
                                    "): no page it covers is taken for free",
                                DatabaseFiles::LostPageCost::kNothingSkipped);
    rep.AddLogLine("", false);
  }
  if (filingsWhole) files.SetScanFilings(std::move(filings));
  return scan;
}

}  // namespace mq
