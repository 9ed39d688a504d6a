/*
 * Builds the T-SQL text that recreates a table from its catalog records: CREATE TABLE with its
 * primary key, and separate statements for XML indexes, indexes and unique constraints. A column
 * goes through ColumnClause2005, which tries a user type, then a computed expression, and falls
 * back on the base type that TypeOf splits into pieces. Keys and plain indexes pass
 * KeyColumnsListed first, because KeyColumnTexts drops a column it cannot find and would yield a
 * shorter key. No state is kept here, but the context collects notes, so building the same clause
 * twice can note the same loss twice.
 */
#include "writer/table_statements_2005.h"

#include <algorithm>

#include "values/code_page.h"
#include "values/collation.h"
#include "values/sql_names.h"
#include "values/sql_types.h"
#include "writer/refused_texts.h"
#include "writer/stored_text_check.h"

namespace mq {
namespace {

std::string Num(unsigned v) { return std::to_string(v); }

// The raw length that marks a (max) column. It is compared with m_nMaxLengthRaw, and TypeOf heeds
// it from 2005 on.
constexpr uint16_t kMaxLengthRaw = 0xFFFF;

// The number of blanks before NOT FOR REPLICATION, which differs by type; kNone means the type
// takes no IDENTITY clause.
enum class IdentityForm { kNone, kOneBlank, kTwoBlanks };

// A base type's declaration in pieces, because the collation and the identity, which depend on
// more than the type, go between them. ColumnClause2005 joins them in the order type, collation,
// IDENTITY, SPARSE, extra, NULL text.
struct TypePieces {
  std::string type;
  bool collate = false;
  IdentityForm identity = IdentityForm::kNone;
  bool sparse = false;
  std::string extra;
  bool nullText = true;
  bool known = true;
};

TypePieces TypeOf(const StructColumn& c, const StructTable& table, const TableStatementContext& ctx) {
  TypePieces p;
  const uint8_t id = c.m_nSystemTypeId;
  p.collate = IsCharacterType(id);
  // SQL Server refuses SPARSE on these four types, so a sparse flag stored on such a column is not
  // written.
  p.sparse = id != uint8_t(SqlTypeId::kImage) && id != uint8_t(SqlTypeId::kText) &&
             id != uint8_t(SqlTypeId::kNText) && id != uint8_t(SqlTypeId::kTimestamp);
  if (IsIdentityCapableType(id))
    p.identity = id == uint8_t(SqlTypeId::kSmallInt) || id == uint8_t(SqlTypeId::kInt) ? IdentityForm::kTwoBlanks
                                                                                       : IdentityForm::kOneBlank;
  if (id == uint8_t(SqlTypeId::kUniqueIdentifier) && c.m_bIsRowGuidCol) p.extra = " ROWGUIDCOL";
  // A column set is declared without NULL or NOT NULL, hence nullText is turned off.
  if (id == uint8_t(SqlTypeId::kXml) && c.m_bIsColumnSet) {
    p.extra = " COLUMN_SET FOR ALL_SPARSE_COLUMNS";
    p.nullText = false;
  }
  // CLR types are named by their user type id and return before SqlTypeText is asked. Before 2008
  // no name is looked up, so even id 128 becomes varbinary(max).
  if (id == uint8_t(SqlTypeId::kClr)) {
    const char* name = ctx.sql2008Plus ? ClrTypeName(c.m_nUserTypeId) : nullptr;
    p.sparse = ctx.sql2008Plus && c.m_nUserTypeId == 128;  // hierarchyid alone of the CLR types
    if (name != nullptr) {
      p.type = name;
    } else {
      // The CLR type itself is not known here; its values are inserted as 0x
      // literals, which a varbinary(max) column takes.
      p.type = "varbinary(max)";
      ctx.Note("Column " + BracketName(c.m_strColumnName) + " of " + TableText(table, true) +
               ": CLR type of unknown kind, declared varbinary(max)");
    }
    return p;
  }
  // The test uses the raw length: a stored 0xFFFF gives nvarchar(max), where halving it into
  // characters would give a length the server refuses.
  const MaxMark max = c.m_nMaxLengthRaw == kMaxLengthRaw && ctx.sql2005Plus ? MaxMark::kMax : MaxMark::kNone;
  p.type = SqlTypeText(id, TypeUse::kServer2005, {c.m_nMaxLength, c.m_nPrecision, c.m_nScale, max});
  // Starting again from empty pieces also clears collate, sparse, identity and extra, so
  // ColumnClause2005 returns an empty clause instead of loose keywords without a type.
  if (p.type.empty()) {
    p = TypePieces();
    p.known = false;
    p.nullText = false;
  }
  return p;
}

// The options an index and a unique constraint share.
template <typename Record>
IndexOptions OptionsOf(const Record& r) {
  // forIndex and unique keep their defaults, true and false. The callers set the one that matters
  // to them after this returns.
  IndexOptions o;
  o.ignoreDupKey = r.m_bIgnoreDupKey != 0;
  o.statisticsNoRecompute = r.m_bStatisticsNoRecompute != 0;
  o.padIndex = r.m_bPadIndex != 0;
  o.disallowPageLocks = r.m_bDisallowPageLocks != 0;
  o.disallowRowLocks = r.m_bDisallowRowLocks != 0;
  o.fillFactor = r.m_nFillFactor;
  return o;
}

// Both texts are pasted into IDENTITY(seed,increment), so with one of them empty the column is
// declared without identity rather than with a clause that cannot parse.
bool IsIdentity(const StructColumn& c) { return !c.m_strIdentitySeed.empty() && !c.m_strIdentityIncrement.empty(); }

// A column's type as TypeOf gives it, and its collation clause.
std::string TypeAndCollation(const TypePieces& p, const StructColumn& c, const StructTable& table,
                             const TableStatementContext& ctx) {
  std::string s = p.type;
  if (p.collate) {
    // Without a name the server's default is better than a clause that cannot parse.
    std::string name = ctx.CollationOf(c, table);
    if (!name.empty()) s += " collate " + name;
  }
  return s;
}

}  // namespace

// Compares the key bits that mask selects. With mask 0xFFFF0000 the keys 0x012C00A7 and 0x012C0038
// match, both holding 300 in the upper half. The first match wins, and the pointer is into
// *userTypes, so it lasts while that vector is unchanged.
const StructUserType* TableStatementContext::FindUserType(uint32_t key, uint32_t mask) const {
  if (userTypes == nullptr) return nullptr;
  for (const auto& t : *userTypes)
    if ((t.m_nTypeKey & mask) == (key & mask)) return &t;
  return nullptr;
}

std::string TableStatementContext::CollationOf(const StructColumn& column, const StructTable& table) const {
  if (!collationName) return std::string();
  std::string name = collationName(column.m_nCollationId);
  // An empty name gets no note, since the note quotes the name declared. The id is put to
  // CollationHasName because the look-up may answer an id it does not know with the default name.
  if (!name.empty() && !CollationHasName(column.m_nCollationId))
    Note("Column " + BracketName(column.m_strColumnName) + " of " + TableText(table, sql2005Plus) + ": collation id " +
         std::to_string(column.m_nCollationId) + " has no name here; declared collate " + name +
         ", its values read in code page " + std::to_string(CollationCodePage(column.m_nCollationId)));
  return name;
}

// Goes by the id alone and does not search userTypes. Id 256 stays silent and id 301 is noted;
// without a list of user types nothing is reported as lost.
void TableStatementContext::UserTypeLost(const StructColumn& column, const StructTable& table,
                                         uint32_t userTypeId) const {
  // Ids up to 256 are the server's own types (sysname the last), which no catalog row lists.
  if (userTypes == nullptr || userTypeId <= kLastSystemUserTypeId) return;
  // The set holds an id once however many columns use it, while the note below is written for the
  // column at hand.
  if (userTypesLost != nullptr) userTypesLost->insert(userTypeId);
  Note("Damaged data skipped: the user type (id " + std::to_string(userTypeId) + ") of column " +
       BracketName(column.m_strColumnName) + " of table " + TableText(table, sql2005Plus) +
       " could not be read; the column is declared by its base type");
}

bool TableStatementContext::AcceptsComputedText(const StructColumn& column, const StructTable& table,
                                                const std::string& text) const {
  const Status one = CheckOneExpression(text);
  if (one.ok()) return true;
  const std::string what = "the expression of computed column " + BracketName(column.m_strColumnName) +
                           " of table " + TableText(table, sql2005Plus);
  // A refusal may take several lines, and they become separate notes in the order RefusalLines
  // gives them.
  for (std::string& line : RefusalLines(what, one, text, "the column is declared by its type")) Note(std::move(line));
  return false;
}

namespace {

// Whether the rows do not store the column: a computed one. On 7.0/2000 catalogs its
// leaf offset is 0 (sql_variant excepted, whose offset 0 means variable).
bool IsComputedColumn(const StructColumn& c, bool sql2005Plus) {
  if (sql2005Plus) return c.m_bIsComputed;
  return c.m_nLeafOffset == 0 && c.m_nSystemTypeId != uint8_t(SqlTypeId::kSqlVariant);
}

}  // namespace

bool TableStatementContext::ComputedTextLost(const StructColumn& column, const StructTable& table,
                                             const std::string& text) const {
  // A text that is present but refused was already noted by AcceptsComputedText, so it returns
  // false here and gets no second note. Without a definitionText look-up no text was asked for,
  // and none counts as lost.
  if (!text.empty() || !definitionText || !IsComputedColumn(column, sql2005Plus)) return false;
  Note("Damaged data skipped: the expression of computed column " + BracketName(column.m_strColumnName) + " of table " +
       TableText(table, sql2005Plus) + " could not be read; the column is declared by its type");
  return true;
}

// Asks the look-up again instead of counting notes, so it does not depend on the CREATE TABLE
// having been built. A refused expression is not empty and is not counted here.
int64_t ComputedTextsLost(const StructTable& table, const TableStatementContext& ctx) {
  if (!ctx.definitionText) return 0;
  return std::count_if(table.m_listColumns.begin(), table.m_listColumns.end(), [&](const StructColumn& c) {
    return IsComputedColumn(c, ctx.sql2005Plus) && ctx.definitionText(table.m_nTableId, c.m_nColumnId).empty();
  });
}

int64_t KeysLeftOut(const StructTable& table, bool sql2005Plus) {
  // An empty key counts as complete, since all_of over nothing is true; a table without a primary
  // key therefore adds 0.
  int64_t n = !KeyColumnsListed(table, sql2005Plus ? table.m_arrPrimaryKey2005 : table.m_arrPrimaryKey2000) ? 1 : 0;
  for (const auto& x : table.m_listIndexes) n += KeyColumnsListed(table, x.m_arrIndexColumns) ? 0 : 1;
  for (const auto& k : table.m_listUniqueKeys) n += KeyColumnsListed(table, k.m_arrKeyColumns) ? 0 : 1;
  for (const auto& x : table.m_arrXmlKeys)
    if (x.m_chSecondaryType == 0 && FindKeyColumn(table, x.m_nKeyColumnId) == nullptr) ++n;
  return n;
}

// The pointer is into m_listColumns and lasts while the table's columns are unchanged.
const StructColumn* FindKeyColumn(const StructTable& table, uint32_t columnId) {
  for (const auto& c : table.m_listColumns)
    if (c.m_nColumnId == columnId) return &c;
  return nullptr;
}

// The blank after the name stays for ascending columns too: {1, ascending}, {2, descending} give
// "[id] " and "[at] DESC". A column not found is skipped silently, so the caller has to test
// KeyColumnsListed before it uses the list as a key.
std::vector<std::string> KeyColumnTexts(const StructTable& table, const std::vector<StructPk>& key) {
  std::vector<std::string> out;
  for (const StructPk& k : key)
    if (const StructColumn* c = FindKeyColumn(table, k.m_nKeyColumnId))
      out.push_back(BracketName(c->m_strColumnName) + " " + (k.m_bDescending ? "DESC" : ""));
  return out;
}

bool KeyColumnsListed(const StructTable& table, const std::vector<StructPk>& key) {
  return std::all_of(key.begin(), key.end(), [&](const StructPk& k) { return FindKeyColumn(table, k.m_nKeyColumnId); });
}

// INCLUDE entries are tested like key entries, so an index that lost one included column is left
// out although its key is whole.
bool KeyColumnsListed(const StructTable& table, const std::vector<structColindex>& entries) {
  return std::all_of(entries.begin(), entries.end(),
                     [&](const structColindex& e) { return FindKeyColumn(table, e.m_nKeyColumnId); });
}

// An empty name leaves out the brackets, giving "Primary key of [dbo].[T] not created" and so on.
std::string KeyLeftOutNote(const std::string& what, const std::string& name, const StructTable& table,
                           bool sql2005Plus) {
  return what + (name.empty() ? std::string() : " " + BracketName(name)) + " of " + TableText(table, sql2005Plus) +
         " not created: a column of it is not in the table";
}

std::vector<std::string> KeyColumnTexts(const StructTable& table, const std::vector<structColindex>& entries,
                                        const char* descending, KeyPart part) {
  std::vector<std::string> out;
  for (const structColindex& e : entries) {
    // The two parts are picked by exact values: 0 is a key column and 1 an included one. Another
    // value falls in neither part, though kAll still takes it.
    if (part == KeyPart::kKeys && e.m_bIncluded != 0) continue;
    if (part == KeyPart::kIncluded && e.m_bIncluded != 1) continue;
    if (const StructColumn* c = FindKeyColumn(table, e.m_nKeyColumnId))
      out.push_back(BracketName(c->m_strColumnName) + (e.m_bDescending && part != KeyPart::kIncluded ? descending : ""));
  }
  return out;
}

std::string JoinTexts(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += sep;
    out += parts[i];
  }
  return out;
}

std::string ColumnClause2005(const StructColumn& c, const StructTable& table, const TableStatementContext& ctx) {
  if (c.m_nUserTypeId != c.m_nSystemTypeId) {
    // The user type brings its own base type, so neither collation nor SPARSE is written after its
    // name. The identity here has no inner blanks, as in "[Phone] IDENTITY(5,2)".
    if (const StructUserType* ut = ctx.FindUserType(c.m_nUserTypeId2005)) {
      std::string s = BracketName(ut->m_strTypeName);
      if (IsIdentity(c)) {
        s += " IDENTITY(" + c.m_strIdentitySeed + "," + c.m_strIdentityIncrement + ")";
        if (table.m_bIdentityNotForReplication) s += " NOT FOR REPLICATION ";
      }
      return s + NullText(c);
    }
  }
  ctx.UserTypeLost(c, table, c.m_nUserTypeId2005);
  if (c.m_bIsComputed) {
    std::string d = ctx.definitionText ? ctx.definitionText(table.m_nTableId, c.m_nColumnId) : std::string();
    // The empty test comes first so that a missing text is reported by ComputedTextLost as
    // unreadable, and not by AcceptsComputedText as refused. In both cases the column goes on to
    // its base type.
    if (!d.empty() && ctx.AcceptsComputedText(c, table, d)) return "AS " + d + (c.m_bIsPersisted ? " PERSISTED" : "");
    ctx.ComputedTextLost(c, table, d);
  }
  TypePieces p = TypeOf(c, table, ctx);
  std::string s = TypeAndCollation(p, c, table, ctx);
  // Seed and increment on a type that cannot carry an identity are ignored.
  if (p.identity != IdentityForm::kNone && IsIdentity(c)) {
    s += " IDENTITY(" + c.m_strIdentitySeed + " ," + c.m_strIdentityIncrement + " )";
    if (table.m_bIdentityNotForReplication)
      s += p.identity == IdentityForm::kTwoBlanks ? "  NOT FOR REPLICATION " : " NOT FOR REPLICATION ";
  }
  if (p.sparse && c.m_bIsSparse) s += " SPARSE";
  s += p.extra;
  if (p.nullText) s += NullText(c);
  return s;
}

// Follows the same choice between user type and base type, but ignores computed expressions and
// does not report a lost user type. TypeOf and CollationOf can still write notes, so pairing this
// with ColumnClause2005 on one notes list may repeat them.
std::string ColumnTypeText2005(const StructColumn& c, const StructTable& table, const TableStatementContext& ctx) {
  if (c.m_nUserTypeId != c.m_nSystemTypeId)
    if (const StructUserType* ut = ctx.FindUserType(c.m_nUserTypeId2005)) return BracketName(ut->m_strTypeName);
  const TypePieces p = TypeOf(c, table, ctx);
  return p.known ? TypeAndCollation(p, c, table, ctx) : std::string();
}

std::string CreateTableStatement2005(const StructTable& table, const TableStatementContext& ctx,
                                     bool withCompression) {
  std::vector<std::string> columns;
  for (const auto& c : table.m_listColumns)
    columns.push_back(BracketName(c.m_strColumnName) + " " + ColumnClause2005(c, table, ctx));
  std::vector<std::string> keys = KeyColumnTexts(table, table.m_arrPrimaryKey2005);
  // Clearing keys is what drops the constraint: the tests of keys.empty() below decide both the
  // constraint and where the column list is closed.
  if (!KeyColumnsListed(table, table.m_arrPrimaryKey2005)) {
    ctx.Note(KeyLeftOutNote("Primary key", table.m_strPrimaryKeyName2005, table, true));
    keys.clear();
  }
  std::string s = "create table " + TableText(table, true) + "(" + JoinTexts(columns, ",");
  if (!keys.empty()) {
    s += ",CONSTRAINT " + BracketName(table.m_strPrimaryKeyName2005) + " PRIMARY KEY";
    s += table.m_bClusteredPrimaryKey ? " CLUSTERED ( " : " NONCLUSTERED ( ";
    s += JoinTexts(keys, ",") + ")";
  } else {
    // Without a key the column list closes here and the compression clause applies to the table,
    // as in "([a] int NULL) WITH (DATA_COMPRESSION=ROW)". With a key the list stays open, the
    // clause becomes the constraint's own option, and the last ")" closes the list after it.
    s += ")";
  }
  if (withCompression) {
    if (table.m_nCompressionLevel == 1) s += " WITH (DATA_COMPRESSION=ROW)";
    if (table.m_nCompressionLevel == 2) s += " WITH (DATA_COMPRESSION=PAGE)";
  }
  if (!keys.empty()) s += ")";
  return s;
}

std::vector<std::string> XmlIndexStatements(const StructTable& table, const TableStatementContext& ctx) {
  std::vector<std::string> out;
  const std::string q = TableText(table, true);
  auto missing = [&](const StructXmlkey& x, const char* why) {
    ctx.Note("XML index " + BracketName(x.m_strIndexName) + " of " + q + " not created: " + why);
  };
  // Primaries take a pass of their own because a secondary index can be created only once its
  // primary exists, and the catalog may list the secondary first.
  for (const auto& x : table.m_arrXmlKeys) {
    if (x.m_chSecondaryType != 0) continue;
    const StructColumn* c = FindKeyColumn(table, x.m_nKeyColumnId);
    if (c == nullptr) {
      missing(x, "its column is not in the table");
      continue;
    }
    out.push_back("Create Primary xml index " + BracketName(x.m_strIndexName) + " on " + q + "(" +
                  BracketName(c->m_strColumnName) + ")");
  }
  for (const auto& x : table.m_arrXmlKeys) {
    const char* kind = x.m_chSecondaryType == 'P'   ? " for path"
                       : x.m_chSecondaryType == 'V' ? " for value"
                       : x.m_chSecondaryType == 'R' ? " for property"
                                                    : nullptr;
    // Skips the primaries already written above and entries with an unknown letter, both without a
    // note.
    if (kind == nullptr) continue;
    const StructColumn* c = FindKeyColumn(table, x.m_nKeyColumnId);
    if (c == nullptr) {
      missing(x, "its column is not in the table");
      continue;
    }
    const StructXmlkey* primary = nullptr;
    // The first primary entry on the same column is the one named in USING XML INDEX.
    for (const auto& p : table.m_arrXmlKeys)
      if (p.m_chSecondaryType == 0 && p.m_nKeyColumnId == x.m_nKeyColumnId) {
        primary = &p;
        break;
      }
    if (primary == nullptr) {
      missing(x, "no primary XML index on its column");
      continue;
    }
    out.push_back("Create xml index " + BracketName(x.m_strIndexName) + " on " + q + "(" +
                  BracketName(c->m_strColumnName) + ") using xml index " + BracketName(primary->m_strIndexName) + kind);
  }
  return out;
}

std::string IndexOptionList2005(const IndexOptions& o) {
  const bool fill = o.fillFactor != 0;
  // PAD_INDEX is missing from this test on purpose: it applies the fill factor to the upper index
  // pages and means nothing without one. Pad alone thus gives "", and 0 as fill factor means none
  // was set.
  if (!(o.ignoreDupKey || fill || o.statisticsNoRecompute || o.disallowPageLocks || o.disallowRowLocks)) return "";
  std::string s = "WITH (";
  // The server refuses IGNORE_DUP_KEY = ON on an index that is not unique, so such an index gets
  // OFF.
  if (o.ignoreDupKey)
    s += !o.forIndex ? "IGNORE_DUP_KEY = ON" : o.unique ? "IGNORE_DUP_KEY=ON" : "IGNORE_DUP_KEY=OFF";
  if (fill) {
    s += (o.ignoreDupKey ? ", FILLFACTOR = " : "FILLFACTOR = ") + Num(o.fillFactor);
    if (o.padIndex) s += ", PAD_INDEX = ON ";
  }
  if (o.statisticsNoRecompute)
    s += (o.ignoreDupKey || fill) ? ",STATISTICS_NORECOMPUTE = ON" : "STATISTICS_NORECOMPUTE = ON";
  // Tells the lock options whether a comma is due. PAD_INDEX need not be counted, as it is written
  // only together with the fill factor.
  const bool before = o.ignoreDupKey || fill || o.statisticsNoRecompute;
  if (o.disallowPageLocks) s += before ? ", ALLOW_PAGE_LOCKS  = OFF " : " ALLOW_PAGE_LOCKS  = OFF ";
  if (o.disallowRowLocks)
    s += (before || o.disallowPageLocks) ? ", ALLOW_ROW_LOCKS = OFF " : " ALLOW_ROW_LOCKS = OFF ";
  return s + ")";
}

// Empty text is the one sign that the index was left out: there is no context here to take a note.
std::string IndexStatement2005(const StructTable& table, const structIndex& x) {
  if (x.m_arrIndexColumns.empty() || !KeyColumnsListed(table, x.m_arrIndexColumns)) return "";
  const std::vector<std::string> keys = KeyColumnTexts(table, x.m_arrIndexColumns, " DESC", KeyPart::kKeys);
  const std::vector<std::string> included = KeyColumnTexts(table, x.m_arrIndexColumns, "", KeyPart::kIncluded);
  std::string s = x.m_bUnique ? "create UNIQUE " : "create ";
  if (x.m_bClustered) s += "clustered ";
  s += "index " + BracketName(x.m_strIndexName) + " on " + TableText(table, true) + " (" + JoinTexts(keys, ", ") + ")";
  if (!included.empty()) s += "INCLUDE (" + JoinTexts(included, ",") + ")  ";
  IndexOptions o = OptionsOf(x);
  // Has to be set before the option list is built, or a unique index that ignores duplicates would
  // get IGNORE_DUP_KEY=OFF.
  o.unique = x.m_bUnique != 0;
  return s + IndexOptionList2005(o);
}

std::string UniqueConstraintStatement2005(const StructTable& table, const structUniqueKey& k) {
  if (k.m_arrKeyColumns.empty() || !KeyColumnsListed(table, k.m_arrKeyColumns)) return "";
  const std::vector<std::string> cols = KeyColumnTexts(table, k.m_arrKeyColumns, " DESC");
  std::string s = "ALTER TABLE " + TableText(table, true) + " ADD CONSTRAINT " + BracketName(k.m_strConstraintName) +
                  " UNIQUE " + (k.m_bClustered ? " clustered " : " nonclustered ") + "(" + JoinTexts(cols, ", ") + ") ";
  IndexOptions o = OptionsOf(k);
  // Selects the constraint's spelling, "IGNORE_DUP_KEY = ON". Left at true, the unset unique flag
  // would turn it into OFF.
  o.forIndex = false;
  return s + IndexOptionList2005(o);
}

}  // namespace mq
