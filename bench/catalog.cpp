// mdfbench catalog FILE [--version-answer NAME]: the catalog that a scan reads from a data file, as JSON:
// tables with columns, keys, indexes and storage; the other objects with their
// definition texts; schemas, principals, extended properties, user types; the
// object counters and the log of the scan.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_command.h"
#include "definitions/module_writer.h"
#include "engine/catalog_read/catalog_2005.h"
#include "engine/files/database_files.h"
#include "tasks/scan_task.h"
#include "values/collation.h"

namespace mq::bench {
namespace {

// Takes the place of the window during the scan: it collects the log for the JSON and answers the
// version question from the command line.
class LogReporter : public NullReporter {
 public:
  bool AskVersion(DatabaseVersion& v) override { return version.Ask(v); }
  void AddLogLine(const std::string& text, bool continueLine) override {
    // A continuation is joined to the line before it; with no line yet, it starts one.
    if (continueLine && !lines.empty()) lines.back() += text;
    else lines.push_back(text);
  }
  std::vector<std::string> lines;
  BenchVersionAnswer version;
};

// Q, N and B turn a string, a number and a bool into JSON text. Strings must go through Q, which
// adds the quotes and escapes.
std::string Q(const std::string& s) { return JsonString(s); }
std::string N(long long v) { return std::to_string(v); }
std::string B(bool v) { return v ? "true" : "false"; }

// f must return finished JSON for one item, since its result is inserted as it stands. Two items
// give "[a, b]" and an empty vector gives "[]".
template <typename T, typename F>
std::string Array(const std::vector<T>& items, F f) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + f(items[i]);
  return out + "]";
}

std::string ModuleText(const DatabaseFiles& files, int32_t id) { return BuildModuleText(files.catalog().m_listModuleTexts, id); }

// The stored definition of an object whose text the scan does not collect (triggers,
// constraints, defaults, rules): looked up in the definition texts.
std::string StoredDefinition(DatabaseFiles& files, int32_t id) {
  // The texts gathered by the scan come first; the database is read only when they have nothing
  // for the id. If that finds nothing either, the definition is an empty string.
  std::string text = ModuleText(files, id);
  return text.empty() ? ReadModuleDefinitionText(OpenedDatabase(files), id, 0) : text;
}

// A key may name a column that the table's list does not hold. It then shows as "#" and the id,
// such as "#7", so the key column stays visible in the output.
std::string ColumnName(StructTable& t, uint32_t id) {
  StructColumn* c = t.FindColumn(uint16_t(id));
  return c ? c->m_strColumnName : "#" + std::to_string(id);
}

// Shared by indexes and unique keys. The columns keep the order of the list, which the JSON array
// preserves.
std::string KeyColumns(StructTable& t, const std::vector<structColindex>& cols) {
  return Array(cols, [&](const structColindex& c) {
    return "{\"name\": " + Q(ColumnName(t, c.m_nKeyColumnId)) + ", \"descending\": " + B(c.m_bDescending) +
           ", \"included\": " + B(c.m_bIncluded) + "}";
  });
}

// Builds one table's object piece by piece. Each piece after the first starts with its own comma,
// so pieces can be added or moved without touching their neighbours.
std::string TableJson(DatabaseFiles& files, StructTable& t) {
  std::string j = "{\"name\": " + Q(t.m_strTableName) + ", \"object_id\": " + N(t.m_nTableId);
  // Some column values are derived. Bit 0 of the status means not nullable, so status 9 gives
  // "nullable": false and status 8 gives true. The user type id comes from a different field for a
  // CATALOG_2000 catalog than for the later kind. An empty seed makes "identity" null, and
  // collation id 0 makes "collation" null without asking for a name.
  j += ", \"columns\": " + Array(t.m_listColumns, [&](const StructColumn& c) {
    return "{\"name\": " + Q(c.m_strColumnName) + ", \"column_id\": " + N(c.m_nColumnId) +
           ", \"type_text\": " + Q(c.m_strTypeDefinition) + ", \"type_id\": " + N(c.m_nSystemTypeId) +
           ", \"user_type_id\": " + N(files.app().m_version.catalogKind == CATALOG_2000 ? c.m_nUserTypeKey : c.m_nUserTypeId2005) +
           ", \"max_length\": " + N(c.m_nMaxLength) + ", \"precision\": " + N(c.m_nPrecision) +
           ", \"scale\": " + N(c.m_nScale) + ", \"nullable\": " + B(!(c.m_nColumnStatus & 1)) +
           ", \"identity\": " +
           (c.m_strIdentitySeed.empty() ? std::string("null")
                                        : "{\"seed\": " + Q(c.m_strIdentitySeed) + ", \"increment\": " +
                                              Q(c.m_strIdentityIncrement) + "}") +
           ", \"computed\": " + B(c.m_bIsComputed) + ", \"sparse\": " + B(c.m_bIsSparse) +
           ", \"collation\": " + (c.m_nCollationId ? Q(CollationName(c.m_nCollationId)) : "null") +
           ", \"leaf_offset\": " + N(c.m_nLeafOffset) + "}";
  });
  // The key columns sit in one of two arrays depending on the catalog. The 2005 array wins when it
  // has entries, otherwise the 2000 one is used; the name below is chosen by the same rule but on
  // its own.
  const auto& pk = t.m_arrPrimaryKey2005.empty() ? t.m_arrPrimaryKey2000 : t.m_arrPrimaryKey2005;
  std::string pkName = t.m_strPrimaryKeyName2005.empty() ? t.m_strPrimaryKeyName : t.m_strPrimaryKeyName2005;
  // Null needs both the columns and the name to be missing. A key with a name but no columns is
  // still written, with an empty "columns" array, so a partly read key can be told from none.
  if (pk.empty() && pkName.empty()) {
    j += ", \"primary_key\": null";
  } else {
    j += ", \"primary_key\": {\"name\": " + Q(pkName) + ", \"clustered\": " + B(t.m_bClusteredPrimaryKey) +
         ", \"columns\": " + Array(pk, [&](const StructPk& p) {
           return "{\"name\": " + Q(ColumnName(t, p.m_nKeyColumnId)) + ", \"descending\": " + B(p.m_bDescending) + "}";
         }) + "}";
  }
  j += ", \"indexes\": " + Array(t.m_listIndexes, [&](const structIndex& ix) {
    return "{\"name\": " + Q(ix.m_strIndexName) + ", \"index_id\": " + N(ix.m_nIndexId) + ", \"unique\": " +
           B(ix.m_bUnique) + ", \"clustered\": " + B(ix.m_bClustered) + ", \"ignore_dup_key\": " +
           B(ix.m_bIgnoreDupKey) + ", \"fill_factor\": " + N(ix.m_nFillFactor) + ", \"columns\": " +
           KeyColumns(t, ix.m_arrIndexColumns) + "}";
  });
  j += ", \"unique_keys\": " + Array(t.m_listUniqueKeys, [&](const structUniqueKey& u) {
    return "{\"name\": " + Q(u.m_strConstraintName) + ", \"clustered\": " + B(u.m_bClustered) + ", \"columns\": " +
           KeyColumns(t, u.m_arrKeyColumns) + "}";
  });
  // The kind is a single character stored as a char, where 0 stands for none. 0 gives an empty
  // string and 'P' gives "P"; without the test, a zero character would go into the text.
  j += ", \"xml_indexes\": " + Array(t.m_arrXmlKeys, [&](const StructXmlkey& x) {
    return "{\"name\": " + Q(x.m_strIndexName) + ", \"column\": " + Q(ColumnName(t, x.m_nKeyColumnId)) +
           ", \"kind\": " + Q(x.m_chSecondaryType ? std::string(1, x.m_chSecondaryType) : std::string()) + "}";
  });
  // The IAM pages are given as a count, not as a list. This "identity" is the table's own flag and
  // is separate from the seed and increment shown with a column.
  j += ", \"compression\": " + N(t.m_nCompressionLevel) + ", \"used_pages\": " + N(t.m_nUsedPages) +
       ", \"iam_pages\": " + N(int64_t(t.m_arrIamPages.size())) + ", \"identity\": " + B(t.m_bHasIdentity) + "}";
  return j;
}

// args is a copy because Take removes the option from it. The exit code is 2 for arguments the
// command does not take, 1 when the file does not open or the scan does not end in kOk, and 0
// otherwise.
int Catalog(std::vector<std::string> args) {
  LogReporter rep;
  // Must come before the count of arguments: FILE --version-answer NAME has three, and one is left
  // once the option is taken out.
  if (!rep.version.Take(args)) return 2;
  if (args.size() != 1 || IsOption(args[0])) return UsageError("catalog");
  const std::string& path = args[0];
  if (!DataFileOpens(path)) return 1;
  // The command plans no output files, so the list is empty and the check covers standard output
  // alone, which may be redirected into one of the data files.
  if (!OutputsApart(DatabaseFilePaths({path}), {})) return UsageError("catalog");
  AppState app;
  app.m_strFilePath = path;
  // The folder keeps its final slash: "/data/x.mdf" gives "/data/" and "x.mdf". A bare "x.mdf"
  // gives "./", so a file name can be appended to the folder in both cases.
  size_t slash = path.find_last_of('/');
  app.m_strFileName = slash == std::string::npos ? path : path.substr(slash + 1);
  app.m_strFileFolder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  // Works on app and rep by reference. They are declared before it and so are destroyed after it.
  DatabaseFiles e(app, rep);
  // Replaces the store's pause between retries with an empty function, so a run does not spend
  // time waiting there.
  e.store().SetRetryPause([] {});
  // RunScan needs a place for the statements it composes; they are not part of this command's
  // output.
  ScanStatements composed;
  tasks::ScanResult r = tasks::RunScan(e, composed);
  // The hint goes to stderr so that standard output holds nothing but the JSON document.
  if (const std::string asked = rep.version.Unanswered(path, app); !asked.empty())
    std::fprintf(stderr, "%s\n", asked.c_str());
  // The last name is the fallback, so a result value added to ScanResult would also show as
  // "catalog_not_read" until it gets a branch here.
  const char* result = r == tasks::ScanResult::kOk ? "ok" : r == tasks::ScanResult::kOpenFailed ? "open_failed"
                       : r == tasks::ScanResult::kStopped ? "stopped" : "catalog_not_read";
  // From here the document is written whatever the result was. A scan that stopped or failed still
  // shows its version, log and whatever the catalog holds, and the "result" field tells how far to
  // rely on it.
  std::string j = "{\"file\": " + Q(path) + ", \"result\": " + Q(result);
  j += ", \"version\": [" + N(app.m_version.current) + ", " + N(app.m_version.creation) + "]";
  j += ", \"catalog_kind\": " + N(app.m_version.catalogKind);
  j += ", \"tables\": [";
  // Written out instead of using Array, which would put the tables on one line: here each starts
  // on a line of its own. The list holds pointers, hence the dereference.
  for (size_t i = 0; i < e.catalog().m_listTables.size(); ++i) j += (i ? ",\n  " : "\n  ") + TableJson(e, *e.catalog().m_listTables[i]);
  j += "]";
  // Serves procedures and functions alike. It gives the schema by name, while views, sequences and
  // synonyms give its id, which can be looked up in "schemas".
  auto module = [&](const StructProcedure& p) {
    return "{\"name\": " + Q(p.m_strName) + ", \"schema\": " + Q(p.m_strSchemaName) + ", \"object_id\": " +
           N(p.m_nObjectId) + ", \"definition\": " + Q(ModuleText(e, p.m_nObjectId)) + "}";
  };
  j += ",\n\"views\": " + Array(e.catalog().m_listViews, [&](const StructView& v) {
    return "{\"name\": " + Q(v.m_strName) + ", \"object_id\": " + N(v.m_nObjectId) + ", \"schema_id\": " +
           N(v.m_nSchemaId) + ", \"definition\": " + Q(ModuleText(e, v.m_nObjectId)) + "}";
  });
  j += ",\n\"procedures\": " + Array(e.catalog().m_listProcedures, module);
  j += ",\n\"functions\": " + Array(e.catalog().m_listFunctions, module);
  // Triggers, defaults, rules and check constraints use StoredDefinition, as their text may have
  // to be read from the database; modules and views are content with what the scan gathered.
  j += ",\n\"triggers\": " + Array(e.catalog().m_listTriggers, [&](const StructTrigger& t) {
    return "{\"name\": " + Q(t.m_strName) + ", \"object_id\": " + N(t.m_nObjectId) + ", \"parent_id\": " +
           N(t.m_nParentId) + ", \"definition\": " + Q(StoredDefinition(e, t.m_nObjectId)) + "}";
  });
  // Bindings are reported as a number, not listed one by one; the same holds for rules.
  j += ",\n\"defaults\": " + Array(e.catalog().m_listDefaults, [&](const StructDefault& d) {
    return "{\"name\": " + Q(d.m_strName) + ", \"object_id\": " + N(d.m_nObjectId) + ", \"parent_id\": " +
           N(d.m_nParentId) + ", \"bindings\": " + N(int64_t(d.m_listBindings.size())) +
           ", \"definition\": " + Q(StoredDefinition(e, d.m_nObjectId)) + "}";
  });
  j += ",\n\"rules\": " + Array(e.catalog().m_listRules, [&](const StructRule& r2) {
    return "{\"name\": " + Q(r2.m_strName) + ", \"object_id\": " + N(r2.m_nObjectId) + ", \"bindings\": " +
           N(int64_t(r2.m_listBindings.size())) + ", \"definition\": " + Q(StoredDefinition(e, r2.m_nObjectId)) + "}";
  });
  j += ",\n\"check_constraints\": " + Array(e.catalog().m_arrCheckConstraints, [&](const structCheckCons& c) {
    return "{\"name\": " + Q(c.m_strName) + ", \"object_id\": " + N(c.m_nObjectId) + ", \"parent_id\": " +
           N(c.m_nParentId) + ", \"definition\": " + Q(StoredDefinition(e, c.m_nObjectId)) + "}";
  });
  // Takes plain values rather than a struct because the two catalog kinds keep their keys in
  // unrelated types.
  auto foreignKey = [&](const std::string& name, int32_t id, int32_t parent) {
    return "{\"name\": " + Q(name) + ", \"object_id\": " + N(id) + ", \"parent_id\": " + N(parent) + "}";
  };
  // Both catalog kinds list their foreign keys alike (a 7.0/2000 key keeps its table in m_nValue1).
  j += ",\n\"foreign_keys\": " +
       (app.m_version.catalogKind == CATALOG_2000
            ? Array(e.catalog().m_arrForeignKeys2000,
                    [&](const structFkey& f) { return foreignKey(f.m_strName, f.m_nObjectId, f.m_nValue1); })
            : Array(e.catalog().m_arrFkey2005,
                    [&](const Fkey2005& f) { return foreignKey(f.m_strName, f.m_nObjectId, f.m_nParentId); }));
  // Serves sequences and synonyms: the details are found by object id in two separate lists. An
  // object without a match keeps its three basic fields. extra is assigned, not appended, so with
  // several matches the last one counts.
  auto schemaObject = [&](const StructSchemaObject& s) {
    std::string extra;
    for (const auto& d : e.catalog().m_listSequenceDefs)
      if (d.m_nObjectId == s.m_nObjectId)
        extra = ", \"type_id\": " + N(d.m_nSystemTypeId) + ", \"start\": " + Q(d.m_strStartSign + N(d.m_nStart)) +
                ", \"increment\": " + Q(d.m_strIncrementSign + N(d.m_nIncrement)) + ", \"minimum\": " +
                Q(d.m_strMinimumSign + N(d.m_nMinimum)) + ", \"maximum\": " + Q(d.m_strMaximumSign + N(d.m_nMaximum));
    for (const auto& d : e.catalog().m_listSynonymDefs)
      if (d.m_nObjectId == s.m_nObjectId) extra = ", \"base_object\": " + Q(d.m_strBaseObject);
    return "{\"name\": " + Q(s.m_strName) + ", \"object_id\": " + N(s.m_nObjectId) + ", \"schema_id\": " +
           N(s.m_nSchemaId) + extra + "}";
  };
  j += ",\n\"sequences\": " + Array(e.catalog().m_listSequences, schemaObject);
  j += ",\n\"synonyms\": " + Array(e.catalog().m_listSynonyms, schemaObject);
  auto idName = [&](const StructIdName& s) { return "{\"id\": " + N(s.m_nId) + ", \"name\": " + Q(s.m_strName) + "}"; };
  j += ",\n\"schemas\": " + Array(e.catalog().m_listSchemaNames, idName);
  j += ",\n\"principals\": " + Array(e.catalog().m_listPrincipalNames, idName);
  // A null value is written as null and an empty one as "", so the two stay distinct.
  j += ",\n\"extended_properties\": " + Array(e.catalog().m_listExtProperties, [&](const StructExtProperty& p) {
    return "{\"class\": " + N(p.m_nClass) + ", \"major_id\": " + N(p.m_nMajorId) + ", \"minor_id\": " +
           N(p.m_nMinorId) + ", \"name\": " + Q(p.m_strName) + ", \"value\": " +
           (p.m_bValueIsNull ? std::string("null") : Q(p.m_strValue)) + "}";
  });
  j += ",\n\"user_types\": " + Array(e.catalog().m_listUserTypes, [&](const StructUserType& u) {
    return "{\"name\": " + Q(u.m_strTypeName) + ", \"type_id\": " + N(u.m_nTypeKey) + ", \"schema_id\": " +
           N(u.m_nTypeSchemaId) + ", \"default_id\": " + N(u.m_nDefaultObjectId) + ", \"rule_id\": " + N(u.m_nRuleObjectId) + "}";
  });
  // The counts come from the catalog's own counters and not from the sizes of the arrays above, so
  // a difference between the two can be seen in the output.
  j += ",\n\"counters\": {\"tables\": " + N(e.catalog().TableCount()) + ", \"views\": " + N(e.catalog().ViewCount()) +
       ", \"procedures\": " + N(e.catalog().ProcedureCount()) + ", \"functions\": " + N(e.catalog().FunctionCount()) +
       ", \"triggers\": " + N(e.catalog().TriggerCount()) + ", \"defaults\": " + N(e.catalog().DefaultCount()) +
       ", \"rules\": " + N(e.catalog().RuleCount()) + ", \"sequences\": " + N(e.catalog().SequenceCount()) +
       ", \"synonyms\": " + N(e.catalog().SynonymCount()) + ", \"extended_properties\": " + N(e.catalog().ExtPropertyCount()) +
       ", \"damage_reports\": " + N(e.damageReports()) + "}";
  // Comes after the definition lookups, so a line logged during those reads is included as well.
  j += ",\n\"log\": " + Array(rep.lines, [](const std::string& s) { return Q(s); });
  j += "}\n";
  // The document is written in one call once complete. fputs stops at a zero byte, so the text
  // relies on JsonString escaping control characters.
  std::fputs(j.c_str(), stdout);
  return r == tasks::ScanResult::kOk ? 0 : 1;
}

// Creates a static Registrar, which adds the command before main runs. The name must match the one
// passed to UsageError above, which finds the usage text by it.
MQ_BENCH_COMMAND("catalog", "FILE " + BenchVersionAnswer::Usage(),
                 "the catalog a scan reads, as JSON: tables with their columns, keys, indexes and storage,\n"
                 "the other objects with their definitions, the object counts and the scan's log",
                 Catalog);

}  // namespace
}  // namespace mq::bench
