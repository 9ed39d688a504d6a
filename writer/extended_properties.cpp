/*
 * Writes the catalog's extended properties to the target as sp_addextendedproperty calls. For each
 * property FindPropertyOwner turns its class and ids into a PropertyOwner, a schema with up to two
 * levels of type and name below it, and ExtendedPropertyStatement spells that owner as arguments.
 * The statement is sent only if the owner was found and, when it hangs on a table, that table was
 * created in this save, so the tables must be written first. Properties without an owner are
 * gathered into one log line at the end.
 */
#include "writer/extended_properties.h"

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "platform/sql_literal.h"
#include "values/sql_names.h"
#include "writer/sequences_synonyms.h"
#include "writer/statement_runner.h"
#include "writer/writer_pass.h"

namespace mq {
namespace {

std::string Literal(const std::string& text) { return SqlLiteral(text); }

// The table's own name: m_strTableName without its schema and ".".
std::string OwnName(const StructTable& t) {
  // The schema is removed as a whole prefix, since it may hold a dot itself: with schema "a.b",
  // "a.b.T" gives "T". The size test comes first so that full[schema.size()] is a real character.
  const std::string& full = t.m_strTableName;
  const std::string& schema = t.m_strSchemaName;
  if (!schema.empty() && full.size() > schema.size() && full.compare(0, schema.size(), schema) == 0 &&
      full[schema.size()] == '.')
    return full.substr(schema.size() + 1);
  // Without a matching schema the first dot divides: "x.y.z" gives "y.z", and a name without a dot
  // is kept whole.
  size_t dot = full.find('.');
  return dot == std::string::npos ? full : full.substr(dot + 1);
}

// Returns a pointer to the first match, or nullptr. It points into the list itself, so it holds
// only while the list lives and is not changed.
template <typename List, typename Pred>
auto FindIn(const List& list, Pred pred) -> decltype(&*list.begin()) {
  for (const auto& x : list)
    if (pred(x)) return &x;
  return nullptr;
}

const StructMemberName* Member(const std::vector<StructMemberName>& list, int32_t objectId, int32_t memberId) {
  return FindIn(list, [&](const StructMemberName& m) { return m.m_nObjectId == objectId && m.m_nMemberId == memberId; });
}

// An owner that is addressed through its table: schema and TABLE level of that table.
PropertyOwner OfTable(const OpenedDatabase& db, int32_t tableId) {
  PropertyOwner o;
  // Set before the lookup: a parent missing from the table list still gives a found owner with
  // empty names, and the tally then decides by tableId whether the property is written.
  o.found = true;
  o.tableId = tableId;
  o.level1Type = "TABLE";
  if (const StructTable* t = db.catalog.FindTableById(tableId)) {
    o.schema = t->m_strSchemaName;
    o.level1Name = OwnName(*t);
  }
  return o;
}

PropertyOwner Constraint(const OpenedDatabase& db, int32_t parentId, const std::string& name) {
  PropertyOwner o = OfTable(db, parentId);
  o.level2Type = "CONSTRAINT";
  o.level2Name = name;
  return o;
}

// The property gives an object id but not the kind of object, so the lists are tried in turn and
// the first holding the id decides.
PropertyOwner OfObject(const OpenedDatabase& db, const StructExtProperty& p) {
  const int32_t id = p.m_nMajorId;
  if (const StructTable* t = db.catalog.FindTableById(id)) {
    PropertyOwner o = OfTable(db, id);
    if (p.m_nMinorId != 0)
      if (const StructColumn* col = FindIn(t->m_listColumns, [&](const StructColumn& k) { return k.m_nColumnId == uint32_t(p.m_nMinorId); })) {
        o.level2Type = "COLUMN";
        o.level2Name = col->m_strColumnName;
      }
    return o;
  }
  auto routine = [&](const std::vector<StructProcedure>& list, const char* type) -> PropertyOwner {
    PropertyOwner o;
    if (const StructProcedure* r = FindIn(list, [&](const StructProcedure& x) { return x.m_nObjectId == id; })) {
      o.found = true;
      o.schema = r->m_strSchemaName;
      o.level1Type = type;
      o.level1Name = r->m_strName;
    }
    return o;
  };
  if (PropertyOwner o = routine(db.catalog.m_listFunctions, "FUNCTION"); o.found) return o;
  if (const StructTrigger* tr = FindIn(db.catalog.m_listTriggers, [&](const StructTrigger& x) { return x.m_nObjectId == id; })) {
    // Going through the parent table sets tableId, so the trigger's property depends on that table
    // having been created.
    PropertyOwner o = OfTable(db, tr->m_nParentId);
    o.level2Type = "TRIGGER";
    o.level2Name = tr->m_strName;
    return o;
  }
  if (const StructView* v = FindIn(db.catalog.m_listViews, [&](const StructView& x) { return x.m_nObjectId == id; })) {
    PropertyOwner o;
    // The view flag picks the positional form of the statement. Unlike for a table, no tableId is
    // set.
    o.found = o.view = true;
    o.schema = SchemaNameOf(db.catalog.m_listSchemaNames, v->m_nSchemaId);
    o.level1Type = "VIEW";
    o.level1Name = v->m_strName;
    // Minor id 0 addresses the view itself; other ids are looked up in the view column list by
    // object and member id together.
    if (p.m_nMinorId != 0)
      if (const StructMemberName* col = Member(db.catalog.m_listViewColumns, id, p.m_nMinorId)) {
        o.level2Type = "COLUMN";
        o.level2Name = col->m_strName;
      }
    return o;
  }
  if (PropertyOwner o = routine(db.catalog.m_listProcedures, "PROCEDURE"); o.found) return o;
  // Keys and constraints differ here only in the list that holds them: each is addressed as a
  // CONSTRAINT under its parent table.
  if (auto* k = FindIn(db.catalog.m_listPrimaryKeyObjects, [&](const auto& x) { return x.m_nObjectId == id; }))
    return Constraint(db, k->m_nParentId, k->m_strName);
  if (auto* k = FindIn(db.catalog.m_listUniqueKeyObjects, [&](const auto& x) { return x.m_nObjectId == id; }))
    return Constraint(db, k->m_nParentId, k->m_strName);
  if (auto* k = FindIn(db.catalog.m_arrCheckConstraints, [&](const auto& x) { return x.m_nObjectId == id; }))
    return Constraint(db, k->m_nParentId, k->m_strName);
  if (auto* k = FindIn(db.catalog.m_arrFkey2005, [&](const auto& x) { return x.m_nObjectId == id; }))
    return Constraint(db, k->m_nParentId, k->m_strName);
  if (const StructDefault* d = FindIn(db.catalog.m_listDefaults, [&](const StructDefault& x) { return x.m_nObjectId == id; })) {
    // A default with a parent is a constraint of that table; one without stands alone and is named
    // directly under its schema.
    if (d->m_nParentId != 0) return Constraint(db, d->m_nParentId, d->m_strName);
    PropertyOwner o;
    o.found = true;
    o.schema = SchemaNameOf(db.catalog.m_listSchemaNames, d->m_nSchemaId);
    o.level1Type = "DEFAULT";
    o.level1Name = d->m_strName;
    return o;
  }
  return PropertyOwner();
}

PropertyOwner OfParameter(const OpenedDatabase& db, const StructExtProperty& p) {
  // Functions and procedures keep their parameters in separate lists, so each call pairs a routine
  // list with its own parameter list.
  auto routine = [&](const std::vector<StructProcedure>& list, const std::vector<StructMemberName>& params,
                     const char* type) -> PropertyOwner {
    PropertyOwner o;
    const StructProcedure* r = FindIn(list, [&](const StructProcedure& x) { return x.m_nObjectId == p.m_nMajorId; });
    if (r == nullptr) return o;
    o.found = true;
    o.schema = r->m_strSchemaName;
    o.level1Type = type;
    o.level1Name = r->m_strName;
    o.level2Type = "PARAMETER";
    if (const StructMemberName* m = Member(params, p.m_nMajorId, p.m_nMinorId)) o.level2Name = m->m_strName;
    return o;
  };
  if (PropertyOwner o = routine(db.catalog.m_listFunctions, db.catalog.m_listFunctionParams, "FUNCTION"); o.found) return o;
  return routine(db.catalog.m_listProcedures, db.catalog.m_listProcedureParams, "PROCEDURE");
}

PropertyOwner OfIndex(const OpenedDatabase& db, const StructExtProperty& p) {
  const StructMemberName* named = Member(db.catalog.m_listIndexNames, p.m_nMajorId, p.m_nMinorId);
  if (const StructTable* t = db.catalog.FindTableById(p.m_nMajorId)) {
    PropertyOwner o = OfTable(db, p.m_nMajorId);
    std::string name;
    // The names list has precedence; the table's own indexes are a fallback that views lack.
    if (named != nullptr) {
      name = named->m_strName;
    } else if (const structIndex* x = FindIn(t->m_listIndexes, [&](const structIndex& i) { return i.m_nIndexId == uint32_t(p.m_nMinorId); })) {
      name = x->m_strIndexName;
    } else {
      return o;
    }
    o.level2Type = "INDEX";
    o.level2Name = name;
    return o;
  }
  if (const StructView* v = FindIn(db.catalog.m_listViews, [&](const StructView& x) { return x.m_nObjectId == p.m_nMajorId; })) {
    PropertyOwner o;
    o.found = o.view = true;
    o.schema = SchemaNameOf(db.catalog.m_listSchemaNames, v->m_nSchemaId);
    o.level1Type = "VIEW";
    o.level1Name = v->m_strName;
    if (named != nullptr) {
      o.level2Type = "INDEX";
      o.level2Name = named->m_strName;
    }
    return o;
  }
  return PropertyOwner();
}

}  // namespace

PropertyOwner FindPropertyOwner(const OpenedDatabase& db, const StructExtProperty& p) {
  switch (p.m_nClass) {
    case 1: return OfObject(db, p);
    case 2: return OfParameter(db, p);
    case 3: {
      PropertyOwner o;
      if (const StructIdName* s = FindIn(db.catalog.m_listSchemaNames, [&](const StructIdName& x) { return uint32_t(x.m_nId) == uint32_t(p.m_nMajorId); })) {
        // No level 1 is set: the property belongs to the schema, and the statement ends after its
        // name.
        o.found = true;
        o.schema = s->m_strName;
      }
      return o;
    }
    case 6: {
      PropertyOwner o;
      if (const StructUserType* t = FindIn(db.catalog.m_listUserTypes, [&](const StructUserType& x) { return x.m_nTypeKey == uint32_t(p.m_nMajorId); })) {
        o.found = true;
        o.schema = SchemaNameOf(db.catalog.m_listSchemaNames, uint16_t(t->m_nTypeSchemaId));
        o.level1Type = "TYPE";
        o.level1Name = t->m_strTypeName;
      }
      return o;
    }
    case 7: return OfIndex(db, p);
    // The owner is not found for any other class, so the property ends in the log line rather than
    // in a statement.
    default: return PropertyOwner();
  }
}

std::string ExtendedPropertyStatement(const StructExtProperty& p, const PropertyOwner& o) {
  std::string s;
  if (o.view) {
    // Positional arguments: a missing value must still hold its place.
    s = "EXEC sp_addextendedproperty " + Literal(p.m_strName);
    s += "," + (p.m_bValueIsNull ? std::string("NULL") : Literal(p.m_strValue));
    s += ",N'SCHEMA'," + Literal(o.schema);
    s += ",N'VIEW'," + Literal(o.level1Name);
    // The type words are fixed names set in the lookups above, so they go between quotes as they
    // are, while names pass through Literal.
    if (!o.level2Type.empty()) s += ",N'" + o.level2Type + "'," + Literal(o.level2Name);
    return s;
  }
  // Named arguments let a NULL value be left out, and each level is added only when it has a type:
  // a schema gives level 0, a table level 1 as well, a column all three.
  s = "EXEC sys.sp_addextendedproperty @name=" + Literal(p.m_strName);
  if (!p.m_bValueIsNull) s += ",@value=" + Literal(p.m_strValue);
  s += ",@level0type=N'SCHEMA',@level0name=" + Literal(o.schema);
  if (!o.level1Type.empty()) s += ",@level1type=N'" + o.level1Type + "',@level1name=" + Literal(o.level1Name);
  if (!o.level2Type.empty()) s += ",@level2type=N'" + o.level2Type + "',@level2name=" + Literal(o.level2Name);
  return s;
}

void WriteExtendedProperties(const OpenedDatabase& db, SaveTarget& target) {
  PassProgress progress(db, db.catalog.ExtPropertyCount());
  std::vector<std::string> orphans;
  for (const auto& p : db.catalog.m_listExtProperties) {
    PropertyOwner o = FindPropertyOwner(db, p);
    if (!o.found) {
      // Gives, for example, "Note (class 1, id 77/2)", major id before minor id. A property whose
      // table was not created is not collected here.
      orphans.push_back(p.m_strName + " (class " + std::to_string(p.m_nClass) + ", id " + std::to_string(p.m_nMajorId) +
                        "/" + std::to_string(p.m_nMinorId) + ")");
    } else if (o.tableId == 0 || target.tally.IsTableCreated(o.tableId)) {
      // A schema owner has no level 1 name, so the schema is named in its place.
      const std::string what = "extended property " + Literal(p.m_strName) + " of " +
                               (o.level1Name.empty() ? "schema " + BracketName(o.schema) : BracketName(o.level1Name));
      RunTargetStatement(target, ExtendedPropertyStatement(p, o), what);
    }
    // Counted for written, skipped and orphaned properties alike.
    progress.Step();
  }
  progress.Finish();
  if (!orphans.empty()) {
    std::string line = "Extended properties not written, their objects are not in the catalog : ";
    for (size_t i = 0; i < orphans.size(); ++i) line += (i ? ", " : "") + orphans[i];
    db.reporter.AddLogLine(line, false);
  }
}

}  // namespace mq
