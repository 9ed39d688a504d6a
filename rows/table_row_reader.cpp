#include "rows/table_row_reader.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/catalog.h"
#include "engine/engine.h"
#include "engine/iam_page.h"
#include "engine/page.h"
#include "engine/page_slots.h"
#include "values/sql_names.h"
#include "rows/compressed/compressed_record.h"
#include "rows/compressed/compression_info.h"
#include "rows/fixed_var_record.h"
#include "rows/page_row_source.h"
#include "rows/row_pipeline.h"
#include "rows/sparse/sparse_record.h"

namespace mq {

namespace {

constexpr size_t kExtentBytes = kExtentPages * kPageSize;

class TableRowReader {
 public:
  TableRowReader(CDivOvurizedTool& engine, StructTable& table, uint8_t mode, bool is2005, RowSink* sink)
      : engine_(engine),
        app_(engine.app()),
        rep_(engine.reporter()),
        table_(table),
        mode_(mode),
        is2005_(is2005),
        sink_(sink),
        counter_(app_, rep_),
        grid_(app_, rep_) {}

  void Run();

 private:
  bool StopNow();
  bool VisitIamPage(const TableIAMAddress& addr);
  bool VisitSinglePage(uint16_t fileId, uint32_t pageId);
  bool VisitExtent(uint16_t fileId, uint64_t firstPage);
  bool VisitDataPage(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId);
  bool HandleRow(const RowPage& page, size_t offset);
  bool FirstVisit(uint16_t fileId, uint32_t pageId);
  bool KnownFile(uint16_t fileId, const char* what, uint64_t pageId);
  bool DeliverPage(RowPipeline::PageResult& r);
  void ReportDamagedRecords(uint16_t fileId, uint32_t pageId);
  bool CheckColumnStorage(const StructTable& current);

  CDivOvurizedTool& engine_;
  AppState& app_;
  Reporter& rep_;
  StructTable& table_;
  uint8_t mode_;
  bool is2005_;
  // The decoder of the current table's row format, when one reads it; a listing
  // decodes on worker threads instead.
  std::unique_ptr<RowDecoder> decoder_;
  std::unique_ptr<RowPipeline> pipeline_;
  RowSink* sink_;               // the task's, or nullptr
  bool compressedTable_ = false;
  CompressionInfo pageInfo_;    // of the page in hand, for the decoder
  RowCounter counter_;
  GridRowSink grid_;
  RowSink* countSink_ = nullptr;  // rows counted from their status byte
  RowSink* rowSink_ = nullptr;    // decoded rows
  // Rows are counted only: no decoder reads them (listing or counting).
  bool countOnly_ = false;
  // What a counted record is, from its first byte: the rule of the decoder of the
  // table's row format, so that counting reports the records that decoding rejects.
  RecordKind (*classifyStatus_)(uint8_t) = ClassifyRecordStatus;
  uint32_t owner_ = 0;  // owner the data pages of the IAM page in hand must carry
  DecodedRow row_;
  std::vector<uint8_t> extent_;
  // Data pages already visited, per file: a page reached by two paths is read once.
  std::unordered_map<uint16_t, std::vector<bool>> visited_;
  std::vector<uint64_t> iamSeen_;
  IamPage iamPage_;  // the records of the IAM page in hand
  size_t pageDamaged_ = 0;  // records of the page in hand skipped as damaged
};

bool TableRowReader::StopNow() {
  if (!app_.StopRequested()) return false;
  if (rowSink_) rowSink_->Flush();
  countSink_->Flush();
  return true;
}

bool TableRowReader::FirstVisit(uint16_t fileId, uint32_t pageId) {
  auto it = visited_.find(fileId);
  if (it == visited_.end()) {
    FileReader* f = engine_.DataFile(fileId);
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
  for (const auto& f : app_.m_arrDataFiles)
    if (f.m_wFileId == fileId) return true;
  engine_.ReportDamage(std::string(what) + " " + std::to_string(fileId) + ":" + std::to_string(pageId) + " of " +
                       table_.m_strTableName + ": no data file has id " + std::to_string(fileId));
  return false;
}

bool TableRowReader::DeliverPage(RowPipeline::PageResult& r) {
  for (const auto& d : r.damage) engine_.ReportDamage(d);
  table_.m_nDamagedRecords += int64_t(r.damagedRecords);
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

void TableRowReader::ReportDamagedRecords(uint16_t fileId, uint32_t pageId) {
  if (pageDamaged_ == 0) return;
  table_.m_nDamagedRecords += int64_t(pageDamaged_);
  engine_.ReportDamage(DamagedRecordsText(pageDamaged_, fileId, pageId, table_.m_strTableName));
  pageDamaged_ = 0;
}

// Reports columns without storage once; false when no stored column has any, so that
// no row can be decoded.
bool TableRowReader::CheckColumnStorage(const StructTable& current) {
  size_t stored = 0;
  std::string missing;
  size_t missingCount = 0;
  for (const StructColumn& c : current.m_listColumns) {
    if (c.m_bIsComputed || c.m_bIsColumnSet || c.m_bIsSparse) continue;
    ++stored;
    if (!LacksStorage(c)) continue;
    missing += (missingCount++ ? ", " : "") + BracketName(c.m_strColumnName);
  }
  if (missingCount == 0) return true;
  if (missingCount == stored) {
    engine_.ReportDamage("table " + current.m_strTableName +
                         ": the storage of its columns could not be read; its rows are counted, not listed or saved");
    return false;
  }
  engine_.ReportDamage("table " + current.m_strTableName + ": the storage of column(s) " + missing +
                       " could not be read; they are left empty");
  return true;
}

void TableRowReader::Run() {
  // The table's damage count: every report made while its rows are read, whichever
  // way the read ends.
  struct DamageCount {
    CDivOvurizedTool& engine;
    StructTable& table;
    int before;
    ~DamageCount() { table.m_nDamageCount = engine.damageReports() - before; }
  } damageCount{engine_, table_, engine_.damageReports()};
  table_.m_nDamagedRecords = 0;
  rep_.StatusProgress(ProgressAction::kStart, int64_t(uint32_t(table_.m_nUsedPages)));
  app_.m_nRecordCount = 0;
  rep_.UpdateRecordCount(0);
  StructTable& current = engine_.m_pCurrentTable ? *engine_.m_pCurrentTable : table_;
  const bool decodable = CheckColumnStorage(current);
  compressedTable_ = current.m_nCompressionLevel != 0;
  if ((mode_ == ROWREAD_LIST || mode_ == ROWREAD_SAVE) && decodable) {
    std::string unsupported;
    decoder_ = MakeRowDecoder(engine_, current, mode_ == ROWREAD_LIST ? ValueOutput::kGrid : ValueOutput::kInsert,
                              &unsupported);
    if (decoder_ && mode_ == ROWREAD_LIST)
      pipeline_ = std::make_unique<RowPipeline>(engine_, current, ValueOutput::kGrid, RowPipeline::DefaultWorkers());
    else if (!decoder_)
      rep_.AddLogLine(unsupported, false);
  }
  const bool compressedCount = is2005_ ? (table_.m_nCompressionLevel == 1 || table_.m_nCompressionLevel == 2)
                                       : table_.m_nCompressionLevel == 1;
  if (compressedCount) classifyStatus_ = ClassifyCompressedHeader;
  else if (table_.m_bHasSparseColumns) classifyStatus_ = ClassifySparseRecordStatus;
  // Saving counts saved rows only.
  countOnly_ = mode_ == ROWREAD_COUNT || (mode_ == ROWREAD_LIST && !pipeline_);
  countSink_ = mode_ == ROWREAD_COUNT && sink_ ? sink_ : &counter_;
  rowSink_ = sink_ ? sink_ : mode_ == ROWREAD_LIST ? &grid_ : nullptr;
  // The grid keeps the rows near its view and reads the others from their pages again.
  if (pipeline_ && rowSink_ == &grid_) grid_.SetSource(std::make_shared<PageRowSource>(engine_, current, is2005_));
  if (mode_ != ROWREAD_COUNT && rowSink_) rowSink_->Begin(decoder_ ? &decoder_->saveTexts() : nullptr);
  if (pipeline_ || !rowSink_) decoder_.reset();
  for (const TableIAMAddress& addr : table_.m_arrIamPages) {
    if (!VisitIamPage(addr)) return;
    if (StopNow()) return;
    rep_.UpdateMemoryUse();
  }
  if (pipeline_) pipeline_->Deliver(true, [this](RowPipeline::PageResult& r) { return DeliverPage(r); });
  if (rowSink_) rowSink_->Flush();
  countSink_->Flush();
  rep_.UpdateRecordCount(app_.m_nRecordCount.load());
  rep_.StatusProgress(ProgressAction::kFinish, 0);
}

bool TableRowReader::VisitIamPage(const TableIAMAddress& addr) {
  uint64_t key = (uint64_t(addr.m_wFileId) << 32) | addr.PageId();
  if (std::find(iamSeen_.begin(), iamSeen_.end(), key) != iamSeen_.end()) return true;
  iamSeen_.push_back(key);
  if (!KnownFile(addr.m_wFileId, "IAM page", addr.PageId())) return true;
  Page iam;
  Status st = engine_.ReadPage(addr, &iam);
  if (!st.ok()) {
    engine_.ReportDamage("IAM page of " + table_.m_strTableName + ": " + st.message());
    return true;
  }
  if (is2005_) {
    auto it = std::find(table_.m_listAllocUnitIds.begin(), table_.m_listAllocUnitIds.end(), iam.header.objectId);
    if (it == table_.m_listAllocUnitIds.end()) return true;
    owner_ = *it;
  } else {
    if (iam.header.typeWord != kIamPageWord || iam.header.objectId != uint32_t(table_.m_nTableId)) return true;
    owner_ = uint32_t(table_.m_nTableId);
  }
  Status ds = DecodeIamPage(iam.view(), iam.header.slotCount, &iamPage_);
  if (!ds.ok()) {
    engine_.ReportDamage("IAM page " + std::to_string(addr.m_wFileId) + ":" + std::to_string(addr.PageId()) +
                         " of " + table_.m_strTableName + ": " + ds.message());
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
  Status st = engine_.ReadPage(fileId, pageId, &page);
  if (!st.ok()) {
    engine_.ReportDamage("data page of " + table_.m_strTableName + ": " + st.message());
    return true;
  }
  return VisitDataPage(page.view(), page.header, fileId, pageId);
}

bool TableRowReader::VisitExtent(uint16_t fileId, uint64_t firstPage) {
  if (firstPage + kExtentPages > uint64_t(UINT32_MAX)) return true;
  if (!KnownFile(fileId, "extent", firstPage)) return true;
  FileReader* f = engine_.DataFile(fileId);
  if (!f) {
    engine_.ReportDamage("extent " + std::to_string(fileId) + ":" + std::to_string(firstPage) + " of " +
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
      // The file ends inside the extent: no page after this one is there either.
      engine_.ReportDamage("data page of " + table_.m_strTableName + ": " + ps.message());
      break;
    }
    if (!VisitDataPage(ByteView(bytes.data(), bytes.size()), h, fileId, pageId)) return false;
  }
  return true;
}

bool TableRowReader::VisitDataPage(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId) {
  bool dataPage = is2005_ ? h.isDataPage2005() : h.isDataPage2000();
  if (!dataPage) return true;
  if (is2005_ && app_.m_bSql2008Plus && !app_.m_bUpgradedFrom2000 && (h.indexId & 0xFF) == 1) return true;
  if (h.objectId != owner_) {
    rep_.StatusProgress(ProgressAction::kStep, 0);
    return true;
  }
  // The 7.0/2000 reader knows no page compression.
  const uint8_t flag = is2005_ ? h.flagByte : 0xFF;
  if (pipeline_) {
    // Listing: the page's rows are decoded on the workers and come back in order.
    pipeline_->Submit(RowPage{pv, fileId, pageId, flag}, h.slotCount,
                      [this](RowPipeline::PageResult& r) { return DeliverPage(r); });
    rep_.StatusProgress(ProgressAction::kStep, 0);
    return !StopNow();
  }
  PageSlots slots(pv, h.slotCount);
  if (!slots.status().ok()) {
    engine_.ReportDamage(SlotArrayDamageText(slots.status(), fileId, pageId, table_.m_strTableName));
    rep_.StatusProgress(ProgressAction::kStep, 0);
    return true;
  }
  pageDamaged_ = 0;
  RowPage page{pv, fileId, pageId, flag};
  if (decoder_ && compressedTable_) LoadPageCompression(&page, &pageInfo_);
  for (Slot slot : slots) {
    if (slot.kind == SlotEntry::kDamaged) ++pageDamaged_;
    if (slot.kind != SlotEntry::kRecord) continue;
    if (!HandleRow(page, slot.offset)) {
      ReportDamagedRecords(fileId, pageId);
      return false;
    }
  }
  ReportDamagedRecords(fileId, pageId);
  rep_.StatusProgress(ProgressAction::kStep, 0);
  return true;
}

bool TableRowReader::HandleRow(const RowPage& page, size_t offset) {
  if (countOnly_) {
    auto a = page.page.U8(offset);
    if (!a) return true;
    RecordKind kind = classifyStatus_(*a);
    if (kind == RecordKind::kRow) countSink_->Take(row_);
    else if (kind == RecordKind::kDamaged) ++pageDamaged_;
    return true;
  }
  if (mode_ != ROWREAD_SAVE && mode_ != ROWREAD_LIST) return true;
  if (decoder_) {
    RowResult r = decoder_->Decode(page, offset, &row_);
    if (r == RowResult::kRow)
      rowSink_->Take(row_);
    else if (r == RowResult::kRejected)
      ++pageDamaged_;
  }
  return !StopNow();
}

}  // namespace

void ReadTableRows2000(CDivOvurizedTool& engine, StructTable& table, uint8_t mode, RowSink* sink) {
  TableRowReader(engine, table, mode, false, sink).Run();
}

void ReadTableRows2005(CDivOvurizedTool& engine, StructTable& table, uint8_t mode, RowSink* sink) {
  TableRowReader(engine, table, mode, true, sink).Run();
}

void ReadTableRows(CDivOvurizedTool& engine, StructTable& table, uint8_t mode, RowSink* sink) {
  if (engine.app().m_nCatalogKind == CATALOG_2000)
    ReadTableRows2000(engine, table, mode, sink);
  else
    ReadTableRows2005(engine, table, mode, sink);
}

}  // namespace mq
