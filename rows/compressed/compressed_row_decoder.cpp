#include "rows/compressed/compressed_row_decoder.h"

#include "engine/catalog.h"
#include "engine/page/page.h"
#include "rows/compressed/scsu.h"

namespace mq {

namespace {

bool StoredFormFlag(uint8_t flag) { return flag == 0x00 || flag == 0x04; }

// A prefix count at the start of bytes: one byte below 0x80, else two
// ((b - 0x80) << 8 | next). Returns the count's size, 0 when bytes are too short.
size_t PrefixCount(ByteView bytes, size_t* count) {
  if (bytes.empty()) return 0;
  uint8_t b = bytes[0];
  if (b < 0x80) {
    *count = b;
    return 1;
  }
  if (bytes.size() < 2) return 0;
  *count = (size_t(b - 0x80) << 8) | bytes[1];
  return 2;
}

}  // namespace

CompressedRowDecoder::CompressedRowDecoder(const DecoderInputs& in, const StructTable& table, ValueOutput output)
    : PlannedRowDecoder(in, table, ValueStyle::kCompressed, output) {
  fetcher_.SetStrictHeaders(true);
  cases_.assign(plan_.columns.size(), nullptr);
  for (size_t i = 0; i < plan_.columns.size(); ++i) {
    ColumnPlan& p = plan_.columns[i];
    if (p.skipped) continue;
    const uint8_t type = p.column->m_nSystemTypeId;
    cases_[i] = FindCompressedCase(type);
    // A type without a compressed case is read like an unknown one.
    if (!cases_[i]) p.known = false;
  }
}

RowResult CompressedRowDecoder::Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) {
  out->Clear();
  switch (DecodeCompressedRecord(page.page, recordOffset, &record_)) {
    case CompressedHead::kOk: break;
    case CompressedHead::kNotCompressed:
      // A header byte that no record kind uses is a lost row, counted by the reader.
      return UndecodedRecord(page.page, recordOffset, ClassifyCompressedHeader);
    case CompressedHead::kCut:
      Report(table_.m_strTableName + ": compressed row at offset " + std::to_string(recordOffset) + " of " +
             PageName(page.fileId, page.pageId) + " runs past the page; row skipped");
      return RowResult::kRejected;
  }
  if (BeginPage(page)) reportedInfo_ = false;
  return EmitRow(out, true, [&](const ColumnPlan&, size_t i) { return ValueOf(i, page); });
}

ValueText CompressedRowDecoder::ValueOf(size_t planIndex, const RowPage& page) {
  const ColumnPlan& p = plan_.columns[planIndex];
  const CompressedTypeCase* tc = cases_[planIndex];
  const StructColumn& c = *p.column;
  // The descriptors of an odd column count end in a spare entry that is no column.
  if (p.index < 0 || AddedAfterRow(p.index, record_.columnCount)) return AbsentValueText(c, ctx_);
  const CompressedEntry& e = record_.entries[size_t(p.index)];
  if (e.kind == EntryKind::kNull) return HeldNull(planIndex, page);
  const bool stored = StoredFormFlag(page.flagByte);
  if (!stored && !IsPageCompressedFlag(page.flagByte))
    return Damaged(planIndex, page, "the page flag byte " + std::to_string(page.flagByte) + " is not a data page's");
  if (e.damaged) return Damaged(planIndex, page, "the value lies outside the row or the page");
  const bool isBit = tc->form == CompressedForm::kBit;
  if (e.kind == EntryKind::kBitOne && !isBit) return Damaged(planIndex, page, "a bit value in a column of another type");

  StoredValue sv;
  ByteView compressed;
  const bool follows = FollowsPointers(tc->form);
  const bool complex = e.kind == EntryKind::kLong && (e.longFlags & kComplexLongFlag);
  // A pointer to large-value records or a FILESTREAM reference is never compressed
  // against the page's anchor: it stands in the row as stored, also in page form.
  const bool pointer = follows && (complex || (ctx_.sql2008Plus && c.m_bIsFileStream)) &&
                       (e.kind == EntryKind::kShort || e.kind == EntryKind::kLong);
  if (isBit) {
    // The value is the descriptor code alone.
  } else if (stored || pointer) {
    if (e.kind == EntryKind::kSymbol) return Damaged(planIndex, page, "a page symbol on a page without a dictionary");
    if (e.kind == EntryKind::kEmpty) sv.emptyEntry = true;
    else compressed = ByteView(page.page.data() + e.start, e.length);
  } else {
    const CompressionInfo* info = page.compression;
    if (!info || !info->ok()) {
      if (!reportedInfo_) {
        reportedInfo_ = true;
        Report(table_.m_strTableName + ": " + PageName(page.fileId, page.pageId) + ": " +
               (info ? info->damage : std::string("compression information not loaded")) +
               "; the page's values read as NULL");
      }
      ++lost_.valuesReadAsNull;
      return NullValueText(c, ctx_);
    }
    ByteView anchor;
    if (tc->anchored) {
      if (info->AnchorDamaged(size_t(p.index))) return Damaged(planIndex, page, "its anchor lies outside the page");
      anchor = info->Anchor(size_t(p.index));
    }
    const char* why = nullptr;
    if (!Assemble(e, anchor, page, &why)) return Damaged(planIndex, page, why);
    compressed = ByteView(scratch_.data(), scratch_.size());
  }
  PlainValue plain;
  const PlainStatus status = ToPlainValue(*tc, c, compressed, e.kind == EntryKind::kBitOne, &plain);
  switch (status) {
    case PlainStatus::kOk: sv.bytes = plain.view(); break;
    case PlainStatus::kPassThrough: sv.bytes = compressed; break;
    case PlainStatus::kTooLong:
      return Damaged(planIndex, page, std::to_string(compressed.size()) + " bytes do not fit the type");
    case PlainStatus::kOversized:
    case PlainStatus::kOversizedText:
      ReportColumn(planIndex, page, std::to_string(compressed.size()) + " bytes are more than a row holds");
      // Character data keeps the texts of an empty value, the others their own.
      if (status == PlainStatus::kOversized) sv.bytes = compressed;
      break;
    case PlainStatus::kScsu:
      unicode_ = DecodeScsuString(compressed);
      sv.bytes = ByteView(unicode_);
      sv.source = ValueSource::kExpanded;
      break;
  }
  // A value longer than its column row's length is kept whole, as in a plain row; one
  // longer than a row holds was named above.
  const bool rowHolds = status != PlainStatus::kOversized && status != PlainStatus::kOversizedText;
  if (rowHolds && !complex && !sv.emptyEntry && LongerThanColumn(planIndex, sv.bytes.size()))
    return Longer(planIndex, page, sv);
  if (follows && !sv.emptyEntry && sv.source == ValueSource::kInRow)
    return Converted(planIndex, page, fetcher_.Fetch(c, table_, sv.bytes, complex, ctx_));
  return Converted(planIndex, page, sv);
}

bool CompressedRowDecoder::Assemble(const CompressedEntry& e, ByteView anchor, const RowPage& page,
                                    const char** why) {
  scratch_.clear();
  ByteView suffix;
  size_t prefix = 0;
  if (e.kind == EntryKind::kEmpty) {
    scratch_.assign(anchor.data(), anchor.data() + anchor.size());
    return true;
  }
  if (e.kind == EntryKind::kSymbol) {
    uint8_t s = page.page[e.start];
    if (s >= page.compression->dictionary.size()) {
      *why = "a page symbol beyond the page dictionary";
      return false;
    }
    const std::vector<uint8_t>& entry = page.compression->dictionary[s];
    suffix = ByteView(entry.data(), entry.size());
  } else {
    suffix = ByteView(page.page.data() + e.start, e.length);
  }
  if (!anchor.empty()) {
    size_t used = PrefixCount(suffix, &prefix);
    if (used == 0) {
      *why = "a prefix count cut short";
      return false;
    }
    if (prefix > anchor.size()) {
      *why = "a prefix count longer than the anchor";
      return false;
    }
    suffix = suffix.From(used);
  }
  scratch_.reserve(prefix + suffix.size());
  scratch_.assign(anchor.data(), anchor.data() + prefix);
  scratch_.insert(scratch_.end(), suffix.data(), suffix.data() + suffix.size());
  return true;
}

}  // namespace mq
