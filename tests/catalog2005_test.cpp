// The 2005-or-later catalog of the sample files, compared with their creation scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "definitions/module_writer.h"
#include "engine/catalog_read/allocation_units.h"
#include "engine/catalog_read/catalog_2005.h"
#include "engine/catalog_read/catalog_read.h"
#include "engine/files/database_files.h"
#include "tasks/scan_task.h"
#include "tests/fixture/catalog_pages_2005.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sample_scan.h"
#include "tests/fixture/script_catalog.h"
#include "tests/support/catalog_objects.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

struct Scanned {
  AppState app;
  fixture::RecordingReporter rep;
  std::unique_ptr<DatabaseFiles> engine;
  ScanStatements composed;
  tasks::ScanResult result = tasks::ScanResult::kCatalogNotRead;
};

// The whole scan of a sample file, as the worker runs it.
std::unique_ptr<Scanned> Scan(const std::string& name) {
  std::string path = fixture::SamplePath(name);
  if (path.empty()) return nullptr;
  auto s = std::make_unique<Scanned>();
  s->app.m_strFilePath = path;
  s->app.m_strFileName = name;
  s->app.m_strFileFolder = path.substr(0, path.rfind('/') + 1);
  s->engine = std::make_unique<DatabaseFiles>(s->app, s->rep);
  s->result = tasks::RunScan(*s->engine, s->composed);
  return s;
}

std::string ExpectedTypeText(const fixture::ScriptColumn& c) {
  std::string t = c.type;
  if (c.identity) t += " IDENTITY(" + c.seed + " ," + c.increment + " )";
  if (c.type == "time") {
    t += c.notNull ? ",NOT NULL" : " ,NULL";
  } else {
    t += c.notNull ? " ,NOT NULL" : " ,NULL";
  }
  return t;
}

// Every table of the script is in the catalog as dbo.<name>, with its columns in
// order, their types, lengths, nullability and identities.
// A computed column shows its stored type behind "Computed, " and its expression is
// the stored definition. fileColumns names tables whose file holds fewer columns
// than their script (known script/file differences).
void ExpectTablesAsScripted(DatabaseFiles& files, const fixture::ScriptCatalog& script,
                            const std::map<std::string, size_t>& fileColumns = {}) {
  ASSERT_FALSE(script.tables.empty());
  for (const auto& st : script.tables) {
    SCOPED_TRACE(st.name);
    const StructTable* t = fixture::FindTable(OpenedDatabase(files), "dbo." + st.name);
    ASSERT_NE(t, nullptr);
    size_t expected = fileColumns.count(st.name) ? fileColumns.at(st.name) : st.columns.size();
    ASSERT_EQ(t->m_listColumns.size(), expected);
    EXPECT_EQ(t->m_nColumnCount, int32_t(expected));
    for (size_t i = 0; i < expected; ++i) {
      const auto& c = t->m_listColumns[i];
      const auto& sc = st.columns[i];
      EXPECT_EQ(c.m_strColumnName, sc.name);
      if (sc.computed) {
        EXPECT_EQ(c.m_strTypeDefinition.rfind("Computed, ", 0), 0u) << c.m_strTypeDefinition;
        EXPECT_EQ(c.m_bIsPersisted, sc.persisted ? 1 : 0);
        EXPECT_EQ(ReadModuleDefinitionText(OpenedDatabase(files), t->m_nTableId, c.m_nColumnId), sc.expression);
        continue;
      }
      EXPECT_EQ(c.m_strTypeDefinition, ExpectedTypeText(sc)) << c.m_strColumnName;
      EXPECT_EQ(c.m_nColumnStatus & 1, sc.notNull ? 1 : 0) << c.m_strColumnName;
    }
  }
}

std::string JoinedText(const DatabaseFiles& files, int32_t objectId) {
  return BuildModuleText(files.catalog().m_listModuleTexts, objectId);
}

class NorthwindCatalogTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NorthwindCatalogTest, TablesColumnsKeysIndexesAndModulesMatchTheScript) {
  auto s = Scan(GetParam());
  std::string scriptPath = fixture::ScriptPath("instnwnd.sql");
  if (!s || scriptPath.empty()) MQ_SAMPLE_MISSING("sample");
  ASSERT_EQ(s->result, tasks::ScanResult::kOk);
  DatabaseFiles& e = *s->engine;
  auto script = fixture::ReadScriptCatalog(scriptPath);

  EXPECT_EQ(e.catalog().m_listTables.size(), 13u);
  EXPECT_EQ(s->engine->catalog().TableCount(), 13);
  EXPECT_EQ(script.tables.size(), 13u);
  ExpectTablesAsScripted(e, script);

  // Primary keys with their columns in key order.
  std::map<std::string, std::vector<std::string>> pks = {
      {"Categories", {"CategoryID"}}, {"Customers", {"CustomerID"}}, {"Employees", {"EmployeeID"}},
      {"Order Details", {"OrderID", "ProductID"}}, {"Orders", {"OrderID"}}, {"Products", {"ProductID"}},
      {"Shippers", {"ShipperID"}}, {"Suppliers", {"SupplierID"}}, {"Territories", {"TerritoryID"}},
      {"Region", {"RegionID"}}, {"EmployeeTerritories", {"EmployeeID", "TerritoryID"}},
      {"CustomerDemographics", {"CustomerTypeID"}}, {"CustomerCustomerDemo", {"CustomerID", "CustomerTypeID"}}};
  for (const auto& [table, cols] : pks) {
    SCOPED_TRACE(table);
    const StructTable* t = fixture::FindTable(OpenedDatabase(e), "dbo." + table);
    ASSERT_NE(t, nullptr);
    std::string expectedName = "PK_" + table;
    std::replace(expectedName.begin(), expectedName.end(), ' ', '_');
    EXPECT_EQ(t->m_strPrimaryKeyName2005, expectedName);
    std::vector<std::string> got;
    for (const auto& pk : t->m_arrPrimaryKey2005) {
      auto* c = const_cast<StructTable*>(t)->FindColumn(pk.m_nKeyColumnId);
      got.push_back(c ? c->m_strColumnName : "?");
    }
    EXPECT_EQ(got, cols);
  }
  EXPECT_EQ(fixture::FindTable(OpenedDatabase(e), "dbo.Orders")->m_bClusteredPrimaryKey, 1);

  // Indexes by table, from the script's CREATE INDEX statements.
  std::map<std::string, std::set<std::string>> expectedIndexes;
  {
    std::ifstream in(scriptPath);
    std::string line;
    std::regex idx("CREATE\\s+INDEX\\s+\"([^\"]+)\"\\s+ON\\s+\"dbo\"\\.\"([^\"]+)\"\\(\"([^\"]+)\"\\)", std::regex::icase);
    std::smatch m;
    while (std::getline(in, line))
      if (std::regex_search(line, m, idx)) expectedIndexes[m[2].str()].insert(m[1].str() + "(" + m[3].str() + ")");
  }
  ASSERT_EQ(expectedIndexes["Customers"], (std::set<std::string>{"City(City)", "CompanyName(CompanyName)",
                                                                 "PostalCode(PostalCode)", "Region(Region)"}));
  for (const auto& t : e.catalog().m_listTables) {
    std::set<std::string> got;
    for (const auto& ix : t->m_listIndexes) {
      ASSERT_EQ(ix.m_arrIndexColumns.size(), 1u) << ix.m_strIndexName;
      auto* c = t->FindColumn(uint16_t(ix.m_arrIndexColumns[0].m_nKeyColumnId));
      got.insert(ix.m_strIndexName + "(" + (c ? c->m_strColumnName : "?") + ")");
      EXPECT_FALSE(ix.m_bUnique);
    }
    EXPECT_EQ(got, expectedIndexes[t->m_strTableName.substr(4)]) << t->m_strTableName;
  }

  // Views and procedures: the stored text holds the script's text.
  EXPECT_EQ(e.catalog().m_listViews.size(), 16u);
  EXPECT_EQ(e.catalog().m_listProcedures.size(), 7u);
  EXPECT_EQ(script.views.size(), 16u);
  EXPECT_EQ(script.procedures.size(), 7u);
  auto expectModules = [&](const auto& list, const std::map<std::string, std::string>& texts) {
    for (const auto& obj : list) {
      SCOPED_TRACE(obj.m_strName);
      auto it = texts.find(obj.m_strName);
      ASSERT_NE(it, texts.end());
      std::string stored = fixture::CollapseSpace(JoinedText(e, obj.m_nObjectId));
      std::string scripted = fixture::CollapseSpace(it->second);
      // The stored text keeps the name as the statement wrote it; compare from the
      // object's body on, case of the CREATE keyword aside.
      size_t body = scripted.find(' ', scripted.find(' ') + 1);
      EXPECT_NE(stored.find(scripted.substr(body)), std::string::npos) << stored.substr(0, 200);
    }
  };
  expectModules(e.catalog().m_listViews, script.views);
  expectModules(e.catalog().m_listProcedures, script.procedures);
  EXPECT_EQ(e.damageReports(), 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, NorthwindCatalogTest,
                         ::testing::Values("northwnd.mdf", "northwnd-2008r2-from2000.mdf"));

TEST(PubsCatalogTest, TablesUserTypesTriggerAndView) {
  auto s = Scan("pubs.mdf");
  std::string scriptPath = fixture::ScriptPath("instpubs.sql");
  if (!s || scriptPath.empty()) MQ_SAMPLE_MISSING("sample");
  ASSERT_EQ(s->result, tasks::ScanResult::kOk);
  DatabaseFiles& e = *s->engine;
  std::set<std::string> names;
  for (const auto& t : e.catalog().m_listTables) names.insert(t->m_strTableName);
  EXPECT_EQ(names, (std::set<std::string>{"dbo.authors", "dbo.discounts", "dbo.employee", "dbo.jobs", "dbo.pub_info",
                                          "dbo.publishers", "dbo.roysched", "dbo.sales", "dbo.stores",
                                          "dbo.titleauthor", "dbo.titles"}));
  std::map<std::string, uint32_t> types;
  for (const auto& u : e.catalog().m_listUserTypes) types[u.m_strTypeName] = u.m_nTypeKey;
  ASSERT_EQ(types.size(), 3u);
  ASSERT_TRUE(types.count("id") && types.count("tid") && types.count("empid"));
  auto userTypeOf = [&](const char* table, const char* column) -> uint32_t {
    for (const auto& c : fixture::FindTable(OpenedDatabase(e), table)->m_listColumns)
      if (c.m_strColumnName == column) return c.m_nUserTypeId2005;
    return 0;
  };
  EXPECT_EQ(userTypeOf("dbo.authors", "au_id"), types["id"]);
  EXPECT_EQ(userTypeOf("dbo.titles", "title_id"), types["tid"]);
  EXPECT_EQ(userTypeOf("dbo.employee", "emp_id"), types["empid"]);
  EXPECT_EQ(fixture::FindTable(OpenedDatabase(e), "dbo.authors")->m_listColumns[0].m_strTypeDefinition, "varchar(11) ,NOT NULL");
  // jobs.job_id is an identity the script declares as IDENTITY(1,1).
  EXPECT_EQ(fixture::FindTable(OpenedDatabase(e), "dbo.jobs")->m_listColumns[0].m_strTypeDefinition, "smallint IDENTITY(1 ,1 ) ,NOT NULL");

  ASSERT_EQ(e.catalog().m_listTriggers.size(), 1u);
  EXPECT_EQ(e.catalog().m_listTriggers[0].m_strName, "employee_insupd");
  EXPECT_EQ(e.catalog().m_listTriggers[0].m_nParentId, fixture::FindTable(OpenedDatabase(e), "dbo.employee")->m_nTableId);
  ASSERT_EQ(e.catalog().m_listViews.size(), 1u);
  EXPECT_EQ(e.catalog().m_listViews[0].m_strName, "titleview");
  EXPECT_NE(fixture::CollapseSpace(JoinedText(e, e.catalog().m_listViews[0].m_nObjectId)).find("from authors, titles, titleauthor"),
            std::string::npos);
  std::set<std::string> procs;
  for (const auto& p : e.catalog().m_listProcedures) procs.insert(p.m_strName);
  EXPECT_EQ(procs, (std::set<std::string>{"byroyalty", "reptq1", "reptq2", "reptq3"}));
  // employee: a clustered non-unique index employee_ind and the nonclustered primary key.
  const StructTable* emp = fixture::FindTable(OpenedDatabase(e), "dbo.employee");
  EXPECT_EQ(emp->m_strPrimaryKeyName2005, "PK_emp_id");
  EXPECT_EQ(emp->m_bClusteredPrimaryKey, 0);
  ASSERT_EQ(emp->m_listIndexes.size(), 1u);
  EXPECT_EQ(emp->m_listIndexes[0].m_strIndexName, "employee_ind");
  EXPECT_EQ(emp->m_listIndexes[0].m_bClustered, 1);
  EXPECT_EQ(e.damageReports(), 0);
}

TEST(BltoolkitCatalogTest, TablesAndColumnTypesAsScripted) {
  auto s = Scan("bltoolkit-2005.mdf");
  std::string scriptPath = fixture::ScriptPath("bltoolkit-2005.sql");
  if (!s || scriptPath.empty()) MQ_SAMPLE_MISSING("sample");
  ASSERT_EQ(s->result, tasks::ScanResult::kOk);
  auto script = fixture::ReadScriptCatalog(scriptPath, "Sql2005");
  // The file's TestIdentity holds only its ID column (its one column row).
  ExpectTablesAsScripted(*s->engine, script, {{"TestIdentity", 1}});
  EXPECT_EQ(s->engine->catalog().m_listTables.size(), script.tables.size());
  // Procedures: the stored texts (8-bit, in the database's code page) hold the script's.
  ASSERT_FALSE(s->engine->catalog().m_listProcedures.empty());
  int compared = 0;
  for (const auto& p : s->engine->catalog().m_listProcedures) {
    auto it = script.procedures.find(p.m_strName);
    if (it == script.procedures.end()) continue;
    ++compared;
    std::string scripted = fixture::CollapseSpace(it->second);
    std::string stored = fixture::CollapseSpace(JoinedText(*s->engine, p.m_nObjectId));
    size_t body = scripted.find(' ', scripted.find(' ') + 1);
    EXPECT_NE(stored.find(scripted.substr(body)), std::string::npos) << p.m_strName << ": " << stored.substr(0, 120);
  }
  EXPECT_GE(compared, 10);
  EXPECT_EQ(s->engine->damageReports(), 0);
}

TEST(HalloweenCatalogTest, TablesAndColumnTypesAsScripted) {
  auto s = Scan("halloween-2012.mdf");
  std::string scriptPath = fixture::ScriptPath("halloween-2012.sql");
  if (!s || scriptPath.empty()) MQ_SAMPLE_MISSING("sample");
  ASSERT_EQ(s->result, tasks::ScanResult::kOk);
  auto script = fixture::ReadScriptCatalog(scriptPath);
  ExpectTablesAsScripted(*s->engine, script);
  EXPECT_EQ(s->engine->catalog().m_listTables.size(), 7u);
  // InvoiceNumber int IDENTITY(1000,1): seed and increment in their places.
  EXPECT_EQ(fixture::FindTable(OpenedDatabase(*s->engine), "dbo.Invoices")->m_listColumns[0].m_strTypeDefinition,
            "int IDENTITY(1000 ,1 ) ,NOT NULL");
  // The file lists about 1,400 procedures and functions shipped with the server
  // (schema sys, negative ids) and the diagram procedures: none is the shop's own.
  EXPECT_TRUE(s->engine->catalog().m_listProcedures.empty());
  EXPECT_TRUE(s->engine->catalog().m_listFunctions.empty());
  EXPECT_EQ(s->engine->catalog().ProcedureCount(), 7);
  ASSERT_EQ(s->engine->catalog().m_listViews.size(), 1u);
  EXPECT_EQ(s->engine->catalog().m_listViews[0].m_strName, "CustomersMin");
  EXPECT_EQ(s->engine->catalog().m_listExtProperties.size(), 9u);
  EXPECT_EQ(s->engine->damageReports(), 0);
}

}  // namespace
}  // namespace mq

namespace mq {
namespace {

// Samples with random bytes of their system-table records overwritten: the readers
// go on, report the damage and never read outside a page (checked under ASan); the
// definition writers and a preview of every object read the same damaged catalog.
// Between them the samples hold every kind of object the catalog keeps: views,
// procedures, functions, triggers, user types, defaults, CHECKs and keys.
TEST(Catalog2005DamagedSampleTest, RandomlyDamagedCatalogRecordsAreSurvived) {
  struct Sample {
    const char* file;
    uint16_t version;
    uint32_t collation;
    size_t tables, foreignKeys;
  };
  const Sample samples[] = {
      {"northwnd.mdf", 655, 61448, 13, 13},
      {"pubs.mdf", 655, 53256, 11, 10},
      {"bltoolkit-2005.mdf", 611, 53269, 10, 2},
  };
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.file);
    std::string path = fixture::SamplePath(sample.file);
    if (path.empty()) MQ_SAMPLE_MISSING("sample");
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string clean = ss.str();
    std::mt19937 rng(20261212);
    for (int round = 0; round < 12; ++round) {
      AppState app;
      fixture::RecordingReporter rep;
      auto bytes = std::make_shared<std::string>(clean);
      app.m_arrDataFiles.push_back({1, sample.file, sample.file, 1, bytes->size()});
      app.m_nDatabaseCollationId = sample.collation;
      DatabaseFiles files(app, rep, [bytes](const std::string&, Status*) {
        return std::unique_ptr<FileReader>(new MemoryFileReader(*bytes));
      });
      CatalogRead e(files);
      fixture::SetVersionFlags2005(app, sample.version, sample.version);
      const SystemTablePages pages = fixture::SortCatalogPages2005(e, 1);
      std::vector<StructFilePages> catalog;
      for (auto* list : {&pages.objects, &pages.columns, &pages.indexes, &pages.indexes2005, &pages.moduleTexts,
                         &pages.rowsets, &pages.allocUnits, &pages.rowsetColumns, &pages.schemas, &pages.principals,
                         &pages.foreignKeys2005, &pages.types})
        catalog.insert(catalog.end(), list->begin(), list->end());
      ASSERT_FALSE(catalog.empty());
      // Damage the copy the engine will read (pages are read on first use).
      for (int k = 0; k < 60; ++k) {
        const auto& page = catalog[rng() % catalog.size()];
        size_t off = size_t(page.m_nOffset) + 96 + rng() % (8192 - 96);
        (*bytes)[off] = char(rng() & 0xFF);
      }
      fixture::ReadCatalog2005WithoutWriters(e);
      for (const auto& t : e.catalog().m_listTables) EXPECT_FALSE(t->m_strTableName.empty());
      EXPECT_LE(e.catalog().m_listTables.size(), sample.tables);
      ScanStatements composed;
      EXPECT_GT(fixture::RunDefinitionWriters(e.opened(), composed), 0);
      EXPECT_LE(composed.foreignKeys.size(), sample.foreignKeys);
    }
  }
}


// A task on an engine whose catalog lists no table scans the file again on the same
// engine: each read starts from no allocation units, so that the units of the read
// before neither pile up nor stand for this read's.
TEST(Catalog2005SecondReadTest, ASecondScanOfTheSameFileListsEachAllocationUnitOnce) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "pubs.mdf", "northwnd-2008r2-from2000.mdf", "bltoolkit-2005.mdf",
                     "halloween-2012.mdf");
  for (const char* name :
       {"northwnd.mdf", "pubs.mdf", "northwnd-2008r2-from2000.mdf", "bltoolkit-2005.mdf", "halloween-2012.mdf"}) {
    SCOPED_TRACE(name);
    auto s = Scan(name);
    ASSERT_EQ(s->result, tasks::ScanResult::kOk);
    auto storage = [&] {
      std::vector<std::tuple<std::string, std::vector<uint64_t>, size_t>> tables;
      for (const auto& t : s->engine->catalog().m_listTables)
        tables.emplace_back(t->m_strTableName, t->m_listAllocUnitIds, t->m_arrIamPages.size());
      return tables;
    };
    auto unitCount = [&] {
      size_t units = 0;
      for (const auto& t : s->engine->catalog().m_listTables) units += t->m_listAllocUnitIds.size();
      return units;
    };
    const size_t units = unitCount();
    const auto first = storage();
    ASSERT_GT(units, 0u);
    ASSERT_EQ(tasks::RunScan(*s->engine, s->composed), tasks::ScanResult::kOk);
    EXPECT_EQ(unitCount(), units);
    EXPECT_EQ(storage(), first);
  }
}

}  // namespace
}  // namespace mq
