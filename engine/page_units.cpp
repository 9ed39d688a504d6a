/*
 * Sorts the allocated data pages of a database's files by the unit id in their headers.
 * FindUnitPages goes from one PFS page to the next in each open file, and FindIn reads the pages
 * that PFS page marks allocated, in runs of neighbours. A false result means stop or visit ended
 * the walk; the pages found until then stay in the result.
 */
#include "engine/page_units.h"

#include <algorithm>

#include "engine/database_files.h"
#include "engine/pfs_page.h"

namespace mq {

namespace {

// Bounds the buffer to 64 x 8192 bytes, 512 KiB.
constexpr uint32_t kRun = 64;  // pages per read

// The pages of one PFS stretch [first, last) that the PFS marks allocated.
bool FindIn(FileReader& file, uint16_t fileId, const PfsPage& pfs, uint32_t first, uint32_t last,
            const std::function<bool()>& stop, const UnitPageVisit& visit, UnitPages* out) {
  // A page the PFS bytes do not cover counts as 0, so it is not wanted.
  auto wanted = [&](uint32_t p) {
    const uint8_t b = pfs.Of(p).value_or(0);
    return (b & kPfsAllocated) && !(b & kPfsIamPage);
  };
  std::vector<uint8_t> buffer;
  for (uint32_t p = first; p < last;) {
    if (!wanted(p)) {
      ++p;
      continue;
    }
    // Extends the run while the next page is wanted too, so one read serves them together.
    uint32_t n = 1;
    while (n < kRun && p + n < last && wanted(p + n)) ++n;
    buffer.resize(size_t(n) * kPageSize);
    size_t got = 0;
    const bool read = file.Read(uint64_t(p) * kPageSize, buffer.size(), buffer.data(), &got).ok();
    for (uint32_t k = 0; k < n && read; ++k) {
      PageBytes bytes(buffer.data() + size_t(k) * kPageSize, kPageSize);
      // The read may end early, so each page gets its own share: with 20000 bytes read, page 2 of
      // the run starts at 16384 and has 3616.
      const size_t before = size_t(k) * kPageSize;
      PageHeader h;
      // A page that cannot be read is not known to be any unit's.
      if (!TakePageBytes(bytes, got > before ? got - before : 0, fileId, p + k, &h).ok()) break;
      if (!h.isDataPage2005()) continue;
      const PageRef ref{fileId, p + k};
      // Recorded before the visit, so the page on which visit ends the walk is listed too.
      out->byUnit[h.unitId()].push_back(ref);
      if (visit && !visit(ref, ByteView(bytes.data(), bytes.size()), h)) return false;
    }
    // Asked once after each run, not for each page.
    if (stop()) return false;
    p += n;
  }
  return true;
}

}  // namespace

bool FindUnitPages(DatabaseFiles& engine, const std::function<bool()>& stop, const UnitPageVisit& visit,
                   UnitPages* out) {
  for (const auto& f : engine.app().m_arrDataFiles) {
    const uint16_t fileId = f.m_wFileId;
    FileReader* file = engine.DataFile(fileId);
    if (!file) continue;
    const uint64_t pages = std::min<uint64_t>(file->Size() / kPageSize, UINT32_MAX);
    // Visits 1, 8088, 16176 and so on. The counter has 64 bits, so the step past the last 32-bit
    // page id does not wrap.
    for (uint64_t pfsPage = 1; pfsPage < pages; pfsPage = pfsPage == 1 ? kPfsInterval : pfsPage + kPfsInterval) {
      Page page;
      PfsPage pfs;
      Status st = engine.ReadPage(fileId, uint32_t(pfsPage), &page);
      if (st.ok()) st = DecodePfsPage(page.view(), uint32_t(pfsPage), page.header.typeWord, page.header.slotCount, &pfs);
      // The stretch of a PFS page that cannot be read or decoded is noted and skipped, and the
      // walk goes on with the next.
      if (!st.ok()) {
        out->damagedPfs.push_back({{fileId, uint32_t(pfsPage)}, st.message()});
        continue;
      }
      const uint32_t first = PfsFirstCovered(uint32_t(pfsPage));
      // The last stretch usually reaches past the file's end, so the page count cuts it.
      const uint32_t last = uint32_t(std::min<uint64_t>(uint64_t(first) + pfs.bytes.size(), pages));
      if (!FindIn(*file, fileId, pfs, first, last, stop, visit, out)) return false;
    }
  }
  return true;
}

}  // namespace mq
