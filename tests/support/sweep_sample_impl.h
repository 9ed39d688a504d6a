// Inside the damage sweep: the undamaged file's model (its pages' types, which are
// allocated, which table owns each), which the copies are made from and the rule reads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/page/page.h"
#include "tests/support/sweep_sample.h"
#include "tests/support/sweep_save.h"
#include "tests/support/system_row_fields.h"

namespace mq::fixture {

inline constexpr size_t kPage = kPageSize;
// Page types whose pages hold no rows and no catalog: allocation maps of every kind.
inline constexpr uint8_t kDataType = 1, kIndexType = 2, kTextMixType = 3, kTextTreeType = 4, kIamType = 10;
// The PFS byte of page p (p below 8088) and its allocated bit.
inline constexpr size_t kPfsBytes = kPage + 100;
inline constexpr uint8_t kPfsAllocated = 0x40;
inline constexpr size_t kBootPage = 9;
// The header's flag word (offset 4): the page carries a checksum at offset 60.
inline constexpr uint16_t kChecksumFlag = 0x200;

inline uint16_t U16At(const std::string& b, size_t at) {
  return at + 1 < b.size() ? uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)) : 0;
}

// The allocation unit a page header names: its object id and index id together.
inline uint64_t OwnerOf(const std::string& b, size_t page) {
  const size_t at = page * kPage;
  const uint64_t object = uint64_t(U16At(b, at + 24)) | (uint64_t(U16At(b, at + 26)) << 16);
  return object | (uint64_t(U16At(b, at + 6)) << 32);
}

struct SweepSample::Impl {
  struct Table {
    std::string plain;  // as the damage lines name it
    std::string id;     // its object id, as a lost table's line names it
    bool largeValues = false;
    // The pages of its object row, its rowset rows and its index rows: what names it.
    std::vector<size_t> namingPages;
  };
  std::string path, name, bytes, dataFolder;
  FileSave save;
  bool catalog2005 = false;
  // The rowset-column rows (2008 and later) keep each stored column's type and whether it
  // is NOT NULL: a second witness of the column rows, on these pages.
  bool rowsetColumnsTell = false;
  std::set<size_t> rowsetColumnPages;
  std::vector<SweptTable> swept;  // the user tables, for the field kinds
  bool ok = false;
  size_t pages = 0;
  std::vector<uint8_t> type;
  std::vector<bool> allocated;
  std::map<uint64_t, size_t> tableOfUnit;       // allocation unit of a user table → tables[]
  std::map<uint64_t, std::vector<size_t>> iamPagesOfUnit;  // a user table's unit → its IAM pages
  std::vector<Table> tables;
  std::map<std::string, size_t> tableOfInsert;  // the INSERTs' name → tables[]
  RowCounts allRows;                            // every table's rows together

  // The pages that hold a row naming each object id by its system table: the object,
  // rowset and index rows (7.0/2000: the object and index rows), ghosts and rows on pages
  // the PFS marks free among them. The id is a record's int at a fixed offset.
  std::map<int32_t, std::vector<size_t>> NamingPages(bool catalog2005) const {
    // system table's object id → offset of the owner's id in its records
    const std::map<uint32_t, size_t> idAt =
        catalog2005 ? std::map<uint32_t, size_t>{{34, 4}, {5, 13}, {54, 4}} : std::map<uint32_t, size_t>{{1, 4}, {2, 4}};
    std::map<int32_t, std::vector<size_t>> out;
    for (size_t p = 0; p < pages; ++p) {
      const size_t base = p * kPage;
      const uint32_t object = uint32_t(U16At(bytes, base + 24)) | (uint32_t(U16At(bytes, base + 26)) << 16);
      auto at = idAt.find(object);
      // System units name an index id below 256; user units of 2005 and later files may
      // share the object-id half with index id 256 and up.
      if (type[p] != kDataType || U16At(bytes, base + 6) >= 256 || at == idAt.end()) continue;
      for (const auto& [span, slot] : Records(p)) {
        const size_t id = span.first + at->second;
        if (id + 4 > base + kPage) continue;
        const int32_t owner = int32_t(uint32_t(U16At(bytes, id)) | (uint32_t(U16At(bytes, id + 2)) << 16));
        std::vector<size_t>& list = out[owner];
        if (list.empty() || list.back() != p) list.push_back(p);
      }
    }
    return out;
  }
  // The table whose unit owns page p, if any.
  std::optional<size_t> TableOf(size_t p) const {
    auto it = tableOfUnit.find(OwnerOf(bytes, p));
    if (it == tableOfUnit.end()) return std::nullopt;
    return it->second;
  }
  // A page whose damage may change what the catalog says of a table: an allocated page of
  // no user table's unit that is neither an allocation map nor empty, and the file
  // header and boot pages.
  bool CatalogPage(size_t p) const {
    if (p == 0 || p == kBootPage) return true;
    if (p >= pages || !allocated[p] || TableOf(p)) return false;
    return type[p] == kDataType || type[p] == kIndexType || type[p] == kTextMixType || type[p] == kTextTreeType;
  }
  // The byte ranges of each record of data page p (its slot entry included), each
  // record's bytes running to the next record or the page's free space.
  std::vector<std::pair<std::pair<size_t, size_t>, size_t>> Records(size_t p) const {
    const size_t base = p * kPage;
    const size_t slots = U16At(bytes, base + 22);
    const size_t freeData = U16At(bytes, base + 30);
    std::vector<std::pair<size_t, size_t>> offsets;  // offset, slot
    for (size_t k = 0; k < slots && 2 * (k + 1) < kPage - kPageHeaderSize; ++k) {
      const size_t o = U16At(bytes, base + kPage - 2 * (k + 1));
      if (o >= kPageHeaderSize && o < kPage) offsets.push_back({o, k});
    }
    std::sort(offsets.begin(), offsets.end());
    std::vector<std::pair<std::pair<size_t, size_t>, size_t>> out;  // [start, end), slot entry
    for (size_t i = 0; i < offsets.size(); ++i) {
      size_t end = i + 1 < offsets.size() ? offsets[i + 1].first
                                          : (freeData > offsets[i].first ? freeData : kPage - 2 * slots);
      out.push_back({{base + offsets[i].first, base + std::max(end, offsets[i].first + 1)},
                     base + kPage - 2 * (offsets[i].second + 1)});
    }
    return out;
  }
};

}  // namespace mq::fixture
