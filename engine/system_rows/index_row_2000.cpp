#include "engine/system_rows/index_row_2000.h"

#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/field_faults.h"
#include "engine/system_rows/system_row_2000.h"

namespace mq {

bool IndexRow2000::IsIndex() const {
  switch (S()) {
    case 0x0000: case 0x0002: case 0x0003: case 0x0100: case 0x0102: case 0x0103:
    case 0x4010: case 0x4012: case 0x4013: case 0x4113:
      return true;
    default:
      return false;
  }
}

namespace {

// The index row's variable values: the key list, the name, the statistics blob.
constexpr size_t kIndexRowVarColumns2000 = 3;
constexpr size_t kKeyEntryFields = 16;  // the bytes of an entry the reader reads
constexpr size_t kKeyEntryTypeFields = 16;  // a 2000 entry's type fields, before its column id
constexpr uint16_t kKeyDescending = 4;  // a key entry's flags
constexpr uint16_t kKeyEntryFlagBits = 7;  // not a key column (1, 2), descending (4)
constexpr int32_t kFirstUserObjectId2000 = 100;  // ids below are the server's own tables

size_t FirstKeyEntry(bool sql70) { return sql70 ? 104 : 112; }
size_t KeyEntryStride(bool sql70) { return sql70 ? 24 : 32; }

// Index status bits: 1 IGNORE_DUP_KEY, 2 unique, 4 IGNORE_DUP_ROW, 64 ALLOW_DUP_ROW, 2048
// the index of a PRIMARY KEY, 4096 of a UNIQUE constraint.
constexpr uint32_t kStatusUnique = 0x2;
constexpr uint32_t kStatusDuplicateOptions = 0x1 | 0x4 | 0x40;
constexpr uint32_t kStatusPrimaryKey = 0x800, kStatusUniqueConstraint = 0x1000;

// A constraint's index enforces one key, is unique, and takes none of the duplicate
// options, which only CREATE INDEX sets.
std::string KeyConstraintStatusFault(uint32_t status) {
  const uint32_t key = status & (kStatusPrimaryKey | kStatusUniqueConstraint);
  if (key == 0) return std::string();
  const std::string what = "its status (" + std::to_string(status) + ") ";
  if (key == (kStatusPrimaryKey | kStatusUniqueConstraint))
    return what + "makes it the index of both a primary key and a unique constraint";
  if (!(status & kStatusUnique) || (status & kStatusDuplicateOptions))
    return what + "gives a constraint's index duplicate options or no uniqueness, which no constraint's index has";
  return std::string();
}

// A user object's index lists its key columns first, each ascending (flags 0) or
// descending (4), then the entries of its row locator, whose flags mark them no key column
// (their low two bits) and may carry the descending bit of the key they copy: no entry
// holds a bit past those three. A unique clustered index has no row locator.
std::string KeyEntriesFault(const IndexRow2000& row) {
  if (!row.keys.empty() && (!row.keys[0].IsKeyColumn() || row.keys[0].flags > kKeyDescending))
    return "its first key entry has flags " + std::to_string(row.keys[0].flags) +
           ", which no key column has (0 ascending, 4 descending)";
  bool locator = false;
  for (size_t i = 0; i < row.keys.size(); ++i) {
    const IndexKeyEntry2000& k = row.keys[i];
    const std::string entry = "its key entry " + std::to_string(i + 1) + " (column " + std::to_string(k.columnId) + ")";
    if (k.flags > kKeyEntryFlagBits)
      return entry + " has flags " + std::to_string(k.flags) +
             ", which no entry of an index has (0 or 4 a key column, 1 to 7 the row locator)";
    // Column ids count from 1; the row locator's row id alone stands for no column.
    if (k.IsKeyColumn() && k.columnId == 0) return entry + " is a key column, yet column id 0 is no column's";
    if (!k.IsKeyColumn()) {
      if (row.indexId == 1 && (row.status & kStatusUnique))
        return entry + " is marked the row locator's (flags " + std::to_string(k.flags) +
               "), which a unique clustered index has none of";
      locator = true;
    } else if (locator) {
      return entry + " is a key column after the row locator's entries, which end the list";
    }
  }
  return std::string();
}

}  // namespace

std::string RowLocatorFault2000(const IndexRow2000& row, const IndexRow2000& dataRow) {
  if (row.indexId < 2 || !row.IsKeyedIndexId() || row.keys.size() != row.keyCount) return std::string();
  auto locatorOf = [](const IndexRow2000& r, bool keyColumns) {
    std::vector<uint16_t> ids;
    for (const IndexKeyEntry2000& k : r.keys)
      if (k.IsKeyColumn() == keyColumns) ids.push_back(k.columnId);
    return ids;
  };
  const std::vector<uint16_t> locator = locatorOf(row, false);
  auto columns = [](const std::vector<uint16_t>& ids) {
    std::string text;
    for (uint16_t id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
    if (ids.empty()) return std::string("(no column)");
    return "(column" + std::string(ids.size() == 1 ? " " : "s ") + text + ")";
  };
  if (dataRow.indexId == 0) {
    if (locator.size() == 1) return std::string();
    return "its row locator holds " + std::to_string(locator.size()) +
           " entries; on a heap the row locator is the one entry of a row id";
  }
  // On a clustered table the row locator is the clustered key, in its order, and the
  // uniquifier where that key is not unique.
  const std::vector<uint16_t> clustered = locatorOf(dataRow, true);
  const size_t extra = (dataRow.status & kStatusUnique) ? 0 : 1;
  if (locator.size() >= clustered.size() && locator.size() <= clustered.size() + extra &&
      std::equal(clustered.begin(), clustered.end(), locator.begin()))
    return std::string();
  return "its row locator " + columns(locator) + " is not its table's clustered key " + columns(clustered);
}

const char* IndexRow2000::Kind() const {
  if (IsPrimaryKey() || (status & kStatusPrimaryKey)) return "primary key";
  if (IsUniqueConstraint() || (status & kStatusUniqueConstraint)) return "unique constraint";
  return "index";
}

Status DecodeIndexRow2000(ByteView record, bool sql70, IndexRow2000* out) {
  auto fixedEnd = record.U8(2);
  ByteReader r(record, 4);
  out->objectId = r.I32();
  out->status = r.U32();
  out->firstPage = r.U32();
  out->firstFile = r.U16();
  out->indexId = r.U16();
  out->rootPage = r.U32();
  r.Seek(28);
  out->keyCount = r.U16();
  r.Seek(36);
  out->usedPages = r.U32();
  r.Seek(44);
  out->rowCount = r.I64();
  r.Seek(62);
  out->fillFactor = r.U8();
  r.Seek(68);
  out->firstIamPage = r.U32();
  out->firstIamFile = r.U16();
  if (!fixedEnd || *fixedEnd != kIndexRowFixedEnd2000) return Status::NotFound("not an index row");
  if (!r.ok()) return Status::Corrupt("index row shorter than its fixed part");
  out->name.clear();
  out->keys.clear();
  out->keyListEnd = 0;
  out->nameUnits = ByteView();
  SystemRowVarPart part;
  if (!DecodeSystemRowVarPart(record, kIndexRowFixedEnd2000, &part).ok()) return Status::Ok();
  out->name = SystemRowName(record, part, 1);
  if (auto units = part.Value(record, 1)) out->nameUnits = *units;
  auto keyListEnd = part.End(record, 0);
  if (!keyListEnd) return Status::Ok();
  out->keyListEnd = *keyListEnd;
  const size_t stride = KeyEntryStride(sql70);
  // An entry is read only when its fields lie inside the key list.
  for (size_t i = 0, pos = FirstKeyEntry(sql70); i < out->keyCount && pos + kKeyEntryFields <= *keyListEnd;
       ++i, pos += stride) {
    IndexKeyEntry2000 e;
    e.columnId = *record.U16(pos);
    e.flags = *record.U16(pos + 14);
    // The 2000 entry's type fields open it, where the key list starts with the first entry.
    if (!sql70 && part.dataStart + kKeyEntryTypeFields == FirstKeyEntry(sql70)) {
      e.type = record.U8(pos - kKeyEntryTypeFields).value_or(0);
      e.length = record.U16(pos - kKeyEntryTypeFields + 4).value_or(0);
    }
    out->keys.push_back(e);
  }
  return Status::Ok();
}

std::string IndexRowFault2000(ByteView record, const IndexRow2000& row, bool sql70) {
  if (std::string fault = SystemRowLayoutFault(record, {kIndexRowFixedEnd2000}, kIndexRowVarColumns2000, 1);
      !fault.empty())
    return fault;
  if (VariableColumnCount(record) < 2) return "it holds no name";
  if (std::string fault = KeyConstraintStatusFault(row.status); !fault.empty()) return fault;
  if (!row.IsKeyedIndexId() && row.HasKeyConstraintBits())
    return "its index id (" + std::to_string(row.indexId) + ") is the " +
           (row.indexId == 0 ? "heap's" : "large values'") + ", yet its status (" + std::to_string(row.status) +
           ") marks the index of a PRIMARY KEY or UNIQUE constraint";
  if (!row.IsKeyedIndexId() && row.keyCount != 0)
    return "its index id (" + std::to_string(row.indexId) + ") is the " +
           (row.indexId == 0 ? "heap's" : "large values'") + ", which has no key, yet its key count is " +
           std::to_string(row.keyCount);
  if (row.IsKeyedIndexId()) {
    if (row.keyCount == 0) return "its key count is 0; every index has a key column";
    // The server's own tables' rows end their last entry before its key flags: the
    // column id is what every entry holds.
    const size_t lastColumnIdEnd = FirstKeyEntry(sql70) + KeyEntryStride(sql70) * (size_t(row.keyCount) - 1) + 2;
    if (lastColumnIdEnd > row.keyListEnd)
      return "its key list (" + std::to_string(row.keyListEnd) + " bytes in) does not hold its " +
             std::to_string(row.keyCount) + " key entries";
    // The server's own tables' rows lay their entries out otherwise.
    if (row.objectId >= kFirstUserObjectId2000)
      if (std::string fault = KeyEntriesFault(row); !fault.empty()) return fault;
  }
  if (std::string fault = FillFactorFault(row.fillFactor); !fault.empty()) return fault;
  return NameFault(row.nameUnits);
}

}  // namespace mq
