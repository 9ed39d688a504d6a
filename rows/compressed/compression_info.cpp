/*
 * Turns the bytes after a page header into per-column anchors and a dictionary table.
 * LoadPageCompression checks the flag byte, has DecodeCompressionInfo parse the page and attaches
 * the result. The parse takes anchors first, then the dictionary, and returns at the first part it
 * cannot read. Anchors found before a dictionary failure stay in the output, so ok() has to be
 * checked before they are used.
 */
#include "rows/compressed/compression_info.h"

#include "engine/page/page.h"
#include "rows/compressed/compressed_record.h"

namespace mq {

void LoadPageCompression(RowPage* page, CompressionInfo* info) {
  if (!IsPageCompressedFlag(page->flagByte)) return;
  DecodeCompressionInfo(page->page, info);
  // The page keeps only a pointer, so info must outlive its use through the page. It is attached
  // even when damage is set.
  page->compression = info;
}

void DecodeCompressionInfo(ByteView page, CompressionInfo* out) {
  out->damage.clear();
  out->anchors.clear();
  out->anchorDamaged.clear();
  out->dictionary.clear();
  const size_t base = kPageHeaderSize;
  ByteReader r(page, base);
  out->header = r.U8();
  r.Skip(2);
  uint16_t dictionaryOffset = r.U16();
  uint16_t dictionaryWord = out->header == 6 ? r.U16() : 0;
  if (!r.ok()) {
    out->damage = "compression information does not fit the page";
    return;
  }
  if (out->header != 2 && out->header != 6) {
    out->damage = "compression information header " + std::to_string(out->header) + " is neither 2 nor 6";
    return;
  }
  CompressedRecord anchor;
  switch (DecodeCompressedRecord(page, r.pos(), &anchor)) {
    case CompressedHead::kOk:
      out->anchors.resize(anchor.entries.size());
      out->anchorDamaged.assign(anchor.entries.size(), false);
      for (size_t i = 0; i < anchor.entries.size(); ++i) {
        const CompressedEntry& e = anchor.entries[i];
        if (e.kind == EntryKind::kShort || e.kind == EntryKind::kLong) {
          // The anchor itself stays empty, so this flag is what tells the column from one with a
          // NULL entry.
          if (e.damaged) out->anchorDamaged[i] = true;
          else out->anchors[i].assign(page.data() + e.start, page.data() + e.start + e.length);
        } else if (e.kind != EntryKind::kNull && e.kind != EntryKind::kEmpty) {
          out->anchorDamaged[i] = true;  // a symbol or bit code has no anchor bytes
        }
      }
      break;
    case CompressedHead::kNotCompressed:
      break;  // no anchors; the dictionary still counts
    case CompressedHead::kCut:
      out->damage = "anchor record does not fit the page";
      return;
  }
  if (out->header != 6 || dictionaryWord == 0) return;
  const size_t at = base + dictionaryOffset;
  auto count = page.U16(at);
  if (!count || !page.Contains(at + 2, 2 * size_t(*count))) {
    out->damage = "page dictionary does not fit the page";
    return;
  }
  out->dictionary.resize(*count);
  // With N = 3 the entries start at 8; ends 10, 10 and 15 give lengths 2, 0 and 5.
  size_t start = 2 + 2 * size_t(*count);
  for (size_t i = 0; i < *count; ++i) {
    size_t end = *page.U16(at + 2 + 2 * i);
    // Tested before end - start is computed, because that unsigned difference would wrap.
    if (end < start) {
      out->damage = "page dictionary entry " + std::to_string(i) + " ends before it starts";
      return;
    }
    if (!page.Contains(at + start, end - start)) {
      out->damage = "page dictionary entry " + std::to_string(i) + " does not fit the page";
      return;
    }
    out->dictionary[i].assign(page.data() + at + start, page.data() + at + end);
    start = end;
  }
}

}  // namespace mq
