#include "rows/table_row_reader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_set>

#include "engine/catalog.h"
#include "engine/page/page.h"
#include "engine/page/page_slots.h"
#include "rows/compressed/compressed_record.h"
#include "rows/compressed/compression_info.h"
#include "rows/fixed_var_record.h"
#include "rows/page_records.h"
#include "rows/page_row_source.h"
#include "rows/row_pipeline.h"
#include "rows/sparse/sparse_record.h"
#include "rows/table_catalog_checks.h"
#include "rows/table_page_finder.h"
#include "rows/table_page_source.h"
#include "rows/column_places.h"

namespace mq {

namespace {

// What is done with each data page of the table the finder hands on: its records
// counted by their status bytes, or decoded into the sink, on this thread or (listing)
// on the pipeline's workers.
class TableRowReader : private TablePageVisitor {
 public:
  TableRowReader(TablePageSource& source, const StructTable& table, RowReadMode mode, RowSink* sink)
      : source_(source),
        rep_(source.reporter()),
        table_(table),
        mode_(mode),
        sink_(sink),
        finder_(source, table),
        counter_(rep_),
        grid_(rep_) {
    finder_.SetSaving(mode == RowReadMode::kSave);
  }

  RowsRead Run();

 private:
  // The decoder, or the listing's pipeline, and the sinks of the read's mode; no decoder
  // when no stored column is decodable.
  void Prepare(bool decodable);
  bool DataPage(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId, bool failsCheck) override;
  void PassedOver() override { PageDone(); }
  bool StopNow() override;
  void MapDone() override { rep_.UpdateMemoryUse(); }
  bool HandleRow(const RowPage& page, size_t offset, PageWalk& walk);
  bool DeliverPage(RowPipeline::PageResult& r);
  void ReportDamagedRecords(size_t damaged, uint16_t fileId, uint32_t pageId);
  // Where column rows of a 7.0/2000 catalog were lost: the first page that holds rows
  // tells by its rows' column count the columns that no column row lists.
  void CompareRecordColumns(RowPage& page, uint16_t slotCount);
  // A heap's page: notes its forwarding stubs' targets and its forwarded records.
  void NoteForwarding(const RowPage& page, uint16_t slotCount);
  // After a whole read: each stub whose target was not read as a forwarded record of
  // the table stands for a lost row, named with its stub's page and counted.
  void ReportLostForwardedRows();
  // A data page done: a progress step, and rows held long enough go on.
  void PageDone();
  int64_t Rows() const;

  TablePageSource& source_;
  Reporter& rep_;
  const StructTable& table_;
  // The table whose columns decode the rows: table_, or its copy with the column places
  // its records witness (MendColumnPlaces).
  std::optional<StructTable> mended_;
  const StructTable* rowsTable_ = &table_;
  RowReadMode mode_;
  // The decoder of the table's row format, when one reads it; a listing decodes on
  // worker threads instead.
  std::unique_ptr<RowDecoder> decoder_;
  std::unique_ptr<RowPipeline> pipeline_;
  RowSink* sink_;               // the task's, or nullptr
  TablePageFinder finder_;
  TablePageLayout layout_;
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
  DecodedRow row_;
  LossCounts lost_;
  int64_t rowsFound_ = 0;  // rows read from their records, whatever the sink made of them
  bool compareRecordColumns_ = false;
  // Listed pages that failed their own check, whose rows the pipeline has yet to deliver.
  std::unordered_set<uint64_t> failingListed_;
  // A heap's rows moved to another page: the row ids (RowId) its stubs point to, with
  // the stub's page, and those of the forwarded records read.
  bool checkForwarding_ = false;
  struct Stub {
    uint64_t target;
    uint16_t fileId;
    uint32_t pageId;
  };
  std::vector<Stub> stubs_;
  std::unordered_set<uint64_t> forwarded_;
};

// A record's place: file, page and slot in one key.
uint64_t RowId(uint16_t fileId, uint32_t pageId, uint16_t slot) {
  return uint64_t(fileId) << 48 | uint64_t(pageId) << 16 | slot;
}

void TableRowReader::NoteForwarding(const RowPage& page, uint16_t slotCount) {
  PageSlots slots(page.page, slotCount, layout_.packing);
  if (!slots.status().ok()) return;
  for (Slot slot : slots) {
    if (slot.kind != SlotEntry::kRecord) continue;
    const std::optional<uint8_t> a = page.page.U8(slot.offset);
    if (!a) continue;
    const RecordKind kind = classifyStatus_(*a);
    const RecordType type = RecordTypeOf(*a);
    if (type == RecordType::kForwarded && kind == RecordKind::kRow) {
      forwarded_.insert(RowId(page.fileId, page.pageId, slot.index));
    } else if (type == RecordType::kForwardingStub && kind == RecordKind::kNotARow) {
      // After the status byte: the moved row's page id, file id and slot. A stub cut by
      // the page's end points nowhere: its row is lost too.
      const auto target = page.page.U32(size_t(slot.offset) + 1);
      const auto file = page.page.U16(size_t(slot.offset) + 5);
      const auto at = page.page.U16(size_t(slot.offset) + 7);
      stubs_.push_back({target && file && at ? RowId(*file, *target, *at) : UINT64_MAX, page.fileId, page.pageId});
    }
  }
}

void TableRowReader::ReportLostForwardedRows() {
  // One line per stub page, in the order the pages were read.
  for (size_t i = 0; i < stubs_.size();) {
    const Stub& first = stubs_[i];
    int64_t lost = 0;
    std::optional<uint64_t> example;
    for (; i < stubs_.size() && stubs_[i].fileId == first.fileId && stubs_[i].pageId == first.pageId; ++i) {
      if (forwarded_.count(stubs_[i].target)) continue;
      ++lost;
      if (!example) example = stubs_[i].target;
    }
    if (lost == 0) continue;
    lost_.damagedRecords += lost;
    const std::string where =
        *example == UINT64_MAX ? std::string("past the page's end")
                               : PageName(uint16_t(*example >> 48), int64_t((*example >> 16) & 0xFFFFFFFFu)) +
                                     " slot " + std::to_string(*example & 0xFFFF);
    source_.ReportDamage(std::to_string(lost) + " forwarded row(s) not found for the forwarding stubs on " +
                         PageName(first.fileId, first.pageId) + " of " + table_.m_strTableName +
                         " (the first points to " + where + ", which holds no forwarded row of the table)");
  }
}

bool TableRowReader::StopNow() {
  if (!source_.StopRequested()) return false;
  if (rowSink_) rowSink_->Flush();
  countSink_->Flush();
  return true;
}

bool TableRowReader::DeliverPage(RowPipeline::PageResult& r) {
  for (const auto& line : r.failingPages) source_.ReportFailingPage(line);
  for (const auto& d : r.damage) source_.ReportDamage(d);
  lost_.damagedRecords += int64_t(r.damagedRecords);
  lost_.pagesLost += int64_t(r.lostPages);
  rowsFound_ += int64_t(r.rows.size());
  size_t next = 0;
  for (const RowSourcePage& page : r.pages) {
    if (failingListed_.erase(uint64_t(page.fileId) << 32 | page.pageId)) lost_.recordsFromFailingPages += page.rows;
    rowSink_->TakePage(page);
    for (uint32_t k = 0; k < page.rows && next < r.rows.size(); ++k, ++next) {
      row_.grid = r.rows.Row(next);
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

void TableRowReader::CompareRecordColumns(RowPage& page, uint16_t slotCount) {
  // The least count among the rows: a row written before a column was added names no
  // loss, nor a damaged row a count it does not hold.
  std::optional<uint16_t> least;
  WalkPageRecords(&page, slotCount, layout_, nullptr, [&](size_t offset, PageWalk&) {
    FixedVarRecord r;
    if (DecodeFixedVarRecord(page.page, offset, false, &r).ok())
      least = std::min(least.value_or(r.columnCount), r.columnCount);
    return true;
  });
  if (!least) return;
  compareRecordColumns_ = false;
  lost_.columnsLeftOut += ReportColumnsLeftOut(source_, table_, UnlistedRecordColumns(table_, *least), mode_);
}

void TableRowReader::PageDone() {
  rep_.StatusProgress(ProgressAction::kStep, 0);
  if (rowSink_) rowSink_->FlushIfDue();
}

// The rows the read's sinks counted: the counter's or the grid's, or the task's sink's.
int64_t TableRowReader::Rows() const {
  return counter_.count() + grid_.count() + (sink_ ? sink_->count() : 0);
}

void TableRowReader::Prepare(bool decodable) {
  layout_ = TablePageLayoutOf(table_);
  const bool list = mode_ == RowReadMode::kList;
  if ((list || mode_ == RowReadMode::kSave) && decodable) {
    std::string unsupported;
    mended_ = MendColumnPlaces(source_, table_, &lost_);
    if (mended_) rowsTable_ = &*mended_;
    decoder_ = source_.MakeDecoder(*rowsTable_, list ? ValueOutput::kGrid : ValueOutput::kInsert, &unsupported);
    if (decoder_ && list)
      pipeline_ =
          std::make_unique<RowPipeline>(source_, *rowsTable_, ValueOutput::kGrid, RowPipeline::DefaultWorkers());
    else if (!decoder_) {
      rep_.AddLogLine(unsupported, false);
      lost_.tablesNotRead = 1;
    }
  }
  if (source_.rules().CountsCompressed(table_.m_nCompressionLevel)) classifyStatus_ = ClassifyCompressedHeader;
  else if (table_.m_bHasSparseColumns) classifyStatus_ = ClassifySparseRecordStatus;
  // Saving counts saved rows only.
  countOnly_ = mode_ == RowReadMode::kCount || (list && !pipeline_);
  countSink_ = mode_ == RowReadMode::kCount && sink_ ? sink_ : &counter_;
  rowSink_ = sink_ ? sink_ : list ? &grid_ : nullptr;
  // The grid keeps the rows near its view and reads the others from their pages again:
  // a grid sink, the reader's own or the caller's, is given the source that does it.
  if (auto* grid = dynamic_cast<GridRowSink*>(rowSink_); grid && pipeline_)
    grid->SetSource(std::make_shared<PageRowSource>(source_.Keep(), *rowsTable_));
  if (mode_ != RowReadMode::kCount && rowSink_) rowSink_->Begin(decoder_ ? &decoder_->saveTexts() : nullptr);
  if (pipeline_ || !rowSink_) decoder_.reset();
}

RowsRead TableRowReader::Run() {
  const int damageBefore = source_.damageReports();
  bool rowsKnown = true;  // false: neither the columns' storage nor the table's pages are known
  auto result = [&] {
    LossCounts lost = lost_;
    lost += finder_.lost();
    if (decoder_) lost += decoder_->lost();
    return RowsRead{Rows(), lost, source_.damageReports() - damageBefore, rowsKnown};
  };
  rep_.StatusProgress(ProgressAction::kStart, int64_t(uint32_t(table_.m_nUsedPages)));
  rep_.UpdateRecordCount(0);
  const TableReadCheck check = CheckTableBeforeRead(source_, table_, mode_);
  lost_ += check.lost;
  rowsKnown = check.rowsKnown;
  if (!check.read) {
    rep_.StatusProgress(ProgressAction::kFinish, 0);
    return result();
  }
  Prepare(check.decodable);
  compareRecordColumns_ = table_.m_bColumnRowsLost && !source_.rules().is2005;
  checkForwarding_ = table_.m_nRowsetIndexId == 0 && classifyStatus_ != ClassifyCompressedHeader;
  if (!finder_.Walk(*this)) return result();
  if (pipeline_) pipeline_->Deliver(true, [this](RowPipeline::PageResult& r) { return DeliverPage(r); });
  if (!source_.StopRequested()) ReportLostForwardedRows();
  // Only a whole read of rows the reader can take is compared: not a stopped one, nor a
  // table whose rows no decoder reads (that loss is told on its own).
  if (!source_.StopRequested() && (countOnly_ || decoder_ || pipeline_)) {
    const int64_t damaged = lost_.damagedRecords + (decoder_ ? decoder_->lost().damagedRecords : 0);
    lost_.recordsNotFound += CompareCatalogRowCount(source_, table_, rowsFound_, damaged,
                                                      finder_.mapDamaged() || finder_.pfsDamaged());
  }
  if (rowSink_) rowSink_->Flush();
  countSink_->Flush();
  rep_.UpdateRecordCount(Rows());
  rep_.StatusProgress(ProgressAction::kFinish, 0);
  return result();
}

bool TableRowReader::DataPage(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId, bool failsCheck) {
  RowPage page{pv, fileId, pageId, source_.rules().FlagByte(h)};
  if (compareRecordColumns_) CompareRecordColumns(page, h.slotCount);
  if (checkForwarding_) NoteForwarding(page, h.slotCount);
  if (pipeline_) {
    if (failsCheck) failingListed_.insert(uint64_t(fileId) << 32 | pageId);
    // Listing: the page's rows are decoded on the workers and come back in order.
    pipeline_->Submit(page, h.slotCount, [this](RowPipeline::PageResult& r) { return DeliverPage(r); });
    PageDone();
    return !StopNow();
  }
  const int64_t rowsBefore = rowsFound_;
  PageWalk walk = WalkPageRecords(&page, h.slotCount, layout_, decoder_ && layout_.compressed ? &pageInfo_ : nullptr,
                                  [&](size_t offset, PageWalk& w) { return HandleRow(page, offset, w); });
  if (failsCheck) lost_.recordsFromFailingPages += rowsFound_ - rowsBefore;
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

bool TableRowReader::HandleRow(const RowPage& page, size_t offset, PageWalk& walk) {
  if (countOnly_) {
    auto a = page.page.U8(offset);
    if (!a) return true;
    RecordKind kind = classifyStatus_(*a);
    if (classifyStatus_ != ClassifyCompressedHeader) kind = ClassifyOnTable(kind, *a, table_.m_nRowsetIndexId == 1);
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
