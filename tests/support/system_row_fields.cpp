#include "tests/support/system_row_fields.h"

#include <map>
#include <set>

#include "engine/page/page.h"
#include "engine/system_rows/column_row_2000.h"
#include "engine/system_rows/column_row_2005.h"
#include "engine/system_rows/index_row_2000.h"
#include "engine/system_rows/index_rows_2005.h"
#include "engine/system_rows/object_row_2000.h"
#include "engine/system_rows/object_row_2005.h"
#include "engine/system_rows/storage_rows_2005.h"
#include "engine/system_rows/system_row_2000.h"
#include "platform/byte_view.h"

namespace mq::fixture {
namespace {

// A field of a row's fixed part: its name, its offset in the record and its length.
struct FixedField {
  const char* name;
  size_t offset;
  size_t size;
};

// The system tables' object ids, as their pages' headers carry them.
constexpr uint32_t kObjects2000 = 1, kIndexes2000 = 2, kColumns2000 = 3;
constexpr uint32_t kRowsets2005 = 5, kUnits2005 = 7, kObjects2005 = 34, kColumns2005 = 41, kIndexColumns2005 = 55;
constexpr uint8_t kDataPage = 1;
constexpr size_t kPfsBytes = kPageSize + 100;  // the PFS byte of page p (p below 8088)
constexpr uint8_t kPfsAllocated = 0x40;

const FixedField kObjectRow2000[] = {{"object id", 4, 4}, {"type", 8, 2}, {"status", 16, 4}, {"parent id", 28, 4}};
// The first and root page pointers (12 and 20) are not read: damage there must change nothing.
const FixedField kIndexRow2000[] = {
    {"object id", 4, 4},     {"status", 8, 4},       {"first page", 12, 4},       {"first page's file", 16, 2},
    {"index id", 18, 2},     {"root page", 20, 4},   {"root page's file", 24, 2}, {"key count", 28, 2},
    {"used pages", 36, 4},   {"row count", 44, 8},   {"first IAM page", 68, 4},   {"first IAM page's file", 72, 2}};
const FixedField kColumnRow2000[] = {{"object id", 4, 4},   {"type", 8, 1},       {"column status", 9, 1},
                                     {"user type", 10, 1},  {"length", 12, 2},    {"precision", 14, 1},
                                     {"scale", 15, 1},      {"column id", 16, 2}, {"leaf offset", 18, 2},
                                     {"null bit", 20, 1},   {"flags", 22, 2},     {"default id", 24, 4},
                                     {"rule id", 28, 4},    {"ordinal", 34, 2},   {"collation", 38, 4}};
const FixedField kObjectRow2005[] = {{"object id", 4, 4}, {"schema id", 8, 4},  {"status", 13, 4},
                                     {"type", 17, 2},     {"parent id", 19, 4}, {"property", 24, 4}};
const FixedField kRowsetRow2005[] = {{"rowset id", 6, 4}, {"rowset id's second key", 10, 2}, {"owner id", 13, 4},
                                     {"index id", 17, 4}, {"row count", 31, 8},              {"compression", 39, 1}};
// The first and root page pointers (27 and 33) are not read: damage there must change nothing.
const FixedField kUnitRow2005[] = {
    {"unit id", 6, 4},          {"unit id's index part", 10, 2}, {"unit type", 12, 1},
    {"owning rowset id", 15, 4}, {"owning rowset's second key", 19, 2}, {"first page", 27, 4},
    {"first page's file", 31, 2}, {"root page", 33, 4},          {"root page's file", 37, 2},
    {"first IAM page", 39, 4},   {"first IAM page's file", 43, 2}, {"used pages", 45, 8}};
const FixedField kColumnRow2005[] = {{"object id", 4, 4},       {"ordinal", 8, 2},    {"column id", 10, 4},
                                     {"type", 14, 1},           {"user type", 15, 4}, {"stored length", 19, 2},
                                     {"precision", 21, 1},      {"scale", 22, 1},     {"collation", 23, 4},
                                     {"status", 27, 4},         {"length", 31, 2},    {"default id", 37, 4},
                                     {"rule id", 41, 4}};
const FixedField kIndexColumnRow2005[] = {{"status byte A", 0, 1},  {"status byte B", 1, 1}, {"fixed end", 2, 2},
                                          {"object id", 4, 4},      {"index id", 8, 4},      {"index column id", 12, 4},
                                          {"column status", 16, 4}, {"column id", 20, 4},    {"key ordinal", 24, 1}};

uint32_t U32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && at + i < b.size(); ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return v;
}
uint16_t U16At(const std::string& b, size_t at) { return uint16_t(U32At(b, at) & (at + 1 < b.size() ? 0xFFFF : 0xFF)); }

// A primary record of a system page: where it starts in the page, and its bytes.
struct PageRecord {
  size_t offset = 0;
  ByteView bytes;
};

class FieldFinder {
 public:
  FieldFinder(const std::string& b, const std::vector<SweptTable>& tables) : b_(b) {
    for (const SweptTable& t : tables) names_[t.id] = t.name;
  }

  // The primary records of the in-use data pages of system table `object`.
  std::vector<std::pair<size_t, PageRecord>> Records(uint32_t object) const {
    std::vector<std::pair<size_t, PageRecord>> out;
    for (size_t p = 0; (p + 1) * kPageSize <= b_.size(); ++p) {
      const size_t base = p * kPageSize;
      if (uint8_t(b_[base + 1]) != kDataPage || U32At(b_, base + 24) != object || U16At(b_, base + 6) >= 256) continue;
      if (p < 8088 && !(uint8_t(b_[kPfsBytes + p]) & kPfsAllocated)) continue;
      const ByteView page(reinterpret_cast<const uint8_t*>(b_.data()) + base, kPageSize);
      const size_t slots = U16At(b_, base + 22);
      for (size_t k = 0; k < slots && 2 * (k + 1) <= kPageSize - kPageHeaderSize; ++k) {
        const size_t at = U16At(b_, base + kPageSize - 2 * (k + 1));
        if (at < kPageHeaderSize || at >= kPageSize) continue;
        const ByteView rest = page.From(at);
        if (RecordTypeOf(rest[0]) != RecordType::kPrimary) continue;
        const size_t length = FixedVarRecordLength(rest);
        if (length == 0) continue;
        out.push_back({p, {at, *rest.Sub(0, length)}});
      }
    }
    return out;
  }

  const std::string* TableName(int32_t id) const {
    auto it = names_.find(id);
    return it == names_.end() ? nullptr : &it->second;
  }

  // Every field of fixed and the record's own counts and name end, under kind and row; a
  // column row's header bytes, null bitmap and variable offsets as well (header).
  template <size_t N>
  void Add(const std::string& kind, const std::string& row, const char* what, size_t page, const PageRecord& r,
           const FixedField (&fixed)[N], bool header = false) {
    const uint16_t fixedEnd = r.bytes.U16(2).value_or(0);
    auto add = [&](const std::string& name, size_t offset, size_t size) {
      if (offset + size > r.bytes.size()) return;
      out_.push_back({kind, row, std::string(what) + ": " + name, page, r.offset + offset, size});
    };
    for (const FixedField& f : fixed)
      if (f.offset + f.size <= fixedEnd) add(f.name, f.offset, f.size);
    add("fixed end", 2, 2);
    SystemRowVarPart part;
    if (!DecodeSystemRowVarPart(r.bytes, fixedEnd, &part).ok()) return;
    add("column count", fixedEnd, 2);
    add("variable count", part.varCountOffset, 2);
    if (part.varCount > 0) add("name end", part.endsOffset, 2);
    if (!header) return;
    add("status byte A", 0, 1);
    add("status byte B", 1, 1);
    if (part.varCountOffset > size_t(fixedEnd) + 2) add("null bitmap", fixedEnd + 2, part.varCountOffset - fixedEnd - 2);
    for (size_t i = 1; i < part.varCount; ++i) add("variable end " + std::to_string(i + 1), part.endsOffset + 2 * i, 2);
  }

  // Each single byte of the record, named by the field it lies in.
  template <size_t N>
  void AddBytes(const std::string& kind, const std::string& row, const char* what, size_t page, const PageRecord& r,
                const FixedField (&fields)[N]) {
    for (size_t at = 0; at < r.bytes.size(); ++at) {
      std::string name = "byte " + std::to_string(at);
      for (const FixedField& f : fields)
        if (at >= f.offset && at < f.offset + f.size) name += " (" + std::string(f.name) + ")";
      out_.push_back({kind, row, std::string(what) + ": " + name, page, r.offset + at, 1});
    }
  }

  std::vector<SystemRowField> Take() { return std::move(out_); }

 private:
  const std::string& b_;
  std::map<int32_t, std::string> names_;
  std::vector<SystemRowField> out_;
};

// Every byte of the index-column rows of the tables' indexes and keys.
void AddIndexColumnFields(FieldFinder& f) {
  for (const auto& [p, r] : f.Records(kIndexColumns2005)) {
    IndexColumnRow2005 row;
    if (!DecodeIndexColumnRow2005(r.bytes, &row).ok()) continue;
    if (const std::string* name = f.TableName(row.objectId))
      f.AddBytes("index-column-field", *name + " index " + std::to_string(row.indexId) + " column " +
                                           std::to_string(row.columnId),
                 "index-column row", p, r, kIndexColumnRow2005);
  }
}

}  // namespace

const std::vector<std::string>& SystemRowFieldKinds() {
  static const std::vector<std::string> kinds = {"object-field", "storage-field", "column-field",
                                                 "index-column-field"};
  return kinds;
}

std::vector<SystemRowField> SystemRowFields(const std::string& b, bool catalog2005,
                                            const std::vector<SweptTable>& tables) {
  FieldFinder f(b, tables);
  if (!catalog2005) {
    for (const auto& [p, r] : f.Records(kObjects2000)) {
      ObjectRow2000 row;
      if (!DecodeObjectRow2000(r.bytes, &row).ok()) continue;
      if (const std::string* name = f.TableName(row.objectId))
        f.Add("object-field", *name, "object row", p, r, kObjectRow2000);
    }
    // The heap's or clustered index's row (index id 0 or 1) and the large values' (255).
    for (const auto& [p, r] : f.Records(kIndexes2000)) {
      IndexRow2000 row;
      if (!DecodeIndexRow2000(r.bytes, false, &row).ok() || (row.indexId > 1 && row.indexId != 255)) continue;
      if (const std::string* name = f.TableName(row.objectId))
        f.Add("storage-field", *name + " index " + std::to_string(row.indexId), "index row", p, r, kIndexRow2000);
    }
    for (const auto& [p, r] : f.Records(kColumns2000)) {
      ColumnRow2000 row;
      if (!DecodeColumnRow2000(r.bytes, &row).ok()) continue;
      if (const std::string* name = f.TableName(row.objectId))
        f.Add("column-field", *name + "." + row.name, "column row", p, r, kColumnRow2000, true);
    }
    return f.Take();
  }
  AddIndexColumnFields(f);
  for (const auto& [p, r] : f.Records(kObjects2005)) {
    ObjectRow2005 row;
    if (!DecodeObjectRow2005(r.bytes, &row).ok()) continue;
    if (const std::string* name = f.TableName(row.objectId))
      f.Add("object-field", *name, "object row", p, r, kObjectRow2005);
  }
  // The rowset of the heap or clustered index, and the allocation units it owns.
  std::map<std::pair<uint32_t, uint16_t>, std::string> rowsets;
  for (const auto& [p, r] : f.Records(kRowsets2005)) {
    RowsetRow2005 row;
    if (!DecodeRowsetRow2005(r.bytes, &row).ok() || row.indexId > 1) continue;
    if (const std::string* name = f.TableName(row.ownerId)) {
      rowsets[{row.key32, row.key16}] = *name;
      f.Add("storage-field", *name + " rowset", "rowset row", p, r, kRowsetRow2005);
    }
  }
  for (const auto& [p, r] : f.Records(kUnits2005)) {
    AllocationUnitRow2005 row;
    if (!DecodeAllocationUnitRow2005(r.bytes, &row).ok()) continue;
    auto it = rowsets.find({row.ownerKey32, row.ownerKey16});
    if (it != rowsets.end())
      f.Add("storage-field", it->second + " unit of type " + std::to_string(row.type), "allocation-unit row", p, r,
            kUnitRow2005);
  }
  for (const auto& [p, r] : f.Records(kColumns2005)) {
    ColumnRow2005 row;
    if (!DecodeColumnRow2005(r.bytes, &row).ok()) continue;
    if (const std::string* name = f.TableName(row.objectId))
      f.Add("column-field", *name + "." + row.name, "column row", p, r, kColumnRow2005, true);
  }
  return f.Take();
}

}  // namespace mq::fixture
