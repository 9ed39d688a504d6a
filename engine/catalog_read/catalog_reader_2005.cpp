// ReadCatalog2005: the object rows (system table 34) of a 2005-or-later database,
// sorted by their two-character type code into the engine's catalog lists.
#include <unordered_map>
#include <unordered_set>

#include "engine/catalog_read/allocation_units.h"
#include "engine/catalog_read/catalog_2005.h"
#include "engine/catalog_read/column_rows.h"
#include "engine/catalog_read/lost_tables.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/field_faults.h"
#include "engine/system_rows/object_row_2005.h"

namespace mq {
namespace {

// Compared without regard to case. A table in one of these schemas is named dbo.x unless that name
// is already taken by another table.
constexpr const char* kBuiltInSchemas[] = {
    "PRIMARY", "db_accessadmin", "db_backupoperator", "db_datareader", "db_datawriter",
    "db_ddladmin", "db_denydatareader", "db_denydatawriter", "db_owner", "db_securityadmin",
    "dbo", "guest", "INFORMATION_SCHEMA", "sys"};
// Matched by the bare name, whatever the schema. These tables leave no trace in the counters,
// unlike the procedures below, which are left out of the list but still counted.
constexpr const char* kSkippedTables[] = {"dtproperties", "sysdiagrams", "trace_xe_action_map", "trace_xe_event_map"};
constexpr const char* kSkippedProcedures[] = {"sp_upgraddiagrams", "sp_helpdiagrams", "sp_helpdiagramdefinition",
                                              "sp_creatediagram", "sp_renamediagram", "sp_dropdiagram",
                                              "sp_alterdiagram"};

// The length is deduced from the array, so a list can grow without a second number to keep in
// step.
template <size_t N>
bool InList(const std::string& name, const char* const (&list)[N]) {
  for (const char* s : list)
    if (EqualsNoCase(name, s)) return true;
  return false;
}

// Changes A to Z and nothing else: names that differ in the case of an accented letter still count
// as different.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Tables of built-in schemas are named dbo.x; when that would give two tables the
// same name, the table keeps its own schema.
void ResolveFoldedTableNames(Catalog& catalog, const std::vector<std::pair<StructTable*, std::string>>& folded) {
  std::unordered_map<std::string, int> names;
  // Counts every table, not just the folded ones, since a folded name may clash with a real dbo
  // table.
  for (const auto& t : catalog.m_listTables) ++names[LowerAscii(t->m_strTableName)];
  for (const auto& [table, realSchema] : folded) {
    // With dbo.Orders and a folded guest.Orders the count for dbo.orders is 2, so the folded one
    // gets its own schema back. A count of 1 means the dbo name is free to keep.
    if (names[LowerAscii(table->m_strTableName)] < 2) continue;
    // Lowering the count lets the last of several folded tables keep dbo: for guest.X and
    // db_owner.X with no dbo.X, the first becomes guest.X and the second stays dbo.X.
    --names[LowerAscii(table->m_strTableName)];
    // A folded name starts with "dbo.", so the first dot is the separator and a dot inside the
    // table's own name survives: dbo.a.b gives a.b.
    size_t dot = table->m_strTableName.find('.');
    std::string object = table->m_strTableName.substr(dot + 1);
    table->m_strSchemaName = realSchema;
    table->m_strTableName = realSchema + "." + object;
    ++names[LowerAscii(table->m_strTableName)];
  }
}

// Synonyms and sequences share this shape. It is filled by position, so the order must follow the
// fields of StructSchemaObject.
StructSchemaObject SchemaObject(const ObjectRow2005& o) {
  return {o.name, o.objectId, o.schemaId, o.parentId, int32_t(o.property), int32_t(o.status)};
}

}  // namespace

// An empty name counts as built in, so its table becomes dbo.x; the reader does not put it among
// the folded ones, as there is no schema name to give back.
bool IsBuiltInSchemaName(const std::string& name) { return name.empty() || InList(name, kBuiltInSchemas); }

// Sorts each object row into its list and returns 1 when a kind that counts was met. Foreign keys,
// check constraints, primary and unique keys and unlisted kinds do not count, and a walk that did
// not finish gives 0 whatever was found.
int ReadObjectRows2005(DatabaseFiles& files, const PageList& objectPages, ObjectRowIds& objectRows, Catalog& catalog) {
  int found = 0;
  // Tables renamed to dbo, each with its real schema. The pointers must stay valid while later
  // rows add more tables.
  std::vector<std::pair<StructTable*, std::string>> folded;

  bool finished = WalkCatalogPages(files, objectPages, [&](const CatalogRecord& rec) {
    ObjectRow2005 o;
    const Status st = DecodeObjectRow2005(rec.bytes, &o);
    if (!st.ok()) {
      // The true says that keys are listed from object rows here, so a damaged key row counts as a
      // lost definition, which it does not in the 2000 reader.
      if (!st.IsNotFound())
        ReportDamagedObjectRow(files, rec, o.objectId, o.kind, st.message(), true, objectRows, catalog,
                               o.typeCodeUnknown);
      return RowVerdict::kCounted;
    }
    // A name no name can be: a table's is read as it decodes (its rows matter more than its
    // name); any other object is not created.
    if (std::string fault = NameFault(o.nameUnits); !fault.empty()) {
      ReportDamagedObjectRow(files, rec, o.objectId, o.kind,
                             "the object row of id " + std::to_string(o.objectId) + ": " + fault, true, objectRows,
                             catalog);
      if (o.kind != ObjectRowKind::kUserTable) return RowVerdict::kCounted;
    }
    // Noted before the filters below, so the columns of a table left out, such as sysdiagrams, are
    // not reported as having no owner.
    objectRows.all.insert(o.objectId);
    if (!rec.onFreePage) objectRows.live.insert(o.objectId);
    // An old copy's object feeds no definition but its table's, whose copies are weighed.
    if (rec.onFreePage && o.kind != ObjectRowKind::kUserTable) return RowVerdict::kCounted;
    // System objects that a 2012 database lists among its own (negative ids, status
    // exactly 1: shipped with the server) are not the database's objects.
    if (o.objectId < 0 && o.status == 1) return RowVerdict::kCounted;
    switch (o.kind) {
      case ObjectRowKind::kUserTable: {
        if (InList(o.name, kSkippedTables)) return RowVerdict::kCounted;
        // Set before the schema is looked up: a table that is reported for lack of a schema still
        // makes the answer 1.
        found = 1;
        const std::string* schema = catalog.FindSchemaName(o.schemaId);
        if (!schema) {
          ReportTableWithoutSchema(files, o.name, o.objectId, o.schemaId, catalog);
          return RowVerdict::kCounted;
        }
        StructTable& t = catalog.AddTable();
        bool builtIn = IsBuiltInSchemaName(*schema);
        t.m_strSchemaName = builtIn ? "dbo" : *schema;
        t.m_nTableId = o.objectId;
        t.m_nSchemaId = o.schemaId;
        t.m_strTableName = t.m_strSchemaName + "." + o.name;
        t.m_nColumnCount = 0;
        // A table of dbo itself or of an empty schema name has no other name to fall back on, so
        // it is not remembered.
        if (builtIn && !schema->empty() && !EqualsNoCase(*schema, "dbo")) folded.emplace_back(&t, *schema);
        break;
      }
      case ObjectRowKind::kProcedure: {
        found = 1;
        if (InList(o.name, kSkippedProcedures)) {
          // ProcedureCount includes this number, so the total covers a procedure that is in no
          // list.
          ++catalog.m_nUnlistedProcedures;
          return RowVerdict::kCounted;
        }
        const std::string* schema = catalog.FindSchemaName(o.schemaId);
        // An unknown schema leaves the schema name empty and keeps the procedure, where a table
        // would be dropped.
        catalog.m_listProcedures.push_back({o.name, schema ? *schema : std::string(), o.objectId});
        break;
      }
      case ObjectRowKind::kTrigger:
        found = 1;
        // This byte is bits 16 to 23 of the status: 0x00050000 gives 5.
        catalog.m_listTriggers.push_back({o.name, o.objectId, o.parentId, o.StatusByte15()});
        break;
      case ObjectRowKind::kForeignKey: {
        Fkey2005 fk;
        fk.m_strName = o.name;
        fk.m_nObjectId = o.objectId;
        // This byte is bits 8 to 15 of the status: 0x0300 gives 3.
        fk.m_nStatus = o.StatusByte14();
        fk.m_nValue1 = int32_t(o.status);
        fk.m_nValue2 = o.parentId;
        fk.m_nParentId = o.parentId;
        catalog.m_arrFkey2005.push_back(std::move(fk));
        break;
      }
      case ObjectRowKind::kCheckConstraint:
        catalog.m_arrCheckConstraints.push_back({o.name, o.objectId, o.parentId, o.StatusByte14()});
        break;
      case ObjectRowKind::kFunction: {
        found = 1;
        if (EqualsNoCase(o.name, "fn_diagramobjects")) {
          ++catalog.m_nUnlistedFunctions;
          return RowVerdict::kCounted;
        }
        const std::string* schema = catalog.FindSchemaName(o.schemaId);
        catalog.m_listFunctions.push_back({o.name, schema ? *schema : std::string(), o.objectId});
        break;
      }
      case ObjectRowKind::kDefault: {
        found = 1;
        StructDefault d;
        d.m_strName = o.name;
        d.m_nObjectId = o.objectId;
        d.m_nSchemaId = o.schemaId;
        d.m_nParentId = o.parentId;
        d.m_nProperty = uint16_t(o.property & 0xFFFF);
        // Bits 16 to 31 of the status, put together from two bytes: 0x00020000 gives 2 and
        // 0x01000000 gives 0x100.
        d.m_nStatus = uint16_t(o.StatusByte15() | (o.StatusByte16() << 8));
        catalog.m_listDefaults.push_back(std::move(d));
        // Such a default stays in the list, but DefaultCount leaves it out.
        if (o.StatusByte15() == 2) ++catalog.m_nUncountedDefaults;
        break;
      }
      case ObjectRowKind::kRule: {
        found = 1;
        StructRule r;
        r.m_strName = o.name;
        r.m_nObjectId = o.objectId;
        catalog.m_listRules.push_back(std::move(r));
        break;
      }
      case ObjectRowKind::kView:
        // Here a status of exactly 1 is enough, whatever the sign of the id; the check before the
        // switch also asks for a negative id.
        if (o.status == 1) return RowVerdict::kCounted;
        found = 1;
        catalog.m_listViews.push_back({o.name, o.objectId, o.schemaId});
        break;
      case ObjectRowKind::kSynonym:
        found = 1;
        catalog.m_listSynonyms.push_back(SchemaObject(o));
        break;
      case ObjectRowKind::kSequence:
        found = 1;
        catalog.m_listSequences.push_back(SchemaObject(o));
        break;
      // The key objects are listed without touching found. The two key structures take name and
      // schema id in opposite order, so their initializers cannot be copied from one to the other.
      case ObjectRowKind::kPrimaryKey:
        catalog.m_listPrimaryKeyObjects.push_back({o.objectId, o.parentId, o.name, o.schemaId});
        break;
      case ObjectRowKind::kUniqueKey:
        catalog.m_listUniqueKeyObjects.push_back({o.objectId, o.parentId, o.schemaId, o.name});
        break;
      case ObjectRowKind::kUnlisted:
        break;
    }
    return RowVerdict::kCounted;
  }, WithFreePages());
  // A stopped walk leaves the tables met so far in the catalog under their folded names, and the
  // answer is 0.
  if (!finished) return 0;
  // Clashes can be judged only now, since the dbo table a folded name collides with may come in a
  // later row.
  ResolveFoldedTableNames(catalog, folded);
  return found;
}

}  // namespace mq
