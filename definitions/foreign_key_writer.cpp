#include "definitions/foreign_key_writer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "definitions/writer_frame.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/key_column_row_2005.h"
#include "engine/system_rows/reference_row_2000.h"
#include "values/sql_names.h"
#include "writer/statement_runner.h"

namespace mq {

namespace {

constexpr const char* kBlankLine = "\r\n\r\n";

struct Tail2000 {
  uint8_t status;
  const char* options;  // everything before the second statement
  bool nocheck;
};
// Listed values, exactly as the statements have always been written.
constexpr std::array<Tail2000, 13> kTails2000 = {{
    {0x00, "\r\n\r\n", false},
    {0x0C, " NOT FOR REPLICATION \r\n\r\n", false},
    {0x10, " ON DELETE CASCADE\r\n\r\n", false},
    {0x1C, " ON DELETE CASCADE NOT FOR REPLICATION \r\n\r\n", false},
    {0x20, " ON UPDATE CASCADE\r\n\r\n", false},
    {0x2C, " ON UPDATE CASCADE NOT FOR REPLICATION \r\n\r\n", false},
    {0x30, " ON UPDATE CASCADE ON DELETE CASCADE\r\n\r\n", false},
    {0x3C, " ON UPDATE CASCADE ON DELETE CASCADE NOT FOR REPLICATION \r\n\r\n", false},
    {0x18, " ON DELETE CASCADE\r\n\r\n", false},
    {0x28, " ON UPDATE CASCADE\r\n\r\n", false},
    {0x38, " ON DELETE CASCADE ON UPDATE CASCADE\r\n\r\n", false},
    {0x09, "\r\n\r\n", true},
    {0x0D, " NOT FOR REPLICATION \r\n\r\n", true},
}};

enum class Second { kNone, kCheck, kNoCheck };
struct Clauses2005 {
  uint8_t status;
  bool nocheck;  // " WITH NOCHECK "
  const char* options;
  Second second;
};
// 04 re-enables its key (CHECK): it is enabled but not trusted; 15 and 45 keep their
// cascade before disabling it.
constexpr std::array<Clauses2005, 20> kClauses2005 = {{
    {0x00, false, "", Second::kNone},
    {0x10, false, " ON UPDATE CASCADE ", Second::kCheck},
    {0x40, false, " ON DELETE CASCADE ", Second::kCheck},
    {0x50, false, " ON DELETE CASCADE ON UPDATE CASCADE ", Second::kCheck},
    {0x04, true, "\r\n\r\n", Second::kCheck},
    {0x05, true, "\r\n\r\n", Second::kNoCheck},
    {0x15, true, " ON UPDATE CASCADE\r\n\r\n", Second::kNoCheck},
    {0x45, true, " ON DELETE CASCADE\r\n\r\n", Second::kNoCheck},
    {0x14, true, " ON UPDATE CASCADE ", Second::kCheck},
    {0x44, true, " ON DELETE CASCADE ", Second::kCheck},
    {0x54, true, " ON DELETE CASCADE ON UPDATE CASCADE", Second::kCheck},
    {0x55, true, " ON DELETE CASCADE ON UPDATE CASCADE", Second::kNoCheck},
    {0x06, true, " NOT FOR REPLICATION ", Second::kCheck},
    {0x16, true, " ON UPDATE CASCADE NOT FOR REPLICATION ", Second::kCheck},
    {0x46, true, " ON DELETE CASCADE  NOT FOR REPLICATION ", Second::kCheck},
    {0x56, true, " ON DELETE CASCADE ON UPDATE CASCADE NOT FOR REPLICATION ", Second::kCheck},
    {0x07, true, "", Second::kNoCheck},
    {0x17, true, " ON UPDATE CASCADE NOT FOR REPLICATION", Second::kNoCheck},
    {0x47, true, " ON DELETE CASCADE NOT FOR REPLICATION", Second::kNoCheck},
    {0x57, true, " ON DELETE CASCADE ON UPDATE CASCADE NOT FOR REPLICATION", Second::kNoCheck},
}};

std::string CheckStatement(const std::string& tableText, const std::string& constraint) {
  return " ALTER TABLE " + tableText + " CHECK CONSTRAINT" + constraint + " ";
}

// The bracketed names of the columns, in key order, each with `before` in front and
// "," between them; nullopt when a column is not in the table.
std::optional<std::string> ColumnList(const StructTable& table, const std::vector<uint16_t>& ids,
                                      const char* before) {
  std::string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    const StructColumn* column = nullptr;
    for (const StructColumn& c : table.m_listColumns)
      if (c.m_nColumnId == ids[i]) {
        column = &c;
        break;
      }
    if (column == nullptr) return std::nullopt;
    if (i > 0) out += ",";
    out += before + BracketName(column->m_strColumnName);
  }
  return out;
}

const StructColumn* ColumnOf(const StructTable& table, uint16_t id) {
  for (const StructColumn& c : table.m_listColumns)
    if (c.m_nColumnId == id) return &c;
  return nullptr;
}

// The column-id sets a foreign key may reference in table: its primary key's, each unique
// constraint's and each unique index's key columns (not their included ones).
std::vector<std::set<uint32_t>> CandidateKeys(const StructTable& table) {
  std::vector<std::set<uint32_t>> out;
  for (const auto* key : {&table.m_arrPrimaryKey2000, &table.m_arrPrimaryKey2005}) {
    std::set<uint32_t> ids;
    for (const StructPk& k : *key) ids.insert(k.m_nKeyColumnId);
    if (!ids.empty()) out.push_back(std::move(ids));
  }
  for (const structUniqueKey& k : table.m_listUniqueKeys) {
    std::set<uint32_t> ids;
    for (const structColindex& c : k.m_arrKeyColumns) ids.insert(c.m_nKeyColumnId);
    out.push_back(std::move(ids));
  }
  for (const structIndex& ix : table.m_listIndexes) {
    if (!ix.m_bUnique) continue;
    std::set<uint32_t> ids;
    for (const structColindex& c : ix.m_arrIndexColumns)
      if (!c.m_bIncluded) ids.insert(c.m_nKeyColumnId);
    out.push_back(std::move(ids));
  }
  return out;
}

// What a server refuses in a foreign key whose columns are all in their tables: referenced
// columns that are not, all of them and no other, the key columns of one of the referenced
// table's primary key, unique constraints and unique indexes; a column named twice on a side;
// a referencing column of another system type than the column it references. Its rows then
// disagree with the tables' rows, and it is not created. Empty when none holds.
std::string KeyFault(const StructTable& table, const StructTable& refTable, const std::vector<uint16_t>& columns,
                     const std::vector<uint16_t>& refColumns) {
  const std::set<uint32_t> ids(columns.begin(), columns.end()), refIds(refColumns.begin(), refColumns.end());
  if (ids.size() != columns.size() || refIds.size() != refColumns.size()) return "it names a column twice";
  // A table whose keys are all lost to damage named already is no witness.
  const auto keys = CandidateKeys(refTable);
  if (!keys.empty() && std::find(keys.begin(), keys.end(), refIds) == keys.end()) {
    std::string list;
    for (uint16_t id : refColumns) list += (list.empty() ? "" : ", ") + BracketName(ColumnOf(refTable, id)->m_strColumnName);
    return "its referenced columns (" + list + ") are no primary key, unique constraint or unique index of " +
           refTable.m_strTableName;
  }
  for (size_t i = 0; i < columns.size() && i < refColumns.size(); ++i) {
    const StructColumn& c = *ColumnOf(table, columns[i]);
    const StructColumn& r = *ColumnOf(refTable, refColumns[i]);
    if (c.m_nSystemTypeId != r.m_nSystemTypeId)
      return "its column " + BracketName(c.m_strColumnName) + " (system type id " + std::to_string(c.m_nSystemTypeId) +
             ") is not of the type of the column " + BracketName(r.m_strColumnName) + " it references (system type id " +
             std::to_string(r.m_nSystemTypeId) + ")";
  }
  return {};
}

// One key as the catalog gives it: its tables and column ids, both sides.
struct KeyColumns {
  int32_t table = 0, refTable = 0;
  std::vector<uint16_t> columns, refColumns;
};

// The parts of a statement both formats share: the tables and the column lists.
struct ResolvedKey {
  const StructTable* table = nullptr;
  const StructTable* refTable = nullptr;
  std::string columns, refColumns;
};
std::optional<ResolvedKey> Resolve(const OpenedDatabase& db, const KeyColumns& key, const std::string& constraint,
                                   const char* before) {
  ResolvedKey r;
  r.table = db.catalog.FindTableById(key.table);
  r.refTable = db.catalog.FindTableById(key.refTable);
  if (r.table == nullptr || r.refTable == nullptr) {
    db.ReportDamage("foreign key " + constraint + ": table " +
                        std::to_string(r.table == nullptr ? key.table : key.refTable) + " is not in the catalog");
    return std::nullopt;
  }
  auto cols = ColumnList(*r.table, key.columns, before);
  auto refCols = ColumnList(*r.refTable, key.refColumns, before);
  if (!cols || !refCols) {
    db.ReportDamage("foreign key " + constraint + ": a key column is not in its table");
    return std::nullopt;
  }
  if (const std::string fault = KeyFault(*r.table, *r.refTable, key.columns, key.refColumns); !fault.empty()) {
    db.ReportDamage("foreign key " + constraint + ": " + fault + "; it is not created");
    return std::nullopt;
  }
  r.columns = *cols;
  r.refColumns = *refCols;
  return r;
}

// The key of a reference row (engine/system_rows/reference_row_2000.h) with its constraint id;
// nullopt for a row of another layout, and for a damaged one, which is reported.
// named: the constraints a row names, damaged or not (a damaged row's is named with it).
std::optional<std::pair<int32_t, KeyColumns>> DecodeReferenceRow(const OpenedDatabase& db, const CatalogRecord& rec,
                                                                  std::set<int32_t>& named) {
  ReferenceRow2000 row;
  const Status st = DecodeReferenceRow2000(rec.bytes, &row);
  if (st.IsNotFound()) return std::nullopt;
  if (row.fixedPartRead) named.insert(row.constraintId);
  if (!st.ok()) {
    std::string place = CatalogRowPlace("foreign-key reference", rec);
    if (row.fixedPartRead) place += " (constraint " + std::to_string(row.constraintId) + ")";
    db.ReportDamage(place + ": " + st.message());
    return std::nullopt;
  }
  KeyColumns key;
  key.table = row.tableId;
  key.refTable = row.refTableId;
  key.columns = std::move(row.columns);
  key.refColumns = std::move(row.refColumns);
  return std::make_pair(row.constraintId, std::move(key));
}

std::string Statement2000(const OpenedDatabase& db, const structFkey& e, const KeyColumns& key) {
  auto r = Resolve(db, key, e.m_strName, " ");
  if (!r) return std::string();
  const std::string table = TableText(*r->table, false);
  const std::string constraint = BracketName(e.m_strName);
  std::string s = "ALTER TABLE  " + table;
  s += e.m_nValue2 == 2 ? " WITH CHECK ADD CONSTRAINT" : " WITH NOCHECK ADD CONSTRAINT";
  s += " " + constraint + " FOREIGN KEY ( " + r->columns + " ) REFERENCES " + TableText(*r->refTable, false) +
       "(" + r->refColumns + ")";
  s += ForeignKeyTail2000(e.m_nStatus, table, constraint);
  return s;
}

std::string Statement2005(const OpenedDatabase& db, const Fkey2005& e, const KeyColumns& key) {
  auto r = Resolve(db, key, e.m_strName, "");
  if (!r) return std::string();
  const std::string table = TableText(*r->table, true);
  const std::string constraint = BracketName(e.m_strName);
  ForeignKeyClauses2005 c = ForeignKeyClauses(e.m_nStatus, table, constraint);
  return "ALTER TABLE " + table + c.with + "ADD CONSTRAINT " + constraint + " FOREIGN KEY (" + r->columns +
         ") REFERENCES " + TableText(*r->refTable, true) + "(" + r->refColumns + ")" + c.tail;
}

// The scan counts the catalog's foreign keys it composed no statement for (entries
// holds each key's object row, once or more).
template <typename Entry>
void CountKeysNotComposed(ScanStatements* composed, const std::vector<Entry>& entries) {
  if (composed == nullptr) return;
  std::set<std::string> made, lost;
  for (const ForeignKeyStatement& k : composed->foreignKeys) made.insert(k.name);
  for (const Entry& e : entries)
    if (!made.count(e.m_strName)) lost.insert(e.m_strName);
  composed->definitionsLost += int64_t(lost.size());
}

// Keeps a scan's statement, with the constraint's name for the log of a rejection.
void Keep(ScanStatements* composed, const std::string& name, const KeyColumns& key, std::string text) {
  if (text.empty() || composed == nullptr) return;
  composed->foreignKeys.push_back({std::move(text), name, key.table, key.refTable});
}

}  // namespace

std::string ForeignKeyTail2000(uint8_t status, const std::string& tableText, const std::string& constraint) {
  const std::string check = CheckStatement(tableText, constraint);
  const std::string nocheck = " ALTER TABLE " + tableText + " NOCHECK CONSTRAINT " + constraint + " ";
  for (const Tail2000& t : kTails2000)
    if (t.status == status) return t.options + (t.nocheck ? nocheck : check);
  // Other values once lost their cascades and their disabling: composed from the bits
  // (0x01 disabled, 0x04 not for replication, 0x10 delete and 0x20 update cascade).
  if ((status & 0x35) == 0) return std::string();
  std::string s;
  if (status & 0x10) s += " ON DELETE CASCADE";
  if (status & 0x20) s += " ON UPDATE CASCADE";
  if (status & 0x04) s += " NOT FOR REPLICATION ";
  return s + kBlankLine + ((status & 0x01) ? nocheck : check);
}

ForeignKeyClauses2005 ForeignKeyClauses(uint8_t status, const std::string& tableText, const std::string& constraint) {
  const std::string check = CheckStatement(tableText, constraint);
  const std::string nocheck = " ALTER TABLE " + tableText + " NOCHECK CONSTRAINT" + constraint + " ";
  auto second = [&](Second s) {
    return s == Second::kCheck ? check : s == Second::kNoCheck ? nocheck : std::string();
  };
  for (const Clauses2005& c : kClauses2005)
    if (c.status == status) return {c.nocheck ? " WITH NOCHECK " : " WITH CHECK ", c.options + second(c.second)};
  ForeignKeyClauses2005 out;
  out.with = (status & 0x04) ? " WITH NOCHECK " : " WITH CHECK ";
  std::string options;
  if (status & 0x40) options += " ON DELETE CASCADE";
  if (status & 0x10) options += " ON UPDATE CASCADE";
  if (status & 0x02) options += " NOT FOR REPLICATION";
  Second s = (status & 0x01) ? Second::kNoCheck : options.empty() ? Second::kNone : Second::kCheck;
  out.tail = options + second(s);
  return out;
}

namespace {

// The scan (composed given) keeps each statement; a preview stops at the selected constraint.
void ForeignKeys2000(const OpenedDatabase& db, WriterRequest& request, ScanStatements* composed) {
  const std::vector<StructFilePages> pages = db.PagesOf(WriterRowSource::kForeignKeys2000);
  WriterFrame frame(db, request, nullptr, int64_t(pages.size()));
  CatalogWalkOptions options;
  options.progress = false;
  options.countRows = false;
  // The constraints a reference row names.
  std::set<int32_t> referenced;
  for (const StructFilePages& page : pages) {
    bool walked = db.WalkPages({page}, [&](const CatalogRecord& rec) {
      if (request.found) return RowVerdict::kSkipped;
      std::string text;
      const structFkey* entry = nullptr;
      KeyColumns reference;
      // A row of another layout yields nothing, but is counted.
      if (auto row = DecodeReferenceRow(db, rec, referenced)) {
        for (const structFkey& e : db.catalog.m_arrForeignKeys2000)
          if (e.m_nObjectId == row->first) {
            entry = &e;
            break;
          }
        // Only the entry gives the name, the WITH clause and the tail. A constraint whose
        // own object row was named damaged is not named again.
        if (entry == nullptr) {
          if (!db.catalog.m_setObjectRowsNamed.count(row->first))
            db.ReportDamage(CatalogRowPlace("foreign-key reference", rec) + ": constraint " +
                            std::to_string(row->first) + " has no catalog entry");
        } else {
          text = Statement2000(db, *entry, row->second);
        }
        reference = row->second;
      }
      if (!text.empty()) {
        if (frame.TakeIfSelected(entry->m_nObjectId, entry->m_strName, [&] { return text; }))
          return RowVerdict::kSkipped;
        if (!frame.preview()) Keep(composed, entry->m_strName, reference, std::move(text));
      }
      frame.CountObject();
      return RowVerdict::kCounted;
    }, options);
    if (request.found) return;
    if (!walked) {
      request.stopped = true;
      return;
    }
    db.reporter.StatusProgress(ProgressAction::kStep, 0);
    frame.CountObject();
  }
  // A foreign key's columns are its reference row: one no row names is lost with it,
  // named once by the scan, which composes.
  if (composed != nullptr)
    for (const structFkey& e : db.catalog.m_arrForeignKeys2000)
      if (!referenced.count(e.m_nObjectId))
        db.ReportDamage("foreign key " + e.m_strName + ": its key columns are not in the catalog");
  CountKeysNotComposed(composed, db.catalog.m_arrForeignKeys2000);
  db.reporter.StatusProgress(ProgressAction::kFinish, 0);
}

void ForeignKeys2005(const OpenedDatabase& db, WriterRequest& request, ScanStatements* composed) {
  WriterFrame frame(db, request, nullptr, int64_t(db.catalog.m_arrFkey2005.size()));
  // Key-column rows of table 74 (engine/system_rows/key_column_row_2005.h), read once.
  std::unordered_map<int32_t, KeyColumns> keys;
  CatalogWalkOptions options;
  options.progress = false;
  options.countRows = false;
  bool walked = db.WalkPages(db.PagesOf(WriterRowSource::kForeignKeys2005), [&](const CatalogRecord& rec) {
    KeyColumnRow2005 row;
    const Status s = DecodeKeyColumnRow2005(rec.bytes, &row);
    if (s.IsNotFound()) return RowVerdict::kSkipped;
    if (!s.ok()) {
      db.ReportDamage(CatalogRowPlace("foreign-key column", rec) + ": shorter than its fixed part");
      return RowVerdict::kSkipped;
    }
    if (!row.IsReferencing() && !row.IsReferenced()) return RowVerdict::kSkipped;
    KeyColumns& key = keys[row.constraintId];
    // When rows of one side name different tables, the last one read wins.
    if (row.IsReferencing()) {
      key.table = row.tableId;
      key.columns.push_back(row.columnId);
    } else {
      key.refTable = row.tableId;
      key.refColumns.push_back(row.columnId);
    }
    return RowVerdict::kCounted;
  }, options);
  if (!walked) {
    request.stopped = true;
    return;
  }
  for (const Fkey2005& e : db.catalog.m_arrFkey2005) {
    std::string text;
    auto it = keys.find(e.m_nObjectId);
    if (it == keys.end() || it->second.columns.empty() ||
        it->second.columns.size() != it->second.refColumns.size()) {
      db.ReportDamage("foreign key " + e.m_strName + ": its key columns are not in the catalog");
    } else {
      text = Statement2005(db, e, it->second);
    }
    if (!text.empty()) {
      if (frame.TakeIfSelected(e.m_nObjectId, e.m_strName, [&] { return text; })) return;
      if (!frame.preview()) Keep(composed, e.m_strName, it->second, std::move(text));
    }
    db.reporter.StatusProgress(ProgressAction::kStep, 0);
    frame.CountObject();
  }
  CountKeysNotComposed(composed, db.catalog.m_arrFkey2005);
  db.reporter.StatusProgress(ProgressAction::kFinish, 0);
}

}  // namespace

void WriteForeignKeys2000(const OpenedDatabase& db, WriterRequest& request) { ForeignKeys2000(db, request, nullptr); }
void WriteForeignKeys2005(const OpenedDatabase& db, WriterRequest& request) { ForeignKeys2005(db, request, nullptr); }

void WriteForeignKeys2000(const OpenedDatabase& db, ScanStatements& composed) {
  WriterRequest request;
  ForeignKeys2000(db, request, &composed);
}
void WriteForeignKeys2005(const OpenedDatabase& db, ScanStatements& composed) {
  WriterRequest request;
  ForeignKeys2005(db, request, &composed);
}

void ExecuteForeignKeyStatements(const ScanStatements& composed, SaveTarget& target) {
  FailedStatementFile file;
  bool tried = false;
  for (const ForeignKeyStatement& key : composed.foreignKeys) {
    if (key.text.empty()) continue;
    // A key of a table whose CREATE TABLE was refused (or onto one) could only be refused:
    // table's own log line says so.
    const SaveTally& tally = target.tally;
    if (tally.IsTableRefused(key.table) || tally.IsTableRefused(key.refTable)) continue;
    if (RunWriterStatement(target, key.text, "Foreign key " + key.name) != StatementOutcome::kRejected) continue;
    // The file keeps every rejection of the save; it is made at the first.
    if (!tried) {
      tried = true;
      file.Open(target, kForeignKeyFailureFile);
    }
    file.Append(ForeignKeyFailureEntry(key.text));
  }
}

}  // namespace mq
