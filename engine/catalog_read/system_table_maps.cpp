#include "engine/catalog_read/system_table_maps.h"

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <unordered_set>

#include "engine/files/database_files.h"
#include "engine/files/iam_chain.h"
#include "engine/files/lob_reader.h"
#include "engine/files/page_scanner.h"
#include "engine/page/boot_page.h"
#include "engine/page/iam_page.h"
#include "engine/page/page.h"
#include "engine/page/page_membership.h"
#include "engine/page/pfs_page.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/index_row_2000.h"
#include "engine/system_rows/storage_rows_2005.h"

namespace mq {
namespace {

uint64_t PageKey(uint16_t fileId, uint32_t pageId) { return (uint64_t(fileId) << 32) | pageId; }

constexpr uint8_t kIndexPageType = 2;
constexpr uint8_t kInRowUnit = 1;
// The pages of the first rows of the index or allocation-unit rows read for the maps: the
// system tables' rows come first in key order and fill a few pages.
constexpr int kFirstRowPages = 64;

// The system tables the readers walk, by the object id their pages carry.
std::string SystemTableName(uint32_t objectId, bool catalog2005) {
  static const std::pair<uint32_t, const char*> names2000[] = {{1, "sysobjects"},  {2, "sysindexes"},
                                                               {3, "syscolumns"},  {4, "systypes"},
                                                               {6, "syscomments"}, {8, "sysfiles1"},
                                                               {10, "sysusers"},   {14, "sysreferences"}};
  static const std::pair<uint32_t, const char*> names2005[] = {
      {3, "sysrscols"},       {4, "sysrowsetcolumns"}, {5, "sysrowsets"},    {7, "sysallocunits"},
      {8, "sysfiles1"},       {13, "syshobtcolumns"},  {27, "sysowners"},    {34, "sysschobjs"},
      {41, "syscolpars"},     {49, "sysxprops"},       {50, "sysscalartypes"}, {54, "sysidxstats"},
      {55, "sysiscols"},      {60, "sysobjvalues"},    {64, "sysclsobjs"},   {74, "syssingleobjrefs"}};
  auto find = [&](const auto& names) {
    for (const auto& [id, name] : names)
      if (id == objectId) return std::string(name);
    return "system table " + std::to_string(objectId);
  };
  return catalog2005 ? find(names2005) : find(names2000);
}

// The page as the scan kept it, else read into *read; nullptr when it cannot be read
// (*status, when given, says why).
const Page* HeldOrRead(DatabaseFiles& files, uint16_t fileId, uint32_t pageId, Page* read, Status* status) {
  if (const Page* held = files.store().CachedPage(fileId, pageId)) return held;
  const Status st = files.store().ReadPage(fileId, pageId, read);
  if (status) *status = st;
  return st.ok() ? read : nullptr;
}

// Hands row each record of the data pages of the system table `objectId` from firstPage on
// along their next-page links, until row says stop. Returns why the first page holds no
// such rows, or empty.
std::string ForEachFirstRow(DatabaseFiles& files, IamPagePointer firstPage, uint32_t objectId,
                            const std::function<bool(ByteView)>& row, int64_t maxPages = kFirstRowPages) {
  std::unordered_set<uint64_t> seen;
  IamPagePointer at = firstPage;
  for (int64_t n = 0; n < maxPages && at.pageId != 0 && at.fileId != 0; ++n) {
    if (!seen.insert(PageKey(at.fileId, at.pageId)).second) break;
    Page read;
    Status st;
    const Page* page = HeldOrRead(files, at.fileId, at.pageId, &read, &st);
    std::string why;
    if (!page)
      why = st.message();
    else if (!page->header.isDataPage2005() || page->header.objectId != objectId)
      why = "it is no data page of " + SystemTableName(objectId, files.app().m_version.sql2005Plus);
    if (!why.empty()) return n == 0 ? why : std::string();
    const ByteView view = page->view();
    PageSlots slots(view, page->header.slotCount);
    for (Slot slot : slots) {
      if (slot.kind != SlotEntry::kRecord) continue;
      const ByteView rest = *view.Sub(slot.offset, slots.recordAreaEnd() - slot.offset);
      if (!IsCatalogDataRecord(rest[0])) continue;
      const size_t len = FixedVarRecordLength(rest);
      if (len != 0 && !row(*rest.Sub(0, len))) return {};
    }
    at = {page->header.nextFileId, page->header.nextPageId};
  }
  return {};
}

// The boot page names the first page of the rows that give the maps (rowKind rows): that
// page is their table's even where its own row or its map is lost, which then is one that
// cannot be read (unread: why the first page held none of the rows, or empty). Where the
// boot page named no first page, a page found in its stead that holds none of the rows is
// no evidence of damage: the callers add no such map.
void KeepFirstPageTable(std::vector<SystemTableMap>& maps, SystemTableMap table, IamPagePointer firstPage,
                        const char* rowKind, const std::string& unread) {
  if (std::any_of(maps.begin(), maps.end(), [&](const SystemTableMap& m) { return m.objectId == table.objectId; }))
    return;
  table.knownPages = {firstPage};
  table.unread = unread.empty() ? std::string("its ") + rowKind + " row was not found"
                                : PageName(firstPage.fileId, firstPage.pageId) +
                                      ", which the boot page names, holds none of the rows of the maps (" + unread +
                                      "), and no system table's map is read";
  maps.push_back(std::move(table));
}

struct MapEntry {
  IamPagePointer at;
  bool single = false;  // one of the map's single pages: allocated to the unit, whatever the PFS
};

// The pages one IAM page gives its unit: its single pages, then each page of its extents.
std::vector<MapEntry> MappedPages(const IamPage& map) {
  std::vector<MapEntry> out;
  for (const IamRecord& r : map.records) {
    for (const IamPagePointer& p : r.singlePages) out.push_back({p, true});
    for (uint64_t extent : r.extents)
      for (size_t i = 0; i < kExtentPages; ++i) out.push_back({{r.range.fileId, uint32_t(extent + i)}, false});
  }
  return out;
}

// The pages before and after a page in its level of the index (0:0 where it has none).
std::array<IamPagePointer, 2> Neighbours(const Page& page) {
  const ByteView view = page.view();
  return {{{view.U16(kPagePreviousPageOffset + 4).value_or(0), view.U32(kPagePreviousPageOffset).value_or(0)},
           {page.header.nextFileId, page.header.nextPageId}}};
}

bool OfUnit(const PageHeader& h, const SystemTableMap& map) {
  return h.objectId == map.objectId && (map.indexPagesCarryTheirIndexId || h.indexId == map.indexId);
}

// The map's IAM pages decoded, in chain order; sets *unread to why one of them cannot be
// read as the unit's map (the pages before it are kept).
std::vector<IamPage> ReadMap(DatabaseFiles& files, const SystemTableMap& map, std::string* unread) {
  std::vector<IamPage> out;
  for (const TableIAMAddress& address : map.iamChain) {
    Page read;
    Status st;
    const Page* iam = HeldOrRead(files, address.m_wFileId, address.PageId(), &read, &st);
    IamPage decoded;
    if (!iam)
      *unread = st.message();
    else
      *unread = WhyNotTheMap(iam->header, address.m_wFileId, address.PageId(), OfUnit(iam->header, map),
                             DecodeIamPage(iam->view(), iam->header.slotCount, &decoded).ok() &&
                                 decoded.Complete().ok());
    if (!unread->empty()) break;
    out.push_back(std::move(decoded));
  }
  return out;
}

// The live pages of a map read whole: its known and single pages, the pages of its
// extents the PFS marks allocated, and those a live page of the unit is linked to.
std::vector<IamPagePointer> LivePages(DatabaseFiles& files, const SystemTableMap& map, const std::vector<IamPage>& iams) {
  std::vector<IamPagePointer> live;
  std::unordered_set<uint64_t> taken, extentFree;
  auto take = [&](IamPagePointer p) {
    if (p.fileId != 0 && taken.insert(PageKey(p.fileId, p.pageId)).second) live.push_back(p);
  };
  for (const IamPagePointer& p : map.knownPages) take(p);
  for (const IamPage& iam : iams)
    for (const MapEntry& m : MappedPages(iam)) {
      const MappedPage stand = StandOfMappedPage(m.single, PfsSaysOf(files.store().PfsByte(m.at.fileId, m.at.pageId)));
      if (stand == MappedPage::kLive)
        take(m.at);
      else if (stand == MappedPage::kFree)
        extentFree.insert(PageKey(m.at.fileId, m.at.pageId));
    }
  // A page of an extent the PFS marks free that a live page of the unit names as its
  // neighbour is one of the unit's pages: the server unlinks a page before it frees it.
  for (size_t i = 0; i < live.size(); ++i) {
    const Page* page = files.store().CachedPage(live[i].fileId, live[i].pageId);
    if (!page || !OfUnit(page->header, map)) continue;
    for (const IamPagePointer& n : Neighbours(*page))
      if (extentFree.count(PageKey(n.fileId, n.pageId)) &&
          IsLive(StandOfMappedPage(false, PfsSays::kFree, /*linkedFromLive=*/true))) {
        extentFree.erase(PageKey(n.fileId, n.pageId));
        take(n);
      }
  }
  return live;
}

// The pages of a map that cannot be read whole that are known to be the unit's: those of
// its IAM pages that were read, single pages and extent pages alike, where the PFS marks
// them allocated (a single page, where the PFS is not known); the pages filed for the
// unit that the PFS marks allocated and whose header gives their own place; and the
// pages such a page is linked to whose header names the unit at its own place, whatever
// the PFS says (the server unlinks a page before it frees it).
std::vector<IamPagePointer> PagesOfDamagedMap(DatabaseFiles& files, const SystemTableMap& map,
                                              const std::vector<IamPage>& iams, const PageList& filed) {
  std::vector<IamPagePointer> out;
  std::unordered_set<uint64_t> taken;
  auto take = [&](IamPagePointer p) {
    if (p.fileId != 0 && p.pageId != 0 && taken.insert(PageKey(p.fileId, p.pageId)).second) out.push_back(p);
  };
  for (const IamPagePointer& p : map.knownPages) take(p);
  for (const IamPage& iam : iams)
    for (const MapEntry& m : MappedPages(iam)) {
      // Of a map not read whole, a page stands where the PFS marks it allocated; a single
      // page also where the PFS cannot say.
      const PfsSays pfs = PfsSaysOf(files.store().PfsByte(m.at.fileId, m.at.pageId));
      if (pfs == PfsSays::kUnknown ? m.single : IsLive(StandOfMappedPage(false, pfs))) take(m.at);
    }
  for (const StructFilePages& f : filed) {
    const IamPagePointer at{f.m_wFileId, f.PageId()};
    const std::optional<uint8_t> pfs = files.store().PfsByte(at.fileId, at.pageId);
    PageHeader h;
    UnmappedFacts facts;
    facts.pfs = PfsSaysOf(pfs);
    if (facts.pfs != PfsSays::kAllocated || !files.store().ReadPageHeader(at.fileId, at.pageId, &h).ok() || !OfUnit(h, map))
      continue;
    facts.atOwnPlace = AtItsOwnPlace(h, at.fileId, at.pageId);
    if (StandOfUnmappedPage(facts) == UnmappedPage::kTheUnits) take(at);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    Page read;
    const Page* page = HeldOrRead(files, out[i].fileId, out[i].pageId, &read, nullptr);
    if (!page || !OfUnit(page->header, map) || CheckFails(page->header.check)) continue;
    for (const IamPagePointer& n : Neighbours(*page)) {
      PageHeader nh;
      if (n.fileId == 0 || n.pageId == 0 || taken.count(PageKey(n.fileId, n.pageId)) ||
          !files.store().ReadPageHeader(n.fileId, n.pageId, &nh).ok())
        continue;
      if (OfUnit(nh, map) && AtItsOwnPlace(nh, n.fileId, n.pageId) && !CheckFails(nh.check)) take(n);
    }
  }
  return out;
}

// Why a page the map gives a system table holds none of the rows the readers take, or
// empty when it may hold them: a data page of its unit, or a page of the index over its
// data, unless that page fails its own check (a data page whose type was changed reads
// as one).
std::string WhyNoRows(DatabaseFiles& files, const Page& page, const SystemTableMap& map) {
  const PageHeader& h = page.header;
  if (std::all_of(page.bytes.begin(), page.bytes.end(), [](uint8_t b) { return b == 0; })) return "it holds only zeros";
  if (h.objectId != map.objectId)
    return "its header names another owner (object id " + std::to_string(h.objectId) + ", index id " +
           std::to_string(h.indexId) + ")";
  if (h.typeWord == kDataPageWord || h.typeWord == kDataPageWordAlt) return {};
  if (h.pageType() != kIndexPageType) return "its header gives page type " + std::to_string(h.pageType()) + ", not a data page";
  if (CheckFails(h.check)) return "it fails its own check, and no reader takes rows from a page of type 2";
  const std::string indexPageOfData = "its header gives page type 2, ";
  // A 7.0/2000 index page carries its index's id, 1 or more; only data pages carry 0.
  if (map.indexPagesCarryTheirIndexId && h.indexId == 0) return indexPageOfData + "but index id 0, a data page's";
  // The pages of one level of an index are linked to each other alone: a page linked to a
  // data page of its table stands at the level of the data.
  for (const IamPagePointer& n : Neighbours(page)) {
    PageHeader nh;
    if (n.pageId == 0 || n.fileId == 0 || !files.store().ReadPageHeader(n.fileId, n.pageId, &nh).ok()) continue;
    if (nh.objectId == h.objectId && nh.indexId == h.indexId &&
        (nh.typeWord == kDataPageWord || nh.typeWord == kDataPageWordAlt))
      return indexPageOfData + "but it is linked to " + PageName(n.fileId, n.pageId) + ", a data page of its table";
  }
  // An index page holds index records; the first record of a level above the leaf keeps
  // no key, and its status byte is not one to go by. Records past it that are all data
  // records stand on a data page whose type was changed (a one-page table's included).
  const ByteView view = page.view();
  PageSlots slots(view, h.slotCount);
  size_t dataRecords = 0, others = 0;
  for (Slot slot : slots) {
    if (slot.index == 0 || slot.kind != SlotEntry::kRecord) continue;
    const RecordType t = RecordTypeOf(view.U8(slot.offset).value_or(0));
    const bool data = t == RecordType::kPrimary || t == RecordType::kForwarded ||
                      t == RecordType::kForwardingStub || t == RecordType::kGhostData;
    ++(data ? dataRecords : others);
  }
  if (dataRecords > 0 && others == 0) return indexPageOfData + "but its records are data records";
  return {};
}

// The first page of a system table's leaf level where the boot page names none: the one
// page the scan filed for it that names no previous page and that the PFS does not mark
// free; 0:0 when there is no such page or more than one.
IamPagePointer FirstLeafPage(DatabaseFiles& files, const PageList& filed) {
  IamPagePointer found;
  for (const StructFilePages& addr : filed) {
    const Page* page = files.store().CachedPage(addr.m_wFileId, addr.PageId());
    if (!page || Neighbours(*page)[0].pageId != 0 || files.store().PageMarkedFree(addr.m_wFileId, addr.PageId())) continue;
    if (found.pageId != 0) return {};
    found = {addr.m_wFileId, addr.PageId()};
  }
  return found;
}

}  // namespace

std::vector<SystemTableMap> SystemTableMaps2005(DatabaseFiles& files, IamPagePointer firstPage, bool sql2008Plus,
                                               const PageList& filed) {
  std::vector<SystemTableMap> maps;
  const bool named = firstPage.pageId != 0;
  if (!named) firstPage = FirstLeafPage(files, filed);
  if (firstPage.pageId == 0) return maps;
  constexpr uint32_t kAllocUnits = 7;
  std::set<uint64_t> taken;
  const std::string unread = ForEachFirstRow(files, firstPage, kAllocUnits, [&](ByteView record) {
    AllocationUnitRow2005 row;
    if (!DecodeAllocationUnitRow2005(record, &row).ok() || row.type != kInRowUnit) return true;
    // The rows are in the order of their unit ids, whose index id is the highest part:
    // past the system tables' heaps and clustered indexes no row is wanted.
    if (!IsSystemAllocationUnit(row.unitIndexId)) return false;
    const auto lists = PageLists2005(row.unitId, row.unitIndexId, sql2008Plus);
    if (lists.empty() || !taken.insert(UnitIdOf(row.unitId, row.unitIndexId)).second) return true;
    SystemTableMap m{lists.front(), row.unitId, row.unitIndexId, SystemTableName(row.unitId, true)};
    m.iamChain = FollowIamChain(files, row.firstIamPage, row.firstIamFile, false);
    if (FirstIamLost(row.firstIamPage, row.firstIamFile, row.usedPages > 0))
      m.unread = "its allocation-unit row names no IAM page";
    if (row.unitId == kAllocUnits && named) m.knownPages = {firstPage};
    maps.push_back(std::move(m));
    return true;
  });
  if (named)
    KeepFirstPageTable(maps, {&SystemTablePages::allocUnits, kAllocUnits, 0, SystemTableName(kAllocUnits, true)},
                       firstPage, "allocation-unit", unread);
  return maps;
}

std::vector<SystemTableMap> SystemTableMaps2000(DatabaseFiles& files, IamPagePointer firstPage, const PageList& filed) {
  std::vector<SystemTableMap> maps;
  const bool named = firstPage.pageId != 0;
  if (!named) firstPage = FirstLeafPage(files, filed);
  if (firstPage.pageId == 0) return maps;
  constexpr uint32_t kIndexes = 2, kLastSystemTable = 14;
  std::set<uint32_t> taken;
  const bool sql70 = files.app().m_version.sql70;
  const std::string unread = ForEachFirstRow(files, firstPage, kIndexes, [&](ByteView record) {
    IndexRow2000 row;
    if (!DecodeIndexRow2000(record, sql70, &row).ok()) return true;
    // The rows are in the order of their tables' ids: past the system tables none is wanted.
    if (row.objectId > int32_t(kLastSystemTable)) return false;
    const auto lists = PageLists2000(uint32_t(row.objectId));
    if (row.indexId > 1 || row.objectId <= 0 || lists.empty() || !taken.insert(uint32_t(row.objectId)).second)
      return true;
    SystemTableMap m{lists.front(), uint32_t(row.objectId), 0, SystemTableName(uint32_t(row.objectId), false)};
    m.iamChain = FollowIamChain(files, row.firstIamPage, row.firstIamFile, false);
    m.indexPagesCarryTheirIndexId = true;
    if (FirstIamLost(row.firstIamPage, row.firstIamFile, row.usedPages > 0))
      m.unread = "its index row names no IAM page";
    if (row.objectId == int32_t(kIndexes) && named) m.knownPages = {firstPage};
    maps.push_back(std::move(m));
    return true;
  });
  if (named) {
    SystemTableMap m{&SystemTablePages::indexes, kIndexes, 0, SystemTableName(kIndexes, false)};
    m.indexPagesCarryTheirIndexId = true;
    KeepFirstPageTable(maps, std::move(m), firstPage, "index", unread);
  }
  return maps;
}

void TakeSystemTableMaps(DatabaseFiles& files, std::vector<SystemTableMap>& maps, const SystemTablePages& filed,
                         bool ownersByObjectId) {
  DatabaseFiles::CatalogPagesHeld held;
  held.ownersByObjectId = ownersByObjectId;
  for (SystemTableMap& m : maps) {
    const std::vector<IamPage> iams = m.unread.empty() ? ReadMap(files, m, &m.unread) : std::vector<IamPage>();
    if (!m.unread.empty()) {
      m.live = PagesOfDamagedMap(files, m, iams, filed.*(m.list));
      files.ReportDamage("the map of " + m.name + " cannot be read (" + m.unread +
                         "): its pages are told by their headers and the PFS");
      for (const IamPagePointer& p : m.live) held.pages.insert(PageKey(p.fileId, p.pageId));
      continue;
    }
    m.live = LivePages(files, m, iams);
    const uint64_t owner = ownersByObjectId ? m.objectId : UnitIdOf(m.objectId, m.indexId);
    held.owners.insert(owner);
    for (const IamPage& iam : iams)
      for (const MapEntry& mapped : MappedPages(iam))
        held.mapped.emplace(PageKey(mapped.at.fileId, mapped.at.pageId), owner);
    for (const IamPagePointer& p : m.live) {
      held.pages.insert(PageKey(p.fileId, p.pageId));
      const Page* page = files.store().CachedPage(p.fileId, p.pageId);
      if (page && OfUnit(page->header, m) && files.store().PageMarkedFree(p.fileId, p.pageId))
        files.NameCatalogPage(p.fileId, p.pageId, PfsDisagreementLine(p.fileId, p.pageId, m.name));
    }
  }
  files.SetCatalogPagesHeld(std::move(held));
}

void CheckSystemTablePages(DatabaseFiles& files, const std::vector<SystemTableMap>& maps,
                           const SystemTablePages& filed) {
  std::set<uint64_t> named;
  for (const SystemTableMap& m : maps) {
    std::set<uint64_t> inList;
    for (const StructFilePages& p : filed.*(m.list)) inList.insert(PageKey(p.m_wFileId, p.PageId()));
    for (const IamPagePointer& p : m.live) {
      const uint64_t key = PageKey(p.fileId, p.pageId);
      if (p.fileId == 0 || inList.count(key) || !named.insert(key).second) continue;
      Page pageRead;
      Status st;
      const Page* page = HeldOrRead(files, p.fileId, p.pageId, &pageRead, &st);
      // No reader walks such a page: its own check is asked here.
      if (page) files.NotePageCheck(p.fileId, p.pageId, page->header.check);
      const std::string why = page ? WhyNoRows(files, *page, m) : st.message();
      if (why.empty()) continue;
      files.NoteCatalogPageLost(p.fileId, p.pageId,
                                PageName(p.fileId, p.pageId) + " of " + m.name + " could not be read: " + why,
                                DatabaseFiles::LostPageCost::kRowsLost);
    }
  }
}

namespace {

// What the look ahead before the scan gathers, for each page of each scanned file: 0 when
// no map gives it, 1 when one user unit's map alone does, 2 when more maps do or a map of
// a unit whose pages the scan files.
struct MapCover {
  std::unordered_map<uint16_t, std::vector<uint8_t>> givenBy;
  void Give(uint16_t fileId, uint32_t pageId, bool userMap) {
    auto it = givenBy.find(fileId);
    if (it == givenBy.end() || pageId >= it->second.size()) return;
    uint8_t& n = it->second[pageId];
    n = userMap && n == 0 ? 1 : 2;
  }
};

// A user unit's map as the look ahead reads it: whole when every page of its chain is an
// IAM page of the unit (ofUnit) that passes its check and decodes whole, each record read.
struct UserMap {
  bool whole = true;
  // Whole: its IAM pages in chain order. Else the pages of its chain that decode as IAM
  // pages, whoever's: the row read of the unit may still walk them.
  std::vector<IamPage> iams;
  // Each page its chain reaches by the pages' next pointers, as the catalog follows it.
  std::vector<uint64_t> chain;
  // Whether the PFS marks each of its IAM pages an allocated IAM page: then a pass that
  // finds pages by their headers takes the map for the claimer of its pages too.
  bool pfsMarked = true;
  bool textUnit = false;  // a large-value unit's: its pages are text pages
};

// Reads the map from first along the next pointers, as far as the catalog's chain goes.
// False where the chain leads to a page the look ahead cannot judge (a file not scanned,
// a read that fails inside a file): that doubt is the whole file's.
bool ReadUserMap(DatabaseFiles& files, const MapCover& cover, IamPagePointer first,
                 const std::function<bool(const PageHeader&)>& ofUnit, UserMap* out) {
  std::unordered_set<uint64_t> seen;
  for (IamPagePointer at = first; at.pageId != 0 || at.fileId != 0;) {
    // A pointer with one half zero, a loop, a page past a file's end: the chain ends there.
    if (at.pageId == 0 || at.fileId == 0 || !seen.insert(PageKey(at.fileId, at.pageId)).second) {
      out->whole = false;
      break;
    }
    out->chain.push_back(PageKey(at.fileId, at.pageId));
    const auto cov = cover.givenBy.find(at.fileId);
    if (cov == cover.givenBy.end()) {
      if (files.store().DataFile(at.fileId)) return false;
      out->whole = false;
      break;
    }
    if (at.pageId >= cov->second.size()) {
      out->whole = false;
      break;
    }
    Page page;
    if (!files.store().ReadPage(at.fileId, at.pageId, &page).ok()) return false;
    const std::optional<uint8_t> pfs = files.store().PfsByte(at.fileId, at.pageId);
    if (!pfs || !(*pfs & kPfsAllocated) || !(*pfs & kPfsIamPage)) out->pfsMarked = false;
    IamPage iam;
    const bool decodes = page.header.typeWord == kIamPageWord &&
                         DecodeIamPage(page.view(), page.header.slotCount, &iam).ok();
    const bool whole = WhyNotTheMap(page.header, at.fileId, at.pageId, ofUnit(page.header),
                                    decodes && iam.Complete().ok())
                           .empty() &&
                       std::all_of(iam.records.begin(), iam.records.end(), [](const IamRecord& r) {
                         return r.status.ok() && r.kind != IamRecordKind::kUnreadable;
                       });
    // The row read of the unit meets its first page that is no whole map first of all:
    // it is not read again.
    if (!whole && out->whole) files.store().Keep(page);
    out->whole = out->whole && whole;
    if (decodes) out->iams.push_back(std::move(iam));
    at = {page.header.nextFileId, page.header.nextPageId};
  }
  if (!out->whole) out->pfsMarked = false;
  return true;
}

// Whether the page is one the files keep for their own use whatever a map says: the file
// header, the boot page, and the allocation pages (PFS, GAM, SGAM, the change maps).
bool AllocationPlace(uint16_t fileId, uint32_t pageId) {
  constexpr uint32_t kGamInterval = 511232;
  const uint32_t inInterval = pageId % kGamInterval;
  return pageId == 0 || (fileId == 1 && pageId == kBootPageId) || PfsPageOf(pageId) == pageId ||
         inInterval == 2 || inInterval == 3 || inInterval == 6 || inInterval == 7;
}

bool LookAhead(DatabaseFiles& files, IamPagePointer firstPage, bool is2005, PageClaims* claims) {
  AppState& app = files.app();
  const bool sql2008Plus = app.m_version.sql2008Plus;
  MapCover cover;
  // Every PFS page of every file, each trusted: the live pages of the maps are told by it.
  for (const StructNDFFile& file : app.m_arrDataFiles) {
    if (file.m_wScanFlag != 1) continue;
    if (!files.store().DataFile(file.m_wFileId) || file.m_nDataFileSize % kPageSize != 0) return false;
    const uint64_t pages = file.m_nDataFileSize / kPageSize;
    if (pages >= UINT32_MAX) return false;
    cover.givenBy[file.m_wFileId].assign(size_t(pages), 0);
    for (uint64_t p = 1; p < pages; p = p == 1 ? kPfsInterval : p + kPfsInterval) {
      Page page;
      PfsPage pfs;
      if (!files.store().ReadPage(file.m_wFileId, uint32_t(p), &page).ok() || CheckFails(page.header.check) ||
          !TrustedPfsPage(page, &pfs).ok() || !files.store().CachedPage(file.m_wFileId, uint32_t(p)))
        return false;
    }
    if (app.StopRequested()) return false;
  }
  // The system tables' maps, each read whole: their pages are scanned, whatever else gives them.
  std::vector<SystemTableMap> maps = is2005 ? SystemTableMaps2005(files, firstPage, sql2008Plus, {})
                                            : SystemTableMaps2000(files, firstPage, {});
  if (maps.empty()) return false;
  std::unordered_set<uint64_t> iamPages;
  for (SystemTableMap& m : maps) {
    std::string unread = m.unread;
    const std::vector<IamPage> iams = unread.empty() ? ReadMap(files, m, &unread) : std::vector<IamPage>();
    if (!unread.empty()) return false;
    for (const TableIAMAddress& a : m.iamChain) iamPages.insert(PageKey(a.m_wFileId, a.PageId()));
    for (const IamPagePointer& p : m.knownPages) cover.Give(p.fileId, p.pageId, false);
    for (const IamPage& iam : iams)
      for (const MapEntry& e : MappedPages(iam)) {
        cover.Give(e.at.fileId, e.at.pageId, false);
        // Each live page holds a page of the table at its own place: a page moved away
        // from here may stand where a user map claims, and only a scan of every page
        // finds it.
        if (!IsLive(StandOfMappedPage(e.single, PfsSaysOf(files.store().PfsByte(e.at.fileId, e.at.pageId))))) continue;
        Page page;
        if (!files.store().ReadPage(e.at.fileId, e.at.pageId, &page).ok() || !OfUnit(page.header, m) ||
            !AtItsOwnPlace(page.header, e.at.fileId, e.at.pageId))
          return false;
      }
  }
  // Every other unit's map, from the rows that name the units' first IAM pages: those
  // of units whose pages the scan files are scanned too.
  std::vector<UserMap> userMaps;
  std::unordered_set<uint64_t> firsts;
  // The pages the chains of maps not whole reach: a map that holds one of them is walked
  // by the row read of a damaged unit too, and claims nothing.
  std::unordered_set<uint64_t> damagedChains;
  const bool sql70 = app.m_version.sql70;
  bool doubted = false;
  bool anyDamaged = false;
  auto takeUnit = [&](uint32_t objectId, uint16_t indexId, IamPagePointer first, bool system, bool firstLost,
                      bool textUnit) {
    // A unit whose row lost its map's first page has its pages found by their headers.
    anyDamaged = anyDamaged || firstLost;
    if (first.pageId == 0) return;
    if (!firsts.insert(PageKey(first.fileId, first.pageId)).second) {
      // Two units name one map: the map is walked for both.
      damagedChains.insert(PageKey(first.fileId, first.pageId));
      anyDamaged = true;
      return;
    }
    const auto ofUnit = [&](const PageHeader& h) {
      return h.objectId == objectId && (!is2005 || h.indexId == indexId);
    };
    UserMap u;
    u.textUnit = textUnit;
    if (!ReadUserMap(files, cover, first, ofUnit, &u)) {
      doubted = true;
      return;
    }
    iamPages.insert(u.chain.begin(), u.chain.end());
    // A map not whole claims nothing, and none of the pages it may still give is claimed
    // by another: its unit's row read walks what it can of it.
    for (const IamPage& iam : u.iams)
      for (const MapEntry& e : MappedPages(iam)) cover.Give(e.at.fileId, e.at.pageId, !system && u.whole);
    if (!u.whole) damagedChains.insert(u.chain.begin(), u.chain.end());
    anyDamaged = anyDamaged || !u.whole;
    if (!system && u.whole) userMaps.push_back(std::move(u));
  };
  const uint32_t unitRows = is2005 ? 7 : 2;
  ForEachFirstRow(files, firstPage, unitRows, [&](ByteView record) {
    if (is2005) {
      AllocationUnitRow2005 row;
      if (!DecodeAllocationUnitRow2005(record, &row).ok()) return true;
      takeUnit(row.unitId, row.unitIndexId, {row.firstIamFile, row.firstIamPage},
               !PageLists2005(row.unitId, row.unitIndexId, sql2008Plus).empty(),
               FirstIamLost(row.firstIamPage, row.firstIamFile, row.usedPages > 0), row.type != kInRowUnit);
    } else {
      IndexRow2000 row;
      if (!DecodeIndexRow2000(record, sql70, &row).ok()) return true;
      takeUnit(uint32_t(row.objectId), row.indexId, {row.firstIamFile, row.firstIamPage},
               row.objectId <= 0 || !PageLists2000(uint32_t(row.objectId)).empty(),
               FirstIamLost(row.firstIamPage, row.firstIamFile, row.usedPages > 0), row.indexId == kTextIndexId2000);
    }
    return !doubted && !app.StopRequested();
  }, INT64_MAX);
  if (doubted || app.StopRequested()) return false;
  // Where a map is damaged, its unit's pages are found by their headers among the pages
  // the PFS marks allocated, and a page another unit's map claims is that unit's
  // (engine/files/page_units.h): a map claims only where that pass takes it for the
  // claimer of its pages, and where no damaged unit's walk reaches it. Then the damaged
  // unit's read misses no row on a page the scan passed over.
  // A page one user map alone gives, that the row read takes as live by that map.
  for (const UserMap& u : userMaps) {
    if (anyDamaged && (!u.pfsMarked || std::any_of(u.chain.begin(), u.chain.end(), [&](uint64_t key) {
                         return damagedChains.count(key) > 0;
                       })))
      continue;
    for (const IamPage& iam : u.iams)
      for (const MapEntry& e : MappedPages(iam)) {
        const auto cov = cover.givenBy.find(e.at.fileId);
        if (cov == cover.givenBy.end() || e.at.pageId >= cov->second.size() || cov->second[e.at.pageId] != 1 ||
            AllocationPlace(e.at.fileId, e.at.pageId) || iamPages.count(PageKey(e.at.fileId, e.at.pageId)))
          continue;
        const std::optional<uint8_t> pfs = files.store().PfsByte(e.at.fileId, e.at.pageId);
        if (!pfs || (*pfs & kPfsIamPage) || StandOfMappedPage(e.single, PfsSaysOf(pfs)) != MappedPage::kLive) continue;
        std::vector<bool>& bits = claims->byFile[e.at.fileId];
        bits.resize(cov->second.size());
        bits[e.at.pageId] = true;
        if (u.textUnit) {
          std::vector<bool>& text = claims->textByFile[e.at.fileId];
          text.resize(cov->second.size());
          text[e.at.pageId] = true;
        }
      }
  }
  return true;
}

}  // namespace

PageClaims ClaimUserPages(DatabaseFiles& files, IamPagePointer firstPage, bool is2005) {
  if (firstPage.pageId == 0) return {};
  const bool sql2008Plus = files.app().m_version.sql2008Plus;
  PageClaims claims;
  // The pages read that the scan keeps are kept now, and the user units' IAM pages as
  // many as the scan keeps, so that neither is read again.
  files.Hush(true, [&](const PageHeader& h) {
    if (ScanKeepsPage(h, is2005, sql2008Plus)) return true;
    if (h.typeWord != kIamPageWord || claims.userMapsKept >= kUserMapsKept) return false;
    ++claims.userMapsKept;
    return true;
  });
  const bool whole = LookAhead(files, firstPage, is2005, &claims);
  const bool doubted = files.hushDoubted();
  files.Hush(false);
  if (whole && !doubted) return claims;
  // Nothing is claimed; the IAM pages kept count against the scan's share all the same.
  PageClaims none;
  none.userMapsKept = claims.userMapsKept;
  return none;
}

}  // namespace mq
