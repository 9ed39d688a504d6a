/*
 * Gathers a value that is spread over records on text pages into one string in memory. A stack
 * holds the records still to visit; for each one the walk loads the page through a small cache,
 * checks the page header, finds the slot and decodes the record, then appends its data or pushes
 * its links. Decoded data is a view into a cached page, so it has to be copied out before more
 * pages are loaded. A faulty record is left out and the walk goes on, while a limit ends it; in
 * both cases the caller gets the first fault.
 */
#include "engine/files/lob_reader.h"

#include <algorithm>
#include <cstdio>

#include "engine/files/page_store.h"
#include "engine/page/page_slots.h"

namespace mq {

namespace {

std::string Where(const TextPointer& p) {
  return "large value record " + std::to_string(p.fileId) + ":" + std::to_string(p.pageId) + ":" +
         std::to_string(p.slot);
}

// File, page and slot take 16, 32 and 16 bits that do not overlap, so two pointers share a key
// only when they are equal. The casts come before the shifts because the narrower types could not
// hold the shifted values.
uint64_t VisitKey(const TextPointer& p) {
  return (uint64_t(p.fileId) << 48) | (uint64_t(p.pageId) << 16) | p.slot;
}

// A null record counts as a root because a text pointer may lead straight to one; Follow would
// otherwise report such a value as damaged.
bool IsRoot(uint16_t type) {
  switch (static_cast<LobRecordType>(type)) {
    case LobRecordType::kSmallRoot:
    case LobRecordType::kLargeRoot:
    case LobRecordType::kLargeRootOld:
    case LobRecordType::kNull:
      return true;
    default:
      return false;
  }
}

bool IsChild(uint16_t type) {
  return type == uint16_t(LobRecordType::kData) || type == uint16_t(LobRecordType::kInternal);
}

// The links of a large root or an internal record: count at 16, then entries of
// `stride` bytes from `first`, each an end offset of `endBytes` and a text pointer.
Status DecodeLinks(ByteView r, size_t first, size_t stride, size_t endBytes, std::vector<LobLink>* out) {
  auto n = r.U16(16);
  if (!n) return Status::Corrupt("entry count cut by the page end");
  // The count is 16 bits wide, so even a damaged one reserves at most 65535 links before the
  // bounds check in the loop stops it.
  out->reserve(*n);
  for (size_t k = 0; k < *n; ++k) {
    ByteReader rd(r, first + stride * k);
    LobLink link;
    link.end = endBytes == 8 ? rd.U64() : rd.U32();
    link.child.pageId = rd.U32();
    link.child.fileId = rd.U16();
    link.child.slot = rd.U16();
    if (!rd.ok()) return Status::Corrupt("entries run past the page end");
    out->push_back(link);
  }
  return Status::Ok();
}

}  // namespace

// The fixed fields come first, since the type decides where the rest lies. The walk passes the
// same out for record after record, so data and links are emptied before anything can fail.
Status DecodeLobRecord(ByteView r, LobRecord* out) {
  out->data = ByteView();
  out->links.clear();
  ByteReader rd(r);
  const uint8_t statusA = rd.U8();
  rd.Skip(1);
  out->length = rd.U16();
  out->blobId = rd.U64();
  out->type = rd.U16();
  if (!rd.ok()) return Status::Corrupt("record cut by the page end");
  if (RecordTypeOf(statusA) != RecordType::kBlobFragment) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "not a large-value record (status byte 0x%02X)", statusA);
    return Status::Corrupt(buf);
  }
  switch (static_cast<LobRecordType>(out->type)) {
    case LobRecordType::kSmallRoot: {
      // A small root's data is measured by its own length field; the record length is not
      // consulted.
      auto len = r.U16(14);
      auto data = len ? r.Sub(20, *len) : std::nullopt;
      if (!data) return Status::Corrupt(len ? "data runs past the page end" : "record cut by the page end");
      out->data = *data;
      return Status::Ok();
    }
    case LobRecordType::kData: {
      // Guards the subtraction below, which would wrap to a huge size for a length under 14. A
      // length of 19 gives 5 data bytes, and 14 gives an empty fragment.
      if (out->length < 14) return Status::Corrupt("record length " + std::to_string(out->length) + " shorter than its header");
      auto data = r.Sub(14, size_t(out->length) - 14);
      if (!data) return Status::Corrupt("data runs past the page end");
      out->data = *data;
      return Status::Ok();
    }
    case LobRecordType::kInternal:
      return DecodeLinks(r, 20, 16, 8, &out->links);
    case LobRecordType::kLargeRoot:
    case LobRecordType::kLargeRootOld:
      return DecodeLinks(r, 24, 12, 4, &out->links);
    // Null records and unknown types come out without data, links or error. Follow refuses the
    // unknown ones when it checks the type against the record's place in the chain.
    default:
      return Status::Ok();
  }
}

Status DecodeTextPointer(ByteView bytes, TextPointer* out) {
  ByteReader r(bytes);
  TextPointer p;
  p.pageId = r.U32();
  p.fileId = r.U16();
  p.slot = r.U16();
  if (!r.ok()) return Status::Corrupt("text pointer cut short");
  *out = p;
  return Status::Ok();
}

std::vector<TextPointer> ComplexValuePointers(ByteView value, size_t firstOffset, size_t uncounted) {
  std::vector<TextPointer> out;
  // A pointer uses 8 bytes and the gap after it 4. With 16 uncounted bytes, a value of 36 leaves
  // 20: one pointer, 12 left, 8 after the gap, a second pointer, then 0 and the loop ends.
  size_t remaining = value.size() > uncounted ? value.size() - uncounted : 0;
  size_t off = firstOffset;
  while (remaining >= 8) {
    TextPointer p;
    auto sub = value.Sub(off, 8);
    if (!sub || !DecodeTextPointer(*sub, &p).ok()) break;
    out.push_back(p);
    remaining -= 8;
    if (remaining < 8) break;
    remaining -= 4;
    off += 12;
  }
  return out;
}

PageRead LargeValuePagesOf(PageStore& store) {
  // The store is captured by reference, so it must outlive the returned function and every reader
  // holding it.
  return [&store](uint16_t fileId, uint32_t pageId, Page* out) {
    if (!store.KnownFile(fileId))
      return Status::IoError(PageName(fileId, pageId) + ": no data file has id " + std::to_string(fileId));
    return store.ReadPage(fileId, pageId, out);
  };
}

LobReader::LobReader(PageRead readPage, LobLimits limits) : readPage_(std::move(readPage)), limits_(limits) {}

// Returns a pointer into the cache, valid until its entry is reused. Entries are replaced in turn,
// hit or not, so the fourth further miss overwrites this page.
const Page* LobReader::LoadPage(uint16_t fileId, uint32_t pageId, Status* st) {
  for (auto& c : cache_) {
    if (c.valid && c.fileId == fileId && c.pageId == pageId) {
      if (!c.ok) *st = Status::IoError(PageName(fileId, pageId) + " unreadable");
      return c.ok ? &c.page : nullptr;
    }
  }
  CachedPage& c = cache_[nextVictim_];
  nextVictim_ = (nextVictim_ + 1) % kCacheSize;
  // The entry is keyed before the read, so a failed page is remembered as well: later lookups get
  // an "unreadable" error without reading again, while this first caller gets the original status.
  c.valid = true;
  c.fileId = fileId;
  c.pageId = pageId;
  ++pagesRead_;
  Status s = readPage_(fileId, pageId, &c.page);
  c.ok = s.ok();
  if (!c.ok) {
    *st = s;
    return nullptr;
  }
  return &c.page;
}

// The checks run from the page inwards: type and header version first, then the fields that rely
// on them, then the slot, then the record itself.
Status LobReader::ReadRecord(const TextPointer& p, LobRecord* out) {
  Status st;
  const Page* page = LoadPage(p.fileId, p.pageId, &st);
  if (!page) return st;
  const PageHeader& h = page->header;
  // A page swapped with another, or a pointer damaged into another page, shows here.
  if (h.pageType() != kTextMixPageType && h.pageType() != kTextTreePageType)
    return Status::Corrupt("not a text page (page type " + std::to_string(h.pageType()) + ")");
  // A header of another version carries no check this reader could trust.
  if (h.headerVersion() != kPageHeaderVersion)
    return Status::Corrupt("not a text page (header version " + std::to_string(h.headerVersion()) + ")");
  if (h.pageId != p.pageId || h.fileId != p.fileId)
    return Status::Corrupt("the page's header names " + PageName(h.fileId, h.pageId));
  if (!owners_.empty() && std::find(owners_.begin(), owners_.end(), h.unitId()) == owners_.end())
    return Status::Corrupt("the page belongs to object " + std::to_string(h.objectId) + " index " +
                           std::to_string(h.indexId) + ", not to the table's large values");
  ByteView pv = page->view();
  PageSlots slots(pv, h.slotCount);
  if (p.slot >= slots.size()) return Status::Corrupt("slot past the page's slot count");
  const Slot slot = slots[p.slot];
  if (slot.kind != SlotEntry::kRecord) return Status::Corrupt(slots.DamageText(slot));
  // The view runs from the record to the page end, which is the bound DecodeLobRecord checks
  // against.
  return DecodeLobRecord(pv.From(slot.offset), out);
}

// A failing start does not stop the later ones, so whatever is readable is still gathered. Once a
// start sets out->cut, the following calls of Follow add nothing.
Status LobReader::FollowAll(const std::vector<LobStart>& starts, LobValue* out) {
  Status first;
  for (const auto& s : starts) {
    Status st = Follow(s, out);
    if (!st.ok() && first.ok()) first = st;
  }
  return first;
}

namespace {

// A record still to visit and what its place in the chain says of it.
struct Visit {
  TextPointer at;
  bool root = false;               // reached through a text pointer
  // Unset for the chain's start and wherever the parent could not tell; the size checks are then
  // skipped.
  std::optional<uint64_t> size;    // the bytes its link gives it
  std::optional<uint64_t> end;     // where they end in the value
};

std::string TypeText(uint16_t type) { return "a record of type " + std::to_string(type); }

}  // namespace

Status LobReader::Follow(const LobStart& start, LobValue* out) {
  Status first;
  auto fail = [&](Status s) {
    if (first.ok()) first = std::move(s);
  };
  // Filled before a record is read, so one that failed is not tried again either. A repeated
  // pointer is passed over without a fault.
  std::unordered_set<uint64_t> visited;
  // Depth-first, children in entry order: the data fragments come out in the order of
  // the chain's leaves.
  std::vector<Visit> stack(1);
  stack[0].at = start.ptr;
  stack[0].root = start.kind == LobStart::Kind::kTextPointer;
  size_t records = 0;
  LobRecord rec;
  while (!stack.empty() && !out->cut) {
    // A copy, since the pop below destroys the entry and pushing children may move the stack's
    // storage.
    const Visit v = stack.back();
    stack.pop_back();
    if (!visited.insert(VisitKey(v.at)).second) continue;
    if (++records > limits_.maxRecords) {
      fail(Status::Corrupt(Where(start.ptr) + ": chain longer than " + std::to_string(limits_.maxRecords) +
                           " records; value cut"));
      out->cut = true;
      break;
    }
    Status st = ReadRecord(v.at, &rec);
    if (st.ok() && v.root && !IsRoot(rec.type))
      st = Status::Corrupt(TypeText(rec.type) + " where a text pointer's root belongs");
    if (st.ok() && !v.root && !IsChild(rec.type))
      st = Status::Corrupt(TypeText(rec.type) + " where a data or internal record belongs");
    if (st.ok() && v.root && rec.blobId != start.timestamp)
      st = Status::Corrupt("blob id " + std::to_string(rec.blobId) + " where the text pointer's timestamp is " +
                           std::to_string(start.timestamp));
    if (st.ok() && v.size && rec.type == uint16_t(LobRecordType::kData) && rec.data.size() != *v.size)
      st = Status::Corrupt(std::to_string(rec.data.size()) + " data bytes where its link gives " +
                           std::to_string(*v.size));
    // Where the links' end offsets count from (base), and where that lies in the value
    // (when known): the value's start for a root; for an internal record the start of
    // its own part or the value's, as its last end tells. An internal record met through
    // a link of a root held in the row has no size to tell it by.
    uint64_t base = 0;
    std::optional<uint64_t> baseInValue = 0;
    bool firstSizeKnown = true;
    if (st.ok() && rec.type == uint16_t(LobRecordType::kInternal)) {
      const uint64_t last = rec.links.empty() ? 0 : rec.links.back().end;
      // Example: a link ending at 11 with size 6 gives a part starting at 5. The comparison keeps
      // the subtraction from wrapping.
      const std::optional<uint64_t> partStart =
          v.size && v.end && *v.end >= *v.size ? std::optional<uint64_t>(*v.end - *v.size) : std::nullopt;
      // Ends counted from the part's own start: links ending at 3 and 6 fit the size 6, and the
      // children end at 8 and 11 in the value.
      if (v.size && last == *v.size) {
        baseInValue = partStart;
      } else if (partStart && last == *v.end) {
        // Ends counted from the value's start: links ending at 8 and 11 match the end 11, so the
        // first child's size is 8 - 5 = 3.
        base = *partStart;
      } else if (partStart) {
        st = Status::Corrupt("links ending at " + std::to_string(last) + " where its link gives " +
                             std::to_string(*v.size) + " bytes");
      } else {
        // Nothing tells the two ways of counting apart here. The first child then goes without a
        // size; later ones still get theirs, as the difference of two ends does not depend on the
        // base.
        baseInValue.reset();
        firstSizeKnown = false;
      }
    }
    if (!st.ok()) {
      // Any failure becomes Corrupt here, a failed page read included, with the record's place put
      // in front. The record's children are never pushed, so its whole subtree is missing from the
      // value.
      fail(Status::Corrupt(Where(v.at) + ": " + st.message()));
      out->damaged = true;
      continue;
    }
    switch (static_cast<LobRecordType>(rec.type)) {
      case LobRecordType::kSmallRoot:
      case LobRecordType::kData:
        // A fragment is taken whole or not at all. The total includes what earlier starts put into
        // out, so the limit holds for the whole value.
        if (out->bytes.size() + rec.data.size() > limits_.maxBytes) {
          fail(Status::Corrupt(Where(start.ptr) + ": value larger than " + std::to_string(limits_.maxBytes) +
                               " bytes; value cut"));
          out->cut = true;
          break;
        }
        out->bytes.append(reinterpret_cast<const char*>(rec.data.data()), rec.data.size());
        out->fragmentEnds.push_back(out->bytes.size());
        break;
      case LobRecordType::kInternal:
      case LobRecordType::kLargeRoot:
      case LobRecordType::kLargeRootOld: {
        // Pushed last to first, because the stack hands back the latest entry: child 0 is visited
        // next, and its whole subtree before child 1.
        for (size_t k = rec.links.size(); k-- > 0;) {
          Visit c;
          c.at = rec.links[k].child;
          const uint64_t from = k > 0 ? rec.links[k - 1].end : base;
          if (k > 0 || firstSizeKnown) {
            // Ends that run backwards get the largest size there is, which no data record can
            // match, so a data child is reported instead of the difference wrapping.
            c.size = rec.links[k].end >= from ? rec.links[k].end - from : ~uint64_t(0);
            if (baseInValue) c.end = *baseInValue + rec.links[k].end;
          }
          stack.push_back(c);
        }
        break;
      }
      case LobRecordType::kNull:
        out->hasNullRecord = true;
        break;
      default:
        break;
    }
  }
  return first;
}

}  // namespace mq
