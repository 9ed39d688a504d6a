#include "engine/page/page_membership.h"

#include "engine/page/pfs_page.h"

namespace mq {

PfsSays PfsSaysOf(std::optional<uint8_t> pfsByte) {
  if (!pfsByte) return PfsSays::kUnknown;
  return (*pfsByte & kPfsAllocated) ? PfsSays::kAllocated : PfsSays::kFree;
}

bool AtItsOwnPlace(const PageHeader& h, uint16_t fileId, uint32_t pageId) {
  return h.pageId == pageId && h.fileId == fileId;
}

MappedPage StandOfMappedPage(bool singlePage, PfsSays pfs, bool linkedFromLive) {
  if (singlePage || pfs == PfsSays::kAllocated) return MappedPage::kLive;
  if (pfs == PfsSays::kUnknown) return MappedPage::kNotKnownFree;
  return linkedFromLive ? MappedPage::kLiveAgainstPfs : MappedPage::kFree;
}

UnmappedPage StandOfUnmappedPage(const UnmappedFacts& f) {
  const bool mapRead = f.read && f.mapRead;
  switch (f.pfs) {
    case PfsSays::kUnknown:
      // No page outside its own unit's map is the unit's, whatever the PFS (which may be
      // lost) says: a page inside another table's extent is not one of this table's.
      return mapRead && !f.inThatMap ? UnmappedPage::kOldCopy : UnmappedPage::kTheUnits;
    case PfsSays::kAllocated:
      return f.read && !f.atOwnPlace && f.allocatedImages ? UnmappedPage::kImage : UnmappedPage::kTheUnits;
    case PfsSays::kFree:
      break;
  }
  if (!f.read || mapRead) return UnmappedPage::kOldCopy;
  // Without the map: a free page at the place its header gives was freed; one whose
  // header gives another place may be a live page moved by damage, unless that place
  // holds a live page of the unit, of which it is an older image.
  return f.atOwnPlace || f.namedPlaceLive ? UnmappedPage::kOldCopy : UnmappedPage::kTheUnits;
}

std::string WhyNotTheMap(const PageHeader& h, uint16_t fileId, uint32_t pageId, bool ofUnit, bool decodes) {
  const std::string name = PageName(fileId, pageId);
  if (CheckFails(h.check)) return name + (h.check == PageCheck::kTorn ? " is torn" : " fails its checksum");
  if (h.typeWord != kIamPageWord) return name + " is no IAM page";
  if (!ofUnit) return name + " is the map of another unit";
  if (!decodes) return name + " cannot be decoded";
  return {};
}

std::string PfsDisagreementLine(uint16_t fileId, uint32_t pageId, const std::string& table) {
  return PageName(fileId, pageId) + " of " + table + " is held by its map, but the PFS marks it free";
}

}  // namespace mq
