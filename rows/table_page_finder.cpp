#include "rows/table_page_finder.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "engine/catalog.h"
#include "engine/files/page_units.h"
#include "engine/page/page_membership.h"

namespace mq {

namespace {

constexpr size_t kExtentBytes = kExtentPages * kPageSize;
// How many of a map's extents are announced to the file ahead of their reads: 4 MiB.
constexpr size_t kAnnouncedExtents = 64;

uint64_t PageKey(uint16_t fileId, uint32_t pageId) { return (uint64_t(fileId) << 32) | pageId; }
// The page before this one in its level (0:0 where it has none).
IamPagePointer PreviousPage(ByteView page) {
  return {page.U16(kPagePreviousPageOffset + 4).value_or(0), page.U32(kPagePreviousPageOffset).value_or(0)};
}
// Page type of an index page: the upper levels of a clustered index among them.
constexpr uint8_t kIndexPageType = 2;

}  // namespace

TablePageFinder::TablePageFinder(TablePageSource& source, const StructTable& table)
    : source_(source), rules_(source.rules()), table_(table) {}

bool TablePageFinder::Walk(TablePageVisitor& visitor) {
  visitor_ = &visitor;
  const bool walked = WalkPages();
  SettleZeroedPages(walked);
  return walked;
}

bool TablePageFinder::WalkPages() {
  if (table_.m_bFirstIamLost) {
    iamDamaged_ = true;
    source_.ReportTableDamage("the allocation map of " + table_.m_strTableName +
                              " is damaged: the catalog names no first page of it");
  }
  for (const TableIAMAddress& addr : table_.m_arrIamPages) {
    if (!VisitIamPage(addr)) return false;
    if (visitor_->StopNow()) return false;
    visitor_->MapDone();
  }
  if (!VisitLinkedFreePages()) return false;
  return !iamDamaged_ || FindPagesWithoutIam();
}

bool TablePageFinder::Heap() const {
  if (rules_.is2005) return table_.m_bRowsetKeySet && table_.m_nRowsetIndexId == 0;
  return iamIndexId_ == uint16_t(0);
}

bool TablePageFinder::Clustered() const {
  if (rules_.is2005) return table_.m_bRowsetKeySet && table_.m_nRowsetIndexId == 1;
  return iamIndexId_ == uint16_t(1);
}

bool TablePageFinder::FirstVisit(uint16_t fileId, uint32_t pageId) {
  auto it = visited_.find(fileId);
  if (it == visited_.end()) {
    FileReader* f = source_.DataFile(fileId);
    it = visited_.emplace(fileId, std::vector<bool>(f ? size_t(f->Size() / kPageSize) : 0, false)).first;
  }
  auto& bits = it->second;
  // A page past the file's end is not remembered: its read fails and is reported.
  if (pageId >= bits.size()) return true;
  if (bits[pageId]) return false;
  bits[pageId] = true;
  lastVisitLinked_ = !linkedNotVisited_.empty() && linkedNotVisited_.erase(PageKey(fileId, pageId)) != 0;
  return true;
}

bool TablePageFinder::KnownFile(uint16_t fileId, const char* what, uint64_t pageId, size_t pages) {
  if (source_.KnownFile(fileId)) return true;
  // The pages the map names there cannot be read: lost, as are those past a file's end.
  lost_.pagesLost += int64_t(pages);
  source_.ReportDamage(std::string(what) + " " + std::to_string(fileId) + ":" + std::to_string(pageId) + " of " +
                       table_.m_strTableName + ": no data file has id " + std::to_string(fileId));
  return false;
}

bool TablePageFinder::FailsCheck(PageCheck check, uint16_t fileId, uint32_t pageId, bool rowsRead, bool askPfs) {
  if (!CheckFails(check)) return false;
  std::string name;
  const auto walkPfs = [this](uint16_t f, uint32_t p) { return PfsByte(f, p); };
  if (!source_.PageFailsCheck(fileId, pageId, check, &name, askPfs ? walkPfs : PfsLookup()))
    return false;
  if (!name.empty())
    source_.ReportFailingPage(rowsRead ? FailingPageLine(name, saving_ ? FailingPageUse::kRowsSaved
                                                                       : FailingPageUse::kRowsRead,
                                                         table_.m_strTableName)
                                       : FailingPageLine(name, FailingPageUse::kReadAsItIs));
  return true;
}

bool TablePageFinder::VisitIamPage(const TableIAMAddress& addr) {
  uint64_t key = (uint64_t(addr.m_wFileId) << 32) | addr.PageId();
  if (std::find(iamSeen_.begin(), iamSeen_.end(), key) != iamSeen_.end()) return true;
  iamSeen_.push_back(key);
  // A pointer into no data file of the database leads to no map: the map is damaged.
  if (!source_.KnownFile(addr.m_wFileId)) {
    ReportDamagedIam(addr.m_wFileId, addr.PageId(),
                     PageName(addr.m_wFileId, addr.PageId()) + ": no data file has id " +
                         std::to_string(addr.m_wFileId));
    return true;
  }
  Page iam;
  Status st = source_.ReadPage(addr.m_wFileId, addr.PageId(), &iam);
  if (!st.ok()) {
    // The pages it maps are looked for without it; the page itself is lost.
    ++lost_.pagesLost;
    ReportDamagedIam(addr.m_wFileId, addr.PageId(), st.message());
    return true;
  }
  FailsCheck(iam.header.check, addr.m_wFileId, addr.PageId(), false);
  // The page must be an IAM page of one of the table's units (7.0/2000: of the table).
  if (iam.header.typeWord != kIamPageWord || !OwnedByTable(iam.header)) {
    ReportDamagedIam(addr.m_wFileId, addr.PageId());
    return true;
  }
  iamIndexId_ = iam.header.indexId;
  mapUnit_ = LevelUnit(iam.header);
  Status ds = DecodeIamPage(iam.view(), iam.header.slotCount, &iamPage_);
  if (ds.ok()) ds = iamPage_.Complete();
  if (!ds.ok()) {
    source_.ReportTableDamage("IAM page " + std::to_string(addr.m_wFileId) + ":" + std::to_string(addr.PageId()) +
                              " of " + table_.m_strTableName + ": " + ds.message());
    iamDamaged_ = true;
    return true;
  }
  for (const IamRecord& rec : iamPage_.records) {
    // A record cut by the page end is passed over; a header keeps its pointers before the cut.
    for (const IamPagePointer& p : rec.singlePages) {
      if (!VisitSinglePage(p.fileId, p.pageId)) return false;
      if (visitor_->StopNow()) return false;
    }
    size_t announced = 0;
    for (size_t e = 0; e < rec.extents.size(); ++e) {
      if (e + kAnnouncedExtents / 2 >= announced) announced = AnnounceExtents(rec.range.fileId, rec.extents, e);
      if (!VisitExtent(rec.range.fileId, rec.extents[e])) return false;
      if (visitor_->StopNow()) return false;
    }
  }
  return true;
}

bool TablePageFinder::VisitSinglePage(uint16_t fileId, uint32_t pageId, bool singlePage) {
  if (!KnownFile(fileId, "data page", pageId, 1)) return true;
  const MappedPage stand = Stand(fileId, pageId, singlePage);
  if (stand == MappedPage::kFree || !FirstVisit(fileId, pageId)) return true;
  Page page;
  Status st = source_.ReadPage(fileId, pageId, &page);
  if (!st.ok()) {
    if (stand != MappedPage::kNotKnownFree) ++lost_.pagesLost;
    source_.ReportDamage("data page of " + table_.m_strTableName + ": " + st.message());
    return true;
  }
  return Offer(page.view(), page.header, fileId, pageId, stand);
}

MappedPage TablePageFinder::Stand(uint16_t fileId, uint32_t pageId, bool singlePage) {
  // A single page stands whatever the PFS says: its PFS page is not read for it.
  if (singlePage) return StandOfMappedPage(true, PfsSays::kUnknown);
  const MappedPage stand = StandOfMappedPage(false, PfsSaysOf(PfsByte(fileId, pageId)));
  // A page of an extent the PFS marks free is read only when a live page links to it.
  if (stand == MappedPage::kFree) freeInExtents_.insert(PageKey(fileId, pageId));
  return stand;
}

bool TablePageFinder::VisitLinkedFreePages() {
  // A page taken here may link to another free page of the map's extents: until none is left.
  for (bool taken = true; taken;) {
    taken = false;
    std::vector<uint64_t> linked;
    for (uint64_t key : freeInExtents_)
      if (linkedNotVisited_.count(key)) linked.push_back(key);
    std::sort(linked.begin(), linked.end());
    for (uint64_t key : linked) {
      freeInExtents_.erase(key);
      const uint16_t fileId = uint16_t(key >> 32);
      const uint32_t pageId = uint32_t(key);
      Page page;
      if (!FirstVisit(fileId, pageId) || !source_.ReadPage(fileId, pageId, &page).ok() ||
          !OfferedAsLive(page.header, fileId, pageId))
        continue;
      taken = true;
      source_.ReportTableDamage(PfsDisagreementLine(fileId, pageId, table_.m_strTableName));
      if (!Offer(page.view(), page.header, fileId, pageId, StandOfMappedPage(false, PfsSays::kFree, true)))
        return false;
      if (visitor_->StopNow()) return false;
    }
  }
  return true;
}

bool TablePageFinder::OfferedAsLive(const PageHeader& h, uint16_t fileId, uint32_t pageId) const {
  return rules_.IsDataPage(h) && OwnedByTable(h) && AtItsOwnPlace(h, fileId, pageId);
}

size_t TablePageFinder::AnnounceExtents(uint16_t fileId, const std::vector<uint64_t>& extents, size_t from) {
  const size_t to = std::min(extents.size(), from + kAnnouncedExtents);
  FileReader* f = source_.KnownFile(fileId) ? source_.DataFile(fileId) : nullptr;
  if (!f) return to;
  // Extents that follow each other are announced as one stretch.
  for (size_t e = from; e < to;) {
    size_t run = 1;
    while (e + run < to && extents[e + run] == extents[e + run - 1] + kExtentPages) ++run;
    f->WillRead(extents[e] * kPageSize, run * kExtentBytes);
    e += run;
  }
  return to;
}

bool TablePageFinder::VisitExtent(uint16_t fileId, uint64_t firstPage) {
  if (firstPage + kExtentPages > uint64_t(UINT32_MAX)) return true;
  if (!KnownFile(fileId, "extent", firstPage, kExtentPages)) return true;
  FileReader* f = source_.DataFile(fileId);
  if (!f) {
    source_.ReportDamage("extent " + std::to_string(fileId) + ":" + std::to_string(firstPage) + " of " +
                         table_.m_strTableName + ": data file " + std::to_string(fileId) + " cannot be opened");
    return true;
  }
  // The pages to read: those not visited yet that the PFS does not mark free, each run of
  // them in one go. A free page feeds nothing and is not read (the scan reads it); one a
  // live page links to is read on its own later.
  std::array<MappedPage, kExtentPages> stands;
  std::array<bool, kExtentPages> wanted{};
  bool any = false;
  for (size_t i = 0; i < kExtentPages; ++i) {
    const uint32_t pageId = uint32_t(firstPage + i);
    if (Visited(fileId, pageId)) continue;
    stands[i] = Stand(fileId, pageId, false);
    wanted[i] = stands[i] != MappedPage::kFree;
    any = any || wanted[i];
  }
  if (!any) return true;
  extent_.resize(kExtentBytes);
  // The bytes of each page read: how much of it the file holds.
  std::array<size_t, kExtentPages> held{};
  Status st;
  for (size_t i = 0; i < kExtentPages && st.ok();) {
    if (!wanted[i]) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < kExtentPages && wanted[end]) ++end;
    size_t got = 0;
    st = f->Read((firstPage + i) * kPageSize, (end - i) * kPageSize, extent_.data() + i * kPageSize, &got);
    for (size_t k = i; k < end; ++k) {
      const size_t before = (k - i) * kPageSize;
      held[k] = got > before ? got - before : 0;
    }
    i = end;
  }
  if (!st.ok()) {
    // A failing read (not the end of the file): page by page, so that a bad stretch
    // costs only its own pages and each is reported with its own error.
    for (size_t i = 0; i < kExtentPages; ++i)
      if (!VisitSinglePage(fileId, uint32_t(firstPage + i), false)) return false;
    return true;
  }
  for (size_t i = 0; i < kExtentPages; ++i) {
    uint32_t pageId = uint32_t(firstPage + i);
    if (!wanted[i] || !FirstVisit(fileId, pageId)) continue;
    PageBytes bytes(extent_.data() + i * kPageSize, kPageSize);
    PageHeader h;
    Status ps = source_.TakePage(bytes, held[i], fileId, pageId, &h);
    if (!ps.ok()) {
      // The file ends inside the extent: no page after this one is there either. Those
      // the PFS does not say are free are lost.
      for (size_t k = i; k < kExtentPages; ++k) {
        auto b = PfsByte(fileId, uint32_t(firstPage + k));
        if (!b || (*b & kPfsAllocated)) ++lost_.pagesLost;
      }
      source_.ReportDamage("data page of " + table_.m_strTableName + ": " + ps.message());
      break;
    }
    if (!Offer(ByteView(bytes.data(), bytes.size()), h, fileId, pageId, stands[i])) return false;
  }
  return true;
}

bool TablePageFinder::Offer(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId, MappedPage stand) {
  const bool failsCheck = FailsCheck(h.check, fileId, pageId, OfferedAsLive(h, fileId, pageId));
  if (!rules_.IsDataPage(h)) {
    CheckRejectedPage(pv, h, fileId, pageId);
    return true;
  }
  if (!OwnedByTable(h)) {
    CheckRejectedPage(pv, h, fileId, pageId);
    visitor_->PassedOver();
    return true;
  }
  if (!AtItsOwnPlace(h, fileId, pageId)) {
    // An image of another page where the map leads: the rows of this place are lost, where
    // it is known that the table holds the place.
    if (IsLive(stand))
      ReportLostPage(fileId, pageId,
                     "its header gives " + PageName(h.fileId, h.pageId) + " as its place (an image of that page)");
    else
      pfsUnknown_ = true;
    visitor_->PassedOver();
    return true;
  }
  const IamPagePointer links[] = {PreviousPage(pv), {h.nextFileId, h.nextPageId}};
  for (const IamPagePointer& n : links) {
    if (n.pageId != 0 && !Visited(n.fileId, n.pageId)) linkedNotVisited_.insert(PageKey(n.fileId, n.pageId));
    for (ZeroedPage& z : zeroed_)
      if (z.fileId == n.fileId && z.pageId == n.pageId) z.linked = true;
  }
  unitsWithData_.insert(LevelUnit(h));
  return visitor_->DataPage(pv, h, fileId, pageId, failsCheck);
}

bool TablePageFinder::Visited(uint16_t fileId, uint32_t pageId) {
  auto it = visited_.find(fileId);
  return it != visited_.end() && pageId < it->second.size() && it->second[pageId];
}

const PfsPage* TablePageFinder::Pfs(uint16_t fileId, uint32_t pfsPageId) {
  const uint64_t key = (uint64_t(fileId) << 32) | pfsPageId;
  auto it = pfs_.find(key);
  if (it == pfs_.end()) {
    auto held = std::make_unique<HeldPfs>();
    held->why = source_.ReadPage(fileId, pfsPageId, &held->page);
    std::string name;
    if (held->why.ok() && CheckFails(held->page.header.check) &&
        source_.PageFailsCheck(fileId, pfsPageId, held->page.header.check, &name, PfsLookup()) && !name.empty())
      source_.ReportFailingPage(FailingPfsLine(name));
    if (held->why.ok()) held->why = TrustedPfsPage(held->page, &held->pfs);
    it = pfs_.emplace(key, std::move(held)).first;
  }
  // Which of the pages it covers are allocated is not known: none of them is taken for lost.
  return it->second->why.ok() ? &it->second->pfs : nullptr;
}

void TablePageFinder::ReportUnsearchedPfs(uint16_t fileId, uint32_t pfsPageId, const std::string& why) {
  ++lost_.pagesLost;
  source_.ReportTableDamage("the page free space map at " + PageName(fileId, pfsPageId) + " is damaged (" + why +
                            "); the pages of " + table_.m_strTableName + " it covers could not be looked for");
}

std::optional<uint8_t> TablePageFinder::PfsByte(uint16_t fileId, uint32_t pageId) {
  const PfsPage* pfs = Pfs(fileId, PfsPageOf(pageId));
  return pfs ? pfs->Of(pageId) : std::nullopt;
}

void TablePageFinder::ReportLostPage(uint16_t fileId, uint32_t pageId, const std::string& why) {
  ++lost_.pagesLost;
  source_.ReportTableDamage("data page " + std::to_string(fileId) + ":" + std::to_string(pageId) + " of " +
                       table_.m_strTableName + ": " + why + "; its rows could not be read");
}

uint32_t TablePageFinder::LevelUnit(const PageHeader& h) {
  // 7.0/2000 pages, and units upgraded from them, name the table, the index id telling
  // the levels apart; later units differ in this part of their id.
  return h.objectId;
}

void TablePageFinder::SettleZeroedPages(bool walked) {
  // The leaf level of an index is one chain of linked pages. When every link of the data
  // pages read leads to a page read, no page of the table was lost otherwise, and the
  // zeroed page's unit had data pages read, its unit's whole leaf level was read: the
  // zeroed page was above it, and no row was on it.
  const bool leavesWhole = walked && !iamDamaged_ && !pfsUnknown_ && lost_.pagesLost == 0 &&
                           linkedNotVisited_.empty() &&
                           std::none_of(zeroed_.begin(), zeroed_.end(), [](const ZeroedPage& z) { return z.linked; });
  for (const ZeroedPage& z : zeroed_) {
    if (leavesWhole && unitsWithData_.count(z.unit))
      source_.ReportTableDamage("index page " + std::to_string(z.fileId) + ":" + std::to_string(z.pageId) + " of " +
                                table_.m_strTableName + ": the page is zeroed; the table's rows do not depend on it");
    else
      ReportLostPage(z.fileId, z.pageId, "the page is zeroed");
  }
  zeroed_.clear();
}

void TablePageFinder::CheckRejectedPage(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId) {
  const bool dataPage = rules_.is2005 ? h.isDataPage2005() : h.isDataPage2000();
  const bool ours = OwnedByTable(h);
  // A data page the rules pass over, and the upper levels of a clustered index, are
  // the unit's own pages without rows; an index page at the leaf level, or in a heap,
  // is a data page whose type was damaged. On 7.0/2000 pages (and units upgraded from
  // them) the index above the data pages carries index id 1 and counts its levels from
  // 0, as do the data pages a later server adds to an upgraded unit: there a page
  // linked to data pages of the table is at the leaf level.
  const bool upperLevel = (h.pageType() & 0x3F) == kIndexPageType && !Heap() &&
                          (h.level >= 1 || (h.indexId == 1 && !LinkedToDataPage(pv, h)));
  if (ours && (dataPage || upperLevel)) return;
  auto pfs = PfsByte(fileId, pageId);
  // Without the PFS a free page cannot be told from a lost one: the catalog's row count
  // is then the measure of what the table lost.
  if (!pfs) {
    pfsUnknown_ = true;
    return;
  }
  if (!(*pfs & kPfsAllocated)) return;
  if (std::all_of(pv.data(), pv.data() + pv.size(), [](uint8_t b) { return b == 0; })) {
    // In a clustered index, above its leaf level or at it: told once every data page is read.
    if (Clustered()) {
      zeroed_.push_back({fileId, pageId, mapUnit_, lastVisitLinked_});
      return;
    }
    ReportLostPage(fileId, pageId, "the page is zeroed");
  } else if (!dataPage)

    ReportLostPage(fileId, pageId, "not a data page (page type " + std::to_string(h.pageType()) + ")");
  else
    ReportLostPage(fileId, pageId, "its header names another owner (" + std::to_string(h.objectId) + ")");
}

bool TablePageFinder::LinkedToDataPage(ByteView pv, const PageHeader& h) {
  const IamPagePointer neighbours[] = {PreviousPage(pv), {h.nextFileId, h.nextPageId}};
  for (const IamPagePointer& n : neighbours) {
    if (n.pageId == 0 || !source_.KnownFile(n.fileId)) continue;
    Page page;
    if (source_.ReadPage(n.fileId, n.pageId, &page).ok() && rules_.IsDataPage(page.header) &&
        OwnedByTable(page.header))
      return true;
  }
  return false;
}

void TablePageFinder::ReportDamagedIam(uint16_t fileId, uint32_t pageId, const std::string& why) {
  iamDamaged_ = true;
  if (!why.empty())
    source_.ReportTableDamage("the allocation map of " + table_.m_strTableName + " could not be read: " + why);
  else
    source_.ReportTableDamage("the allocation map of " + table_.m_strTableName + " is damaged at " +
                              PageName(fileId, pageId));
}

// Every page the PFS marks allocated that no allocation map of the table has led to, and
// whose header names one of the table's units, is taken (engine/files/page_units.h, one pass
// over the files for all tables): the pages of a damaged map are among them. Pages the
// PFS marks free are never read: they may hold rows deleted long ago.
bool TablePageFinder::FindPagesWithoutIam() {
  // The pass that finds the pages, when this read makes it, gives them to the table as
  // it goes: a file with one damaged map is read once.
  const UnitPages* found = source_.PagesByUnit(
      [this](const UnitPages& pass, const PageRef& p, ByteView bytes, const PageHeader& h) {
        if (!rules_.IsDataPage(h) || !OwnedByTable(h) || !FirstVisit(p.fileId, p.pageId)) return true;
        if (ClaimedElsewhere(pass, p) || AnImage(bytes, h, p)) return true;
        return Offer(bytes, h, p.fileId, p.pageId, MappedPage::kLive) && !visitor_->StopNow();
      },
      [this](uint64_t unit) { return rules_.OwnedBy(table_, unit); });
  if (!found) return false;
  for (const UnitPages::FailingPage& f : found->failingCheck)
    FailsCheck(f.check, f.page.fileId, f.page.pageId, false, false);
  for (const UnitPages::DamagedPfs& d : found->damagedPfs) ReportUnsearchedPfs(d.page.fileId, d.page.pageId, d.why);
  std::vector<PageRef> pages;
  for (const auto& [unit, list] : found->byUnit)
    if (rules_.OwnedBy(table_, unit)) pages.insert(pages.end(), list.begin(), list.end());
  std::sort(pages.begin(), pages.end(), [](const PageRef& a, const PageRef& b) {
    return std::tie(a.fileId, a.pageId) < std::tie(b.fileId, b.pageId);
  });
  for (const PageRef& p : pages) {
    if (Visited(p.fileId, p.pageId)) continue;
    Page page;
    // A page that cannot be read now is not known to be the table's.
    if (!source_.ReadPage(p.fileId, p.pageId, &page).ok()) continue;
    if (!rules_.IsDataPage(page.header) || !OwnedByTable(page.header) || !FirstVisit(p.fileId, p.pageId)) continue;
    if (ClaimedElsewhere(*found, p) || AnImage(page.view(), page.header, p)) continue;
    if (!Offer(page.view(), page.header, p.fileId, p.pageId, MappedPage::kLive)) return false;
    if (visitor_->StopNow()) return false;
  }
  return true;
}

bool TablePageFinder::AnImage(ByteView pv, const PageHeader& h, const PageRef& page) {
  UnmappedFacts facts;
  facts.pfs = PfsSays::kAllocated;
  facts.atOwnPlace = AtItsOwnPlace(h, page.fileId, page.pageId);
  if (StandOfUnmappedPage(facts) != UnmappedPage::kImage) return false;
  // Which page holds the place it names: the page there, when that page names the table at
  // its own place, and the pages its neighbours link to.
  const IamPagePointer named{h.fileId, h.pageId};
  std::string why;
  Page there;
  const bool placeHeld = source_.KnownFile(named.fileId) &&
                         source_.ReadPage(named.fileId, named.pageId, &there).ok() &&
                         OfferedAsLive(there.header, named.fileId, named.pageId);
  if (placeHeld) why = "; " + PageName(named.fileId, named.pageId) + " holds that page too";
  const IamPagePointer neighbours[] = {PreviousPage(pv), {h.nextFileId, h.nextPageId}};
  for (size_t i = 0; i < 2; ++i) {
    const IamPagePointer n = neighbours[i];
    Page np;
    if (n.pageId == 0 || !source_.KnownFile(n.fileId) || !source_.ReadPage(n.fileId, n.pageId, &np).ok() ||
        !OfferedAsLive(np.header, n.fileId, n.pageId))
      continue;
    // The neighbour's link back: its next page for a previous page, its previous for a next.
    const IamPagePointer back = i == 0 ? IamPagePointer{np.header.nextFileId, np.header.nextPageId}
                                       : PreviousPage(np.view());
    if (back.fileId != named.fileId || back.pageId != named.pageId)
      why += "; " + PageName(n.fileId, n.pageId) + " links to " + PageName(back.fileId, back.pageId) + ", not to " +
             PageName(named.fileId, named.pageId);
  }
  source_.ReportTableDamage("data page " + std::to_string(page.fileId) + ":" + std::to_string(page.pageId) + " of " +
                            table_.m_strTableName + " gives " + PageName(named.fileId, named.pageId) +
                            " as its place: an image of that page, its rows are not taken" + why);
  // Where no page of the table holds the place it names, rows may be lost with it.
  if (!placeHeld) ++lost_.pagesLost;
  return true;
}

bool TablePageFinder::ClaimedElsewhere(const UnitPages& found, const PageRef& page) {
  const uint32_t claim = found.ClaimOf(page);
  if (claim == UnitPages::kUnclaimed) return false;
  // Two maps claiming the page: the table's own, when it is one of them, led to it already.
  uint64_t claimedBy = 0;
  if (claim != UnitPages::kClaimedTwice) {
    const UnitPages::Map& map = found.maps[claim - 1];
    claimedBy = map.unit;
    if (rules_.OwnedBy(table_, claimedBy)) return false;
    // One of the table's own IAM pages, whose header names another unit: that header is
    // the damage that sent the table here.
    for (const TableIAMAddress& a : table_.m_arrIamPages)
      if (a.m_wFileId == map.page.fileId && a.PageId() == map.page.pageId) return false;
  }
  // Its header names the table, a map that holds together names another unit: the header
  // is the likelier damage. Should the map be the damaged one, the rows are the table's;
  // the catalog's count, compared after the read, then tells that rows were not read, and where
  // there is no count the page is counted as lost.
  const std::string owner = claim == UnitPages::kClaimedTwice
                                ? std::string("the allocation maps of two other units claim it")
                                : "the allocation map of object id " + std::to_string(uint32_t(claimedBy)) +
                                      ", index id " + std::to_string(claimedBy >> 32) + " claims it";
  source_.ReportTableDamage("data page " + std::to_string(page.fileId) + ":" + std::to_string(page.pageId) +
                            " names " + table_.m_strTableName + " as its owner, but " + owner +
                            "; its rows are not taken as the table's");
  if (table_.m_nCatalogRowCount < 0) ++lost_.pagesLost;
  return true;
}

}  // namespace mq
