// PFS page (page free space): one byte per page of a stretch of a data file, telling
// whether the page is allocated. The readers ask it before they trust a page: a page
// the PFS does not mark allocated may hold rows that were deleted long ago.
//
// The first PFS page of a file is page 1 and covers pages 0 .. 8087; then every
// 8088th page (8088, 16176, ...) is a PFS page covering itself and the 8087 pages after
// it. A PFS page is an ordinary page (header and slot array as engine/page/page.h) with
// page type 11 (type word 0x0B01) and one record in slot 0. Offsets from the record
// start:
//
//   0  u8  status byte A, 1 u8 status byte B
//   2  u16 fixed-part length (8092: the header and 8088 page bytes)
//   4  8088 bytes, byte i for page (first page of the stretch) + i:
//        0x40 allocated
//        0x20 in a mixed extent
//        0x10 an IAM page
//        0x08 holds ghost records
//        0x07 how full the page is
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/page/page.h"
#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

constexpr uint16_t kPfsPageWord = 0x0B01;
constexpr uint32_t kPfsInterval = 8088;
constexpr uint8_t kPfsAllocated = 0x40;
constexpr uint8_t kPfsIamPage = 0x10;

// The PFS page that covers pageId.
inline uint32_t PfsPageOf(uint32_t pageId) { return pageId < kPfsInterval ? 1 : pageId / kPfsInterval * kPfsInterval; }
// The first page that the PFS page pfsPageId covers.
inline uint32_t PfsFirstCovered(uint32_t pfsPageId) { return pfsPageId == 1 ? 0 : pfsPageId; }

// The PFS byte of a page as a read knows it (from the PFS pages it holds), or nullopt.
using PfsLookup = std::function<std::optional<uint8_t>(uint16_t fileId, uint32_t pageId)>;

// The page bytes of one PFS page.
struct PfsPage {
  uint32_t firstPage = 0;  // the page the first byte stands for
  ByteView bytes;          // into the page given to DecodePfsPage; up to 8088 bytes

  // The PFS byte of pageId, or nullopt when this page does not cover it.
  std::optional<uint8_t> Of(uint32_t pageId) const {
    return pageId < firstPage ? std::nullopt : bytes.U8(pageId - firstPage);
  }
};

// Decodes the PFS page pageId (the whole page; typeWord and slotCount from its header).
// Not ok when the page is not a PFS page or its record is damaged; out then covers
// nothing.
Status DecodePfsPage(ByteView page, uint32_t pageId, uint16_t typeWord, uint16_t slotCount, PfsPage* out);

// The PFS page a page of a data file at a PFS place (1, 8088, 16176, ...) holds, when it
// can be trusted: every such page a server writes is a PFS page whose header gives that
// place and whose record holds. Not ok, saying why, when it holds only zeros, is of
// another type or place, its record is damaged, or it fails its own check (its bytes then
// may mark any page free or allocated); out then covers nothing.
Status TrustedPfsPage(const Page& page, PfsPage* out);

// The line that names a PFS page failing its check (pageName as PageCheckText gives it):
// no page it covers is taken for free.
std::string FailingPfsLine(const std::string& pageName);

}  // namespace mq
