/*
 * Lists the places in a database image where fields of its system-table rows lie, labelled with a
 * kind, the row they belong to and the field's name. SystemRowFields picks the 2000 or the 2005
 * layout and has a FieldFinder walk the pages of one system table after another. Records gives the
 * raw rows, a decoder tells which object a row describes, and the Add methods append the field
 * positions to one shared list, which Take hands over at the end. Some passes depend on earlier
 * ones: allocation units are matched to rowsets already collected, and text and foreign-key rows
 * take their names from definition objects already read.
 */
#include "tests/support/system_row_fields.h"

#include <map>
#include <set>

#include "engine/page/page.h"
#include "engine/system_rows/column_row_2000.h"
#include "engine/system_rows/column_row_2005.h"
#include "engine/system_rows/index_row_2000.h"
#include "engine/system_rows/index_rows_2005.h"
#include "engine/system_rows/key_column_row_2005.h"
#include "engine/system_rows/object_row_2000.h"
#include "engine/system_rows/object_row_2005.h"
#include "engine/system_rows/reference_row_2000.h"
#include "engine/system_rows/storage_rows_2005.h"
#include "engine/system_rows/system_row_2000.h"
#include "engine/system_rows/type_row_2000.h"
#include "engine/system_rows/type_row_2005.h"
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
constexpr uint32_t kTypes2000 = 4, kTexts2000 = 6, kReferences2000 = 14;
constexpr uint32_t kTypes2005 = 50, kIndexes2005 = 54, kTexts2005 = 60, kKeyColumns2005 = 74;
constexpr uint8_t kDataPage = 1;
// These bytes start 100 bytes into page 1, one for each page, so the byte of page 80 is at
// kPageSize + 180.
constexpr size_t kPfsBytes = kPageSize + 100;  // the PFS byte of page p (p below 8088)
constexpr uint8_t kPfsAllocated = 0x40;

// Only the ranges listed become fields. Bytes 10 to 15 and 20 to 27 belong to none of them, so
// they are not offered.
const FixedField kObjectRow2000[] = {{"object id", 4, 4}, {"type", 8, 2}, {"status", 16, 4}, {"parent id", 28, 4}};
// The first and root page pointers (12 and 20) are not read: damage there must change nothing.
const FixedField kIndexRow2000[] = {
    {"object id", 4, 4},     {"status", 8, 4},       {"first page", 12, 4},       {"first page's file", 16, 2},
    {"index id", 18, 2},     {"root page", 20, 4},   {"root page's file", 24, 2}, {"key count", 28, 2},
    {"used pages", 36, 4},   {"row count", 44, 8},   {"first IAM page", 68, 4},   {"first IAM page's file", 72, 2}};
// Bytes 11, 21, 32 to 33 and 36 to 37 lie between the fields and are left out. The column's name
// is not here either, as it sits in the variable part that Add handles.
const FixedField kColumnRow2000[] = {{"object id", 4, 4},   {"type", 8, 1},       {"column status", 9, 1},
                                     {"user type", 10, 1},  {"length", 12, 2},    {"precision", 14, 1},
                                     {"scale", 15, 1},      {"column id", 16, 2}, {"leaf offset", 18, 2},
                                     {"null bit", 20, 1},   {"flags", 22, 2},     {"default id", 24, 4},
                                     {"rule id", 28, 4},    {"ordinal", 34, 2},   {"collation", 38, 4}};
const FixedField kObjectRow2005[] = {{"object id", 4, 4}, {"schema id", 8, 4},  {"status", 13, 4},
                                     {"type", 17, 2},     {"parent id", 19, 4}, {"property", 24, 4}};
// The rowset id is listed in two parts, 4 bytes at 6 and 2 bytes at 10, and the allocation unit's
// owner id below is split the same way at 15 and 19. SystemRowFields joins the two tables on such
// a pair.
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
// This layout goes to AddBytes, which adds no header fields of its own, so bytes 0 to 3 are named
// here. The entries cover bytes 0 to 24 without a gap.
const FixedField kIndexColumnRow2005[] = {{"status byte A", 0, 1},  {"status byte B", 1, 1}, {"fixed end", 2, 2},
                                          {"object id", 4, 4},      {"index id", 8, 4},      {"index column id", 12, 4},
                                          {"column status", 16, 4}, {"column id", 20, 4},    {"key ordinal", 24, 1}};

// The rows of the definitions a save makes beside the tables' own rows.
const FixedField kDefinitionObjectRow2000[] = {
    {"object id", 4, 4}, {"type", 8, 2}, {"16-bit value", 14, 2}, {"status", 16, 4}, {"parent id", 28, 4}};
// For the rows with index id above 1. It has the fill factor, which kIndexRow2000 lacks, and of
// the page pointers only the first IAM page.
const FixedField kIndexDefinitionRow2000[] = {{"object id", 4, 4},   {"status", 8, 4},         {"index id", 18, 2},
                                              {"key count", 28, 2},  {"fill factor", 62, 1},  {"first IAM page", 68, 4}};
// AddDefinitionRows2000 reads the object id, number and sequence straight from offsets 4, 8 and
// 10, so a change here has to be made there too.
const FixedField kTextRow2000[] = {{"object id", 4, 4}, {"number", 8, 2}, {"sequence", 10, 2}, {"status", 12, 2}};
const FixedField kTypeRow2000[] = {{"base type", 4, 1},   {"status", 5, 1},     {"user type", 6, 2},
                                   {"length", 8, 2},      {"precision", 10, 1}, {"scale", 11, 1},
                                   {"default id", 12, 4}, {"rule id", 16, 4},   {"collation", 24, 4}};
// Covers the fixed part only; the column ids of both sides are in the variable part and are added
// one by one in AddDefinitionRows2000.
const FixedField kReferenceRow2000[] = {{"constraint id", 4, 4},     {"table id", 8, 4}, {"referenced table id", 12, 4},
                                        {"unread 16-bit value", 16, 2}, {"key count", 18, 2}};
const FixedField kIndexRow2005[] = {{"object id", 4, 4}, {"index id", 8, 4},     {"status", 12, 1},
                                    {"status byte 2", 13, 1}, {"fill factor", 20, 1}, {"index type", 21, 1},
                                    {"XML index kind", 22, 1}};
// A one-byte class comes first, which puts the object id at 5, the number at 9 and the sequence at
// 11. AddDefinitionRows2005 reads those offsets directly.
const FixedField kTextRow2005[] = {{"value class", 4, 1}, {"object id", 5, 4},    {"number", 9, 2},
                                   {"sequence", 11, 2},   {"value number", 13, 4}};
const FixedField kTypeRow2005[] = {{"type id", 4, 4},     {"schema id", 8, 4},  {"base type", 12, 1},
                                   {"length", 13, 2},     {"precision", 15, 1}, {"scale", 16, 1},
                                   {"collation", 17, 4},  {"status", 21, 4},    {"default id", 41, 4},
                                   {"rule id", 45, 4}};
// The column id is listed as two halves, at 17 and 19, so that each can be picked by itself.
const FixedField kKeyColumnRow2005[] = {{"class", 4, 1},           {"constraint id", 5, 4}, {"constraint's column", 9, 4},
                                        {"table id", 13, 4},       {"column id", 17, 2},    {"column id's high half", 19, 2},
                                        {"status", 21, 4}};

// Reads little-endian: the bytes 10 27 00 00 (hex) give 0x2710, which is 10000. Bytes beyond the
// end of b count as zero.
uint32_t U32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && at + i < b.size(); ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
  return v;
}
// The mask drops the upper two bytes that U32At reads along. When at is the last byte of b, only
// that byte is kept.
uint16_t U16At(const std::string& b, size_t at) { return uint16_t(U32At(b, at) & (at + 1 < b.size() ? 0xFFFF : 0xFF)); }

// A primary record of a system page: where it starts in the page, and its bytes.
struct PageRecord {
  // Counted from the start of the page, not of the file; the page number travels beside the
  // record.
  size_t offset = 0;
  // A view into the image, valid only while the image's string is alive and unchanged.
  ByteView bytes;
};

// Finds records in one image and collects the fields found in them. It keeps a reference to the
// image and does not copy it, so the string must outlive the finder.
class FieldFinder {
 public:
  FieldFinder(const std::string& b, const std::vector<SweptTable>& tables) : b_(b) {
    // If two tables carry the same id, the later one's name wins.
    for (const SweptTable& t : tables) names_[t.id] = t.name;
  }

  // The primary records of the in-use data pages of system table `object`.
  std::vector<std::pair<size_t, PageRecord>> Records(uint32_t object) const {
    std::vector<std::pair<size_t, PageRecord>> out;
    // A partial page at the end of the image is not visited.
    for (size_t p = 0; (p + 1) * kPageSize <= b_.size(); ++p) {
      const size_t base = p * kPageSize;
      // In the page header, byte 1 is the page type and the four bytes at 24 are the owning
      // object. Pages whose 16-bit value at 6 is 256 or more are passed over.
      if (uint8_t(b_[base + 1]) != kDataPage || U32At(b_, base + 24) != object || U16At(b_, base + 6) >= 256) continue;
      // Leaves out pages marked as not allocated, whose old rows are no longer in use. Pages from
      // 8088 on are not covered by these bytes and are taken without this check.
      if (p < 8088 && !(uint8_t(b_[kPfsBytes + p]) & kPfsAllocated)) continue;
      const ByteView page(reinterpret_cast<const uint8_t*>(b_.data()) + base, kPageSize);
      const size_t slots = U16At(b_, base + 22);
      // The slot array grows backwards from the page's end: slot 0 is its last two bytes, slot 1
      // the two before them. The second condition stops a wrong slot count from walking into the
      // page header.
      for (size_t k = 0; k < slots && 2 * (k + 1) <= kPageSize - kPageHeaderSize; ++k) {
        const size_t at = U16At(b_, base + kPageSize - 2 * (k + 1));
        // A slot that points into the header or beyond the page holds no record.
        if (at < kPageHeaderSize || at >= kPageSize) continue;
        const ByteView rest = page.From(at);
        if (RecordTypeOf(rest[0]) != RecordType::kPrimary) continue;
        // A length of 0 means there is no usable record at this slot, so it is skipped.
        const size_t length = FixedVarRecordLength(rest);
        if (length == 0) continue;
        out.push_back({p, {at, *rest.Sub(0, length)}});
      }
    }
    return out;
  }

  // Null for an id that is not among the swept tables, which is how the callers drop rows of other
  // objects. The pointer goes into names_ and stays valid as long as the finder.
  const std::string* TableName(int32_t id) const {
    auto it = names_.find(id);
    return it == names_.end() ? nullptr : &it->second;
  }

  // Every field of fixed and the record's own counts and name end, under kind and row; a
  // column row's header bytes, null bitmap and variable offsets as well (header).
  template <size_t N>
  void Add(const std::string& kind, const std::string& row, const char* what, size_t page, const PageRecord& r,
           const FixedField (&fixed)[N], bool header = false) {
    // Bytes 2 and 3 of a record hold the offset where its fixed part ends. A record too short to
    // have them gives 0, and then no fixed field is added.
    const uint16_t fixedEnd = r.bytes.U16(2).value_or(0);
    auto add = [&](const std::string& name, size_t offset, size_t size) {
      // Drops a field that would reach beyond the record, so damage aimed at one row cannot land
      // in its neighbour.
      if (offset + size > r.bytes.size()) return;
      out_.push_back({kind, row, std::string(what) + ": " + name, page, r.offset + offset, size});
    };
    // A field has to lie wholly inside this row's fixed part. With a fixed end of 40, the 2000
    // column row's collation (38 to 41) is left out, since its last bytes would belong to what
    // follows.
    for (const FixedField& f : fixed)
      if (f.offset + f.size <= fixedEnd) add(f.name, f.offset, f.size);
    add("fixed end", 2, 2);
    SystemRowVarPart part;
    // The fields added so far stay when the variable part cannot be decoded; only the counts and
    // ends are missing then.
    if (!DecodeSystemRowVarPart(r.bytes, fixedEnd, &part).ok()) return;
    // The two-byte column count stands right where the fixed part ends.
    add("column count", fixedEnd, 2);
    add("variable count", part.varCountOffset, 2);
    // The first entry of the end offsets belongs to the first variable column, which the label
    // takes as the name.
    if (part.varCount > 0) add("name end", part.endsOffset, 2);
    if (!header) return;
    add("status byte A", 0, 1);
    add("status byte B", 1, 1);
    // The bitmap fills the space between the column count and the variable count. With a fixed end
    // of 42 and the variable count at 46, it is the 2 bytes at 44.
    if (part.varCountOffset > size_t(fixedEnd) + 2) add("null bitmap", fixedEnd + 2, part.varCountOffset - fixedEnd - 2);
    // Starts at 1 because entry 0 was added above as the name end. Labels count from 1, so the
    // entry at endsOffset + 2 is "variable end 2".
    for (size_t i = 1; i < part.varCount; ++i) add("variable end " + std::to_string(i + 1), part.endsOffset + 2 * i, 2);
  }

  // Each single byte of the record, named by the field it lies in.
  template <size_t N>
  void AddBytes(const std::string& kind, const std::string& row, const char* what, size_t page, const PageRecord& r,
                const FixedField (&fields)[N]) {
    // With the index-column layout, byte 9 becomes "byte 9 (index id)", while byte 30 lies in no
    // listed field and is just "byte 30". Bytes outside the layout are therefore offered as well.
    for (size_t at = 0; at < r.bytes.size(); ++at) {
      std::string name = "byte " + std::to_string(at);
      for (const FixedField& f : fields)
        if (at >= f.offset && at < f.offset + f.size) name += " (" + std::string(f.name) + ")";
      out_.push_back({kind, row, std::string(what) + ": " + name, page, r.offset + at, 1});
    }
  }

  // One field at a record offset the fixed layouts do not name (a key entry, a value's id).
  void AddOne(const std::string& kind, const std::string& row, const char* what, size_t page, const PageRecord& r,
              const std::string& name, size_t offset, size_t size) {
    // The offset may come from counts stored in the row itself, so a place beyond the record is
    // dropped without notice.
    if (offset + size <= r.bytes.size()) out_.push_back({kind, row, std::string(what) + ": " + name, page, r.offset + offset, size});
  }

  // Moves the list out, so it is called once, after the last Add.
  std::vector<SystemRowField> Take() { return std::move(out_); }

 private:
  const std::string& b_;
  std::map<int32_t, std::string> names_;
  std::vector<SystemRowField> out_;
};

// Every byte of the index-column rows of the tables' indexes and keys.
void AddIndexColumnFields(FieldFinder& f) {
  // These rows are offered byte by byte, unlike the other system rows, which go field by field.
  for (const auto& [p, r] : f.Records(kIndexColumns2005)) {
    IndexColumnRow2005 row;
    if (!DecodeIndexColumnRow2005(r.bytes, &row).ok()) continue;
    if (const std::string* name = f.TableName(row.objectId))
      f.AddBytes("index-column-field", *name + " index " + std::to_string(row.indexId) + " column " +
                                           std::to_string(row.columnId),
                 "index-column row", p, r, kIndexColumnRow2005);
  }
}

// The object rows' names of the objects that are not tables, by id, with their type
// code ("V  dbo view"): a definition's rows are named by them.
template <typename ObjectRow>
std::string DefinitionName(const ObjectRow& row) {
  return std::string(row.type, 2) + " " + row.name;
}

// User tables are left out because SystemRowFields lists their object rows itself, under
// "object-field".
bool IsDefinitionObject(ObjectRowKind kind) { return kind != ObjectRowKind::kUserTable && kind != ObjectRowKind::kUnlisted; }

// The object rows of the definitions that are not tables, their fields under each one's
// type and name; gives those names by object id.
template <typename ObjectRow, typename Decode, size_t N>
std::map<int32_t, std::string> AddDefinitionObjectRows(FieldFinder& f, uint32_t objectTable, Decode decode,
                                                       const FixedField (&fields)[N]) {
  std::map<int32_t, std::string> objects;
  for (const auto& [p, r] : f.Records(objectTable)) {
    ObjectRow row;
    // Swept tables are excluded by id as well as by kind, so no object row is listed under both
    // the table and the definition kinds.
    if (!decode(r.bytes, &row).ok() || !IsDefinitionObject(row.kind) || f.TableName(row.objectId)) continue;
    objects[row.objectId] = DefinitionName(row);
    f.Add("definition-object-field", objects[row.objectId], "object row", p, r, fields);
  }
  // The callers need this map afterwards: a text or foreign-key row carries only an object id, and
  // its label is looked up here.
  return objects;
}

// The rows of the definitions a save makes beside the tables' own rows (a 7.0/2000 catalog):
// the object rows of views, procedures, defaults and constraints, the index rows of the
// indexes (and the key entries of the clustered index), the text rows, the user types' rows
// and the foreign keys' reference rows.
void AddDefinitionRows2000(FieldFinder& f) {
  // Has to come before the text and reference rows below, which are labelled from this map and
  // skipped when neither it nor the swept tables know their object.
  const std::map<int32_t, std::string> objects =
      AddDefinitionObjectRows<ObjectRow2000>(f, kObjects2000, DecodeObjectRow2000, kDefinitionObjectRow2000);
  for (const auto& [p, r] : f.Records(kIndexes2000)) {
    IndexRow2000 row;
    if (!DecodeIndexRow2000(r.bytes, false, &row).ok() || !row.IsKeyedIndexId()) continue;
    const std::string* table = f.TableName(row.objectId);
    if (!table) continue;
    const std::string name = *table + " index " + std::to_string(row.indexId) + " " + row.name;
    // The clustered index's fixed fields are its storage row's.
    if (row.indexId > 1) f.Add("index-field", name, "index row", p, r, kIndexDefinitionRow2000, true);
    for (size_t k = 0; k < row.keys.size(); ++k) {
      // Key entries are 32 bytes apart, with the column id at 112 and the flags at 126 of the
      // record. The second key's are thus at 144 and 158. This runs for the clustered index too,
      // whose other fields are listed as storage fields.
      f.AddOne("index-field", name, "index row", p, r, "key " + std::to_string(k + 1) + "'s column id", 112 + 32 * k, 2);
      f.AddOne("index-field", name, "index row", p, r, "key " + std::to_string(k + 1) + "'s flags", 126 + 32 * k, 2);
    }
  }
  for (const auto& [p, r] : f.Records(kTexts2000)) {
    // Read from the raw record without a decoder. A row too short for an id gives 0 and is kept
    // only if some known object has that id.
    const int32_t id = int32_t(r.bytes.U32(4).value_or(0));
    auto it = objects.find(id);
    const std::string* table = f.TableName(id);
    if (it == objects.end() && !table) continue;
    // A text of a swept table goes by the table's name, any other by its object's. The ending
    // "text 1/2" means number 1, sequence 2, which tells the pieces of a long definition apart.
    const std::string name = (table ? *table : it->second) + " text " + std::to_string(r.bytes.U16(8).value_or(0)) +
                             "/" + std::to_string(r.bytes.U16(10).value_or(0));
    f.Add("text-field", name, "text row", p, r, kTextRow2000, true);
  }
  for (const auto& [p, r] : f.Records(kTypes2000)) {
    TypeRow2000 row;
    // User types are tied to no table, so they are listed whichever tables are swept.
    if (DecodeTypeRow2000(r.bytes, &row).ok() && row.IsUserDefined())
      f.Add("type-field", "type " + row.name, "type row", p, r, kTypeRow2000, true);
  }
  for (const auto& [p, r] : f.Records(kReferences2000)) {
    ReferenceRow2000 row;
    if (!DecodeReferenceRow2000(r.bytes, &row).ok()) continue;
    auto it = objects.find(row.constraintId);
    // Without the constraint's object row there is no name to list the reference under, so the row
    // is skipped.
    if (it == objects.end()) continue;
    f.Add("reference-field", it->second, "reference row", p, r, kReferenceRow2000, true);
    SystemRowVarPart part;
    if (!DecodeSystemRowVarPart(r.bytes, r.bytes.U16(2).value_or(0), &part).ok()) continue;
    // Variable column 0 holds the referencing column ids and column 1 the referenced ones, two
    // bytes each, so the third id of a side is 4 bytes after its start.
    for (size_t side = 0; side < 2; ++side) {
      const auto start = part.Start(r.bytes, side);
      // A side whose start cannot be found adds nothing, and AddOne drops entries when the key
      // count reaches beyond the record.
      for (size_t k = 0; start && k < row.keyCount; ++k)
        f.AddOne("reference-field", it->second, "reference row", p, r,
                 std::string(side ? "referenced" : "referencing") + " column " + std::to_string(k + 1), *start + 2 * k, 2);
    }
  }
}

// The same rows of a 2005-or-later catalog: the object rows, the index rows of the tables,
// the definition-text rows, the user types' rows and the foreign keys' key-column rows.
void AddDefinitionRows2005(FieldFinder& f) {
  // As in the 2000 catalog, this map must be filled before the text and key-column rows are
  // labelled.
  const std::map<int32_t, std::string> objects =
      AddDefinitionObjectRows<ObjectRow2005>(f, kObjects2005, DecodeObjectRow2005, kObjectRow2005);
  for (const auto& [p, r] : f.Records(kIndexes2005)) {
    IndexRow2005 row;
    if (!DecodeIndexRow2005(r.bytes, &row).ok()) continue;
    // Rows of every index id are taken, including the heap's and the clustered index's: in this
    // catalog the storage fields come from the rowset and unit rows, so nothing is listed twice.
    // There are no key entries to add, as the index columns have rows of their own.
    if (const std::string* table = f.TableName(row.objectId))
      f.Add("index-field", *table + " index " + std::to_string(row.indexId) + " " + row.name, "index row", p, r,
            kIndexRow2005, true);
  }
  for (const auto& [p, r] : f.Records(kTexts2005)) {
    const int32_t id = int32_t(r.bytes.U32(5).value_or(0));
    auto it = objects.find(id);
    const std::string* table = f.TableName(id);
    // Skips texts of objects that are neither swept tables nor listed definitions.
    if (it == objects.end() && !table) continue;
    const std::string name = (table ? *table : it->second) + " text " + std::to_string(r.bytes.U16(9).value_or(0)) +
                             "/" + std::to_string(r.bytes.U16(11).value_or(0));
    f.Add("text-field", name, "text row", p, r, kTextRow2005, true);
  }
  for (const auto& [p, r] : f.Records(kTypes2005)) {
    TypeRow2005 row;
    // Rows of built-in types are passed over; only user types are listed.
    if (DecodeTypeRow2005(r.bytes, &row).ok() && !row.IsBuiltIn())
      f.Add("type-field", "type " + row.name, "type row", p, r, kTypeRow2005, true);
  }
  for (const auto& [p, r] : f.Records(kKeyColumns2005)) {
    KeyColumnRow2005 row;
    // One foreign key has a row for each column on each side, and rows that are neither side are
    // skipped.
    if (!DecodeKeyColumnRow2005(r.bytes, &row).ok() || !(row.IsReferencing() || row.IsReferenced())) continue;
    auto it = objects.find(row.constraintId);
    // Both ends must be known: the constraint by its object row, and the row's table among the
    // swept ones. A key between a swept table and another one is listed for the swept side only.
    if (it != objects.end() && f.TableName(row.tableId))
      f.Add("reference-field", it->second + (row.IsReferencing() ? " referencing " : " referenced ") +
                                   std::to_string(row.columnId), "key-column row", p, r, kKeyColumnRow2005, true);
  }
}

}  // namespace

// The spellings must match the kinds passed to Add and AddBytes. A 2000 catalog yields no
// "index-column-field", since those rows are read only in the 2005 branch.
const std::vector<std::string>& SystemRowFieldKinds() {
  static const std::vector<std::string> kinds = {"object-field", "storage-field", "column-field",
                                                 "index-column-field"};
  return kinds;
}

// The kinds that AddDefinitionRows2000 and AddDefinitionRows2005 give their fields; both use all
// five.
const std::vector<std::string>& DefinitionRowFieldKinds() {
  static const std::vector<std::string> kinds = {"definition-object-field", "index-field", "text-field", "type-field",
                                                 "reference-field"};
  return kinds;
}

std::vector<SystemRowField> SystemRowFields(const std::string& b, bool catalog2005,
                                            const std::vector<SweptTable>& tables) {
  // One finder serves all passes, so the result keeps their order: the tables' own rows first, the
  // definitions' rows last.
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
      // Ids 2 to 254 are left to AddDefinitionRows2000, which lists them as "index-field".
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
    AddDefinitionRows2000(f);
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
    // Rowsets of other indexes are not remembered, which also keeps their allocation units out of
    // the loop below.
    if (!DecodeRowsetRow2005(r.bytes, &row).ok() || row.indexId > 1) continue;
    if (const std::string* name = f.TableName(row.ownerId)) {
      // Keyed by both parts of the rowset id, because the units name their owner by the same pair
      // and carry no table id of their own here.
      rowsets[{row.key32, row.key16}] = *name;
      f.Add("storage-field", *name + " rowset", "rowset row", p, r, kRowsetRow2005);
    }
  }
  // Must follow the rowset pass, as a unit is listed only if its owner is already in the map. A
  // rowset may own several units, so the unit's type is part of the label.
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
  AddDefinitionRows2005(f);
  return f.Take();
}

}  // namespace mq::fixture
