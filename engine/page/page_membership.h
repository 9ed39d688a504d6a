// Which pages are a table's live pages: the one rule the system tables' maps and the user
// tables' page finder both go by. A table (an allocation unit) owns the pages its map
// reaches:
// - a single page of the map always: the server clears the pointer when it frees the page;
// - a page of one of the map's extents when the PFS marks it allocated. One the PFS marks
//   free was deallocated and keeps the rows it held then: no rows are taken from it,
//   unless a live page of the unit names it as its neighbour (the server unlinks a page
//   before it frees it): then the page is live and the PFS disagrees, which is named.
//   Where the PFS cannot be read, an extent page is not known to be free: it is read when
//   it is the unit's page, and nothing is lost when it is not;
// and a page is the unit's only when its header gives the place it was read from and
// names the unit: a page whose header gives another place is an image of that page (an
// older copy, a misdirected write) and feeds no rows.
// Without the map (it cannot be read), the unit's pages are the pages the PFS marks
// allocated whose header names the unit at their own place; a page the headers file for
// the unit that the PFS marks free is an old copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/page/page.h"

namespace mq {

// What the PFS says of a page; kUnknown: the PFS page that covers it cannot be read.
enum class PfsSays : uint8_t { kAllocated, kFree, kUnknown };
PfsSays PfsSaysOf(std::optional<uint8_t> pfsByte);

// Whether the page's header gives the place (file and page id) it was read from.
bool AtItsOwnPlace(const PageHeader& h, uint16_t fileId, uint32_t pageId);

// How a page its unit's map reaches stands.
enum class MappedPage : uint8_t {
  kLive,             // the unit's: one that holds no page of the unit lost its rows
  kLiveAgainstPfs,   // the unit's, linked from a live page, though the PFS marks it free
  kNotKnownFree,     // the PFS cannot be read: read when it is the unit's; no loss when not
  kFree,             // deallocated: no rows are taken from it
};
// singlePage: one of the map's single pages (else a page of one of its extents);
// linkedFromLive: a live page of the unit names it as its previous or next page.
MappedPage StandOfMappedPage(bool singlePage, PfsSays pfs, bool linkedFromLive = false);
inline bool IsLive(MappedPage stand) { return stand == MappedPage::kLive || stand == MappedPage::kLiveAgainstPfs; }

// How a page whose header names a unit stands where the unit's map did not reach it.
enum class UnmappedPage : uint8_t {
  kTheUnits,  // its rows are the unit's
  kOldCopy,   // deallocated, or outside the unit's map: no rows
  kImage,     // its header gives another place: an image of that page, no rows
};
struct UnmappedFacts {
  PfsSays pfs = PfsSays::kUnknown;
  bool read = true;             // the page could be read
  bool mapRead = false;         // the map of the unit its header names was read whole
  bool inThatMap = false;       // that map gives the page (a single page, a page of an extent)
  bool atOwnPlace = true;       // AtItsOwnPlace
  bool namedPlaceLive = false;  // the place its header gives holds a live page of its unit
  // Whether an allocated page whose header gives another place is an image (the user
  // tables' rule). The catalog's readers read such a page: the place it names was checked
  // with the live pages its map gives.
  bool allocatedImages = true;
};
UnmappedPage StandOfUnmappedPage(const UnmappedFacts& f);

// Why a page a map chain names cannot be read as the unit's map, or empty when it can: it
// fails its own check (torn or with a wrong checksum, its bitmap cannot be trusted), is no
// IAM page, is the map of another unit, or cannot be decoded (decodes: false).
std::string WhyNotTheMap(const PageHeader& h, uint16_t fileId, uint32_t pageId, bool ofUnit, bool decodes);

// The line for a live page the PFS marks free: "page 1:42 of T is held by its map, but the
// PFS marks it free".
std::string PfsDisagreementLine(uint16_t fileId, uint32_t pageId, const std::string& table);

}  // namespace mq
