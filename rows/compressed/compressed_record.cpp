#include "rows/compressed/compressed_record.h"

namespace mq {

namespace {

constexpr uint8_t kCodeNull = 0, kCodeEmpty = 1, kCodeLong = 10, kCodeBitOne = 11, kCodeSymbol = 12;

// The end offset of a long value: the low 12 bits plus bit 12; bits 13 and 14 take no part.
uint32_t LongEnd(uint16_t w) { return w & 0x1FFFu; }

}  // namespace

RecordKind ClassifyCompressedHeader(uint8_t header) {
  if (header == 0x01 || header == 0x21) return RecordKind::kRow;
  // Bit 0 marks the compressed form; the record type bits mean what they mean in a plain
  // record. A plain row is no row of a compressed table.
  return ClassifyRecordStatus(uint8_t(header & 0xFE)) == RecordKind::kNotARow ? RecordKind::kNotARow
                                                                              : RecordKind::kDamaged;
}

CompressedHead DecodeCompressedRecord(ByteView view, size_t offset, CompressedRecord* out) {
  out->entries.clear();
  out->columnCount = 0;
  ByteReader r(view, offset);
  out->header = r.U8();
  if (!r.ok()) return CompressedHead::kCut;
  if (out->header != 0x01 && out->header != 0x21) return CompressedHead::kNotCompressed;
  uint8_t b = r.U8();
  size_t n = b;
  if (b >= 0x80) n = (size_t(b - 0x80) << 8) | r.U8();
  if (!r.ok()) return CompressedHead::kCut;
  out->columnCount = uint16_t(n);
  const size_t descriptors = (n + 1) / 2;
  const size_t clusters = n == 0 ? 0 : (n - 1) / 30;
  ByteView codes = r.Bytes(descriptors);
  r.Skip(clusters);
  if (!r.ok()) return CompressedHead::kCut;
  const size_t shortStart = r.pos();

  // First pass: the short region's size.
  size_t shortSize = 0;
  for (size_t j = 0; j < 2 * descriptors; ++j) {
    uint8_t code = (j % 2 == 0) ? (codes[j / 2] & 0x0F) : (codes[j / 2] >> 4);
    if (code >= 1 && code <= 9) shortSize += code - 1u;
    else if (code == kCodeSymbol) shortSize += 1;
  }
  // The long region: its count and end offsets, read only when a long value needs them.
  const size_t countAt = shortStart + shortSize + 1;
  const std::optional<uint16_t> longCount = view.U16(countAt);
  const size_t endsAt = countAt + 2;
  const size_t longData = longCount ? endsAt + 2 * size_t(*longCount) + clusters : 0;

  out->entries.resize(2 * descriptors);
  size_t shortPos = shortStart;
  size_t k = 0;  // long values seen so far
  for (size_t j = 0; j < 2 * descriptors; ++j) {
    uint8_t code = (j % 2 == 0) ? (codes[j / 2] & 0x0F) : (codes[j / 2] >> 4);
    CompressedEntry& e = out->entries[j];
    auto place = [&](size_t start, size_t len) {
      if (view.Contains(start, len)) {
        e.start = uint32_t(start);
        e.length = uint32_t(len);
      } else {
        e.damaged = true;
      }
    };
    if (code == kCodeNull) {
      e.kind = EntryKind::kNull;
    } else if (code == kCodeEmpty) {
      e.kind = EntryKind::kEmpty;
    } else if (code <= 9) {
      e.kind = EntryKind::kShort;
      place(shortPos, code - 1u);
      shortPos += code - 1u;
    } else if (code == kCodeLong) {
      e.kind = EntryKind::kLong;
      auto end = longCount && k < *longCount ? view.U16(endsAt + 2 * k) : std::nullopt;
      auto prev = k == 0 ? std::optional<uint16_t>(0) : view.U16(endsAt + 2 * (k - 1));
      if (!end || !prev || LongEnd(*end) < LongEnd(*prev)) {
        e.damaged = true;
      } else {
        e.longFlags = uint8_t(*end >> 12);
        place(longData + LongEnd(*prev), LongEnd(*end) - LongEnd(*prev));
      }
      ++k;
    } else if (code == kCodeBitOne) {
      e.kind = EntryKind::kBitOne;
    } else if (code == kCodeSymbol) {
      e.kind = EntryKind::kSymbol;
      place(shortPos, 1);
      shortPos += 1;
    } else {
      e.kind = EntryKind::kUnused;
      e.damaged = true;
    }
  }
  return CompressedHead::kOk;
}

}  // namespace mq
