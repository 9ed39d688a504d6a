// The compression information of a PAGE-compressed data page (page flag byte 0x80 or
// 0x84), right after the 96-byte page header. Offsets from its start:
//   0  u8  header: 2 = anchor record only, 6 = anchor record and dictionary
//   1  2   not used
//   3  u16 dictionary offset, from the start of the compression information
//   5  u16 header 6 only: the dictionary is present when this word is not 0
//   5 (header 2) or 7 (header 6): the anchor record, laid out as a compressed row
//      (compressed_record.h); its entry i is the anchor of the column whose descriptor
//      index is i (NULL or empty: no anchor)
// Dictionary, at the dictionary offset (offsets from its start):
//   0  u16 N, then N u16 end offsets; entry 0 spans 2 + 2N .. end(0), entry i
//   end(i - 1) .. end(i)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_view.h"
#include "rows/row_decoder.h"

namespace mq {

// A PAGE-compressed page's anchors and dictionary, decoded once per page from the page
// buffer. It belongs to that page: each listing worker holds its own.
struct CompressionInfo {
  // Why the page's values cannot be assembled; empty when they can.
  std::string damage;
  uint8_t header = 0;
  // By descriptor index; an index past the end has no anchor, like a NULL entry.
  std::vector<std::vector<uint8_t>> anchors;
  // Anchor entries that could not be located: their columns' values are damaged.
  std::vector<bool> anchorDamaged;
  std::vector<std::vector<uint8_t>> dictionary;

  bool ok() const { return damage.empty(); }
  ByteView Anchor(size_t index) const {
    if (index >= anchors.size()) return ByteView();
    return ByteView(anchors[index].data(), anchors[index].size());
  }
  bool AnchorDamaged(size_t index) const { return index < anchorDamaged.size() && anchorDamaged[index]; }
};

// True for the flag bytes of pages that carry compression information.
inline bool IsPageCompressedFlag(uint8_t flagByte) { return flagByte == 0x80 || flagByte == 0x84; }

// Decodes the compression information of page (the whole 8192-byte page) into out,
// reusing its buffers. A header other than 2 or 6, a part that does not fit the page
// or dictionary end offsets that run backwards leave out.damage set.
void DecodeCompressionInfo(ByteView page, CompressionInfo* out);

// When page's flag byte says it carries compression information: decodes it into
// *info and points page->compression at it.
void LoadPageCompression(RowPage* page, CompressionInfo* info);

}  // namespace mq
