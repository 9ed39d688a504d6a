#include "rows/table_row_reader.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/catalog.h"
#include "engine/iam_page.h"
#include "engine/page.h"
#include "engine/page_units.h"
#include "engine/pfs_page.h"
#include "values/sql_names.h"
#include "rows/compressed/compressed_record.h"
#include "rows/compressed/compression_info.h"
#include "rows/fixed_var_record.h"
#include "rows/page_records.h"
#include "rows/page_row_source.h"
#include "rows/row_pipeline.h"
#include "rows/sparse/sparse_record.h"
#include "rows/table_page_source.h"

namespace mq {

namespace {

constexpr size_t kExtentBytes = kExtentPages * kPageSize;
// Page type of an index page: the upper levels of a clustered index among them.
constexpr uint8_t kIndexPageType = 2;

class TableRowReader {
 public:
  TableRowReader(TablePageSource& source, const StructTable& table, RowReadMode mode, RowSink* sink)
      : source_(source),
        rules_(source.rules()),
        rep_(source.reporter()),
        table_(table),
        mode_(mode),
        sink_(sink),
        counter_(rep_),
        grid_(rep_) {}

  RowsRead Run();

 private:
  bool StopNow();
  // Whether a page header's unit is one of the table's allocation units (7.0/2000: the table).
  bool OwnedByTable(const PageHeader& h) const { return rules_.OwnedBy(table_, h.unitId()); }
  // Whether the table keeps its rows in a heap, whose unit holds no index page.
  bool Heap() const;
  bool VisitIamPage(const TableIAMAddress& addr);
  bool VisitSinglePage(uint16_t fileId, uint32_t pageId);
  bool VisitExtent(uint16_t fileId, uint64_t firstPage);
  bool VisitDataPage(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId);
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
  void ReportLostPage(uint16_t fileId, uint32_t pageId, const std::string& why);
  // Logs a difference between the rows read and the catalog's count of them, once.
  // damagedRecords: the records of the table skipped as damaged.
  void CompareCatalogRowCount(int64_t damagedRecords);
  // The PFS byte of a page, or nullopt when the PFS page that covers it cannot be read.
  std::optional<uint8_t> PfsByte(uint16_t fileId, uint32_t pageId);
  // A PFS page, or nullptr when it cannot be read.
  const PfsPage* Pfs(uint16_t fileId, uint32_t pfsPageId);
  bool Visited(uint16_t fileId, uint32_t pageId);
  bool HandleRow(const RowPage& page, size_t offset, PageWalk& walk);
  bool FirstVisit(uint16_t fileId, uint32_t pageId);
  bool KnownFile(uint16_t fileId, const char* what, uint64_t pageId);
  bool DeliverPage(RowPipeline::PageResult& r);
  void ReportDamagedRecords(size_t damaged, uint16_t fileId, uint32_t pageId);
  bool CheckColumnStorage();
  // A table the catalog knows too little of to find or decode any row: the storage of
  // its rows, or every column, was lost. Reported and counted (in every mode: the rows
  // of a table not created are counted, not saved); true when no row is to be read.
  bool TableNotRead();
  // A data page done: a progress step, and rows held long enough go on.
  void PageDone();
  int64_t Rows() const;

  TablePageSource& source_;
  const TablePageRules& rules_;
  Reporter& rep_;
  const StructTable& table_;
  RowReadMode mode_;
  // The decoder of the table's row format, when one reads it; a listing decodes on
  // worker threads instead.
  std::unique_ptr<RowDecoder> decoder_;
  std::unique_ptr<RowPipeline> pipeline_;
  RowSink* sink_;               // the task's, or nullptr
  TablePageLayout layout_;
  CompressionInfo pageInfo_;    // of the page in hand, for the decoder
  RowCounter counter_;
  GridRowSink grid_;
  RowSink* countSink_ = nullptr;  // rows counted from their status byte
  RowSink* rowSink_ = nullptr;    // decoded rows
  // Rows are counted only: no decoder reads them (listing or counting).
  bool countOnly_ = false;
  // Neither the columns' storage nor the pages of the table are known.
  bool rowsUnknown_ = false;
  // What a counted record is, from its first byte: the rule of the decoder of the
  // table's row format, so that counting reports the records that decoding rejects.
  RecordKind (*classifyStatus_)(uint8_t) = ClassifyRecordStatus;
  // The index id of the table's last IAM page read: 0 for a heap on 7.0/2000 pages.
  std::optional<uint16_t> iamIndexId_;
  DecodedRow row_;
  std::vector<uint8_t> extent_;
  // Data pages already visited, per file: a page reached by two paths is read once.
  std::unordered_map<uint16_t, std::vector<bool>> visited_;
  std::vector<uint64_t> iamSeen_;
  IamPage iamPage_;  // the records of the IAM page in hand
  LossCounts lost_;
  int64_t rowsFound_ = 0;  // rows read from their records, whatever the sink made of them
  // An IAM page of the table failed its check: its pages are then looked for without it.
  bool iamDamaged_ = false;
  // PFS pages read so far, by file and page id.
  struct HeldPfs {
    Page page;
    PfsPage pfs;      // into page
    Status why;       // not ok: it cannot be read
  };
  std::map<uint64_t, std::unique_ptr<HeldPfs>> pfs_;
};

bool TableRowReader::Heap() const {
  if (rules_.is2005) return table_.m_bRowsetKeySet && table_.m_nRowsetIndexId == 0;
  return iamIndexId_ == uint16_t(0);
}

bool TableRowReader::StopNow() {
  if (!source_.StopRequested()) return false;
  if (rowSink_) rowSink_->Flush();
  countSink_->Flush();
  return true;
}

bool TableRowReader::FirstVisit(uint16_t fileId, uint32_t pageId) {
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
  return true;
}

bool TableRowReader::KnownFile(uint16_t fileId, const char* what, uint64_t pageId) {
  if (source_.KnownFile(fileId)) return true;
  source_.ReportDamage(std::string(what) + " " + std::to_string(fileId) + ":" + std::to_string(pageId) + " of " +
                       table_.m_strTableName + ": no data file has id " + std::to_string(fileId));
  return false;
}

bool TableRowReader::DeliverPage(RowPipeline::PageResult& r) {
  for (const auto& d : r.damage) source_.ReportDamage(d);
  lost_.damagedRecords += int64_t(r.damagedRecords);
  lost_.pagesLost += int64_t(r.lostPages);
  rowsFound_ += int64_t(r.rows.size());
  size_t next = 0;
  for (const RowSourcePage& page : r.pages) {
    rowSink_->TakePage(page);
    for (uint32_t k = 0; k < page.rows && next < r.rows.size(); ++k, ++next) {
      row_.grid = std::move(r.rows[next]);
      rowSink_->Take(row_);
    }
  }
  return true;
}

void TableRowReader::ReportDamagedRecords(size_t damaged, uint16_t fileId, uint32_t pageId) {
  if (damaged == 0) return;
  lost_.damagedRecords += int64_t(damaged);
  source_.ReportDamage(DamagedRecordsText(damaged, fileId, pageId, table_.m_strTableName));
}

// Reports columns without storage once, a line the cap of damage lines never drops;
// false when no stored column has any, so that no row can be decoded. Decoding reads
// count the columns left out, or the table.
bool TableRowReader::CheckColumnStorage() {
  const bool decodes = mode_ != RowReadMode::kCount;
  if (table_.m_nColumnsLost > 0) {
    source_.ReportTableDamage("table " + table_.m_strTableName + ": " + std::to_string(table_.m_nColumnsLost) +
                              " column(s) its rows hold could not be read; they are left out");
    if (decodes) lost_.columnsLeftOut += table_.m_nColumnsLost;
  }
  size_t stored = 0;
  std::string missing;
  size_t missingCount = 0;
  for (const StructColumn& c : table_.m_listColumns) {
    if (c.m_bIsComputed || c.m_bIsColumnSet || c.m_bIsSparse) continue;
    ++stored;
    if (!LacksStorage(c)) continue;
    missing += (missingCount++ ? ", " : "") + BracketName(c.m_strColumnName);
  }
  if (missingCount == 0) return true;
  if (missingCount == stored) {
    rowsUnknown_ = table_.m_arrIamPages.empty() && table_.m_listAllocUnitIds.empty();
    source_.ReportTableDamage("table " + table_.m_strTableName +
                              (rowsUnknown_ ? ": the storage of its columns and its pages could not be read; its rows "
                                              "are not counted, listed or saved"
                                            : ": the storage of its columns could not be read; its rows are counted, "
                                              "not listed or saved"));
    if (decodes) lost_.tablesNotRead = 1;
    return false;
  }
  source_.ReportTableDamage("table " + table_.m_strTableName + ": the storage of column(s) " + missing +
                            " could not be read; they are left empty");
  if (decodes) lost_.columnsLeftOut += int64_t(missingCount);
  return true;
}

bool TableRowReader::TableNotRead() {
  std::string why;
  if (table_.m_bRowStorageLost) {
    // Without the storage of its rows not even a count can be given.
    rowsUnknown_ = true;
    why = "the storage of its rows could not be read; its rows are not listed or saved";
  }
  else if (table_.m_bColumnsLost)
    why = "none of its columns could be read; its rows are counted, not listed or saved";
  else
    return false;
  source_.ReportTableDamage("table " + table_.m_strTableName + ": " + why);
  lost_.tablesNotRead = 1;
  // Records are counted by their status bytes alone, without the columns.
  return table_.m_bRowStorageLost || mode_ != RowReadMode::kCount;
}

void TableRowReader::PageDone() {
  rep_.StatusProgress(ProgressAction::kStep, 0);
  if (rowSink_) rowSink_->FlushIfDue();
}

// The rows the read's sinks counted: the counter's or the grid's, or the task's sink's.
int64_t TableRowReader::Rows() const {
  return counter_.count() + grid_.count() + (sink_ ? sink_->count() : 0);
}

RowsRead TableRowReader::Run() {
  const int damageBefore = source_.damageReports();
  auto result = [&] {
    LossCounts lost = lost_;
    if (decoder_) lost += decoder_->lost();
    return RowsRead{Rows(), lost, source_.damageReports() - damageBefore, !rowsUnknown_};
  };
  rep_.StatusProgress(ProgressAction::kStart, int64_t(uint32_t(table_.m_nUsedPages)));
  rep_.UpdateRecordCount(0);
  if (TableNotRead()) {
    rep_.StatusProgress(ProgressAction::kFinish, 0);
    return result();
  }
  const bool decodable = CheckColumnStorage();
  layout_ = TablePageLayoutOf(table_);
  const bool list = mode_ == RowReadMode::kList;
  if ((list || mode_ == RowReadMode::kSave) && decodable) {
    std::string unsupported;
    decoder_ = source_.MakeDecoder(table_, list ? ValueOutput::kGrid : ValueOutput::kInsert, &unsupported);
    if (decoder_ && list)
      pipeline_ = std::make_unique<RowPipeline>(source_, table_, ValueOutput::kGrid, RowPipeline::DefaultWorkers());
    else if (!decoder_) {
      rep_.AddLogLine(unsupported, false);
      lost_.tablesNotRead = 1;
    }
  }
  if (rules_.CountsCompressed(table_.m_nCompressionLevel)) classifyStatus_ = ClassifyCompressedHeader;
  else if (table_.m_bHasSparseColumns) classifyStatus_ = ClassifySparseRecordStatus;
  // Saving counts saved rows only.
  countOnly_ = mode_ == RowReadMode::kCount || (list && !pipeline_);
  countSink_ = mode_ == RowReadMode::kCount && sink_ ? sink_ : &counter_;
  rowSink_ = sink_ ? sink_ : list ? &grid_ : nullptr;
  // The grid keeps the rows near its view and reads the others from their pages again:
  // a grid sink, the reader's own or the caller's, is given the source that does it.
  if (auto* grid = dynamic_cast<GridRowSink*>(rowSink_); grid && pipeline_)
    grid->SetSource(std::make_shared<PageRowSource>(source_.Keep(), table_));
  if (mode_ != RowReadMode::kCount && rowSink_) rowSink_->Begin(decoder_ ? &decoder_->saveTexts() : nullptr);
  if (pipeline_ || !rowSink_) decoder_.reset();
  for (const TableIAMAddress& addr : table_.m_arrIamPages) {
    if (!VisitIamPage(addr)) return result();
    if (StopNow()) return result();
    rep_.UpdateMemoryUse();
  }
  if (iamDamaged_ && !FindPagesWithoutIam()) return result();
  if (pipeline_) pipeline_->Deliver(true, [this](RowPipeline::PageResult& r) { return DeliverPage(r); });
  CompareCatalogRowCount(lost_.damagedRecords + (decoder_ ? decoder_->lost().damagedRecords : 0));
  if (rowSink_) rowSink_->Flush();
  countSink_->Flush();
  rep_.UpdateRecordCount(Rows());
  rep_.StatusProgress(ProgressAction::kFinish, 0);
  return result();
}

bool TableRowReader::VisitIamPage(const TableIAMAddress& addr) {
  uint64_t key = (uint64_t(addr.m_wFileId) << 32) | addr.PageId();
  if (std::find(iamSeen_.begin(), iamSeen_.end(), key) != iamSeen_.end()) return true;
  iamSeen_.push_back(key);
  if (!KnownFile(addr.m_wFileId, "IAM page", addr.PageId())) return true;
  Page iam;
  Status st = source_.ReadPage(addr.m_wFileId, addr.PageId(), &iam);
  if (!st.ok()) {
    // The pages it maps are looked for without it; the page itself is lost.
    ++lost_.pagesLost;
    ReportDamagedIam(addr.m_wFileId, addr.PageId(), st.message());
    return true;
  }
  // The page must be an IAM page of one of the table's units (7.0/2000: of the table).
  if (iam.header.typeWord != kIamPageWord || !OwnedByTable(iam.header)) {
    ReportDamagedIam(addr.m_wFileId, addr.PageId());
    return true;
  }
  iamIndexId_ = iam.header.indexId;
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
      if (StopNow()) return false;
    }
    for (uint64_t firstPage : rec.extents) {
      if (!VisitExtent(rec.range.fileId, firstPage)) return false;
      if (StopNow()) return false;
    }
  }
  return true;
}

bool TableRowReader::VisitSinglePage(uint16_t fileId, uint32_t pageId) {
  if (!KnownFile(fileId, "data page", pageId) || !FirstVisit(fileId, pageId)) return true;
  Page page;
  Status st = source_.ReadPage(fileId, pageId, &page);
  if (!st.ok()) {
    ++lost_.pagesLost;
    source_.ReportDamage("data page of " + table_.m_strTableName + ": " + st.message());
    return true;
  }
  return VisitDataPage(page.view(), page.header, fileId, pageId);
}

bool TableRowReader::VisitExtent(uint16_t fileId, uint64_t firstPage) {
  if (firstPage + kExtentPages > uint64_t(UINT32_MAX)) return true;
  if (!KnownFile(fileId, "extent", firstPage)) return true;
  FileReader* f = source_.DataFile(fileId);
  if (!f) {
    source_.ReportDamage("extent " + std::to_string(fileId) + ":" + std::to_string(firstPage) + " of " +
                         table_.m_strTableName + ": data file " + std::to_string(fileId) + " cannot be opened");
    return true;
  }
  // One read for the whole extent; the pages are then taken from the buffer.
  extent_.resize(kExtentBytes);
  size_t got = 0;
  Status st = f->Read(firstPage * kPageSize, kExtentBytes, extent_.data(), &got);
  if (!st.ok()) {
    // A failing read (not the end of the file): page by page, so that a bad stretch
    // costs only its own pages and each is reported with its own error.
    for (size_t i = 0; i < kExtentPages; ++i)
      if (!VisitSinglePage(fileId, uint32_t(firstPage + i))) return false;
    return true;
  }
  for (size_t i = 0; i < kExtentPages; ++i) {
    uint32_t pageId = uint32_t(firstPage + i);
    if (!FirstVisit(fileId, pageId)) continue;
    PageBytes bytes(extent_.data() + i * kPageSize, kPageSize);
    const size_t before = i * kPageSize;
    PageHeader h;
    Status ps = TakePageBytes(bytes, got > before ? got - before : 0, fileId, pageId, &h);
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
    if (!VisitDataPage(ByteView(bytes.data(), bytes.size()), h, fileId, pageId)) return false;
  }
  return true;
}

bool TableRowReader::VisitDataPage(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId) {
  if (!rules_.IsDataPage(h)) {
    CheckRejectedPage(pv, h, fileId, pageId);
    return true;
  }
  if (!OwnedByTable(h)) {
    CheckRejectedPage(pv, h, fileId, pageId);
    PageDone();
    return true;
  }
  RowPage page{pv, fileId, pageId, rules_.FlagByte(h)};
  if (pipeline_) {
    // Listing: the page's rows are decoded on the workers and come back in order.
    pipeline_->Submit(page, h.slotCount, [this](RowPipeline::PageResult& r) { return DeliverPage(r); });
    PageDone();
    return !StopNow();
  }
  PageWalk walk = WalkPageRecords(&page, h.slotCount, layout_, decoder_ && layout_.compressed ? &pageInfo_ : nullptr,
                                  [&](size_t offset, PageWalk& w) { return HandleRow(page, offset, w); });
  if (!walk.slots.ok()) {
    ++lost_.pagesLost;
    source_.ReportDamage(SlotArrayDamageText(walk.slots, fileId, pageId, table_.m_strTableName));
    PageDone();
    return true;
  }
  ReportDamagedRecords(walk.damaged, fileId, pageId);
  if (walk.stopped) return false;
  PageDone();
  return true;
}

bool TableRowReader::Visited(uint16_t fileId, uint32_t pageId) {
  auto it = visited_.find(fileId);
  return it != visited_.end() && pageId < it->second.size() && it->second[pageId];
}

const PfsPage* TableRowReader::Pfs(uint16_t fileId, uint32_t pfsPageId) {
  const uint64_t key = (uint64_t(fileId) << 32) | pfsPageId;
  auto it = pfs_.find(key);
  if (it == pfs_.end()) {
    auto held = std::make_unique<HeldPfs>();
    held->why = source_.ReadPage(fileId, pfsPageId, &held->page);
    if (held->why.ok())
      held->why = DecodePfsPage(held->page.view(), pfsPageId, held->page.header.typeWord,
                                held->page.header.slotCount, &held->pfs);
    it = pfs_.emplace(key, std::move(held)).first;
  }
  // Which of the pages it covers are allocated is not known: none of them is taken for lost.
  return it->second->why.ok() ? &it->second->pfs : nullptr;
}

void TableRowReader::ReportUnsearchedPfs(uint16_t fileId, uint32_t pfsPageId, const std::string& why) {
  ++lost_.pagesLost;
  source_.ReportTableDamage("the page free space map at " + PageName(fileId, pfsPageId) + " is damaged (" + why +
                            "); the pages of " + table_.m_strTableName + " it covers could not be looked for");
}

std::optional<uint8_t> TableRowReader::PfsByte(uint16_t fileId, uint32_t pageId) {
  const PfsPage* pfs = Pfs(fileId, PfsPageOf(pageId));
  return pfs ? pfs->Of(pageId) : std::nullopt;
}

void TableRowReader::ReportLostPage(uint16_t fileId, uint32_t pageId, const std::string& why) {
  ++lost_.pagesLost;
  source_.ReportTableDamage("data page " + std::to_string(fileId) + ":" + std::to_string(pageId) + " of " +
                       table_.m_strTableName + ": " + why + "; its rows could not be read");
}

void TableRowReader::CheckRejectedPage(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId) {
  const bool dataPage = rules_.is2005 ? h.isDataPage2005() : h.isDataPage2000();
  const bool ours = OwnedByTable(h);
  // A data page the rules pass over, and the upper levels of a clustered index, are
  // the unit's own pages without rows; an index page at the leaf level, or in a heap,
  // is a data page whose type was damaged. On 7.0/2000 pages (and units upgraded from
  // them) the index above the data pages carries index id 1 and counts its levels from 0.
  const bool upperLevel =
      (h.pageType() & 0x3F) == kIndexPageType && (h.level >= 1 || h.indexId == 1) && !Heap();
  if (ours && (dataPage || upperLevel)) return;
  auto pfs = PfsByte(fileId, pageId);
  if (!pfs || !(*pfs & kPfsAllocated)) return;
  if (std::all_of(pv.data(), pv.data() + pv.size(), [](uint8_t b) { return b == 0; }))
    ReportLostPage(fileId, pageId, "the page is zeroed");
  else if (!dataPage)
    ReportLostPage(fileId, pageId, "not a data page (page type " + std::to_string(h.pageType()) + ")");
  else
    ReportLostPage(fileId, pageId, "its header names another owner (" + std::to_string(h.objectId) + ")");
}

void TableRowReader::CompareCatalogRowCount(int64_t damagedRecords) {
  // Only a whole read of rows the reader can take is compared: not a stopped one, nor a
  // table whose rows no decoder reads (that loss is told on its own).
  if (source_.StopRequested() || !(countOnly_ || decoder_ || pipeline_)) return;
  const int64_t counted = table_.m_nCatalogRowCount;
  if (counted < 0 || counted == rowsFound_) return;
  const std::string text = "table " + table_.m_strTableName + ": the catalog counts " + std::to_string(counted) +
                           " row(s), " + std::to_string(rowsFound_) + " were read";
  // The count is kept where it may not lag, and is the one measure of a table whose
  // pages were looked for without their map.
  if (rules_.RowCountsMayBeStale() && !iamDamaged_) {
    rep_.AddLogLine(text + " (the catalog's count may be stale)", false);
    return;
  }
  source_.ReportTableDamage(text);  // names a table that lost rows: never capped
  // The records skipped as damaged are counted as such already.
  lost_.recordsNotFound += std::max<int64_t>(0, counted - rowsFound_ - damagedRecords);
}

void TableRowReader::ReportDamagedIam(uint16_t fileId, uint32_t pageId, const std::string& why) {
  iamDamaged_ = true;
  if (!why.empty())
    source_.ReportTableDamage("the allocation map of " + table_.m_strTableName + " could not be read: " + why);
  else
    source_.ReportTableDamage("the allocation map of " + table_.m_strTableName + " is damaged at " +
                              PageName(fileId, pageId));
}

// Every page the PFS marks allocated that no allocation map of the table has led to, and
// whose header names one of the table's units, is taken (engine/page_units.h, one pass
// over the files for all tables): the pages of a damaged map are among them. Pages the
// PFS marks free are never read: they may hold rows deleted long ago.
bool TableRowReader::FindPagesWithoutIam() {
  // The pass that finds the pages, when this read makes it, gives them to the table as
  // it goes: a file with one damaged map is read once.
  const UnitPages* found = source_.PagesByUnit(
      [this](const UnitPages& pass, const PageRef& p, ByteView bytes, const PageHeader& h) {
        if (!rules_.IsDataPage(h) || !OwnedByTable(h) || !FirstVisit(p.fileId, p.pageId)) return true;
        if (ClaimedElsewhere(pass, p)) return true;
        return VisitDataPage(bytes, h, p.fileId, p.pageId) && !StopNow();
      });
  if (!found) return false;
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
    if (ClaimedElsewhere(*found, p)) continue;
    if (!VisitDataPage(page.view(), page.header, p.fileId, p.pageId)) return false;
    if (StopNow()) return false;
  }
  return true;
}

bool TableRowReader::ClaimedElsewhere(const UnitPages& found, const PageRef& page) {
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
  // the catalog's count, compared below, then tells that rows were not read, and where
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

bool TableRowReader::HandleRow(const RowPage& page, size_t offset, PageWalk& walk) {
  if (countOnly_) {
    auto a = page.page.U8(offset);
    if (!a) return true;
    RecordKind kind = classifyStatus_(*a);
    if (kind == RecordKind::kRow) {
      ++rowsFound_;
      countSink_->Take(row_);
    } else if (kind == RecordKind::kDamaged) {
      ++walk.damaged;
    }
    return true;
  }
  if (decoder_) {
    RowResult r = decoder_->Decode(page, offset, &row_);
    if (r == RowResult::kRow) {
      ++rowsFound_;
      rowSink_->Take(row_);
    } else if (r == RowResult::kRejected) {
      ++walk.damaged;
    }
  }
  return !StopNow();
}

}  // namespace

RowsRead ReadTableRows(TablePageSource& source, const StructTable& table, RowReadMode mode, RowSink* sink) {
  return TableRowReader(source, table, mode, sink).Run();
}

int64_t CountRows(TablePageSource& source, const StructTable& table) {
  return ReadTableRows(source, table, RowReadMode::kCount).rows;
}

RowsRead ListRows(TablePageSource& source, const StructTable& table, RowSink* sink) {
  return ReadTableRows(source, table, RowReadMode::kList, sink);
}

}  // namespace mq
