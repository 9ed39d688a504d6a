/*
 * Gathers a value stored outside its row by walking the records its text pointers lead to.
 * FollowAll runs Follow once per pointer; Follow keeps a stack of pointers still to visit, gets
 * their pages through LoadPage, and either appends bytes to the LobValue or pushes more pointers.
 * The page cache lives as long as the reader, while the visited set and the record count start
 * anew with each Follow. A damaged record does not end the walk, so a caller has to look at both
 * the Status and the bytes gathered.
 */
#include "engine/lob_reader.h"

#include <algorithm>

#include "engine/database_files.h"
#include "engine/page_slots.h"

namespace mq {

namespace {

std::string Where(const TextPointer& p) {
  return "large value record " + std::to_string(p.fileId) + ":" + std::to_string(p.pageId) + ":" +
         std::to_string(p.slot);
}

// The file id takes bits 48 to 63, the page id bits 16 to 47 and the slot bits 0 to 15, so
// different pointers cannot share a key.
uint64_t VisitKey(const TextPointer& p) {
  return (uint64_t(p.fileId) << 48) | (uint64_t(p.pageId) << 16) | p.slot;
}

}  // namespace

Status DecodeTextPointer(ByteView bytes, TextPointer* out) {
  ByteReader r(bytes);
  TextPointer p;
  p.pageId = r.U32();
  p.fileId = r.U16();
  p.slot = r.U16();
  // One check covers the three reads above; *out is left untouched when the bytes run short.
  if (!r.ok()) return Status::Corrupt("text pointer cut short");
  *out = p;
  return Status::Ok();
}

std::vector<TextPointer> ComplexValuePointers(ByteView value, size_t firstOffset, size_t uncounted) {
  std::vector<TextPointer> out;
  // The comparison keeps the unsigned subtraction from wrapping on a short value. With 36 bytes
  // and 16 uncounted, 20 remain: a pointer at 16, then 8 bytes and a 4-byte gap come off, leaving
  // 8 for a second pointer at 28.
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

LobReader::LobReader(DatabaseFiles& engine, LobLimits limits) : engine_(engine), limits_(limits) {}

// Entries are replaced in turn, whatever their last use, so the page returned must be used before
// the next call, which may overwrite it. A failed read is cached too: asking again gives an error
// without another read while the entry lasts.
const Page* LobReader::LoadPage(uint16_t fileId, uint32_t pageId, Status* st) {
  for (auto& c : cache_) {
    if (c.valid && c.fileId == fileId && c.pageId == pageId) {
      if (!c.ok) *st = Status::IoError(PageName(fileId, pageId) + " unreadable");
      return c.ok ? &c.page : nullptr;
    }
  }
  CachedPage& c = cache_[nextVictim_];
  nextVictim_ = (nextVictim_ + 1) % kCacheSize;
  c.valid = true;
  c.fileId = fileId;
  c.pageId = pageId;
  ++pagesRead_;
  // A file id the database does not have is refused here, so that the engine's table
  // of open files is only read (decoders may run on several threads).
  bool known = false;
  for (const auto& f : engine_.app().m_arrDataFiles) known = known || f.m_wFileId == fileId;
  Status s = known ? engine_.ReadPage(fileId, pageId, &c.page)
                   : Status::IoError(PageName(fileId, pageId) + ": no data file has id " +
                                     std::to_string(fileId));
  c.ok = s.ok();
  if (!c.ok) {
    *st = s;
    return nullptr;
  }
  return &c.page;
}

Status LobReader::FollowAll(const std::vector<TextPointer>& ptrs, LobValue* out) {
  Status first;
  // A failing pointer does not stop the later ones. They share *out, so maxBytes counts their
  // bytes together, while maxRecords applies to each pointer alone.
  for (const auto& p : ptrs) {
    Status s = Follow(p, out);
    if (!s.ok() && first.ok()) first = s;
  }
  return first;
}

Status LobReader::Follow(const TextPointer& root, LobValue* out) {
  Status first;
  auto fail = [&first](Status s) {
    if (first.ok()) first = std::move(s);
  };
  std::unordered_set<uint64_t> visited;
  // Depth-first, children in entry order: the data fragments come out in the order of
  // the chain's leaves.
  std::vector<TextPointer> stack{root};
  size_t records = 0;
  bool cut = false;
  while (!stack.empty() && !cut) {
    TextPointer p = stack.back();
    stack.pop_back();
    // Marked before the page is loaded, so a damaged record that several entries name is reported
    // once. Repeats do not count towards maxRecords.
    if (!visited.insert(VisitKey(p)).second) continue;
    if (++records > limits_.maxRecords) {
      fail(Status::Corrupt(Where(root) + ": chain longer than " + std::to_string(limits_.maxRecords) + " records; value cut"));
      break;
    }
    Status st;
    const Page* page = LoadPage(p.fileId, p.pageId, &st);
    if (!page) {
      fail(Status::Corrupt(Where(p) + ": " + st.message()));
      continue;
    }
    ByteView pv = page->view();
    PageSlots slots(pv, page->header.slotCount);
    if (p.slot >= slots.size()) {
      fail(Status::Corrupt(Where(p) + ": slot past the page's slot count"));
      continue;
    }
    const Slot slot = slots[p.slot];
    if (slot.kind != SlotEntry::kRecord) {
      fail(Status::Corrupt(Where(p) + ": " + slots.DamageText(slot)));
      continue;
    }
    // This view runs to the end of the page, not of the record, so the bounds checks below catch
    // only what leaves the page.
    ByteView r = pv.From(slot.offset);
    auto length = r.U16(2);
    auto type = r.U16(12);
    if (!length || !type) {
      fail(Status::Corrupt(Where(p) + ": record cut by the page end"));
      continue;
    }
    auto appendFragment = [&](size_t from, size_t n) -> bool {
      auto frag = r.Sub(from, n);
      if (!frag) {
        fail(Status::Corrupt(Where(p) + ": data runs past the page end"));
        return false;
      }
      // A fragment that would pass the limit is left out whole, and cut ends the walk; a value of
      // exactly maxBytes still passes.
      if (out->bytes.size() + n > limits_.maxBytes) {
        fail(Status::Corrupt(Where(root) + ": value larger than " + std::to_string(limits_.maxBytes) + " bytes; value cut"));
        cut = true;
        return false;
      }
      out->bytes.append(reinterpret_cast<const char*>(frag->data()), frag->size());
      out->fragmentEnds.push_back(out->bytes.size());
      return true;
    };
    auto pushEntries = [&](size_t countAt, size_t firstPtr, size_t stride) {
      auto n = r.U16(countAt);
      if (!n) {
        fail(Status::Corrupt(Where(p) + ": entry count cut by the page end"));
        return;
      }
      std::vector<TextPointer> children;
      for (size_t k = 0; k < *n; ++k) {
        auto sub = r.Sub(firstPtr + stride * k, 8);
        TextPointer c;
        if (!sub || !DecodeTextPointer(*sub, &c).ok()) {
          fail(Status::Corrupt(Where(p) + ": entries run past the page end"));
          break;
        }
        children.push_back(c);
      }
      // Pushed in reverse because the stack hands back the last one first: children A, B, C are
      // visited as A, B, C. Those decoded before a damaged entry are still followed.
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    };
    switch (static_cast<LobRecordType>(*type)) {
      case LobRecordType::kSmallRoot: {
        auto len = r.U16(14);
        if (!len) {
          fail(Status::Corrupt(Where(p) + ": record cut by the page end"));
          break;
        }
        appendFragment(20, *len);
        break;
      }
      case LobRecordType::kData: {
        // The record length includes the 14 bytes before the data: 19 gives 5 data bytes. A length
        // below 14 gives none instead of wrapping around.
        size_t n = *length >= 14 ? size_t(*length) - 14 : 0;
        appendFragment(14, n);
        break;
      }
      case LobRecordType::kInternal:
        pushEntries(16, 28, 16);
        break;
      case LobRecordType::kLargeRoot:
      case LobRecordType::kLargeRootOld:
        pushEntries(16, 28, 12);
        break;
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
