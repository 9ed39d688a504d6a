// ReadColumns2000: the column rows of a 7.0/2000 catalog into the tables, and the
// type text of each column.
#include <unordered_map>

#include "engine/catalog_2000.h"
#include "engine/catalog_walk.h"
#include "engine/column_row_2000.h"
#include "engine/engine.h"

namespace mq {
namespace {

constexpr uint32_t kLatin1Cp1252CollationId = 0x3400D008;  // SQL_Latin1_General_CP1_CI_AS

// The types whose columns carry a collation: text, ntext, varchar, char, nvarchar and nchar.
// ReadColumns2000 asks this for rows of the 7.0 layout.
bool IsCharacterType(uint8_t typeId) {
  switch (typeId) {
    case 35: case 99: case 167: case 175: case 231: case 239: return true;
    default: return false;
  }
}

// The types that may be given an IDENTITY part: tinyint, smallint, int, decimal, numeric and
// bigint.
bool HasIdentityPart(uint8_t typeId) {
  switch (typeId) {
    case 48: case 52: case 56: case 106: case 108: case 127: return true;
    default: return false;
  }
}

}  // namespace

// A database collation id of 0 is taken as not known, and the Latin-1 one stands in for it.
uint32_t Collation70(uint32_t databaseCollationId) {
  return databaseCollationId != 0 ? databaseCollationId : kLatin1Cp1252CollationId;
}

// Builds the text in three parts: the type with its size, the identity part, then the nullability.
// An int with seed 1, increment 5 and status 1 gives "int IDENTITY(1 ,5 ) ,NOT NULL". Note that
// the increment comes before the seed in the parameters but after it in the text.
std::string ComposeColumnType2000(uint8_t systemTypeId, uint8_t columnStatus, const std::string& identityIncrement,
                                  const std::string& identitySeed, uint8_t precision, uint8_t scale,
                                  uint16_t maxLength, uint8_t isRowGuidCol) {
  auto sized = [](const char* base, int n) { return std::string(base) + "(" + std::to_string(n) + ")"; };
  auto decimal = [&](const char* base) {
    return std::string(base) + "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
  };
  std::string t;
  switch (systemTypeId) {
    case 34: t = "image"; break;
    case 35: t = "text"; break;
    case 36: t = isRowGuidCol ? "uniqueidentifier ROWGUIDCOL" : "uniqueidentifier"; break;
    case 40: t = "date"; break;
    case 41: t = "time"; break;
    case 42: t = "datetime2"; break;
    case 43: t = "datetimeoffset"; break;
    case 48: t = "tinyint"; break;
    case 52: t = "smallint"; break;
    case 56: t = "int"; break;
    case 58: t = "smalldatetime"; break;
    case 59: t = "real"; break;
    case 60: t = "money"; break;
    case 61: t = "datetime"; break;
    case 62: t = "float"; break;
    case 98: t = "sql_variant"; break;
    case 99: t = "ntext"; break;
    case 104: t = "bit"; break;
    case 106: t = decimal("decimal"); break;
    case 108: t = decimal("numeric"); break;
    case 122: t = "smallmoney"; break;
    case 127: t = "bigint"; break;
    case 165: t = sized("varbinary", maxLength); break;
    case 167: t = sized("varchar", maxLength); break;
    case 173: t = sized("binary", maxLength); break;
    case 175: t = sized("char", maxLength); break;
    case 189: t = "timestamp"; break;
    // The stored length is in bytes and a character takes two, so 100 gives nvarchar(50). The
    // single-byte and binary types above use the length as it is.
    case 231: t = sized("nvarchar", maxLength / 2); break;
    case 239: t = sized("nchar", maxLength / 2); break;
    case 241: t = "xml"; break;
    default: break;
  }
  // Both texts must be present; a column with only one of them is written without an identity
  // part.
  if (HasIdentityPart(systemTypeId) && !identitySeed.empty() && !identityIncrement.empty())
    t += " IDENTITY(" + identitySeed + " ," + identityIncrement + " )";
  // Bit 0 of the status set means the column refuses nulls; the other bits play no part here.
  t += (columnStatus & 1) ? " ,NOT NULL" : " ,NULL";
  return t;
}

// Fills the tables already listed with their columns, binds rules and defaults to them, then reads
// the indexes and removes duplicates. The tables, rules and defaults must be in the engine's lists
// before this is called, as rows are matched to them by object id.
int ReadColumns2000(CDivOvurizedTool& engine) {
  AppState& app = engine.app();
  // Holds plain pointers to the listed tables, so no table may be removed while the walk runs;
  // duplicate tables go only after it.
  std::unordered_map<int32_t, StructTable*> tables;
  for (auto& t : engine.m_listTables) tables.emplace(t->m_nTableId, t.get());  // first table of an id wins
  bool finished = WalkCatalogPages(engine, engine.m_arrColumnPages, [&](const CatalogRecord& rec) {
    ColumnRow2000 row;
    Status st = DecodeColumnRow2000(rec.bytes, &row);
    if (st.IsNotFound()) return RowVerdict::kSkipped;
    if (!st.ok()) {
      engine.ReportDamage(CatalogRowPlace("column", rec) + ": " + st.message());
      return RowVerdict::kSkipped;
    }
    auto it = tables.find(row.objectId);
    if (it == tables.end()) return RowVerdict::kCounted;  // a system table's or a view's column
    StructTable& table = *it->second;
    StructColumn& c = table.InsertColumnById(row.columnId);
    c.m_nSystemTypeId = row.systemTypeId;
    c.m_nUserTypeKey = row.typeKey;
    c.m_nColumnStatus = row.columnStatus;
    c.m_nUserTypeId = row.userTypeId;
    c.m_nMaxLength = row.maxLength;
    c.m_nMaxLengthRaw = row.maxLength;
    c.m_nPrecision = row.precision;
    c.m_nScale = row.scale;
    c.m_nLeafOffset = row.leafOffset;
    c.m_nNullBit = row.nullBit;
    c.m_nColumnFlags2000 = uint8_t(row.flags & 0x0F);
    c.m_nColumnOrdinal = row.ordinal;
    // For a row of the 7.0 layout the collation is worked out: character columns take the
    // database's, others get 0. Other rows bring their own.
    c.m_nCollationId = row.layout70 ? (IsCharacterType(row.systemTypeId) ? Collation70(app.m_nDatabaseCollationId) : 0)
                                    : row.collationId;
    c.m_bIsRowGuidCol = row.flags == 2 ? 1 : 0;
    c.m_strColumnName = row.name;
    if (row.IsIdentity()) {
      table.m_bHasIdentity = 1;
      if ((row.flags & 0xFF) == 9) table.m_bIdentityNotForReplication = 1;
      DecodeIdentityTexts2000(row, &c.m_strIdentityIncrement, &c.m_strIdentitySeed);
    }
    // Must follow the identity decoding above, because the text is composed from the seed and
    // increment stored there.
    c.m_strTypeDefinition = ComposeColumnType2000(c.m_nSystemTypeId, c.m_nColumnStatus, c.m_strIdentityIncrement,
                                                  c.m_strIdentitySeed, c.m_nPrecision, c.m_nScale, c.m_nMaxLength,
                                                  c.m_bIsRowGuidCol);
    for (auto& rule : engine.m_listRules) {
      // A rule id of 0 means the column has none. The first rule with the id takes the binding,
      // and an id that matches no listed rule leaves no trace.
      if (row.ruleId == 0 || rule.m_nObjectId != row.ruleId) continue;
      rule.m_listBindings.push_back({table.m_strTableName, c.m_strColumnName});
      break;
    }
    // Works as for the rules, but the binding also keeps the default's id.
    for (auto& def : engine.m_listDefaults) {
      if (row.defaultId == 0 || def.m_nObjectId != row.defaultId) continue;
      def.m_listBindings.push_back({table.m_strTableName, c.m_strColumnName, row.defaultId});
      break;
    }
    // Counts rows as they come, repeated ones included; the loop at the end replaces the figure
    // with the size of the column list.
    ++table.m_nColumnCount;
    return RowVerdict::kCounted;
  });
  // A walk that was cut short leaves here, with the page list kept, duplicates still in place and
  // no indexes read.
  if (!finished) return 0;
  // The page list is not needed after a full walk, so its memory is given up; a second call would
  // find no column pages.
  engine.m_arrColumnPages.clear();
  engine.m_arrColumnPages.shrink_to_fit();
  // Runs before the index rows are read, so they meet column lists already cleared once. The later
  // call covers tables as well as columns.
  engine.RemoveFirstDuplicateColumns();
  ReadIndexes2000(engine);
  engine.RemoveDuplicateTablesAndColumns();
  // A column row met twice (a stale copy of a page) leaves one column; keep the count true.
  for (auto& t : engine.m_listTables) t->m_nColumnCount = int32_t(t->m_listColumns.size());
  return 0;
}

}  // namespace mq
