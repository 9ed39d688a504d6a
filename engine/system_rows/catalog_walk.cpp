#include "engine/system_rows/catalog_walk.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_set>

#include "engine/files/database_files.h"
#include "engine/page/page_slots.h"
#include "values/code_page.h"

namespace mq {

bool IsCatalogDataRecord(uint8_t statusA) {
  RecordType t = RecordTypeOf(statusA);
  return t == RecordType::kPrimary || t == RecordType::kForwarded;
}

std::string StatusByteFault(uint8_t statusA, bool dataPage) {
  const char* fault = nullptr;
  if (statusA & kStatusUnusedBit) {
    fault = "sets the top bit, which no record sets";
  } else if (dataPage) {
    switch (RecordTypeOf(statusA)) {
      case RecordType::kIndex: fault = "gives an index record's type, which no data page holds"; break;
      case RecordType::kGhostIndex: fault = "gives a ghost index record's type, which no data page holds"; break;
      case RecordType::kBlobFragment: fault = "gives a large-value fragment's type, which no data page holds"; break;
      default: break;
    }
  }
  if (!fault) return std::string();
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", statusA);
  return std::string("its status byte (") + hex + ") " + fault;
}

bool WalkCatalogPages(DatabaseFiles& files, const std::vector<StructFilePages>& pages,
                      const CatalogRowStep& step, const CatalogWalkOptions& options) {
  AppState& app = files.app();
  Reporter& rep = files.reporter();
  int64_t counted = 0;
  if (options.countRows) rep.UpdateRecordCount(0);
  if (options.progress && options.startProgress) rep.StatusProgress(ProgressAction::kStart, int64_t(pages.size()));
  for (const StructFilePages& addr : pages) {
    std::string checkLine;
    const Page* page = files.CatalogPage(addr, options.failingPageHolds ? &checkLine : nullptr);
    const bool pageFree = files.CatalogPageOldCopy(addr.m_wFileId, addr.PageId(), page);
    // Rows of the page were lost: counted once, whichever walk meets it first.
    auto damaged = [&] {
      if (pageFree || !options.reportDamage) return;
      if (options.damaged) *options.damaged = true;
      files.NoteCatalogPageDamaged(addr.m_wFileId, addr.PageId());
    };
    if (!page) damaged();
    if (page && (!pageFree || options.freePages)) {
      ByteView view = page->view();
      const std::string pageName = PageName(addr.m_wFileId, addr.PageId());
      PageSlots slots(view, page->header.slotCount);
      if (!slots.status().ok()) {
        if (options.reportDamage) files.ReportDamage(pageName + ": " + slots.status().message());
        damaged();
      }
      for (Slot slot : slots) {
        if (slot.kind == SlotEntry::kEmpty) continue;
        if (slot.kind == SlotEntry::kDamaged) {
          if (options.reportDamage) files.ReportDamage(pageName + ": " + slots.DamageText(slot));
          damaged();
          continue;
        }
        ByteView rest = *view.Sub(slot.offset, slots.recordAreaEnd() - slot.offset);
        uint8_t statusA = rest[0];
        const std::string statusFault =
            pageFree ? std::string() : StatusByteFault(statusA, page->header.isDataPage2005());
        if (statusFault.empty() && !IsCatalogDataRecord(statusA)) continue;
        size_t len = FixedVarRecordLength(rest);
        CatalogRecord rec;
        rec.bytes = len == 0 ? rest : *rest.Sub(0, len);
        rec.page = page;
        rec.slot = slot.index;
        rec.offset = slot.offset;
        rec.statusA = statusA;
        rec.onFreePage = pageFree;
        if (len == 0 || !statusFault.empty()) {
          if (options.unreadable)
            options.unreadable(rec, !statusFault.empty() ? statusFault : kLayoutPastRecordArea);
          else if (options.reportDamage)
            files.ReportDamage(pageName + " slot " + std::to_string(slot.index) + ": " +
                               (!statusFault.empty() ? statusFault : "record layout runs past the record area"));
          damaged();
          // A reader that cannot name the row reads it by its type, as the record it may be.
          if (options.unreadable || len == 0 || !IsCatalogDataRecord(statusA)) continue;
        }
        if (step(rec) == RowVerdict::kCounted) ++counted;
      }
      if (!checkLine.empty())
        files.NameCatalogPage(
            addr.m_wFileId, addr.PageId(),
            FailingPageLine(checkLine, FailingPageUse::kReadAsItIs) + options.failingPageHolds(*page));
      if (options.countRows) rep.UpdateRecordCount(counted);
      if (app.StopRequested()) return false;
    }
    if (options.progress) {
      rep.StatusProgress(ProgressAction::kStep, 0);
      rep.UpdateMemoryUse();
    }
  }
  if (options.progress) rep.StatusProgress(ProgressAction::kFinish, 0);
  return true;
}

bool PageChainBroken(DatabaseFiles& files, const std::vector<StructFilePages>& pages) {
  auto key = [](uint16_t fileId, uint32_t pageId) { return (uint64_t(fileId) << 32) | pageId; };
  std::unordered_set<uint64_t> held;
  for (const StructFilePages& addr : pages) held.insert(key(addr.m_wFileId, addr.PageId()));
  for (const StructFilePages& addr : pages) {
    const Page* page = files.CatalogPage(addr);
    if (!page || files.CatalogPageOldCopy(addr.m_wFileId, addr.PageId(), page)) continue;
    const ByteView view = page->view();
    const uint32_t previous = view.U32(kPagePreviousPageOffset).value_or(0);
    const uint16_t previousFile = view.U16(kPagePreviousPageOffset + 4).value_or(0);
    if (previous != 0 && !held.count(key(previousFile, previous))) return true;
    if (page->header.nextPageId != 0 && !held.count(key(page->header.nextFileId, page->header.nextPageId)))
      return true;
  }
  return false;
}

namespace {

// Where the room of rec's page for it ends, and what ends it.
struct RecordRoom {
  size_t end = 0;
  const char* what = "the slot array";
};

RecordRoom RoomOf(const CatalogRecord& rec) {
  const ByteView view = rec.page->view();
  const PageSlots slots(view, rec.page->header.slotCount);
  RecordRoom room{slots.recordAreaEnd()};
  for (Slot s : slots) {
    if (s.kind == SlotEntry::kRecord && s.offset > rec.offset && s.offset < room.end) {
      room.end = s.offset;
      room.what = "the next record";
    }
  }
  const size_t freeData = view.U16(PageSlots::kFreeDataAt).value_or(0);
  if (freeData > rec.offset && freeData < room.end) room = {freeData, "the page's free-data offset"};
  return room;
}

}  // namespace

std::string RecordRoomFault(const CatalogRecord& rec) {
  if (!rec.page || !PageSlots(rec.page->view(), rec.page->header.slotCount).status().ok()) return std::string();
  const RecordRoom room = RoomOf(rec);
  const size_t end = rec.offset + rec.bytes.size();
  if (end <= room.end) return std::string();
  return "the row ends at page offset " + std::to_string(end) + ", past " + room.what + " at " +
         std::to_string(room.end);
}

std::string RecordName(ByteView record, size_t start, size_t end) {
  if (end <= start || start >= record.size()) return std::string();
  if (end > record.size()) end = record.size();
  return Utf16LeToUtf8(*record.Sub(start, end - start));
}

std::string CatalogRowPlace(const std::string& what, const CatalogRecord& rec) {
  return what + " row in page " + std::to_string(rec.page->pageId) + " slot " + std::to_string(rec.slot);
}

size_t RecordRoomEnd(const CatalogRecord& rec) { return RoomOf(rec).end; }

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace mq

namespace mq {
namespace {
// Record offset of the variable-column count, or 0 when the record has none.
size_t VarCountOffset(ByteView record) {
  auto statusA = record.U8(0);
  auto fixedEnd = record.U16(2);
  if (!statusA || !fixedEnd || !(*statusA & kStatusHasVarColumns)) return 0;
  size_t pos = *fixedEnd;
  if (*statusA & kStatusHasNullBitmap) {
    auto columns = record.U16(pos);
    if (!columns) return 0;
    pos += 2 + (size_t(*columns) + 7) / 8;
  }
  return record.Contains(pos, 2) ? pos : 0;
}
}  // namespace

size_t VariableColumnCount(ByteView record) {
  size_t at = VarCountOffset(record);
  if (at == 0) return 0;
  uint16_t n = *record.U16(at);
  return record.Contains(at + 2, size_t(n) * 2) ? n : 0;
}

std::optional<VariableColumnView> VariableColumn(ByteView record, size_t i) {
  size_t at = VarCountOffset(record);
  if (at == 0) return std::nullopt;
  size_t n = VariableColumnCount(record);
  if (i >= n) return std::nullopt;
  size_t dataStart = at + 2 + 2 * n;
  size_t start = dataStart;
  if (i > 0) start = *record.U16(at + 2 + 2 * (i - 1)) & 0x7FFF;
  uint16_t endRaw = *record.U16(at + 2 + 2 * i);
  size_t end = endRaw & 0x7FFF;
  if (start < dataStart) start = dataStart;
  if (end < start || end > record.size()) return std::nullopt;
  VariableColumnView v;
  v.bytes = *record.Sub(start, end - start);
  v.start = start;
  v.complex = (endRaw & 0x8000) != 0;
  return v;
}

std::string VariableColumnName(ByteView record, size_t i) {
  auto v = VariableColumn(record, i);
  return v ? Utf16LeToUtf8(v->bytes) : std::string();
}

std::string SystemRowLayoutFault(ByteView record, std::initializer_list<uint16_t> fixedEnds, size_t maxVarColumns,
                                 size_t nameColumn) {
  const uint16_t fixedEnd = record.U16(2).value_or(0);
  if (std::find(fixedEnds.begin(), fixedEnds.end(), fixedEnd) == fixedEnds.end())
    return "its fixed part ends at byte " + std::to_string(fixedEnd) + ", not at " + std::to_string(*fixedEnds.begin());
  const size_t at = VarCountOffset(record);
  if (at == 0) return std::string();  // no variable column: the name is missing, which the reader names
  const size_t n = record.U16(at).value_or(0);
  if (n > maxVarColumns) return "it counts " + std::to_string(n) + " variable-length values";
  size_t previous = at + 2 + 2 * n;
  for (size_t i = 0; i < n; ++i) {
    const auto raw = record.U16(at + 2 + 2 * i);
    const size_t end = raw ? *raw & 0x7FFF : 0;
    if (!raw || end < previous || end > record.size())
      return "its variable-length value " + std::to_string(i + 1) + " ends at byte " + std::to_string(end);
    if (i == nameColumn && (end - previous) % 2 != 0) return "its name ends at byte " + std::to_string(end) + ", mid-character";
    previous = end;
  }
  return std::string();
}

ByteView OnlyVariableValue(ByteView record) {
  if (VariableColumnCount(record) != 1) return ByteView();
  auto v = VariableColumn(record, 0);
  return v ? v->bytes : ByteView();
}

}  // namespace mq
