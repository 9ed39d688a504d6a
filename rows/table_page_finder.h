// TablePageFinder: which pages hold one user table's rows, by the page-membership rule
// (engine/page/page_membership.h). The table's IAM pages are followed in the catalog's
// order; of each, the single-page pointers of its records and then their extents, an
// extent's pages in order, but those the PFS marks free, which are handed on after the
// maps only when a live page links to them. A page whose header gives another place than
// its own is an image and feeds nothing. A page reached twice is handed on once. When a
// map of the table fails its check, or the catalog names no first page of a map that
// should have one, the pages the PFS marks allocated whose headers name one of the
// table's units at their own place, and that no other unit's map claims, follow
// (engine/files/page_units.h).
// A page it uses (IAM, PFS, data or index page) that fails its own check is named once a
// walk and used as it is. A zeroed page of an index's map is named as an index page
// whose loss costs no row when the whole leaf level around it was read. What the finder cannot read, or finds where a map
// points to no page of the table, it reports as damage and counts as lost pages; what
// is done with the pages is the visitor's.
//
// The IAM page layout: engine/iam_page.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/page/iam_page.h"
#include "engine/page/page.h"
#include "engine/page/page_membership.h"
#include "engine/page/pfs_page.h"
#include "engine/page_address.h"
#include "platform/byte_view.h"
#include "rows/loss_counts.h"
#include "rows/table_page_source.h"

namespace mq {

struct StructTable;

class TablePageVisitor {
 public:
  virtual ~TablePageVisitor() = default;
  // A data page of the table; false ends the walk. failsCheck: the page fails its own
  // check (named already): its rows are read as they decode.
  virtual bool DataPage(ByteView page, const PageHeader& h, uint16_t fileId, uint32_t pageId, bool failsCheck) = 0;
  // A data page of another owner that a map of the table led to: done, without rows.
  virtual void PassedOver() = 0;
  // Asked after each page or extent and each IAM page: true ends the walk.
  virtual bool StopNow() = 0;
  // The pages of one IAM page are done.
  virtual void MapDone() = 0;
};

class TablePageFinder {
 public:
  TablePageFinder(TablePageSource& source, const StructTable& table);

  // Whether the rows of the pages are saved, which the line of a failing data page says;
  // else (a listing, a count) they are only read.
  void SetSaving(bool saving) { saving_ = saving; }

  // Hands the table's pages to visitor; false when the visitor ended the walk.
  bool Walk(TablePageVisitor& visitor);

  // The pages lost to the read (pagesLost only).
  const LossCounts& lost() const { return lost_; }
  // Whether a map of the table failed its check: its pages were looked for without it.
  bool mapDamaged() const { return iamDamaged_; }
  // Whether pages the map names were passed over as holding no rows while the PFS that
  // tells a free page from a lost one could not be read.
  bool pfsDamaged() const { return pfsUnknown_; }

 private:
  // Whether a page header's unit is one of the table's allocation units (7.0/2000: the table).
  bool OwnedByTable(const PageHeader& h) const { return rules_.OwnedBy(table_, h.unitId()); }
  // Whether the table keeps its rows in a heap, whose unit holds no index page.
  bool Heap() const;
  // Whether the table keeps its rows in a clustered index, whose leaf pages are linked.
  bool Clustered() const;
  bool WalkPages();
  // What the pages of one index's levels share in their headers.
  static uint32_t LevelUnit(const PageHeader& h);
  // Names the zeroed pages the walk kept aside: index pages above the leaf level when
  // the walk ended (walked) with every leaf page of their index read, else lost pages.
  void SettleZeroedPages(bool walked);
  bool VisitIamPage(const StructFilePages& addr);
  // singlePage: one of a map's single pages, else a page of one of its extents.
  bool VisitSinglePage(uint16_t fileId, uint32_t pageId, bool singlePage = true);
  bool VisitExtent(uint16_t fileId, uint64_t firstPage);
  // Announces the extents [from, from + a few MiB) of a map to their file before they are
  // read one by one; returns where the announced stretch ends.
  size_t AnnounceExtents(uint16_t fileId, const std::vector<uint64_t>& extents, size_t from);
  // How a page the map reaches stands (engine/page/page_membership.h); an extent page the
  // PFS marks free is kept aside for VisitLinkedFreePages.
  MappedPage Stand(uint16_t fileId, uint32_t pageId, bool singlePage);
  // The extent pages the PFS marks free that a live page of the table links to: live,
  // named for the PFS's disagreement. False on a stop.
  bool VisitLinkedFreePages();
  // Whether the page is a data page of the table at the place its header gives.
  bool OfferedAsLive(const PageHeader& h, uint16_t fileId, uint32_t pageId) const;
  // A page a map or the headers led to: a data page of the table at its own place goes to
  // the visitor. stand: how the page stands to the map.
  bool Offer(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId, MappedPage stand);
  // Whether a page found without the map gives another place than its own in its header:
  // an image, named with what holds the place it names; it feeds nothing.
  bool AnImage(ByteView pv, const PageHeader& h, const PageRef& page);
  // The allocation map of a unit failed its check: its data pages are looked for by their
  // headers among the pages the PFS marks allocated. False on a stop.
  bool FindPagesWithoutIam();
  // Whether a page found without the map is claimed by the map of a unit not the table's
  // (UnitPages::ClaimOf): then it is named and left to that unit.
  bool ClaimedElsewhere(const UnitPages& found, const PageRef& page);
  // A PFS page that could not be read: the table's pages it covers could not be looked for.
  void ReportUnsearchedPfs(uint16_t fileId, uint32_t pfsPageId, const std::string& why);
  // why: the read's error when the page could not be read at all.
  void ReportDamagedIam(uint16_t fileId, uint32_t pageId, const std::string& why = std::string());
  // A page the table's allocation map names that the PFS marks allocated but that is not
  // a data page of the unit: its rows are lost.
  void CheckRejectedPage(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId);
  // Whether the page's previous or next page (the pages of its level) is a data page of
  // the table: then the page is at the leaf level.
  bool LinkedToDataPage(ByteView pv, const PageHeader& h);
  void ReportLostPage(uint16_t fileId, uint32_t pageId, const std::string& why);
  // The PFS byte of a page, or nullopt when the PFS page that covers it cannot be read.
  std::optional<uint8_t> PfsByte(uint16_t fileId, uint32_t pageId);
  // A PFS page, or nullptr when it cannot be read.
  const PfsPage* Pfs(uint16_t fileId, uint32_t pfsPageId);
  bool Visited(uint16_t fileId, uint32_t pageId);
  bool FirstVisit(uint16_t fileId, uint32_t pageId);
  // Whether the database has data file fileId; when not, what names pages there (a data
  // page, an extent of pages) is named and its pages are counted as lost.
  bool KnownFile(uint16_t fileId, const char* what, uint64_t pageId, size_t pages);
  // Whether a page the walk uses fails its own check (TablePageSource::PageFailsCheck, by
  // the PFS pages this walk reads when askPfs, else by the source's), named when it is
  // the first read of this part of the log to meet it. rowsRead: a data page of the table,
  // whose rows are still read; the line names the table.
  bool FailsCheck(PageCheck check, uint16_t fileId, uint32_t pageId, bool rowsRead, bool askPfs = true);

  TablePageSource& source_;
  const TablePageRules& rules_;
  const StructTable& table_;
  TablePageVisitor* visitor_ = nullptr;  // during Walk
  // The index id of the table's last IAM page read: 0 for a heap on 7.0/2000 pages.
  std::optional<uint16_t> iamIndexId_;
  std::vector<uint8_t> extent_;
  // Data pages already visited, per file: a page reached by two paths is read once.
  std::unordered_map<uint16_t, std::vector<bool>> visited_;
  std::vector<uint64_t> iamSeen_;
  // The pages the data pages handed on link to that were not visited yet, and the extent
  // pages the PFS marks free (by file and page id): those linked are live all the same.
  // A page visited leaves the first set, which so holds few pages at a time.
  std::unordered_set<uint64_t> linkedNotVisited_, freeInExtents_;
  IamPage iamPage_;  // the records of the IAM page in hand
  uint32_t mapUnit_ = 0;  // LevelUnit of the IAM page in hand
  // Whether the page FirstVisit last took was linked from a data page handed on before.
  bool lastVisitLinked_ = false;
  // The zeroed pages the maps led to, and whether a data page links to them (then they
  // were at the leaf level); the units that data pages were handed on from.
  struct ZeroedPage {
    uint16_t fileId;
    uint32_t pageId;
    uint32_t unit;
    bool linked;
  };
  std::vector<ZeroedPage> zeroed_;
  std::unordered_set<uint32_t> unitsWithData_;
  LossCounts lost_;
  bool saving_ = true;
  // An IAM page of the table failed its check: its pages are then looked for without it.
  bool iamDamaged_ = false;
  // A page the map names was passed over while its PFS page could not be read.
  bool pfsUnknown_ = false;
  // PFS pages read so far, by file and page id.
  struct HeldPfs {
    Page page;
    PfsPage pfs;      // into page
    Status why;       // not ok: it cannot be read
  };
  std::map<uint64_t, std::unique_ptr<HeldPfs>> pfs_;
};

}  // namespace mq
