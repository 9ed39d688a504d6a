/*
 * Runs the 2005 object reader without a page scan. Each test puts system table rows into a
 * CatalogFixture2005, opens a read over them, calls ReadCatalogObjects2005 and checks its answer
 * or the lists and counters of the resulting catalog. Rows go in before Open in every test, and
 * their order matters because the lists keep the order in which the rows are met. The expected
 * values pin down which objects are listed, which are merely counted and which are ignored.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/files/database_files.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq {
namespace {

using fixture::CatalogFixture2005;
using fixture::ObjectRow2005;
using fixture::SchemaRow;
using fixture::TableNames;
using E = CatalogRead;

// Covers the folding of built-in schemas together with its exceptions. Ten table rows go in and
// seven tables come out: the one without a schema, the one on the skip list and the repeated
// object row fall away.
TEST(CatalogReader2005Test, TablesAreKeptByObjectIdAndNamedByTheirSchema) {
  CatalogFixture2005 f;
  for (auto [id, name] : std::vector<std::pair<uint16_t, std::string>>{
           {1, "dbo"}, {2, "guest"}, {4, "sys"}, {5, "Sales"}, {6, "sales"}, {16384, "db_owner"}})
    f.Add(&SystemTablePages::schemas, SchemaRow(id, name));
  f.AddTable(100, "T", {"a"});
  f.AddTable(101, "t", {"a"});             // case-sensitive database: a second table
  f.AddTable(102, "Orders", {"a"}, 5);
  f.AddTable(103, "Orders", {"a"}, 6);     // same name in schema "sales"
  f.AddTable(104, "Orders", {"a"});        // dbo.Orders
  f.AddTable(105, "Orders", {"a"}, 2);     // guest.Orders would fold onto dbo.Orders
  f.AddTable(106, "Notes", {"a"}, 16384);  // folds to dbo.Notes: no clash
  f.AddTable(107, "Lost", {"a"}, 9);       // no such schema: not a table
  f.AddTable(108, "sysdiagrams", {"a"});
  f.AddTable(100, "T", {"a"});             // the same object row met twice
  E& e = f.Open();
  EXPECT_EQ(e.ReadCatalogObjects2005(), 1);
  // The list keeps the order of the rows. dbo.T and dbo.t share one lower-cased name, yet neither
  // was folded from another schema, so both keep their names; guest.Orders was folded and gets its
  // schema back.
  EXPECT_EQ(TableNames(e.catalog()), (std::vector<std::string>{"dbo.T", "dbo.t", "Sales.Orders", "sales.Orders",
                                                     "dbo.Orders", "guest.Orders", "dbo.Notes"}));
  EXPECT_EQ(e.catalog().TableCount(), 7);
  // Index 5 is object 105. Its schema name must change back along with its table name.
  EXPECT_EQ(e.catalog().m_listTables[5]->m_strSchemaName, "guest");
  EXPECT_EQ(e.catalog().m_listTables[6]->m_strSchemaName, "dbo");
  // Folding changes the names but not the id: the table still carries the id of db_owner.
  EXPECT_EQ(e.catalog().m_listTables[6]->m_nSchemaId, 16384);
  EXPECT_EQ(e.catalog().m_listTables[0]->m_listColumns.size(), 1u);  // the repeated column row is dropped
  EXPECT_TRUE(f.rep.LogContains("Reading Database Structures..."));
}

// Feeds one or two rows of many type codes and follows each into its list. The status words have a
// single byte set, so an expected value shows which byte the reader takes.
TEST(CatalogReader2005Test, ObjectKindsGoToTheirListsAndCounters) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::schemas, SchemaRow(1, "dbo"));
  f.Add(&SystemTablePages::schemas, SchemaRow(7, "hr"));
  // Adds one object row; parent, status and property are 0 unless a case needs them.
  auto obj = [&](int32_t id, uint16_t schema, const char* type, const char* name, int32_t parent = 0,
                 uint32_t status = 0, uint32_t property = 0) {
    f.Add(&SystemTablePages::objects, ObjectRow2005(id, schema, type, name, parent, status, property));
  };
  obj(10, 7, "P ", "GetStaff");
  // On the list of skipped procedures: it must raise the count without appearing in the list.
  obj(11, 1, "P ", "sp_helpdiagrams");
  obj(12, 1, "FN", "Total");
  // The function that is counted but not listed; the type code IF goes the same way as FN.
  obj(13, 1, "IF", "fn_diagramobjects");
  obj(14, 1, "TR", "trg", 100, 0x00050000);
  obj(15, 1, "F ", "FK_a", 100, 0x0300);
  obj(16, 1, "C ", "CK_a", 100, 0x0400);
  // The property is cut to its low 16 bits, so 0x10005 becomes 5, and the status yields 2, the
  // value that keeps a default out of the count.
  obj(17, 1, "D ", "DF_x", 100, 0x00020000, 0x10005);
  // The highest status byte is 1, which lands in the upper half of the 16-bit status as 0x100.
  obj(18, 1, "D ", "DF_y", 0, 0x01000000);
  obj(19, 1, "R ", "rule1");
  obj(20, 1, "V ", "v1");
  // A status of exactly 1 hides this view although its id is positive.
  obj(21, 1, "V ", "sysview", 0, 1);
  obj(22, 7, "SN", "syn", 0, 0, 0);
  obj(23, 1, "SO", "seq", 0, 0x300, 50);
  obj(24, 1, "PK", "PK_t", 100);
  obj(25, 1, "UQ", "UQ_t", 100);
  obj(26, 1, "IT", "queue_messages");
  E& e = f.Open();
  EXPECT_EQ(e.ReadCatalogObjects2005(), 1);
  ASSERT_EQ(e.catalog().m_listProcedures.size(), 1u);
  EXPECT_EQ(e.catalog().m_listProcedures[0].m_strSchemaName, "hr");
  // One procedure is listed and one is known by the counter alone; the functions below add up in
  // the same way.
  EXPECT_EQ(e.catalog().ProcedureCount(), 2);
  ASSERT_EQ(e.catalog().m_listFunctions.size(), 1u);
  EXPECT_EQ(e.catalog().FunctionCount(), 2);
  ASSERT_EQ(e.catalog().m_listTriggers.size(), 1u);
  // No row for object 100 exists in this test: the walk over the object rows keeps a parent id
  // without looking the parent up.
  EXPECT_EQ(e.catalog().m_listTriggers[0].m_nParentId, 100);
  EXPECT_EQ(e.catalog().m_listTriggers[0].m_nStatus, 5);
  ASSERT_EQ(e.catalog().m_arrFkey2005.size(), 1u);
  EXPECT_EQ(e.catalog().m_arrFkey2005[0].m_nStatus, 3);
  EXPECT_EQ(e.catalog().m_arrFkey2005[0].m_nParentId, 100);
  ASSERT_EQ(e.catalog().m_arrCheckConstraints.size(), 1u);
  EXPECT_EQ(e.catalog().m_arrCheckConstraints[0].m_nStatus, 4);
  ASSERT_EQ(e.catalog().m_listDefaults.size(), 2u);
  EXPECT_EQ(e.catalog().m_listDefaults[0].m_nProperty, 5);
  EXPECT_EQ(e.catalog().m_listDefaults[0].m_nStatus, 2);
  EXPECT_EQ(e.catalog().m_listDefaults[1].m_nStatus, 0x100);
  EXPECT_EQ(e.catalog().DefaultCount(), 1);  // the one with status byte 2 is listed, not counted
  EXPECT_EQ(e.catalog().RuleCount(), 1);
  ASSERT_EQ(e.catalog().m_listViews.size(), 1u);
  EXPECT_EQ(e.catalog().ViewCount(), 1);
  ASSERT_EQ(e.catalog().m_listSynonyms.size(), 1u);
  EXPECT_EQ(e.catalog().m_listSynonyms[0].m_nSchemaId, 7);
  ASSERT_EQ(e.catalog().m_listSequences.size(), 1u);
  // A sequence keeps its whole status word, where a check constraint keeps one byte of it.
  EXPECT_EQ(e.catalog().m_listSequences[0].m_nStatus, 0x300);
  EXPECT_EQ(e.catalog().m_listSequences[0].m_nProperty, 50);
  EXPECT_EQ(e.catalog().SequenceCount(), 1);
  EXPECT_EQ(e.catalog().SynonymCount(), 1);
  ASSERT_EQ(e.catalog().m_listPrimaryKeyObjects.size(), 1u);
  EXPECT_EQ(e.catalog().m_listPrimaryKeyObjects[0].m_strName, "PK_t");
  ASSERT_EQ(e.catalog().m_listUniqueKeyObjects.size(), 1u);
  EXPECT_EQ(e.catalog().TableCount(), 0);
}

// A primary key is listed and the view of status 1 is ignored, and neither counts as an object
// found, so the answer is 0.
TEST(CatalogReader2005Test, KeysAloneOrNoObjectsReadNothing) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(24, 1, "PK", "PK_t", 100));
  f.Add(&SystemTablePages::objects, ObjectRow2005(21, 1, "V ", "sysview", 0, 1));
  E& e = f.Open();
  EXPECT_EQ(e.ReadCatalogObjects2005(), 0);
}

// One table is read from each of the two row forms that the last argument selects. No schema row
// is added, yet schema id 1 gives the name dbo.
TEST(CatalogReader2005Test, Rows2012AndTwoByteBitmapNamesAreRead) {
  CatalogFixture2005 f(706);
  f.Add(&SystemTablePages::objects, ObjectRow2005(30, 1, "U ", "New", 0, 0, 0, true));
  f.Add(&SystemTablePages::objects, ObjectRow2005(31, 1, "U ", "Old", 0, 0, 0, false));
  E& e = f.Open();
  EXPECT_EQ(e.ReadCatalogObjects2005(), 1);
  EXPECT_EQ(TableNames(e.catalog()), (std::vector<std::string>{"dbo.New", "dbo.Old"}));
}

// Without a usable schema row the catalog knows dbo alone. Table A resolves to it, while B names
// schema 5, finds nothing and is left out.
TEST(CatalogReader2005Test, WithoutSchemaRowsOnlyDboTablesAreRead) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::schemas, fixture::Bytes().U8(0x3C).Zeros(50).str());  // a ghost: no usable row
  f.AddTable(40, "A", {"x"});
  f.AddTable(41, "B", {"x"}, 5);
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  ASSERT_EQ(e.catalog().m_listSchemaNames.size(), 1u);
  EXPECT_EQ(e.catalog().m_listSchemaNames[0].m_strName, "dbo");
  EXPECT_EQ(TableNames(e.catalog()), (std::vector<std::string>{"dbo.A"}));
}

// Four principals go in and three come out in row order: the row of type S is dropped, while the
// role, the Windows user and the application role stay.
TEST(CatalogReader2005Test, PrincipalsSkipSqlUsersAndSchemaPagesNeedIndexOne) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::principals, fixture::PrincipalRow(0, 'R', "public"));
  f.Add(&SystemTablePages::principals, fixture::PrincipalRow(1, 'S', "dbo"));
  f.Add(&SystemTablePages::principals, fixture::PrincipalRow(5, 'U', "DOMAIN\\user"));
  f.Add(&SystemTablePages::principals, fixture::PrincipalRow(6, 'A', "Reporting"));
  f.AddTable(50, "A", {"x"});
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  std::vector<std::string> names;
  std::string types;
  for (const auto& p : e.catalog().m_listPrincipalNames) {
    // Names and type letters are gathered side by side, so the two checks below also prove that
    // each letter stays with its principal.
    names.push_back(p.m_strName);
    types.push_back(p.m_chType);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"public", "DOMAIN\\user", "Reporting"}));
  // The role writer tells application roles from users and groups by this letter.
  EXPECT_EQ(types, "RUA");
}

// A stop must give 0 even though the rows hold a user table, which would otherwise make the answer
// 1.
TEST(CatalogReader2005Test, StopRequestEndsTheReadWithoutColumns) {
  CatalogFixture2005 f;
  f.AddTable(60, "A", {"x"});
  E& e = f.Open();
  // Set before the read starts, so the stop is already pending when the first walk begins.
  f.app.m_bStopRequested = 1;
  EXPECT_EQ(e.ReadCatalogObjects2005(), 0);
}

}  // namespace
}  // namespace mq

namespace mq {
namespace {

// Three rows with negative ids and status 1 must vanish, whatever their kind, and the one
// procedure with a positive id must remain.
TEST(CatalogReader2005Test, ShippedSystemObjectsAreNotTheDatabasesObjects) {
  CatalogFixture2005 f(706);
  f.Add(&SystemTablePages::schemas, SchemaRow(1, "dbo"));
  f.Add(&SystemTablePages::schemas, SchemaRow(4, "sys"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(-1051588973, 4, "FN", "fn_sqlvarbasetostr", 0, 1, 0, true));
  f.Add(&SystemTablePages::objects, ObjectRow2005(-1000, 4, "P ", "sp_password", 0, 1, 0, true));
  f.Add(&SystemTablePages::objects, ObjectRow2005(-1001, 4, "U ", "system_table", 0, 1, 0, true));
  // This status is not exactly 1 and the id is positive, so neither half of the filter applies.
  f.Add(&SystemTablePages::objects, ObjectRow2005(70, 1, "P ", "Mine", 0, 0xc0000, 0, true));
  E& e = f.Open();
  EXPECT_EQ(e.ReadCatalogObjects2005(), 1);
  ASSERT_EQ(e.catalog().m_listProcedures.size(), 1u);
  EXPECT_EQ(e.catalog().m_listProcedures[0].m_strName, "Mine");
  EXPECT_TRUE(e.catalog().m_listFunctions.empty());
  EXPECT_TRUE(e.catalog().m_listTables.empty());
  // The shipped procedure is not even counted as unlisted, because the filter comes before the
  // sorting by kind.
  EXPECT_EQ(e.catalog().ProcedureCount(), 1);
  EXPECT_EQ(e.catalog().FunctionCount(), 0);
}

}  // namespace
}  // namespace mq
