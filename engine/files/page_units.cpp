#include "engine/files/page_units.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/files/database_files.h"
#include "engine/page/iam_page.h"
#include "engine/page/pfs_page.h"

namespace mq {

namespace {

constexpr uint32_t kRun = 64;  // pages per read

// A PFS page of one file that could be read, with the stretch of pages it covers.
struct HeldPfs {
  Page page;
  PfsPage pfs;  // into page
  uint32_t first = 0, last = 0;
};

// Page pageId claimed by the map maps[claim - 1].
void Claim(UnitPages* out, uint16_t fileId, uint64_t pageId, uint32_t claim, uint64_t pages) {
  if (pageId >= pages) return;
  std::vector<uint32_t>& claims = out->claims[fileId];
  if (claims.empty()) claims.assign(size_t(pages), UnitPages::kUnclaimed);
  uint32_t& c = claims[size_t(pageId)];
  if (c == UnitPages::kUnclaimed || c == claim) c = claim;
  else if (c == UnitPages::kClaimedTwice || out->maps[c - 1].unit != out->maps[claim - 1].unit)
    c = UnitPages::kClaimedTwice;
}

// The pages that the IAM pages of one PFS stretch claim, by the unit each names. An IAM
// page that does not hold together claims nothing: it is no map.
void ClaimFromIamPages(DatabaseFiles& files, uint16_t fileId, const HeldPfs& held,
                       const std::unordered_map<uint16_t, uint64_t>& pagesOfFile, UnitPages* out) {
  for (uint32_t p = held.first; p < held.last; ++p) {
    const uint8_t b = held.pfs.Of(p).value_or(0);
    if (!(b & kPfsAllocated) || !(b & kPfsIamPage)) continue;
    Page page;
    IamPage iam;
    if (!files.store().ReadPage(fileId, p, &page).ok() || page.header.typeWord != kIamPageWord) continue;
    if (!DecodeIamPage(page.view(), page.header.slotCount, &iam).ok() || !iam.Complete().ok()) continue;
    if (files.PageFailsCheck(fileId, p, page.header.check)) out->failingCheck.push_back({{fileId, p}, page.header.check});
    out->maps.push_back({{fileId, p}, page.header.unitId()});
    const uint32_t claim = uint32_t(out->maps.size());
    for (const IamRecord& rec : iam.records) {
      for (const IamPagePointer& single : rec.singlePages) {
        auto pages = pagesOfFile.find(single.fileId);
        if (pages != pagesOfFile.end()) Claim(out, single.fileId, single.pageId, claim, pages->second);
      }
      auto pages = pagesOfFile.find(rec.range.fileId);
      if (pages == pagesOfFile.end()) continue;
      for (uint64_t first : rec.extents)
        for (uint64_t k = 0; k < kExtentPages; ++k) Claim(out, rec.range.fileId, first + k, claim, pages->second);
    }
  }
}

// The pages [first, first + count) of a run by what the scan filed of them: only those
// visit wants, and those to read again, are read, in runs of their own. False when visit
// asked to stop.
bool FiledRun(FileReader& file, PageVerdicts& verdicts, uint16_t fileId, uint32_t first, uint32_t count,
              const std::vector<uint16_t>& filed, const ScanFilings& filings, const UnitPageVisit& visit,
              const std::function<bool(uint64_t)>& wants, std::vector<uint8_t>& buffer, UnitPages* out) {
  auto unitOf = [&](uint32_t k, uint64_t* unit) {
    const uint16_t code = filed[first + k];
    if (code == ScanFilings::kNoDataPage || code == ScanFilings::kPassedOver || code == ScanFilings::kReadAgain)
      return false;
    *unit = filings.units[code - 1];
    return true;
  };
  auto again = [&](uint32_t k) { return filed[first + k] == ScanFilings::kReadAgain; };
  auto visited = [&](uint32_t k) {
    uint64_t unit = 0;
    return visit && unitOf(k, &unit) && (!wants || wants(unit));
  };
  uint32_t readFrom = 0, readEnd = 0;
  size_t got = 0;
  for (uint32_t k = 0; k < count; ++k) {
    uint64_t unit = 0;
    if (!again(k) && !unitOf(k, &unit)) continue;
    const PageRef ref{fileId, first + k};
    if (!again(k) && !visited(k)) {
      out->byUnit[unit].push_back(ref);
      continue;
    }
    if (k >= readEnd) {
      readFrom = k;
      for (readEnd = k + 1; readEnd < count && (again(readEnd) || visited(readEnd));) ++readEnd;
      buffer.resize(size_t(readEnd - readFrom) * kPageSize);
      got = 0;
      if (!file.Read(uint64_t(first + readFrom) * kPageSize, buffer.size(), buffer.data(), &got).ok()) break;
    }
    const size_t before = size_t(k - readFrom) * kPageSize;
    PageBytes bytes(buffer.data() + before, kPageSize);
    PageHeader h;
    // A page that cannot be read is not known to be any unit's.
    if (!TakePageBytes(bytes, got > before ? got - before : 0, fileId, first + k, &h, &verdicts).ok()) break;
    // A page read again is taken as a pass without the scan's filing takes it.
    if (again(k)) {
      if (!h.isDataPage2005()) continue;
      unit = h.unitId();
    }
    out->byUnit[unit].push_back(ref);
    if (visit && !visit(*out, ref, ByteView(bytes.data(), bytes.size()), h)) return false;
  }
  return true;
}

// The data pages of one PFS stretch [first, last) that the PFS marks allocated, in runs
// of at most kRun pages; by what the scan filed where filed is given.
bool FindIn(FileReader& file, PageVerdicts& verdicts, uint16_t fileId, const HeldPfs& held,
            const std::function<bool()>& stop, const UnitPageVisit& visit, const std::function<bool(uint64_t)>& wants,
            const ScanFilings* filings, UnitPages* out) {
  auto wanted = [&](uint32_t p) {
    const uint8_t b = held.pfs.Of(p).value_or(0);
    return (b & kPfsAllocated) && !(b & kPfsIamPage);
  };
  const std::vector<uint16_t>* filed = nullptr;
  if (filings)
    if (auto it = filings->byFile.find(fileId); it != filings->byFile.end() && it->second.size() >= held.last)
      filed = &it->second;
  std::vector<uint8_t> buffer;
  for (uint32_t p = held.first; p < held.last;) {
    if (!wanted(p)) {
      ++p;
      continue;
    }
    uint32_t n = 1;
    while (n < kRun && p + n < held.last && wanted(p + n)) ++n;
    if (filed) {
      if (!FiledRun(file, verdicts, fileId, p, n, *filed, *filings, visit, wants, buffer, out)) return false;
      if (stop()) return false;
      p += n;
      continue;
    }
    buffer.resize(size_t(n) * kPageSize);
    size_t got = 0;
    const bool read = file.Read(uint64_t(p) * kPageSize, buffer.size(), buffer.data(), &got).ok();
    for (uint32_t k = 0; k < n && read; ++k) {
      PageBytes bytes(buffer.data() + size_t(k) * kPageSize, kPageSize);
      const size_t before = size_t(k) * kPageSize;
      PageHeader h;
      // A page that cannot be read is not known to be any unit's.
      if (!TakePageBytes(bytes, got > before ? got - before : 0, fileId, p + k, &h, &verdicts).ok()) break;
      if (!h.isDataPage2005()) continue;
      const PageRef ref{fileId, p + k};
      out->byUnit[h.unitId()].push_back(ref);
      if (visit && !visit(*out, ref, ByteView(bytes.data(), bytes.size()), h)) return false;
    }
    if (stop()) return false;
    p += n;
  }
  return true;
}

}  // namespace

uint32_t UnitPages::ClaimOf(const PageRef& page) const {
  auto it = claims.find(page.fileId);
  if (it == claims.end() || page.pageId >= it->second.size()) return kUnclaimed;
  return it->second[page.pageId];
}

bool ScanFilings::File(std::vector<uint16_t>& pages, int64_t pageId, uint64_t unit) {
  auto [it, added] = placeOfUnit.emplace(unit, uint16_t(units.size() + 1));
  if (added) {
    if (units.size() + 1 >= kReadAgain) return false;
    units.push_back(unit);
  }
  pages[size_t(pageId)] = it->second;
  return true;
}

bool FindUnitPages(DatabaseFiles& files, const std::function<bool()>& stop, const UnitPageVisit& visit,
                   const std::function<bool(uint64_t unit)>& wants, const ScanFilings* filings, UnitPages* out) {
  // The PFS pages of every file first, and the IAM pages they mark: an IAM page may map
  // pages of another file, or pages before it.
  std::unordered_map<uint16_t, uint64_t> pagesOfFile;
  std::vector<std::pair<uint16_t, std::vector<std::unique_ptr<HeldPfs>>>> stretches;
  for (const auto& f : files.app().m_arrDataFiles) {
    const uint16_t fileId = f.m_wFileId;
    FileReader* file = files.store().DataFile(fileId);
    if (!file) continue;
    const uint64_t pages = std::min<uint64_t>(file->Size() / kPageSize, UINT32_MAX);
    pagesOfFile[fileId] = pages;
    stretches.emplace_back(fileId, std::vector<std::unique_ptr<HeldPfs>>());
    for (uint64_t pfsPage = 1; pfsPage < pages; pfsPage = pfsPage == 1 ? kPfsInterval : pfsPage + kPfsInterval) {
      auto held = std::make_unique<HeldPfs>();
      Status st = files.store().ReadPage(fileId, uint32_t(pfsPage), &held->page);
      if (st.ok() && files.PageFailsCheck(fileId, uint32_t(pfsPage), held->page.header.check))
        out->failingCheck.push_back({{fileId, uint32_t(pfsPage)}, held->page.header.check});
      if (st.ok())
        st = DecodePfsPage(held->page.view(), uint32_t(pfsPage), held->page.header.typeWord,
                           held->page.header.slotCount, &held->pfs);
      if (!st.ok()) {
        out->damagedPfs.push_back({{fileId, uint32_t(pfsPage)}, st.message()});
        continue;
      }
      held->first = PfsFirstCovered(uint32_t(pfsPage));
      held->last = uint32_t(std::min<uint64_t>(uint64_t(held->first) + held->pfs.bytes.size(), pages));
      stretches.back().second.push_back(std::move(held));
    }
  }
  for (const auto& [fileId, held] : stretches)
    for (const auto& h : held) {
      ClaimFromIamPages(files, fileId, *h, pagesOfFile, out);
      if (stop()) return false;
    }
  for (const auto& [fileId, held] : stretches) {
    FileReader* file = files.store().DataFile(fileId);
    for (const auto& h : held)
      if (!FindIn(*file, files.store().verdicts(), fileId, *h, stop, visit, wants, filings, out)) return false;
  }
  return true;
}

}  // namespace mq
