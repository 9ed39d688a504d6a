#include "tests/support/sweep_sample.h"

#include <filesystem>
#include <optional>
#include <random>
#include <span>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/sweep_sample_impl.h"
#include "tests/support/tsql_insert_parser.h"

namespace mq::fixture {
namespace {

uint64_t Mix(uint64_t seed, const std::string& name, uint64_t n) {
  uint64_t h = 1469598103934665603ull ^ seed;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  return (h ^ (n * 0x9E3779B97F4A7C15ull)) * 1099511628211ull;
}

// The edit that writes page p's checksum as the edits before it leave the page, when the
// clean page carries one.
std::optional<DamageEdit> ChecksumEdit(const std::string& clean, const std::vector<DamageEdit>& edits, size_t p) {
  if (!(U16At(clean, p * kPage + 4) & kChecksumFlag)) return std::nullopt;
  const std::string page = ApplyEdits(clean, edits).substr(p * kPage, kPage);
  std::span<const uint8_t, kPageSize> bytes(reinterpret_cast<const uint8_t*>(page.data()), kPageSize);
  const uint32_t sum = PageChecksum(bytes);
  DamageEdit e;
  e.op = DamageEdit::Op::kSet;
  e.page = p;
  e.offset = 60;
  e.bytes = {char(sum & 0xFF), char((sum >> 8) & 0xFF), char((sum >> 16) & 0xFF), char(sum >> 24)};
  return e;
}

// data-image: of each user table's unit, its first, middle and last data pages copied
// onto a free page: in its own uniform extent as the server leaves a freed page (its
// header giving its new place, its checksum right) and as an older image (the header
// naming the page it images); outside the unit's extents on a free page, and on one the
// PFS then marks allocated (its checksum mended); each with the unit's map and with its
// IAM pages zeroed.
void AddDataImages(const SweepSample::Impl& s, std::vector<Damage>& out) {
  constexpr uint8_t kMixedExtent = 0x20;
  const size_t limit = std::min<size_t>(s.pages, 8088);
  auto pfsByte = [&](size_t p) { return uint8_t(s.bytes[kPfsBytes + p]); };
  for (const auto& [unit, iams] : s.iamPagesOfUnit) {
    std::vector<size_t> data;
    std::set<size_t> extents;  // the unit's uniform extents
    // 7.0/2000 pages name the table alone: its data pages carry index id 0 whatever
    // their map's header gives, as do those of a clustered index upgraded from them.
    const auto ofUnit = [&](size_t p) {
      const uint64_t owner = OwnerOf(s.bytes, p);
      if (owner == unit) return true;
      return uint32_t(owner) == uint32_t(unit) && (!s.catalog2005 || ((owner >> 32) == 0 && (unit >> 32) == 1));
    };
    for (size_t p = 0; p < limit; ++p) {
      if (!ofUnit(p) || !s.allocated[p]) continue;
      if (!(pfsByte(p) & kMixedExtent)) extents.insert(p / 8);
      if (s.type[p] == kDataType) data.push_back(p);
    }
    if (data.empty()) continue;
    const std::set<size_t> picked = {data.front(), data[data.size() / 2], data.back()};
    for (size_t p : picked) {
      std::vector<std::vector<DamageEdit>> images;
      DamageEdit copy;
      copy.op = DamageEdit::Op::kCopy;
      copy.page = p;
      for (size_t q = p / 8 * 8; q < p / 8 * 8 + 8 && q < limit && extents.count(p / 8); ++q) {
        if (s.allocated[q]) continue;
        copy.other = q;
        images.push_back({copy});
        DamageEdit place;
        place.op = DamageEdit::Op::kSet;
        place.page = q;
        place.offset = 32;
        place.bytes = {char(q & 0xFF), char((q >> 8) & 0xFF), char((q >> 16) & 0xFF), char(q >> 24)};
        std::vector<DamageEdit> freed = {copy, place};
        if (auto sum = ChecksumEdit(s.bytes, freed, q)) freed.push_back(*sum);
        images.push_back(freed);
        break;
      }
      for (size_t r = p + 1; r < limit; ++r) {
        if (s.allocated[r] || extents.count(r / 8)) continue;
        copy.other = r;
        images.push_back({copy});
        DamageEdit bit;
        bit.op = DamageEdit::Op::kSet;
        bit.page = 1;
        bit.offset = 100 + r;
        bit.bytes = std::string(1, char(pfsByte(r) | kPfsAllocated));
        std::vector<DamageEdit> marked = {copy, bit};
        if (auto sum = ChecksumEdit(s.bytes, marked, 1)) marked.push_back(*sum);
        images.push_back(marked);
        break;
      }
      for (const std::vector<DamageEdit>& image : images) {
        out.push_back({"data-image", image, 0, -1});
        std::vector<DamageEdit> unmapped = image;
        for (size_t iam : iams) {
          DamageEdit zero;
          zero.page = iam;
          unmapped.push_back(zero);
        }
        out.push_back({"data-image", unmapped, 0, -1});
      }
    }
  }
}

}  // namespace

SweepSample::SweepSample(const std::string& path, const std::string& dataFolder) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.path = path;
  s.dataFolder = dataFolder;
  s.name = std::filesystem::path(path).filename().string();
  s.bytes = ReadWholeFile(path);
  if (s.bytes.empty() || s.bytes.size() % kPage) return;
  s.pages = s.bytes.size() / kPage;
  s.save = SaveFileInMemory(path, s.bytes, dataFolder);
  auto opened = OpenSample(path, &s.bytes);
  if (!s.save.scanned || !opened->ok) return;
  for (size_t p = 0; p < s.pages; ++p) {
    s.type.push_back(uint8_t(s.bytes[p * kPage + 1]));
    s.allocated.push_back(p >= 8088 || (uint8_t(s.bytes[kPfsBytes + p]) & kPfsAllocated) != 0);
  }
  s.catalog2005 = opened->engine->app().m_version.catalogKind != CATALOG_2000;
  s.rowsetColumnsTell = s.catalog2005 && opened->engine->app().m_version.sql2008Plus;
  constexpr uint32_t kRowsetColumns2008 = 3;
  for (size_t p = 0; p < s.pages && s.rowsetColumnsTell; ++p)
    if (s.type[p] == kDataType && U16At(s.bytes, p * kPage + 6) < 256 &&
        (uint32_t(U16At(s.bytes, p * kPage + 24)) | (uint32_t(U16At(s.bytes, p * kPage + 26)) << 16)) ==
            kRowsetColumns2008)
      s.rowsetColumnPages.insert(p);
  const auto naming = s.NamingPages(s.catalog2005);
  for (const auto& t : opened->engine->catalog().m_listTables) {
    Impl::Table table{t->m_strTableName, std::to_string(t->m_nTableId), false, {}};
    s.swept.push_back({t->m_nTableId, t->m_strTableName});
    if (auto it = naming.find(t->m_nTableId); it != naming.end()) table.namingPages = it->second;
    for (const auto& c : t->m_listColumns)
      if (c.m_nSystemTypeId == 34 || c.m_nSystemTypeId == 35 || c.m_nSystemTypeId == 99 ||
          c.m_nSystemTypeId == 241 || c.m_nMaxLengthRaw == 0xFFFF)
        table.largeValues = true;
    for (const auto& iam : t->m_arrIamPages)
      if (size_t(iam.PageId()) < s.pages) {
        s.tableOfUnit[OwnerOf(s.bytes, size_t(iam.PageId()))] = s.tables.size();
        s.iamPagesOfUnit[OwnerOf(s.bytes, size_t(iam.PageId()))].push_back(size_t(iam.PageId()));
      }
    s.tables.push_back(table);
  }
  std::set<std::string> saved;
  for (const auto& [insertName, rows] : s.save.rows) {
    saved.insert(insertName);
    for (const auto& [row, n] : rows) s.allRows[row] += n;
  }
  for (const auto& [createName, columns] : s.save.columns) saved.insert(createName);
  for (const std::string& insertName : saved) {
    const std::string plain = PlainName(insertName);
    for (size_t i = 0; i < s.tables.size(); ++i) {
      const std::string& t = s.tables[i].plain;
      if (plain == t || (plain.size() > t.size() && plain.compare(plain.size() - t.size() - 1, std::string::npos,
                                                                  "." + t) == 0))
        s.tableOfInsert[insertName] = i;
    }
  }
  s.ok = true;
}

SweepSample::~SweepSample() = default;
bool SweepSample::ok() const { return impl_->ok; }
const std::string& SweepSample::path() const { return impl_->path; }
const std::string& SweepSample::name() const { return impl_->name; }
const std::string& SweepSample::bytes() const { return impl_->bytes; }
const FileSave& SweepSample::save() const { return impl_->save; }
bool SweepSample::carriesChecksums() const {
  size_t allocated = 0, flagged = 0;
  for (size_t p = 0; p < impl_->pages; ++p) {
    if (!impl_->allocated[p]) continue;
    ++allocated;
    if (U16At(impl_->bytes, p * kPage + 4) & kChecksumFlag) ++flagged;
  }
  return 2 * flagged > allocated;
}

std::vector<Damage> SweepSample::Copies(const std::vector<std::string>& kinds, uint64_t seed, int randomCopies) const {
  const Impl& s = *impl_;
  std::vector<Damage> out;
  auto wants = [&](const std::string& kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
  auto add = [&](const std::string& kind, std::vector<DamageEdit> edits) { out.push_back({kind, std::move(edits), 0, -1}); };
  auto set = [](size_t page, size_t offset, std::string b) {
    DamageEdit e;
    e.op = DamageEdit::Op::kSet;
    e.page = page;
    e.offset = offset;
    e.bytes = std::move(b);
    return e;
  };
  auto zeroPage = [](size_t page) {
    DamageEdit e;
    e.page = page;
    return e;
  };
  for (size_t p = 0; p < s.pages && wants("zero-page"); ++p) add("zero-page", {zeroPage(p)});
  for (size_t p = 0; p < s.pages && wants("owner-byte"); ++p)
    add("owner-byte", {set(p, 24, std::string(1, char(uint8_t(s.bytes[p * kPage + 24]) + 1)))});
  for (size_t p = 0; p < s.pages && wants("type-byte"); ++p)
    add("type-byte", {set(p, 1, std::string(1, char(s.type[p] == kTextMixType ? kDataType : kTextMixType)))});
  for (const char* kind : {"type-2", "slots-0", "slots-large"}) {
    if (!wants(kind)) continue;
    for (size_t p = 0; p < s.pages; ++p) {
      if (s.type[p] != kDataType || !s.allocated[p]) continue;
      if (std::string(kind) == "type-2") add(kind, {set(p, 1, std::string(1, char(kIndexType)))});
      else if (std::string(kind) == "slots-0") add(kind, {set(p, 22, std::string(2, '\0'))});
      else add(kind, {set(p, 22, std::string{char(0xA0), char(0x0F)})});  // 4000 slots
    }
  }
  for (size_t p = 1; p < s.pages && wants("cut"); ++p) {
    DamageEdit e;
    e.op = DamageEdit::Op::kCut;
    e.page = p;
    add("cut", {e});
  }
  if (wants("map-free")) {
    for (size_t iam = 0; iam < s.pages; ++iam) {
      if (s.type[iam] != kIamType || !s.TableOf(iam)) continue;
      std::vector<size_t> data;
      for (size_t p = 0; p < s.pages && p < 8088; ++p)
        if (s.type[p] == kDataType && s.allocated[p] && OwnerOf(s.bytes, p) == OwnerOf(s.bytes, iam)) data.push_back(p);
      std::set<size_t> picked;
      if (!data.empty()) picked = {data.front(), data[data.size() / 2], data.back()};
      for (size_t p : picked)
        add("map-free", {zeroPage(iam), set(1, 100 + p, std::string(1, char(uint8_t(s.bytes[kPfsBytes + p]) &
                                                                             ~kPfsAllocated)))});
    }
  }
  if (wants("map-owner")) {
    // Data pages of other units (the catalog's among them) taking the table's object id.
    std::vector<size_t> others;
    for (size_t p = 0; p < s.pages && p < 8088; ++p)
      if (s.type[p] == kDataType && s.allocated[p]) others.push_back(p);
    for (size_t iam = 0; iam < s.pages; ++iam) {
      if (s.type[iam] != kIamType || !s.TableOf(iam)) continue;
      std::vector<size_t> picked;
      for (size_t p : others)
        if (OwnerOf(s.bytes, p) != OwnerOf(s.bytes, iam)) picked.push_back(p);
      const size_t step = std::max<size_t>(1, picked.size() / 6);
      for (size_t k = 0; k < picked.size(); k += step)
        add("map-owner", {zeroPage(iam), set(picked[k], 24, s.bytes.substr(iam * kPage + 24, 4))});
    }
  }
  // Each data or text page of the system tables: an allocated page of no user table's
  // unit past the boot page, which holds rows or large values.
  for (size_t p = kBootPage + 1; p < s.pages && wants("catalog-page"); ++p)
    if (s.CatalogPage(p) && s.type[p] != kIndexType) add("catalog-page", {zeroPage(p)});
  // Each live page of the system tables copied onto the next page the PFS marks free (the
  // first such page after the last), and each one's allocated bit in the PFS flipped.
  std::vector<size_t> freePages;
  for (size_t p = kBootPage + 1; p < s.pages && p < 8088; ++p)
    if (!s.allocated[p]) freePages.push_back(p);
  for (size_t p = kBootPage + 1; p < s.pages && p < 8088; ++p) {
    // A system table's page: its owner a system object (id below 100) and no user unit
    // (index id 256 and up).
    const uint64_t owner = OwnerOf(s.bytes, p);
    if (!s.CatalogPage(p) || uint32_t(owner) >= 100 || (owner >> 32) >= 256) continue;
    if (wants("stale-image") && !freePages.empty()) {
      const auto next = std::upper_bound(freePages.begin(), freePages.end(), p);
      DamageEdit e;
      e.op = DamageEdit::Op::kCopy;
      e.page = p;
      e.other = next == freePages.end() ? freePages.front() : *next;
      add("stale-image", {e});
    }
    if (wants("pfs-bit")) {
      DamageEdit e;
      e.op = DamageEdit::Op::kXor;
      e.page = 1;
      e.offset = 100 + p;
      e.bytes = std::string(1, char(kPfsAllocated));
      add("pfs-bit", {e});
    }
  }
  if (wants("data-image")) AddDataImages(s, out);
  // Each field of the system rows a table's read depends on, and of the definitions' rows
  // when named: zeroed (when it is not zero), set to all ones (when it is not), and with
  // its lowest bit flipped (its second when that is the same change).
  const std::vector<std::string>& fieldKinds = SystemRowFieldKinds();
  const std::vector<std::string>& definitionKinds = DefinitionRowFieldKinds();
  if (std::any_of(fieldKinds.begin(), fieldKinds.end(), wants) ||
      std::any_of(definitionKinds.begin(), definitionKinds.end(), wants)) {
    for (const SystemRowField& f : SystemRowFields(s.bytes, s.catalog2005, s.swept)) {
      if (!wants(f.kind)) continue;
      const std::string now = s.bytes.substr(f.page * kPage + f.offset, f.size);
      const bool zero = now == std::string(f.size, '\0');
      if (!zero) {
        DamageEdit e;
        e.page = f.page;
        e.offset = f.offset;
        e.length = f.size;
        out.push_back({f.kind, {e}, 0, -1, f.row, f.field + ", zeroed"});
      }
      const std::string ones(f.size, '\xFF');
      if (now != ones) {
        DamageEdit e;
        e.op = DamageEdit::Op::kSet;
        e.page = f.page;
        e.offset = f.offset;
        e.bytes = ones;
        out.push_back({f.kind, {e}, 0, -1, f.row, f.field + ", all ones"});
      }
      DamageEdit e;
      e.op = DamageEdit::Op::kXor;
      e.page = f.page;
      e.offset = f.offset;
      e.bytes = std::string(1, char(now == std::string(1, '\1') + std::string(f.size - 1, '\0') ? 2 : 1));
      out.push_back({f.kind, {e}, 0, -1, f.row, f.field + ", flipped"});
    }
  }
  if (wants("random")) {
    std::vector<size_t> allocatedPages;
    for (size_t p = 0; p < s.pages; ++p)
      if (s.allocated[p]) allocatedPages.push_back(p);
    for (int n = 0; n < randomCopies; ++n) {
      std::mt19937_64 rng(Mix(seed, s.name, uint64_t(n)));
      auto page = [&]() {
        return (rng() % 5 != 0 && !allocatedPages.empty()) ? allocatedPages[rng() % allocatedPages.size()]
                                                          : size_t(rng() % s.pages);
      };
      std::vector<DamageEdit> edits;
      switch (rng() % 4) {
        case 0: {  // bit flips in one to three pages
          const int pagesHit = 1 + int(rng() % 3);
          for (int i = 0; i < pagesHit; ++i) {
            const size_t p = page();
            const int flips = 1 + int(rng() % 40);
            for (int f = 0; f < flips; ++f) {
              DamageEdit e;
              e.op = DamageEdit::Op::kXor;
              e.page = p;
              e.offset = rng() % kPage;
              e.bytes = std::string(1, char(1 << (rng() % 8)));
              edits.push_back(e);
            }
          }
          break;
        }
        case 1: {  // a zeroed run in one or two pages
          const int pagesHit = 1 + int(rng() % 2);
          for (int i = 0; i < pagesHit; ++i) {
            DamageEdit e;
            e.page = page();
            e.offset = rng() % kPage;
            e.length = std::min<size_t>(1 + rng() % 512, kPage - e.offset);
            if (e.offset == 0 && e.length == 0) e.length = 1;
            edits.push_back(e);
          }
          break;
        }
        case 2: {  // one or two pages zeroed
          const int pagesHit = 1 + int(rng() % 2);
          for (int i = 0; i < pagesHit; ++i) edits.push_back(zeroPage(page()));
          break;
        }
        default: {  // two pages swapped
          DamageEdit e;
          e.op = DamageEdit::Op::kSwap;
          e.page = page();
          e.other = page();
          if (e.other == e.page) e.other = (e.page + 1) % s.pages;
          edits.push_back(e);
          break;
        }
      }
      out.push_back({"random", std::move(edits), seed, n});
    }
  }
  return out;
}

}  // namespace mq::fixture
