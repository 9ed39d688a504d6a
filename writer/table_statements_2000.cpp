/*
 * Turns catalog records into statement texts; nothing is sent from here. A column goes through the
 * user type look-up first, then the computed text, then its base type, and ColumnTypeText2000
 * shares the helpers for the first and last, so an ALTER COLUMN repeats the type the CREATE TABLE
 * declared. Primary keys, indexes and unique constraints are written only when the table holds all
 * their columns. For an index or unique constraint, an empty text tells the caller that there is
 * nothing to send.
 */
#include "writer/table_statements_2000.h"

#include "values/sql_names.h"
#include "values/sql_types.h"

namespace mq {
namespace {

std::string Num(unsigned v) { return std::to_string(v); }

// The types a 7.0/2000 column declares its collation for.
bool Collates2000(uint8_t typeId) { return typeId == uint8_t(SqlTypeId::kText) || typeId == uint8_t(SqlTypeId::kChar); }

// The type and, where it declares one, its collation clause.
std::string TypeAndCollation2000(uint8_t typeId, const std::string& collationName, uint8_t precision, uint8_t scale,
                                 uint16_t length, bool sql70) {
  std::string s = SqlTypeText(typeId, TypeUse::kServer2000, {length, precision, scale});
  // Without a name the server's default beats a clause that cannot parse.
  if (Collates2000(typeId) && !sql70 && !collationName.empty()) s += " collate " + collationName;
  return s;
}

// The user type a column of the 7.0/2000 catalog is declared by, or nullptr.
const StructUserType* UserTypeOf2000(const StructColumn& c, const TableStatementContext& ctx) {
  // Equal ids mean a plain base type. The mask leaves bits 8-15 out of the comparison, so key
  // 0x5101 still finds the type stored as 0x0101. nullptr also stands for a user type that is
  // lost, which CreateTableStatement2000 tells apart by comparing the ids again.
  return c.m_nUserTypeId != c.m_nSystemTypeId ? ctx.FindUserType(c.m_nUserTypeKey, 0xFFFF00FFu) : nullptr;
}

// The collation name a column's declaration carries (empty: none).
std::string CollationOf2000(const StructColumn& c, const StructTable& table, const TableStatementContext& ctx) {
  return Collates2000(c.m_nSystemTypeId) && !ctx.sql70 ? ctx.CollationOf(c, table) : std::string();
}

}  // namespace

std::string ComposeColumnDefinition2000(uint8_t typeId, const std::string& collationName, uint8_t status,
                                        const std::string& identityIncrement, const std::string& identitySeed,
                                        uint8_t precision, uint8_t scale, uint16_t length, uint8_t rowGuidCol,
                                        int notForReplication, bool sql70) {
  // A uniqueidentifier has no collation: its ROWGUIDCOL follows the type.
  std::string s = TypeAndCollation2000(typeId, collationName, precision, scale, length, sql70);
  if (typeId == uint8_t(SqlTypeId::kUniqueIdentifier) && rowGuidCol) s += " ROWGUIDCOL";
  const char* replication = nullptr;
  if (IsIdentityCapableType(typeId))
    replication = typeId == uint8_t(SqlTypeId::kSmallInt) || typeId == uint8_t(SqlTypeId::kInt)
                      ? "  NOT FOR REPLICATION "
                      : " NOT FOR REPLICATION ";
  // Both numbers are needed: a numeric column with seed 1 and no increment is declared without
  // IDENTITY.
  if (replication != nullptr && !identitySeed.empty() && !identityIncrement.empty()) {
    // The seed is written first although the increment is the earlier parameter: seed 10 and
    // increment 1 give IDENTITY(10 ,1 ).
    s += " IDENTITY(" + identitySeed + " ," + identityIncrement + " )";
    if (notForReplication) s += replication;
  }
  s += (status & 1) ? " NOT NULL" : " NULL";
  return s;
}

// constraintCounter must not be null when the table has a key, and the tables of one pass must
// share it, or two generated names would be the same.
std::string CreateTableStatement2000(const StructTable& table, const TableStatementContext& ctx,
                                     int* constraintCounter) {
  std::vector<std::string> columns;
  for (const auto& c : table.m_listColumns) {
    std::string def;
    if (const StructUserType* ut = UserTypeOf2000(c, ctx)) {
      // The composed definition brings its own NULL text; a bare user type name needs it added
      // here.
      def = BracketName(ut->m_strTypeName) + NullText(c);
    } else {
      if (c.m_nUserTypeId != c.m_nSystemTypeId) ctx.UserTypeLost(c, table, c.m_nUserTypeKey >> 16);
      // Leaf offset 0 marks a column the rows do not store: a computed one (sql_variant
      // excepted, whose offset 0 means variable).
      if (c.m_nLeafOffset == 0 && c.m_nSystemTypeId != uint8_t(SqlTypeId::kSqlVariant) && ctx.definitionText)
        def = ctx.definitionText(table.m_nTableId, c.m_nColumnId);
      // A refused text is cleared, which sends the column to its type. Otherwise ComputedTextLost
      // sees the column with def as it stands; a stored column comes here too, with an empty def,
      // and gets no note.
      if (!def.empty() && !ctx.AcceptsComputedText(c, table, def)) def.clear();
      else ctx.ComputedTextLost(c, table, def);
      // A computed column whose text is lost (or refused) is declared by its type, as
      // on the newer catalogs, rather than as a bare "AS".
      if (!def.empty()) {
        def = "AS " + def;
      } else {
        def = ComposeColumnDefinition2000(c.m_nSystemTypeId, CollationOf2000(c, table, ctx), c.m_nColumnStatus, c.m_strIdentityIncrement,
                                          c.m_strIdentitySeed, c.m_nPrecision, c.m_nScale, c.m_nMaxLength,
                                          c.m_bIsRowGuidCol, table.m_bIdentityNotForReplication, ctx.sql70);
      }
    }
    columns.push_back(BracketName(c.m_strColumnName) + " " + def);
  }
  std::vector<std::string> keys = KeyColumnTexts(table, table.m_arrPrimaryKey2000);
  if (!KeyColumnsListed(table, table.m_arrPrimaryKey2000)) {
    ctx.Note(KeyLeftOutNote("Primary key", table.m_strPrimaryKeyName, table, false));
    // One missing column drops the whole key: a key on the rest would be a different constraint,
    // and could refuse rows that are valid.
    keys.clear();
  }
  std::string s = "create table " + TableText(table, false) + "(" + JoinTexts(columns, ",");
  // Leaving here keeps the counter as it is, so a table without a key uses up no number.
  if (keys.empty()) return s + ")";
  s += ",CONSTRAINT ";
  if (!table.m_strPrimaryKeyName.empty())
    s += " " + BracketName(table.m_strPrimaryKeyName) + " PRIMARY KEY";
  else
    s += BracketName("MYCONSTRAINT" + std::to_string(*constraintCounter)) + " PRIMARY KEY";
  s += table.m_bClusteredPrimaryKey ? " CLUSTERED (" : " NONCLUSTERED (";
  s += JoinTexts(keys, ",") + ")" + ");";
  ++*constraintCounter;
  return s;
}

std::string ColumnTypeText2000(const StructColumn& c, const StructTable& table, const TableStatementContext& ctx) {
  if (const StructUserType* ut = UserTypeOf2000(c, ctx)) return BracketName(ut->m_strTypeName);
  return TypeAndCollation2000(c.m_nSystemTypeId, CollationOf2000(c, table, ctx), c.m_nPrecision, c.m_nScale, c.m_nMaxLength, ctx.sql70);
}

std::string AlterColumnStatement(const StructTable& table, const StructColumn& column,
                                 const TableStatementContext& ctx, bool nullable) {
  const std::string type =
      ctx.sql2005Plus ? ColumnTypeText2005(column, table, ctx) : ColumnTypeText2000(column, table, ctx);
  if (type.empty()) return type;
  // ALTER COLUMN without a collation sets the database's default, so the type text has to carry
  // the clause again. NULL or NOT NULL is the caller's choice, not the column's status bit.
  return "ALTER TABLE " + TableText(table, ctx.sql2005Plus) + " ALTER COLUMN " + BracketName(column.m_strColumnName) +
         " " + type + (nullable ? " NULL" : " NOT NULL");
}

std::string IndexStatement2000(const StructTable& table, const structIndex& x) {
  // SendIndexesAndKeys makes the same KeyColumnsListed test to log what is left out.
  if (x.m_arrIndexColumns.empty() || !KeyColumnsListed(table, x.m_arrIndexColumns)) return "";
  std::string s = x.m_bUnique ? std::string("Create UNIQUE ") + (x.m_bClustered ? "clustered " : " nonclustered")
                              : std::string("Create ") + (x.m_bClustered ? "clustered  " : "nonclustered ");
  const std::vector<std::string> cols = KeyColumnTexts(table, x.m_arrIndexColumns, " DESC");
  s += " index  " + BracketName(x.m_strIndexName) + " on " + TableText(table, false) + " (" + JoinTexts(cols, ", ") +
       ") ";
  // The first option written opens with WITH and the later ones with a comma, so each looks at
  // those before it.
  if (x.m_bIgnoreDupKey) s += "WITH IGNORE_DUP_KEY ";
  // 0 means no fill factor. PAD_INDEX takes its percentage from the fill factor, so it is written
  // only with one.
  if (x.m_nFillFactor != 0) {
    s += (x.m_bIgnoreDupKey ? ", FILLFACTOR = " : "WITH FILLFACTOR = ") + Num(x.m_nFillFactor);
    if (x.m_bPadIndex) s += ", PAD_INDEX ";
  }
  if (x.m_bStatisticsNoRecompute)
    s += (x.m_bIgnoreDupKey || x.m_nFillFactor != 0) ? ", STATISTICS_NORECOMPUTE " : "WITH STATISTICS_NORECOMPUTE ";
  return s;
}

std::string UniqueConstraintStatement2000(const StructTable& table, const structUniqueKey& k) {
  if (k.m_arrKeyColumns.empty() || !KeyColumnsListed(table, k.m_arrKeyColumns)) return "";
  const std::vector<std::string> cols = KeyColumnTexts(table, k.m_arrKeyColumns, " DESC ");
  std::string s = "ALTER TABLE " + TableText(table, false) + " ADD CONSTRAINT " + BracketName(k.m_strConstraintName) +
                  " UNIQUE " + (k.m_bClustered ? " clustered(" : " nonclustered(") + JoinTexts(cols, ", ") + ") ";
  if (k.m_nFillFactor != 0) s += "WITH FILLFACTOR = " + Num(k.m_nFillFactor);
  return s;
}

}  // namespace mq
