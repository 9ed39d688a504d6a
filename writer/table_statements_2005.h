// The statements that create one table of a 2005-or-later catalog on the target
// server: CREATE TABLE with its columns, primary key and data compression; its XML
// indexes; its indexes; its unique constraints. Pure text from the catalog records.
// Every name is bracketed with its "]" doubled; lists separate only the columns that
// were found.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/catalog.h"

namespace mq {

// The highest user type id of the server's own types; the database's own come after.
constexpr uint32_t kLastSystemUserTypeId = 256;

// What a column clause needs beyond its table: the version flags, the user types, and
// two catalog look-ups (injected so the builders stay pure).
struct TableStatementContext {
  bool sql2005Plus = true;
  bool sql2008Plus = false;
  bool sql70 = false;  // 7.0 files carry no collations
  const std::vector<StructUserType>* userTypes = nullptr;
  // The stored definition of a computed column (empty when none).
  std::function<std::string(int32_t tableId, uint16_t columnId)> definitionText;
  // The collation name of an id (empty when unknown).
  std::function<std::string(uint32_t collationId)> collationName;
  // Things worth a log line (a column declared otherwise than stored, an XML index
  // left out); may be null.
  std::vector<std::string>* notes = nullptr;
  // The ids of the user types noted as lost (UserTypeLost); may be null.
  std::set<uint32_t>* userTypesLost = nullptr;

  void Note(std::string text) const {
    if (notes != nullptr) notes->push_back(std::move(text));
  }
  const StructUserType* FindUserType(uint32_t key, uint32_t mask = 0xFFFFFFFFu) const;
  // A computed column's stored text goes into the CREATE TABLE only when it is one
  // expression (CheckOneExpression); otherwise the refusal is noted and the column is
  // declared by its type, as one whose text is lost, so that the table and its rows
  // are still saved.
  bool AcceptsComputedText(const StructColumn& column, const StructTable& table, const std::string& text) const;
  // The collation name of a column's collation clause (empty: no clause). An id without
  // a name of its own (a collation the name table lacks, or a damaged id) is declared
  // with the default name, and noted with the code page its values are read in.
  std::string CollationOf(const StructColumn& column, const StructTable& table) const;
  // Notes a column whose user type (userTypeId, one of the database's own) the catalog
  // does not hold: its row was lost, and the column is declared by its base type.
  void UserTypeLost(const StructColumn& column, const StructTable& table, uint32_t userTypeId) const;
  // Notes a computed column whose stored text (text) is empty: its expression could
  // not be read. True when noted.
  bool ComputedTextLost(const StructColumn& column, const StructTable& table, const std::string& text) const;
};

// The computed columns of the table whose expression could not be read (a computed
// column's expression is never empty): each is declared by its type, with a note, and
// counted by the save as a column whose values are left out.
int64_t ComputedTextsLost(const StructTable& table, const TableStatementContext& ctx);

// The table's keys, indexes, unique constraints and XML indexes left out because a
// column of theirs is not in the table: definitions the save cannot create.
int64_t KeysLeftOut(const StructTable& table, bool sql2005Plus);

// The column's definition after its bracketed name: type, collation, identity,
// SPARSE, column set, NULL text; or the user type; or "AS" and the computed text.
std::string ColumnClause2005(const StructColumn& column, const StructTable& table, const TableStatementContext& ctx);

// The column's type as ColumnClause2005 declares it, with its collation clause: the
// user type's name, or the base type (empty for a type without a declaration).
std::string ColumnTypeText2005(const StructColumn& column, const StructTable& table, const TableStatementContext& ctx);

// "create table [s].[t](columns,CONSTRAINT [pk] PRIMARY KEY CLUSTERED ( [c] ) WITH
// (DATA_COMPRESSION=PAGE))". withCompression false leaves the compression out (the
// second try on editions without compression).
std::string CreateTableStatement2005(const StructTable& table, const TableStatementContext& ctx,
                                     bool withCompression = true);

// Primary XML indexes first, then the secondary ones, each naming the primary XML
// index on its own column. Entries whose column (or primary index) is not found get
// no statement, only a note.
std::vector<std::string> XmlIndexStatements(const StructTable& table, const TableStatementContext& ctx);

// One CREATE INDEX; empty for an index without columns or that names a column the table
// does not hold.
std::string IndexStatement2005(const StructTable& table, const structIndex& index);
// One ALTER TABLE ... ADD CONSTRAINT ... UNIQUE; empty without columns or with one the
// table does not hold.
std::string UniqueConstraintStatement2005(const StructTable& table, const structUniqueKey& key);

// The "WITH (...)" list shared by indexes and unique constraints ("" when no option
// is set). forIndex: the index spelling of IGNORE_DUP_KEY, by its unique flag.
struct IndexOptions {
  bool forIndex = true;
  bool unique = false;
  bool ignoreDupKey = false, statisticsNoRecompute = false, padIndex = false;
  bool disallowPageLocks = false, disallowRowLocks = false;
  uint8_t fillFactor = 0;
};
std::string IndexOptionList2005(const IndexOptions& o);

// Shared with the 7.0/2000 builders: the first column of the table with this id
// (nullptr when none), and a column's NULL text by bit 0 of its status.
const StructColumn* FindKeyColumn(const StructTable& table, uint32_t columnId);
inline const char* NullText(const StructColumn& c) { return (c.m_nColumnStatus & 1) ? " NOT NULL" : " NULL"; }
// parts joined by sep.
std::string JoinTexts(const std::vector<std::string>& parts, const char* sep);

// The column lists of keys and indexes, shared by the statements and the script
// previews: the bracketed names of the entries' columns that the table holds, in
// order (a damaged catalog may name others: they are left out).
// Primary key: each name followed by " " and, when it sorts descending, "DESC".
std::vector<std::string> KeyColumnTexts(const StructTable& table, const std::vector<StructPk>& key);
// Whether the table holds every column the entries name. A key that lost a column is
// left out whole: the shorter key would refuse rows the real one holds apart.
bool KeyColumnsListed(const StructTable& table, const std::vector<StructPk>& key);
bool KeyColumnsListed(const StructTable& table, const std::vector<structColindex>& entries);
// The note of a key or index left out for a column of it the table does not hold.
std::string KeyLeftOutNote(const std::string& what, const std::string& name, const StructTable& table,
                           bool sql2005Plus);
// Index and unique key: each name followed by `descending` when it sorts descending.
// part: every entry, the key columns of an index, or its INCLUDE columns (which never
// carry `descending`).
enum class KeyPart : uint8_t { kAll, kKeys, kIncluded };
std::vector<std::string> KeyColumnTexts(const StructTable& table, const std::vector<structColindex>& entries,
                                        const char* descending, KeyPart part = KeyPart::kAll);

}  // namespace mq
