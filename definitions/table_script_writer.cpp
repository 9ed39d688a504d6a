/*
 * Builds the script text of a primary key, index or unique key from the scanned catalog and hands
 * the selected one to the preview request. The two public functions, one per catalog generation,
 * walk the tables in order, compose the text of each object of the wanted kind and offer it to
 * Selection. The first match stores its text in the request and ends the walk; otherwise a stop
 * request can end it after any table. The helpers return text fragments, and an empty fragment
 * means there is nothing to write. Spacing and letter case differ between the generations and are
 * compared exactly by the tests.
 */
#include "definitions/table_script_writer.h"

#include <string>
#include <vector>

#include "definitions/user_type_writer.h"
#include "definitions/writer_frame.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/catalog_2000.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "values/sql_names.h"
#include "values/sql_types.h"
#include "writer/table_statements_2005.h"

namespace mq {

namespace {

std::string Num(int v) { return std::to_string(v); }

// Bit 0 of the column status means NOT NULL. The leading space lets the result be appended
// straight after a type.
std::string Nullability(const StructColumn& c) { return (c.m_nColumnStatus & 0x01) ? " NOT NULL" : " NULL"; }

// " IDENTITY(seed ,increment )" of an identity column, then its NOT FOR REPLICATION.
std::string Identity(const StructTable& t, const StructColumn& c, const char* notForReplication) {
  // Seed and increment must both be present; if either is empty the column counts as having no
  // identity.
  if (c.m_strIdentitySeed.empty() || c.m_strIdentityIncrement.empty()) return std::string();
  std::string s = " IDENTITY(" + c.m_strIdentitySeed + " ," + c.m_strIdentityIncrement + " )";
  // The flag is kept per table, while the caller supplies the wording because its spacing varies
  // with type and version.
  if (t.m_bIdentityNotForReplication) s += notForReplication;
  return s;
}

// What the preview asks for, and the test of each text built.
class Selection {
 public:
  Selection(const OpenedDatabase& db, WriterRequest& request, ObjectKind kind)
      : engine_(db), request_(request), kind_(kind) {}
  // True when the object (kind, table, name) is the selected one: its text is taken.
  bool Hit(ObjectKind kind, const StructTable& table, const std::string& name, const std::string& text) {
    const DefinitionSelection& sel = request_.selection;
    // An empty name is refused here, so an unnamed key can never be selected, even by an empty
    // selection name.
    if (kind != kind_ || !request_.preview() || name.empty()) return false;
    // An object id of 0 in the selection fits every table, so the first table in catalog order
    // with a matching name wins.
    if (sel.objectId != 0 && sel.objectId != table.m_nTableId) return false;
    if (!NamesMatch(name, sel.name)) return false;
    // The request gets the text before progress is reported as finished. The true result tells the
    // walker to return at once, so later objects are not offered.
    request_.FoundScript(text);
    engine_.reporter.StatusProgress(ProgressAction::kFinish, 0);
    return true;
  }
  // Once per table: a stop ends the walk.
  bool Stopped() {
    if (!engine_.app.StopRequested()) return false;
    // Recorded in the request as well as returned, so that a walk cut short can be told from one
    // that found nothing.
    request_.stopped = true;
    return true;
  }
  // Lets the walkers skip building texts of kinds that Hit would refuse anyway.
  bool Wants(ObjectKind kind) const { return kind == kind_; }

 private:
  OpenedDatabase engine_;
  // Held by reference, so the request must outlive the Selection; the walkers keep theirs as a
  // local variable.
  WriterRequest& request_;
  ObjectKind kind_;
};

// ---- 7.0/2000 -------------------------------------------------------------------

std::string TypePiece2000(const StructTable& t, const StructColumn& c) {
  const uint8_t id = c.m_nSystemTypeId;
  std::string s = SqlTypeText(id, TypeUse::kPreview2000, {c.m_nMaxLength, c.m_nPrecision, c.m_nScale});
  // A type without text drops identity and nullability too, leaving just the column name and a
  // space, as in "[when] ,".
  if (s.empty()) return s;
  // smallint takes two spaces before NOT FOR REPLICATION and the other identity types one.
  if (IsIdentityCapableType(id))
    s += Identity(t, c, id == uint8_t(SqlTypeId::kSmallInt) ? "  NOT FOR REPLICATION " : " NOT FOR REPLICATION ");
  // text and ntext are written without their nullability.
  if (id == uint8_t(SqlTypeId::kText) || id == uint8_t(SqlTypeId::kNText)) return s;
  return s + Nullability(c);
}

std::string ColumnText2000(const OpenedDatabase& db, const StructTable& t, const StructColumn& c) {
  std::string s = BracketName(c.m_strColumnName) + " ";
  // The user type is tried first, so such a column shows the type's name with neither length nor
  // identity.
  if (const StructUserType* type = FindUserType(db, c, false)) return s + BracketName(type->m_strTypeName) + Nullability(c);
  // A leaf offset of 0 marks a computed column here, but sql_variant is exempt and is written as
  // an ordinary type.
  if (c.m_nLeafOffset == 0 && c.m_nSystemTypeId != uint8_t(SqlTypeId::kSqlVariant))
    return s + "AS " + db.ComputedColumnText(t.m_nTableId, c.m_nColumnId);
  return s + TypePiece2000(t, c);
}

// The first option present brings the WITH and later ones start with a comma. PAD_INDEX depends on
// a fill factor: 90 with padding gives "WITH FILLFACTOR = 90, PAD_INDEX ", while padding alone
// gives an empty string.
std::string IndexOptions2000(const structIndex& x) {
  std::string s;
  bool fill = x.m_nFillFactor != 0;
  if (x.m_bIgnoreDupKey) s += "WITH IGNORE_DUP_KEY ";
  if (fill) s += (x.m_bIgnoreDupKey ? ", FILLFACTOR = " : "WITH FILLFACTOR = ") + Num(x.m_nFillFactor);
  if (fill && x.m_bPadIndex) s += ", PAD_INDEX ";
  if (x.m_bStatisticsNoRecompute)
    s += (x.m_bIgnoreDupKey || fill) ? ",STATISTICS_NORECOMPUTE " : "WITH STATISTICS_NORECOMPUTE ";
  return s;
}

// ---- 2005 or later ----------------------------------------------------------------

std::string TypePiece2005(const AppState& app, const StructTable& t, const StructColumn& c) {
  const uint8_t id = c.m_nSystemTypeId;
  std::string s;
  if (id == uint8_t(SqlTypeId::kClr)) {
    // The built-in CLR names are used from the 2008 version on. Below that, or for an id
    // ClrTypeName does not know, the definition stored with the column is written.
    const char* name = app.m_version.sql2008Plus ? ClrTypeName(c.m_nUserTypeId) : nullptr;
    s = name != nullptr ? name : c.m_strTypeDefinition;  // else the catalog's own name of the type
  } else {
    // (max) is the stored length's own mark, whichever version wrote the file.
    const MaxMark max = c.m_nMaxLengthRaw == 0xFFFF ? MaxMark::kMax : MaxMark::kNone;
    s = SqlTypeText(id, TypeUse::kPreview2005, {c.m_nMaxLength, c.m_nPrecision, c.m_nScale, max});
    if (s.empty()) return s;
    if (IsIdentityCapableType(id)) s += Identity(t, c, "  NOT FOR REPLICATION ");
  }
  return s + Nullability(c);
}

std::string ColumnText2005(const OpenedDatabase& db, const StructTable& t, const StructColumn& c) {
  std::string s = BracketName(c.m_strColumnName) + " ";
  if (const StructUserType* type = FindUserType(db, c, true)) return s + BracketName(type->m_strTypeName) + Nullability(c);
  // Unlike the 2000 form, a zero offset is not enough here: if no computed text is found, the
  // column falls through to its ordinary type.
  if (c.m_nLeafOffset == 0) {
    std::string definition = db.ComputedColumnText(t.m_nTableId, c.m_nColumnId);
    if (!definition.empty()) return s + "AS " + definition;
  }
  return s + TypePiece2005(db.app, t, c);
}

// The WITH list of an index or unique key (empty when no option is set).
std::string Options2005(bool ignoreDup, const std::string& ignoreDupPiece, uint8_t fillFactor, bool padIndex,
                        bool noRecompute, bool noPageLocks, bool noRowLocks) {
  // Padding is left out of this test because it is written just with a fill factor; an index with
  // padding alone gets no WITH list.
  if (!ignoreDup && fillFactor == 0 && !noRecompute && !noPageLocks && !noRowLocks) return std::string();
  std::string s;
  if (ignoreDup) s += ignoreDupPiece;
  if (fillFactor != 0) {
    s += (ignoreDup ? ",FILLFACTOR=" : "FILLFACTOR=") + Num(fillFactor);
    if (padIndex) s += ",PAD_INDEX=ON ";
  }
  if (noRecompute) s += (ignoreDup || fillFactor != 0) ? ",STATISTICS_NORECOMPUTE=ON" : "STATISTICS_NORECOMPUTE=ON";
  // From here the separator depends on whether anything is in the list yet. With both lock options
  // and nothing else the result is "WITH ( ALLOW_PAGE_LOCKS=OFF ,ALLOW_ROW_LOCKS=OFF )".
  if (noPageLocks) s += s.empty() ? " ALLOW_PAGE_LOCKS=OFF " : ",ALLOW_PAGE_LOCKS=OFF ";
  if (noRowLocks) s += s.empty() ? "ALLOW_ROW_LOCKS=OFF " : ",ALLOW_ROW_LOCKS=OFF ";
  return "WITH (" + s + ")";
}

std::string XmlIndexText(const StructTable& t, const StructXmlkey& x) {
  const StructColumn* c = FindKeyColumn(t, x.m_nKeyColumnId);
  // An empty result makes the caller skip the index, so one whose column is not in the table is
  // never offered.
  if (c == nullptr) return std::string();
  const std::string column = "(" + BracketName(c->m_strColumnName) + ")";
  // A secondary type of 0 marks a primary XML index, which needs no other index to be named.
  if (x.m_chSecondaryType == 0)
    return "Create Primary xml index " + BracketName(x.m_strIndexName) + " on " + TableText(t, true) + column;
  // A secondary index names the primary XML index of its column.
  const StructXmlkey* primary = nullptr;
  for (const StructXmlkey& p : t.m_arrXmlKeys)
    if (p.m_chSecondaryType == 0 && p.m_nKeyColumnId == x.m_nKeyColumnId) {
      primary = &p;
      break;
    }
  const char* use = x.m_chSecondaryType == 'P' ? "PATH" : x.m_chSecondaryType == 'V' ? "VALUE" : "PROPERTY";
  // USING XML INDEX needs a name, so a secondary index without a primary on the same column yields
  // no text.
  if (primary == nullptr) return std::string();
  return "CREATE XML INDEX " + BracketName(x.m_strIndexName) + " ON " + TableText(t, true) + column +
         " USING XML INDEX " + BracketName(primary->m_strIndexName) + " FOR " + use;
}

}  // namespace

void PreviewTableScript2000(const OpenedDatabase& db, WriterRequest& request, ObjectKind kind) {
  Selection sel(db, request, kind);
  int constraintNumber = 0;
  for (const auto& tp : db.catalog.m_listTables) {
    const StructTable& t = *tp;
    const std::string table = BracketName(t.m_strTableName);
    if (sel.Wants(ObjectKind::kPrimaryKeys)) {
      // The key clause is composed before it is known whether any key column exists; it is added
      // further down when the column list is not empty.
      std::string key = ",CONSTRAINT ";
      key += t.m_strPrimaryKeyName.empty() ? " MYCONSTRAINT " + Num(constraintNumber) + " PRIMARY KEY"
                                           : " " + BracketName(t.m_strPrimaryKeyName) + " PRIMARY KEY";
      key += t.m_bClusteredPrimaryKey ? " CLUSTERED (" : " NONCLUSTERED (";
      // Key columns the table lacks leave no gap: with keys 5, 9 and 4 and no column 9, columns 5
      // and 4 are joined by one comma.
      std::string columns = JoinTexts(KeyColumnTexts(t, t.m_arrPrimaryKey2000), ",");
      const bool keyColumns = !columns.empty();
      key += columns + ")";
      std::string text = "create table " + table + "(";
      for (const StructColumn& c : t.m_listColumns) text += ColumnText2000(db, t, c) + ",";
      // Every column adds a comma, and the last one goes because the key clause brings its own. A
      // table without columns ends in "(" and keeps it.
      if (text.back() == ',') text.pop_back();
      if (keyColumns) {
        text += key + ");";
        ++constraintNumber;
      } else {
        text += ")";
      }
      if (sel.Hit(ObjectKind::kPrimaryKeys, t, t.m_strPrimaryKeyName, text)) return;
    }
    if (sel.Wants(ObjectKind::kIndexes)) {
      for (const structIndex& x : t.m_listIndexes) {
        if (x.m_arrIndexColumns.empty()) continue;
        std::string text = x.m_bUnique ? (x.m_bClustered ? "create UNIQUE clustered  index " : "create UNIQUE  nonclustered index ")
                                       : (x.m_bClustered ? "create clustered   index " : "create nonclustered  index ");
        text += " " + BracketName(x.m_strIndexName) + " on " + table + " (" +
                JoinTexts(KeyColumnTexts(t, x.m_arrIndexColumns, " DESC"), ", ") + ") " + IndexOptions2000(x);
        if (sel.Hit(ObjectKind::kIndexes, t, x.m_strIndexName, text)) return;
      }
    }
    if (sel.Wants(ObjectKind::kUniqueKeys)) {
      for (const structUniqueKey& u : t.m_listUniqueKeys) {
        if (u.m_arrKeyColumns.empty()) continue;
        std::string text = "ALTER TABLE " + table + " ADD CONSTRAINT " + BracketName(u.m_strConstraintName) +
                           " UNIQUE " + (u.m_bClustered ? " clustered(" : " nonclustered(") +
                           JoinTexts(KeyColumnTexts(t, u.m_arrKeyColumns, " DESC "), ", ") + ") ";
        if (u.m_nFillFactor != 0) text += "WITH FILLFACTOR = " + Num(u.m_nFillFactor);
        if (sel.Hit(ObjectKind::kUniqueKeys, t, u.m_strConstraintName, text)) return;
      }
    }
    // Checked after the table's own objects were offered, so even with a stop already requested
    // the first table can still give a match.
    if (sel.Stopped()) return;
  }
}

void PreviewTableScript2005(const OpenedDatabase& db, WriterRequest& request, ObjectKind kind) {
  Selection sel(db, request, kind);
  for (const auto& tp : db.catalog.m_listTables) {
    const StructTable& t = *tp;
    const std::string table = TableText(t, true);
    if (sel.Wants(ObjectKind::kPrimaryKeys)) {
      std::string key = ",CONSTRAINT " + BracketName(t.m_strPrimaryKeyName2005) + " PRIMARY KEY" +
                        (t.m_bClusteredPrimaryKey ? " CLUSTERED ( " : " NONCLUSTERED ( ");
      std::string columns = JoinTexts(KeyColumnTexts(t, t.m_arrPrimaryKey2005), ",");
      const bool keyColumns = !columns.empty();
      key += columns + ")";
      std::string text = "Create table " + table + "(";
      for (const StructColumn& c : t.m_listColumns) text += ColumnText2005(db, t, c) + ",";
      if (text.back() == ',') text.pop_back();
      // Without key columns the constraint is dropped and the text closes with a bare parenthesis,
      // without the semicolon.
      text += keyColumns ? key + ");" : ")";
      if (sel.Hit(ObjectKind::kPrimaryKeys, t, t.m_strPrimaryKeyName2005, text)) return;
    }
    if (sel.Wants(ObjectKind::kIndexes)) {
      for (const structIndex& x : t.m_listIndexes) {
        if (x.m_arrIndexColumns.empty()) continue;
        std::string text = std::string(x.m_bUnique ? "create UNIQUE " : "Create ") + (x.m_bClustered ? "clustered " : "") +
                           "index " + BracketName(x.m_strIndexName) + " on " + table + "(";
        // One column list holds both key and included columns, and the KeyPart argument picks
        // which are written. In the test, name descending, id, and the included code and doc give
        // "([name] DESC,[id]) INCLUDE ([code],[doc])".
        text += JoinTexts(KeyColumnTexts(t, x.m_arrIndexColumns, " DESC", KeyPart::kKeys), ",") + ") ";
        const std::string included = JoinTexts(KeyColumnTexts(t, x.m_arrIndexColumns, "", KeyPart::kIncluded), ",");
        if (!included.empty()) text += "INCLUDE (" + included + ")  ";
        // The duplicate-key wording depends on uniqueness: ON for a unique index, OFF for any
        // other with the flag set.
        text += Options2005(x.m_bIgnoreDupKey, x.m_bUnique ? "IGNORE_DUP_KEY = ON" : "IGNORE_DUP_KEY = OFF",
                            x.m_nFillFactor, x.m_bPadIndex, x.m_bStatisticsNoRecompute, x.m_bDisallowPageLocks,
                            x.m_bDisallowRowLocks);
        if (sel.Hit(ObjectKind::kIndexes, t, x.m_strIndexName, text)) return;
      }
      // XML indexes share the kind kIndexes and come after the table's ordinary indexes, so an
      // ordinary index of the same name is found first.
      for (const StructXmlkey& x : t.m_arrXmlKeys) {
        std::string text = XmlIndexText(t, x);
        if (!text.empty() && sel.Hit(ObjectKind::kIndexes, t, x.m_strIndexName, text)) return;
      }
    }
    if (sel.Wants(ObjectKind::kUniqueKeys)) {
      for (const structUniqueKey& u : t.m_listUniqueKeys) {
        if (u.m_arrKeyColumns.empty()) continue;
        std::string text = "ALTER TABLE " + table + " ADD CONSTRAINT " + BracketName(u.m_strConstraintName) +
                           " UNIQUE " + (u.m_bClustered ? " clustered (" : " nonclustered (") +
                           JoinTexts(KeyColumnTexts(t, u.m_arrKeyColumns, " DESC"), ", ") + ") " +
                Options2005(u.m_bIgnoreDupKey, "IGNORE_DUP_KEY=ON", u.m_nFillFactor, u.m_bPadIndex,
                            u.m_bStatisticsNoRecompute, u.m_bDisallowPageLocks, u.m_bDisallowRowLocks);
        if (sel.Hit(ObjectKind::kUniqueKeys, t, u.m_strConstraintName, text)) return;
      }
    }
    if (sel.Stopped()) return;
  }
}

}  // namespace mq
