#include "engine/system_table_maps.h"

#include <algorithm>
#include <set>

#include "engine/catalog_walk.h"
#include "engine/database_files.h"
#include "engine/iam_chain.h"
#include "engine/index_row_2000.h"
#include "engine/iam_page.h"
#include "engine/page.h"
#include "engine/page_scanner.h"
#include "engine/pfs_page.h"

namespace mq {
namespace {

uint64_t PageKey(uint16_t fileId, uint32_t pageId) { return (uint64_t(fileId) << 32) | pageId; }

constexpr uint8_t kIndexPageType = 2;

struct MappedPage {
  IamPagePointer at;
  bool single = false;  // one of the map's single pages: allocated to the unit, whatever the PFS
};

// The pages one IAM page gives its unit: its single pages, then each page of its extents.
std::vector<MappedPage> MappedPages(const IamPage& map) {
  std::vector<MappedPage> out;
  for (const IamRecord& r : map.records) {
    for (const IamPagePointer& p : r.singlePages) out.push_back({p, true});
    for (uint64_t extent : r.extents)
      for (size_t i = 0; i < kExtentPages; ++i) out.push_back({{r.range.fileId, uint32_t(extent + i)}, false});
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
  const ByteView view = page.view();
  const IamPagePointer neighbours[] = {{view.U16(kPagePreviousPageOffset + 4).value_or(0),
                                        view.U32(kPagePreviousPageOffset).value_or(0)},
                                       {h.nextFileId, h.nextPageId}};
  for (const IamPagePointer& n : neighbours) {
    PageHeader nh;
    if (n.pageId == 0 || n.fileId == 0 || !files.ReadPageHeader(n.fileId, n.pageId, &nh).ok()) continue;
    if (nh.objectId == h.objectId && nh.indexId == h.indexId &&
        (nh.typeWord == kDataPageWord || nh.typeWord == kDataPageWordAlt))
      return indexPageOfData + "but it is linked to " + PageName(n.fileId, n.pageId) + ", a data page of its table";
  }
  return {};
}

// The page as the scan kept it, else read into *read; nullptr when it cannot be read
// (*status, when given, says why).
const Page* HeldOrRead(DatabaseFiles& files, uint16_t fileId, uint32_t pageId, Page* read, Status* status) {
  if (const Page* held = files.CachedPage(fileId, pageId)) return held;
  const Status st = files.ReadPage(fileId, pageId, read);
  if (status) *status = st;
  return st.ok() ? read : nullptr;
}

}  // namespace

std::vector<SystemTableMap> SystemTableMaps2000(DatabaseFiles& files, const PageList& indexPages) {
  std::vector<SystemTableMap> maps;
  std::set<uint32_t> taken;
  CatalogWalkOptions quiet;
  quiet.progress = false;
  quiet.countRows = false;
  quiet.unreadable = [](const CatalogRecord&, const std::string&) {};  // named by the index rows' reader
  WalkCatalogPages(files, indexPages, [&](const CatalogRecord& rec) {
    IndexRow2000 row;
    if (rec.onFreePage || !DecodeIndexRow2000(rec.bytes, files.app().m_version.sql70, &row).ok() ||
        row.indexId > 1 || row.objectId <= 0)
      return RowVerdict::kSkipped;
    const auto lists = PageLists2000(uint32_t(row.objectId));
    if (lists.empty() || !taken.insert(uint32_t(row.objectId)).second) return RowVerdict::kSkipped;
    maps.push_back(
        {lists.front(), uint32_t(row.objectId), FollowIamChain(files, row.firstIamPage, row.firstIamFile), {}, true});
    return RowVerdict::kSkipped;
  }, quiet);
  return maps;
}

void CheckSystemTablePages(DatabaseFiles& files, const std::vector<SystemTableMap>& maps,
                           const SystemTablePages& filed) {
  std::set<uint64_t> named;
  for (const SystemTableMap& m : maps) {
    std::set<uint64_t> held;
    for (const StructFilePages& p : filed.*(m.list)) held.insert(PageKey(p.m_wFileId, p.PageId()));
    auto check = [&](const MappedPage& mapped) {
      const IamPagePointer& p = mapped.at;
      const uint64_t key = PageKey(p.fileId, p.pageId);
      if (p.fileId == 0 || held.count(key) || named.count(key)) return;
      // A page the PFS does not mark allocated holds nothing (an extent's unused
      // pages). Where the PFS cannot be trusted, a single page the map gives is still
      // the unit's (the server clears the pointer when it frees the page), while an
      // extent's page is not known to hold anything.
      const std::optional<uint8_t> pfs = files.PfsByte(p.fileId, p.pageId);
      if (pfs ? !(*pfs & kPfsAllocated) : !mapped.single) return;
      Page pageRead;
      Status st;
      const Page* page = HeldOrRead(files, p.fileId, p.pageId, &pageRead, &st);
      // No reader walks such a page: its own check is asked here.
      if (page) files.NotePageCheck(p.fileId, p.pageId, page->header.check);
      const std::string why = page ? WhyNoRows(files, *page, m) : st.message();
      if (why.empty()) return;
      named.insert(key);
      files.NoteCatalogPageLost(p.fileId, p.pageId,
                                PageName(p.fileId, p.pageId) + " of the catalog could not be read: " + why,
                                DatabaseFiles::LostPageCost::kRowsLost);
    };
    for (const IamPagePointer& p : m.knownPages) check({p, true});
    for (const TableIAMAddress& iamAddress : m.iamChain) {
      Page read;
      const Page* iam = HeldOrRead(files, iamAddress.m_wFileId, iamAddress.PageId(), &read, nullptr);
      IamPage map;
      if (!iam || iam->header.typeWord != kIamPageWord || !DecodeIamPage(iam->view(), iam->header.slotCount, &map).ok())
        continue;  // the chain's own damage is named where the chain is followed
      for (const MappedPage& mapped : MappedPages(map)) check(mapped);
    }
  }
}

}  // namespace mq
