// The 7.0/2000 catalog read from whole fixture data files through the catalog driver:
// 7.0 and 2000 layouts, owners, dropped columns, keys, IAM chains, damaged pages.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/catalog_read/catalog_2000.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/files/database_files.h"
#include "engine/files/page_scanner.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/system_rows_2000.h"
#include "tests/support/catalog_db_2000.h"

namespace mq {
namespace {

using fixture::ColumnNames;
using fixture::ColumnRow2000Fields;
using fixture::Db2000;
using fixture::IndexRow2000Fields;
using fixture::ObjectRow2000Fields;
using fixture::PageBuilder;

std::string Table(int32_t id, const std::string& name, uint16_t uid = 1) {
  ObjectRow2000Fields s;
  s.objectId = id;
  s.name = name;
  s.uid = uid;
  return fixture::ObjectRow2000(s);
}

std::string Object(int32_t id, const std::string& type, const std::string& name, int32_t parent = 0,
                   uint32_t status = 0) {
  ObjectRow2000Fields s;
  s.objectId = id;
  s.type = type;
  s.name = name;
  s.parentId = parent;
  s.status = status;
  return fixture::ObjectRow2000(s);
}

std::string Column(int32_t table, uint16_t id, const std::string& name, uint8_t type = 56, uint16_t length = 4,
                   bool layout70 = false) {
  ColumnRow2000Fields s;
  s.layout70 = layout70;
  s.objectId = table;
  s.columnId = id;
  s.name = name;
  s.typeId = type;
  s.length = length;
  if (type == 167 || type == 175 || type == 231 || type == 239) s.collation = 0x3400D008;
  // A variable-length column is placed by its turn among the variable columns; a fixed one
  // in a slot of its own in the fixed part (the records of these tables are not read).
  if (type == 34 || type == 35 || type == 99 || type == 165 || type == 167 || type == 231)
    s.leafOffset = uint16_t(0x10000 - id);
  else
    s.leafOffset = uint16_t(4 + (id - 1) * 100);
  return fixture::ColumnRow2000(s);
}

// A column a key may hold: NOT NULL, as T-SQL makes every PRIMARY KEY column.
std::string KeyColumn(int32_t table, uint16_t id, const std::string& name) {
  ColumnRow2000Fields s;
  s.objectId = table;
  s.columnId = id;
  s.name = name;
  s.status = 1;
  s.leafOffset = uint16_t(4 + (id - 1) * 100);
  return fixture::ColumnRow2000(s);
}

std::string PrimaryKey(int32_t table, const std::string& name, std::vector<fixture::IndexKey2000> keys,
                       bool clustered, bool layout70 = false) {
  IndexRow2000Fields s;
  s.layout70 = layout70;
  s.objectId = table;
  s.status = clustered ? 0x4812 : 0x0802;
  s.indexId = clustered ? 1 : 2;
  s.keys = std::move(keys);
  s.name = name;
  return fixture::IndexRow2000(s);
}

TEST(Catalog2000Test, Sql70DatabaseWithItsOwnLayouts) {
  Db2000 db;
  db.current = db.creation = 515;
  db.collation = 0;  // the boot page names no collation
  ObjectRow2000Fields t;
  t.objectId = 100;
  t.name = "Kunden";
  t.columnCount = 11;
  db.objects = {fixture::ObjectRow2000(t)};
  db.columns = {Column(100, 1, "Id", 56, 4, true), Column(100, 2, "Name", 167, 30, true),
                Column(100, 3, "Notiz", 35, 16, true)};
  db.indexes = {PrimaryKey(100, "PK_Kunden", {{1, 0}}, true, true)};
  IndexRow2000Fields ix;
  ix.layout70 = true;
  ix.objectId = 100;
  ix.status = 0x0002;
  ix.indexId = 2;
  ix.keys = {{2, 4}, {1, 0}, {1, 1}};
  ix.name = "IX_Name";
  db.indexes.push_back(fixture::IndexRow2000(ix));
  fixture::TypeRow2000Fields ty;
  ty.layout70 = true;
  ty.name = "plz";
  db.types = {fixture::TypeRow2000(ty)};
  db.Scan();
  ASSERT_EQ(db.result, 1);
  EXPECT_TRUE(db.app.m_version.sql70);
  EXPECT_EQ(db.app.m_version.catalogKind, CATALOG_2000);
  ASSERT_EQ(db.engine->catalog().m_listTables.size(), 1u);
  StructTable& k = *db.engine->catalog().m_listTables[0];
  EXPECT_EQ(k.m_strTableName, "Kunden");
  EXPECT_EQ(ColumnNames(k), (std::vector<std::string>{"Id", "Name", "Notiz"}));
  EXPECT_EQ(k.m_listColumns[1].m_strTypeDefinition, "varchar(30) ,NULL");
  // 7.0 rows carry no collation: character columns get code page 1252, others none.
  EXPECT_EQ(k.m_listColumns[0].m_nCollationId, 0u);
  EXPECT_EQ(k.m_listColumns[1].m_nCollationId, 0x3400D008u);
  EXPECT_EQ(k.m_listColumns[2].m_nCollationId, 0x3400D008u);
  EXPECT_EQ(k.m_strPrimaryKeyName, "PK_Kunden");
  ASSERT_EQ(k.m_arrPrimaryKey2000.size(), 1u);
  EXPECT_EQ(k.m_arrPrimaryKey2000[0].m_nKeyColumnId, 1);
  EXPECT_EQ(k.m_bClusteredPrimaryKey, 1);
  ASSERT_EQ(k.m_listIndexes.size(), 1u);
  const structIndex& index = k.m_listIndexes[0];
  EXPECT_EQ(index.m_strIndexName, "IX_Name");
  EXPECT_EQ(index.m_bUnique, 1);
  // Key count 3 on a nonclustered index: the last entry is the row locator.
  ASSERT_EQ(index.m_arrIndexColumns.size(), 2u);
  EXPECT_EQ(index.m_arrIndexColumns[0].m_nKeyColumnId, 2u);
  EXPECT_EQ(index.m_arrIndexColumns[0].m_bDescending, 1);
  EXPECT_EQ(index.m_arrIndexColumns[1].m_nKeyColumnId, 1u);
  ASSERT_EQ(db.engine->catalog().m_listUserTypes.size(), 1u);
  EXPECT_EQ(db.engine->catalog().m_listUserTypes[0].m_strTypeName, "plz");
}

TEST(Catalog2000Test, Sql70ColumnsTakeTheDatabaseCollationWhenTheBootPageHasOne) {
  Db2000 db;
  db.current = db.creation = 515;
  db.collation = 0x3400D034;  // a Cyrillic-coded id: only its code page matters here
  db.objects = {Table(100, "T")};
  db.columns = {Column(100, 1, "Name", 175, 10, true)};
  db.Scan();
  ASSERT_EQ(db.result, 1);
  ASSERT_EQ(db.Table(100)->m_listColumns.size(), 1u);
  EXPECT_EQ(db.Table(100)->m_listColumns[0].m_nCollationId, 0x3400D034u);
  EXPECT_EQ(Collation70(0), 0x3400D008u);
}

TEST(Catalog2000Test, Sql2000CreatedBy70ReadsBothColumnLayoutsAnd2000KeyEntries) {
  Db2000 db;
  db.current = 539;
  db.creation = 515;
  db.objects = {Table(100, "A")};
  db.columns = {Column(100, 1, "New", 56, 4, false), Column(100, 2, "Old", 56, 4, true)};
  db.indexes = {PrimaryKey(100, "PK_A", {{1, 0}, {2, 4}}, false, false)};
  db.Scan();
  ASSERT_EQ(db.result, 1);
  // Version 539 decides: a 2000 catalog, whatever version created the file.
  EXPECT_FALSE(db.app.m_version.sql70);
  EXPECT_TRUE(db.app.m_version.sql2000OrOlder);
  StructTable* a = db.Table(100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ColumnNames(*a), (std::vector<std::string>{"New", "Old"}));
  ASSERT_EQ(a->m_arrPrimaryKey2000.size(), 2u);
  EXPECT_EQ(a->m_arrPrimaryKey2000[1].m_nKeyColumnId, 2);
  EXPECT_EQ(a->m_arrPrimaryKey2000[1].m_bDescending, 1);
  EXPECT_EQ(a->m_bClusteredPrimaryKey, 0);
}

// A file whose read listed no table is read again by the next task on the same engine:
// that read lists and counts each object once.
TEST(Catalog2000Test, ASecondReadOfAFileWithoutTablesListsEachObjectOnce) {
  Db2000 db;
  db.objects = {Object(200, "V ", "v1"), Object(300, "P ", "p1"), Object(500, "D ", "d1"), Object(800, "C ", "c1")};
  db.Scan();
  ASSERT_EQ(db.result, 1);
  ASSERT_EQ(ReadSystemCatalogInto(*db.engine), 1);
  const Catalog& c = db.engine->catalog();
  EXPECT_TRUE(c.m_listTables.empty());
  EXPECT_EQ(c.m_listViews.size(), 1u);
  EXPECT_EQ(c.m_listProcedures.size(), 1u);
  EXPECT_EQ(c.m_listDefaults.size(), 1u);
  EXPECT_EQ(c.m_arrCheckConstraints.size(), 1u);
  EXPECT_EQ((std::vector<int>{c.ViewCount(), c.ProcedureCount(), c.DefaultCount()}), (std::vector<int>{1, 1, 1}));
}

TEST(Catalog2000Test, TablesOfTwoOwnersAndOfNamesDifferingInCaseAreAllKept) {
  Db2000 db;
  db.objects = {Table(100, "Orders", 1), Table(200, "Orders", 5), Table(300, "orders", 1),
                Table(100, "Orders", 1)};  // the same object met twice (a stale page copy)
  db.columns = {Column(100, 1, "a"), Column(200, 1, "b"), Column(200, 2, "c"), Column(300, 1, "d")};
  db.Scan();
  ASSERT_EQ(db.result, 1);
  ASSERT_EQ(db.engine->catalog().m_listTables.size(), 3u);
  EXPECT_EQ(db.engine->catalog().TableCount(), 3);
  EXPECT_EQ(ColumnNames(*db.Table(100)), (std::vector<std::string>{"a"}));
  EXPECT_EQ(ColumnNames(*db.Table(200)), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(ColumnNames(*db.Table(300)), (std::vector<std::string>{"d"}));
  EXPECT_EQ(db.Table(300)->m_strTableName, "orders");
}

// Scans db and checks table 100's columns: kept are listed; with line, a damage line holds
// it, lost columns are counted as left out and the records are to tell what else was
// lost; without, no damage line.
void ExpectColumnsKept(Db2000& db, const std::vector<std::string>& kept, const char* line, int lost) {
  db.Scan();
  StructTable* t = db.Table(100);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ColumnNames(*t), kept);
  if (line == nullptr) {
    EXPECT_EQ(db.engine->damageReports(), 0);
    return;
  }
  EXPECT_TRUE(db.rep.LogContains(line));
  EXPECT_EQ(t->m_nColumnsLost, lost);
  EXPECT_TRUE(t->m_bColumnRowsLost);
}

TEST(Catalog2000Test, DroppedColumnLeavesAGapAndColumnsComeInIdOrder) {
  Db2000 db;
  db.perPage = 2;  // rows spread over pages in reverse id order
  db.objects = {Table(100, "T")};
  db.columns = {Column(100, 5, "e"), Column(100, 3, "c"), Column(100, 1, "a"), Column(100, 3, "c")};
  db.Scan();
  StructTable* t = db.Table(100);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ColumnNames(*t), (std::vector<std::string>{"a", "c", "e"}));
  EXPECT_EQ(t->m_listColumns[1].m_nColumnId, 3);
  EXPECT_EQ(t->m_nColumnCount, 3);
}

// A column row's offset must place its column where its type is stored: a variable-length
// type among the variable columns (a negative offset), any other within the fixed part,
// sharing no byte with another column but a bit column's byte with other bits. A computed
// column has no storage; gaps are what dropped columns leave.
TEST(Catalog2000Test, ColumnOffsetsThatCannotPlaceTheColumnAreDamagedRows) {
  struct Placed {
    uint16_t id;
    uint8_t type;
    uint16_t length, offset, flags;
    uint8_t status = 0;  // the type status: 1 NOT NULL, 2 padded (ANSI_PADDING ON)
  };
  struct Case {
    const char* what;
    std::vector<Placed> columns;
    std::vector<std::string> kept;
    const char* line;  // a damage line holds it; nullptr: no damage line
  };
  const Case cases[] = {
      {"fixed, variable, gaps and text pointers hold",
       {{1, 56, 4, 4, 0}, {2, 231, 80, 0xFFFF, 0}, {3, 61, 8, 20, 0}, {4, 99, 16, 0xFFFE, 0}},
       {"c1", "c2", "c3", "c4"}, nullptr},
      {"bits share a byte", {{1, 104, 1, 4, 0}, {2, 104, 1, 4, 0}, {3, 56, 4, 5, 0}}, {"c1", "c2", "c3"}, nullptr},
      {"a computed column has offset 0", {{1, 56, 4, 4, 0}, {2, 56, 4, 0, 4}}, {"c1", "c2"}, nullptr},
      {"a variable type at a fixed offset", {{1, 56, 4, 4, 0}, {2, 231, 80, 255, 0}}, {"c1"},
       "(column 2 of T): its offset (255) is no place among the variable columns"},
      {"a fixed type at a variable offset", {{1, 56, 4, 0xFFFF, 0}, {2, 239, 100, 8, 0}}, {"c2"},
       "(column 1 of T): its offset (-1) and length (4) do not lie in the fixed part of a record"},
      {"a char and a binary allowing NULL, made under ANSI_PADDING OFF, stand among the variable columns",
       {{1, 175, 10, 0xFFFF, 0, 0}, {2, 173, 8, 0xFFFE, 0, 0}, {3, 175, 10, 4, 0, 2}}, {"c1", "c2", "c3"}, nullptr},
      {"a padded char at a variable offset", {{1, 175, 10, 0xFFFF, 0, 2}, {2, 56, 4, 4, 0}}, {"c2"},
       "(column 1 of T): its offset (-1) and length (10) do not lie in the fixed part of a record"},
      {"a char NOT NULL at a variable offset", {{1, 175, 10, 0xFFFF, 0, 1}, {2, 56, 4, 4, 0}}, {"c2"},
       "(column 1 of T): its offset (-1) and length (10) do not lie in the fixed part of a record"},
      {"an nchar, always padded, at a variable offset", {{1, 239, 10, 0xFFFF, 0, 0}, {2, 56, 4, 4, 0}}, {"c2"},
       "(column 1 of T): its offset (-1) and length (10) do not lie in the fixed part of a record"},
      {"a fixed type in the record header", {{1, 56, 4, 0, 0}, {2, 56, 4, 4, 0}}, {"c2"},
       "(column 1 of T): its offset (0) and length (4)"},
      {"a fixed type past the largest record", {{1, 56, 4, 4, 0}, {2, 175, 8000, 100, 0}}, {"c1"},
       "(column 2 of T): its offset (100) and length (8000)"},
      {"two fixed columns overlap", {{1, 56, 4, 4, 0}, {2, 60, 8, 6, 0}, {3, 52, 2, 14, 0}}, {"c3"},
       "(column 2 of T): its bytes (8 at offset 6) overlap another column of the table"},
      {"a bit in another column's byte", {{1, 56, 4, 4, 0}, {2, 104, 1, 7, 0}, {3, 56, 4, 8, 0}}, {"c3"},
       "(column 1 of T): its bytes (4 at offset 4) overlap another column of the table"},
      {"two variable columns in one place", {{1, 231, 80, 0xFFFF, 0}, {2, 167, 10, 0xFFFE, 0}, {3, 231, 8, 0xFFFF, 0}},
       {"c2"}, "(column 3 of T): its place among the variable columns (-1) is another column's"},
      {"a column id past 32767", {{1, 56, 4, 4, 0}, {0xFFFF, 56, 4, 8, 0}}, {"c1"},
       "(column 65535 of T): its column id (65535) is past 32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db2000 db;
    db.objects = {Table(100, "T")};
    for (const Placed& p : c.columns) {
      ColumnRow2000Fields s;
      s.objectId = 100;
      s.columnId = p.id;
      s.name = "c" + std::to_string(p.id);
      s.typeId = p.type;
      s.length = p.length;
      s.leafOffset = p.offset;
      s.flags = p.flags;
      s.status = p.status;
      if (p.type == 175 || p.type == 231 || p.type == 239 || p.type == 99) s.collation = 0x3400D008;
      db.columns.push_back(fixture::ColumnRow2000(s));
    }
    ExpectColumnsKept(db, c.kept, c.line, int(c.columns.size() - c.kept.size()));
  }
}

// A column row's status byte A: a ghost is a deleted row, passed over; a byte with the top
// bit set is no record's, and an index record's or a large-value fragment's type no data
// page's, whatever else its bits give it: a damaged row, its column left out and counted.
TEST(Catalog2000Test, AColumnRowWhoseStatusByteNoRecordHasIsADamagedRow) {
  const struct {
    uint8_t statusA;
    std::vector<std::string> kept;
    const char* line;  // nullptr: no damage line
  } cases[] = {
      {0x30, {"a", "b"}, nullptr},
      {0x3C, {"a"}, nullptr},
      {0xFF, {"a"}, "(column 2 of T): its status byte (FF) sets the top bit, which no record sets"},
      {0xB0, {"a"}, "(column 2 of T): its status byte (B0) sets the top bit"},
      {0x36, {"a"}, "(column 2 of T): its status byte (36) gives an index record's type, which no data page holds"},
      {0x38, {"a"}, "(column 2 of T): its status byte (38) gives a large-value fragment's type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.statusA));
    Db2000 db;
    db.objects = {Table(100, "T")};
    db.columns = {Column(100, 1, "a"), Column(100, 2, "b")};
    db.columns[1][0] = char(c.statusA);
    ExpectColumnsKept(db, c.kept, c.line, 1);
  }
}

// A column row's default and rule ids name objects of the catalog, its default id a
// default, and a character column's collation id one a collation may have: a row that
// breaks one is named with its column and table and counted as a definition not read; 0
// binds nothing, a rule id may name a CHECK constraint, and a collation without a name of
// its own may be a newer server's.
TEST(Catalog2000Test, ColumnBindingsAndCollationsNoObjectHasAreNamedAndCounted) {
  struct Case {
    const char* what;
    int32_t defaultId, ruleId;
    uint32_t collation;
    const char* line;  // nullptr: no damage line
    size_t defaultBindings, ruleBindings;
    bool constraint = false;  // the default is a constraint of T, which a column binds
  };
  const Case cases[] = {
      {"bound to a default and a rule", 500, 600, 0x3400D008, nullptr, 1, 1},
      {"bound to nothing", 0, 0, 0x3400D008, nullptr, 0, 0},
      {"a rule id naming a CHECK constraint", 0, 800, 0x3400D008, nullptr, 0, 0},
      {"a collation without a name of its own", 0, 0, 0x0002F008, nullptr, 0, 0},
      {"a default id naming no object", -1, 600, 0x3400D008,
       "(column 1 of T, named x): its default id (-1) names no object of the catalog; its default is not created", 0,
       1},
      {"a default id naming a table", 100, 0, 0x3400D008,
       "(column 1 of T, named x): its default id (100) names an object that is no default; its default is not "
       "created", 0, 0},
      {"a rule id naming no object", 500, 12345, 0x3400D008,
       "(column 1 of T, named x): its rule id (12345) names no object of the catalog; its rule is not bound", 1, 0},
      {"a binary collation with comparison options", 0, 0, 0xFFFFFFFF,
       "(column 1 of T): its collation id (4294967295) is a binary one with comparison options, which no collation "
       "is; the column takes the database's default collation", 0, 0},
      {"a default constraint bound", 500, 0, 0x3400D008, nullptr, 1, 0, true},
      {"a default constraint no column binds", 0, 0, 0x3400D008,
       "default constraint DF_x of T: no column row of the table binds it; it is not created", 0, 0, true},
      {"a default constraint whose column's default id names no object", -1, 0, 0x3400D008,
       "(column 1 of T, named x): its default id (-1) names no object of the catalog", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db2000 db;
    db.objects = {Table(100, "T"), Object(500, "D ", "DF_x", c.constraint ? 100 : 0), Object(600, "R ", "rule1"),
                  Object(800, "C ", "CK_x", 100, 0x00000400)};
    ColumnRow2000Fields col;
    col.objectId = 100;
    col.columnId = 1;
    col.name = "x";
    col.typeId = 167;
    col.length = 10;
    col.leafOffset = 0xFFFF;
    col.collation = c.collation;
    col.defaultId = c.defaultId;
    col.ruleId = c.ruleId;
    db.columns = {fixture::ColumnRow2000(col)};
    db.Scan();
    const Catalog& catalog = db.engine->catalog();
    ASSERT_EQ(catalog.m_listDefaults.size(), 1u);
    EXPECT_EQ(catalog.m_listDefaults[0].m_listBindings.size(), c.defaultBindings);
    EXPECT_EQ(catalog.m_listRules[0].m_listBindings.size(), c.ruleBindings);
    ASSERT_NE(db.Table(100), nullptr);
    ASSERT_EQ(db.Table(100)->m_listColumns.size(), 1u);
    if (c.line == nullptr) {
      EXPECT_EQ(db.engine->damageReports(), 0);
      EXPECT_EQ(catalog.m_nDefinitionsLost, 0);
      EXPECT_EQ(db.Table(100)->m_listColumns[0].m_nCollationId, c.collation);
      continue;
    }
    EXPECT_TRUE(db.rep.LogContains(c.line)) << c.line;
    EXPECT_EQ(catalog.m_nDefinitionsLost, 1);
  }
}

TEST(Catalog2000Test, IdentityAndRowGuidColumns) {
  Db2000 db;
  db.objects = {Table(100, "A"), Table(200, "B"), Table(300, "C")};
  ColumnRow2000Fields id;
  id.objectId = 100;
  id.columnId = 1;
  id.name = "Id";
  id.typeId = 52;
  id.length = 2;
  id.status = 1;
  id.flags = 9;  // identity, NOT FOR REPLICATION
  id.identity = fixture::IntegerIdentity(40, -1, 10, 2);
  db.columns = {fixture::ColumnRow2000(id)};
  id.objectId = 200;
  id.flags = 1;
  id.typeId = 127;
  id.length = 8;
  id.identity = fixture::IntegerIdentity(0, 5, 1000, 8);
  db.columns.push_back(fixture::ColumnRow2000(id));
  ColumnRow2000Fields guid;
  guid.objectId = 300;
  guid.columnId = 1;
  guid.name = "RowId";
  guid.typeId = 36;
  guid.length = 16;
  guid.status = 1;
  guid.flags = 2;
  db.columns.push_back(fixture::ColumnRow2000(guid));
  db.Scan();
  StructTable* a = db.Table(100);
  EXPECT_EQ(a->m_bHasIdentity, 1);
  EXPECT_EQ(a->m_bIdentityNotForReplication, 1);
  EXPECT_EQ(a->m_listColumns[0].m_strTypeDefinition, "smallint IDENTITY(10 ,-1 ) ,NOT NULL");
  StructTable* b = db.Table(200);
  EXPECT_EQ(b->m_bHasIdentity, 1);
  EXPECT_EQ(b->m_bIdentityNotForReplication, 0);
  EXPECT_EQ(b->m_listColumns[0].m_strTypeDefinition, "bigint IDENTITY(1000 ,5 ) ,NOT NULL");
  StructTable* c = db.Table(300);
  EXPECT_EQ(c->m_bHasIdentity, 0);
  EXPECT_EQ(c->m_listColumns[0].m_bIsRowGuidCol, 1);
  EXPECT_EQ(c->m_listColumns[0].m_strTypeDefinition, "uniqueidentifier ROWGUIDCOL ,NOT NULL");
}

// T-SQL makes identity and primary-key columns NOT NULL: a row that allows NULL there
// would make the server refuse the table and its rows.
TEST(Catalog2000Test, IdentityAndPrimaryKeyColumnsThatAllowNullAreNamedAndDeclaredNotNull) {
  Db2000 db;
  db.objects = {Table(100, "A"), Table(200, "B")};
  ColumnRow2000Fields id;
  id.objectId = 100;
  id.name = "Id";
  id.status = 0;
  id.flags = 1;
  id.identity = fixture::IntegerIdentity(0, 1, 1, 4);
  ColumnRow2000Fields other = id;
  other.columnId = 2;
  other.name = "Other";
  other.flags = 0;
  other.identity.clear();
  other.leafOffset = 8;
  ColumnRow2000Fields key = other;
  key.objectId = 200;
  key.columnId = 1;
  key.name = "Key";
  key.leafOffset = 4;
  db.columns = {fixture::ColumnRow2000(id), fixture::ColumnRow2000(other), fixture::ColumnRow2000(key)};
  db.indexes = {PrimaryKey(200, "PK_B", {{1, 0}}, true)};
  db.Scan();
  const StructTable* a = db.Table(100);
  const StructTable* b = db.Table(200);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->m_listColumns[0].m_strTypeDefinition, "int IDENTITY(1 ,1 ) ,NOT NULL");
  EXPECT_EQ(a->m_listColumns[1].m_strTypeDefinition, "int ,NULL");  // neither: nullable as stored
  EXPECT_EQ(b->m_listColumns[0].m_nColumnStatus & 1, 1);
  EXPECT_EQ(b->m_listColumns[0].m_strTypeDefinition, "int ,NOT NULL");
  EXPECT_TRUE(db.rep.LogContains("Damaged data skipped: column Id of A: its row allows NULL, yet it is an identity "
                                 "column, which T-SQL makes NOT NULL; it is declared NOT NULL"));
  EXPECT_TRUE(db.rep.LogContains("Damaged data skipped: column Key of B: its row allows NULL, yet it is a column of "
                                 "its primary key, which T-SQL makes NOT NULL; it is declared NOT NULL"));
  EXPECT_EQ(db.engine->catalog().m_nDefinitionsLost, 2);
}

// An object row whose name no name can be, or that has none, names a definition the save
// cannot create; a key an object row names whose index row is gone is one too. Each is
// named and counted once: a column's binding to such a default is not counted again.
TEST(Catalog2000Test, ObjectRowsWithoutANameAndKeysWithoutAnIndexRowAreNamedAndCounted) {
  Db2000 db;
  db.objects = {Table(100, "T"), Object(200, "D ", std::string("DF\0T_a", 6), 100), Object(210, "F ", "", 100),
                Object(220, "C ", std::string("CK\0T", 4), 100), Object(230, "PK", "PK_T", 100),
                Table(300, std::string("U\0", 2))};
  ColumnRow2000Fields bound;
  bound.objectId = 100;
  bound.name = "a";
  bound.status = 1;
  bound.defaultId = 200;
  db.columns = {fixture::ColumnRow2000(bound), KeyColumn(300, 1, "u")};
  db.Scan();
  for (const char* line : {
           "the object row of id 200: its name holds U+0000, which no name holds; the definition it names is not "
           "created",
           "the object row of id 210 has no name; the definition it names is not created",
           "the object row of id 220: its name holds U+0000, which no name holds; the definition it names is not "
           "created",
           "key PK_T of T: its object row names it, yet no index row of its table holds it; it is not created",
           "the object row of id 300: its name holds U+0000, which no name holds"})
    EXPECT_TRUE(db.rep.LogContains(line)) << line;
  EXPECT_FALSE(db.rep.LogContains("its default id (200)"));
  EXPECT_EQ(db.engine->catalog().m_nDefinitionsLost, 4);
  EXPECT_TRUE(db.engine->catalog().m_listDefaults.empty());
  EXPECT_TRUE(db.engine->catalog().m_arrCheckConstraints.empty());
  EXPECT_NE(db.Table(300), nullptr);  // a table is read under the name as it decodes
}

TEST(Catalog2000Test, ObjectKindsCountersAndRowsNotListed) {
  Db2000 db;
  std::string wrongEnd = Table(999, "NotARow");
  wrongEnd[2] = 0x2C;
  db.objects = {Table(100, "T"),
                Table(101, "DTProperties"),
                Object(200, "V ", "visible"),
                Object(201, "V ", "hidden", 0, 0x80000000),
                Object(300, "P ", "proc"),
                Object(301, "FN", "fn1"),
                Object(302, "FI", "fn2"),
                Object(303, "TF", "fn3"),
                Object(304, "IF", "fn4"),
                Object(400, "TR", "trg_Orders", 100, 0x05000000),
                Object(500, "D ", "DF_x", 100, 0x00070001),
                Object(600, "R ", "rule1"),
                Object(700, "F ", "FK_x", 100, 0x00000300),
                Object(800, "C ", "CK_x", 100, 0x00000400),
                Object(900, "S ", "sysobjects"),
                wrongEnd};
  ColumnRow2000Fields c;
  c.objectId = 100;
  c.columnId = 1;
  c.name = "x";
  c.defaultId = 500;
  c.ruleId = 600;
  db.columns = {fixture::ColumnRow2000(c)};
  c.columnId = 2;
  c.name = "y";
  c.defaultId = 501;  // names no default
  c.ruleId = 0;
  db.columns.push_back(fixture::ColumnRow2000(c));
  db.Scan();
  ASSERT_EQ(db.result, 1);
  const Catalog& catalog = db.engine->catalog();
  EXPECT_EQ(catalog.TableCount(), 1);
  EXPECT_EQ(catalog.ViewCount(), 1);
  EXPECT_EQ(catalog.ProcedureCount(), 1);
  EXPECT_EQ(catalog.FunctionCount(), 4);
  EXPECT_EQ(catalog.TriggerCount(), 1);
  EXPECT_EQ(catalog.DefaultCount(), 1);
  EXPECT_EQ(catalog.RuleCount(), 1);
  auto& e = *db.engine;
  ASSERT_EQ(e.catalog().m_listViews.size(), 1u);
  EXPECT_EQ(e.catalog().m_listViews[0].m_strName, "visible");
  ASSERT_EQ(e.catalog().m_listTriggers.size(), 1u);
  EXPECT_EQ(e.catalog().m_listTriggers[0].m_strName, "trg_Orders");
  EXPECT_EQ(e.catalog().m_listTriggers[0].m_nStatus, 0x05);
  ASSERT_EQ(e.catalog().m_listDefaults.size(), 1u);
  EXPECT_EQ(e.catalog().m_listDefaults[0].m_nParentId, 100);
  EXPECT_EQ(e.catalog().m_listDefaults[0].m_nStatus, 0x0001);
  ASSERT_EQ(e.catalog().m_listDefaults[0].m_listBindings.size(), 1u);
  EXPECT_EQ(e.catalog().m_listDefaults[0].m_listBindings[0].m_strTableName, "T");
  EXPECT_EQ(e.catalog().m_listDefaults[0].m_listBindings[0].m_strColumnName, "x");
  EXPECT_EQ(e.catalog().m_listDefaults[0].m_listBindings[0].m_nDefaultId, 500);
  ASSERT_EQ(e.catalog().m_listRules[0].m_listBindings.size(), 1u);
  EXPECT_EQ(e.catalog().m_listRules[0].m_listBindings[0].m_strColumnName, "x");
  ASSERT_EQ(e.catalog().m_arrForeignKeys2000.size(), 1u);
  EXPECT_EQ(e.catalog().m_arrForeignKeys2000[0].m_nStatus, 0x03);
  EXPECT_EQ(e.catalog().m_arrForeignKeys2000[0].m_nValue1, 100);
  EXPECT_EQ(e.catalog().m_arrForeignKeys2000[0].m_nValue2, 0x300);
  ASSERT_EQ(e.catalog().m_arrCheckConstraints.size(), 1u);
  EXPECT_EQ(e.catalog().m_arrCheckConstraints[0].m_nParentId, 100);
  EXPECT_EQ(e.catalog().m_arrCheckConstraints[0].m_nStatus, 0x04);
}

TEST(Catalog2000Test, ObjectRowCountCountsEveryObjectRowButOthers) {
  Db2000 db;
  std::string wrongEnd = Table(999, "NotARow");
  wrongEnd[2] = 0x2C;
  db.objects = {Table(100, "T"), Table(101, "dtproperties"), Object(900, "S ", "sys"), wrongEnd};
  db.Write();
  db.Open();
  db.engine->FindSecondaryDataFiles();
  const PageScan scan = ScanDataFilePages(*db.engine, false);
  ASSERT_EQ(scan.found, 1);
  ObjectRowIds objectRows;
  Catalog catalog;
  EXPECT_EQ(ReadObjectRows2000(*db.engine, scan.systemPages.objects, objectRows, catalog), 1);
  EXPECT_EQ(catalog.TableCount(), 1);
  EXPECT_EQ(db.rep.lastRecordCount, 3);
  // Every object row read is known by its id, listed or not; the row that is none is not.
  EXPECT_EQ(objectRows.all, (std::set<int32_t>{100, 101, 900}));
}

TEST(Catalog2000Test, OnlyForeignKeysAndChecksStillMakeACatalog) {
  Db2000 db;
  db.objects = {Object(700, "F ", "FK_x", 100), Object(800, "C ", "CK_x", 100), Object(5, "S ", "sysobjects")};
  db.Scan();
  EXPECT_EQ(db.result, 1);
  EXPECT_TRUE(db.engine->catalog().m_listTables.empty());
}

TEST(Catalog2000Test, CatalogWithoutObjectsIsNotRead) {
  Db2000 db;
  db.objects = {Object(5, "S ", "sysobjects")};
  db.Scan();
  EXPECT_EQ(db.result, 0);
}

TEST(Catalog2000Test, PrimaryKeyFlagsAndFirstEntryRule) {
  Db2000 db;
  db.objects = {Table(100, "A"), Table(200, "B"), Table(300, "C")};
  db.columns = {KeyColumn(100, 1, "a"), KeyColumn(200, 1, "b"), KeyColumn(300, 1, "c")};
  IndexRow2000Fields pk;
  pk.objectId = 100;
  pk.status = 0x0812;  // neither 4812 nor 0802: the clustered flag stays
  pk.indexId = 1;
  pk.keys = {{1, 0}};
  pk.name = "PK_A";
  db.indexes = {fixture::IndexRow2000(pk)};
  pk.objectId = 200;
  pk.status = 0x0802;
  pk.indexId = 3;
  pk.keys = {{1, 0}, {1, 1}};  // the row locator's entry after the key's
  pk.name = "PK_B";
  db.indexes.push_back(fixture::IndexRow2000(pk));
  pk.objectId = 300;
  pk.status = 0x4812;
  pk.indexId = 1;
  pk.keys = {{1, 0}, {1, 4}};
  pk.name = "PK_C";
  pk.usedPages = 12;
  db.indexes.push_back(fixture::IndexRow2000(pk));
  db.Scan();
  EXPECT_EQ(db.Table(100)->m_bClusteredPrimaryKey, 0);
  EXPECT_EQ(db.Table(100)->m_arrPrimaryKey2000.size(), 1u);
  EXPECT_EQ(db.Table(200)->m_strPrimaryKeyName, "PK_B");
  EXPECT_EQ(db.Table(200)->m_arrPrimaryKey2000.size(), 1u);  // the locator is passed over
  StructTable* c = db.Table(300);
  EXPECT_EQ(c->m_bClusteredPrimaryKey, 1);
  EXPECT_EQ(c->m_nUsedPages, 12);
  ASSERT_EQ(c->m_arrPrimaryKey2000.size(), 2u);
  EXPECT_EQ(c->m_arrPrimaryKey2000[1].m_bDescending, 1);
  EXPECT_EQ(db.engine->damageReports(), 0);
}

TEST(Catalog2000Test, IndexAndUniqueConstraintDefinitions) {
  Db2000 db;
  db.objects = {Table(100, "T"), Object(150, "V ", "v")};
  db.columns = {Column(100, 1, "a"), Column(100, 2, "b")};
  auto row = [](uint32_t status, uint16_t indid, std::vector<fixture::IndexKey2000> keys, const std::string& name,
                int32_t table = 100) {
    IndexRow2000Fields s;
    s.objectId = table;
    s.status = status;
    s.indexId = indid;
    s.keys = std::move(keys);
    s.name = name;
    s.fillFactor = 90;
    return fixture::IndexRow2000(s);
  };
  db.indexes = {
      row(0x4013, 1, {{1, 0}, {2, 4}}, "CIX"),            // clustered: every key entry
      // Nonclustered: the row locator (the clustered key) after the keys.
      row(0x0000, 3, {{2, 0}, {1, 1}, {2, 1}}, "NIX"),  // the last entry passed over
      row(0x1002, 5, {{1, 0}, {2, 0}, {1, 1}, {2, 1}}, "UQ_T"),
      row(0x0102, 6, {{1, 0}, {2, 0}, {1, 3}, {2, 3}}, "PAD"),
      row(0x0002, 7, {{1, 0}, {2, 0}}, "NOKEYS", 150),    // a view's index: counted only
  };
  // Status bytes: 8 = 0x13 (unique, ignore dup key), 9 = 0x41 (pad), 11 = 0x01 (no recompute).
  IndexRow2000Fields flags;
  flags.objectId = 100;
  flags.status = 0x01004113;
  flags.indexId = 8;
  flags.keys = {{2, 0}, {1, 0}, {1, 3}, {2, 3}};
  flags.name = "FLAGS";
  db.indexes.push_back(fixture::IndexRow2000(flags));
  db.Scan();
  StructTable* t = db.Table(100);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->m_listIndexes.size(), 4u);
  const auto& cix = t->m_listIndexes[0];
  EXPECT_EQ(cix.m_strIndexName, "CIX");
  EXPECT_EQ(cix.m_bClustered, 1);
  EXPECT_EQ(cix.m_bUnique, 1);
  EXPECT_EQ(cix.m_bIgnoreDupKey, 1);
  EXPECT_EQ(cix.m_nFillFactor, 90);
  ASSERT_EQ(cix.m_arrIndexColumns.size(), 2u);
  EXPECT_EQ(cix.m_arrIndexColumns[1].m_bDescending, 1);
  const auto& nix = t->m_listIndexes[1];
  ASSERT_EQ(nix.m_arrIndexColumns.size(), 1u);
  EXPECT_EQ(nix.m_arrIndexColumns[0].m_nKeyColumnId, 2u);
  EXPECT_EQ(nix.m_bUnique, 0);
  EXPECT_EQ(t->m_listIndexes[2].m_bPadIndex, 1);
  const auto& f = t->m_listIndexes[3];
  EXPECT_EQ(f.m_bUnique, 1);
  EXPECT_EQ(f.m_bIgnoreDupKey, 1);
  EXPECT_EQ(f.m_bPadIndex, 1);
  EXPECT_EQ(f.m_bStatisticsNoRecompute, 1);
  ASSERT_EQ(t->m_listUniqueKeys.size(), 1u);
  const auto& uq = t->m_listUniqueKeys[0];
  EXPECT_EQ(uq.m_strConstraintName, "UQ_T");
  EXPECT_EQ(uq.m_bMatched, 1);
  EXPECT_EQ(uq.m_bClustered, 0);
  ASSERT_EQ(uq.m_arrKeyColumns.size(), 2u);
  EXPECT_EQ(uq.m_arrKeyColumns[0].m_nKeyColumnId, 1u);
  EXPECT_EQ(db.engine->damageReports(), 0);
}

// An index row that does not hold together, or that names no object, is a damaged row named
// with its table (by the rows beside it when its own id is damaged), and the key or index it
// held is counted as a definition not created; an index of a view is no fault.
// The scan named no damage (line nullptr), or named line and counted one definition lost.
void ExpectNamedAndCountedOnce(Db2000& db, const char* line) {
  if (line == nullptr) {
    EXPECT_EQ(db.engine->damageReports(), 0) << ::testing::PrintToString(db.rep.LogText());
    return;
  }
  EXPECT_TRUE(db.rep.LogContains(line)) << line << "\n" << ::testing::PrintToString(db.rep.LogText());
  EXPECT_EQ(db.engine->catalog().m_nDefinitionsLost, 1);
}

TEST(Catalog2000Test, DamagedIndexRowsAreNamedAndTheirKeysCountedAsNotCreated) {
  auto row = [](int32_t owner, uint32_t status, uint16_t indid, std::vector<fixture::IndexKey2000> keys,
                const std::string& name) {
    IndexRow2000Fields s;
    s.objectId = owner;
    s.status = status;
    s.indexId = indid;
    s.keys = std::move(keys);
    s.name = name;
    return s;
  };
  const IndexRow2000Fields pk = row(100, 0x0802, 2, {{1, 0}, {1, 1}}, "PK_T");
  const IndexRow2000Fields ix = row(100, 0x0000, 3, {{2, 0}, {1, 1}}, "IX_T");
  struct Case {
    const char* what;
    std::function<void(IndexRow2000Fields& pkRow, std::string& pkBytes)> damage;
    const char* line;  // nullptr: no damage line
    bool pkKept;
    int lost = 1;  // definitions counted as not created
  };
  const Case cases[] = {
      {"undamaged", [](IndexRow2000Fields&, std::string&) {}, nullptr, true},
      {"object id 0", [](IndexRow2000Fields& r, std::string&) { r.objectId = 0; },
       "(index id 2 of T, by the rows beside it, named PK_T): its object id (0) names no object of the catalog; "
       "the primary key is not created", false},
      {"key count 0", [](IndexRow2000Fields& r, std::string&) { r.keyCount = 0, r.keys.clear(); },
       "(index id 2 of T, named PK_T): its key count is 0; every index has a key column; the primary key is not "
       "created", false},
      {"more keys than the key list holds", [](IndexRow2000Fields& r, std::string&) { r.keyCount = 3; },
       "(index id 2 of T, named PK_T): its key list (160 bytes in) does not hold its 3 key entries", false},
      {"no name", [](IndexRow2000Fields& r, std::string&) { r.name.clear(); },
       "(index id 2 of T): it has no name; the primary key is not created", false},
      {"a name cut by U+0000", [](IndexRow2000Fields& r, std::string&) { r.name = std::string("\0K_T", 4); },
       "(index id 2 of T): its name holds U+0000, which no name holds; the primary key is not created", false},
      {"the fixed part's end", [](IndexRow2000Fields&, std::string& b) { b[2] = 0; },
       "(index id 2 of T): its layout runs past the record area; the primary key is not created", false},
      {"no variable part", [](IndexRow2000Fields&, std::string& b) { b[0] = 0x10; },
       "(index id 2 of T): it holds no name; the primary key is not created", false},
      {"the status of the key an object row names, zeroed", [](IndexRow2000Fields& r, std::string&) { r.status = 0; },
       "(index id 2 of T, named PK_T): its status (0) is no key's, yet an object row names it a key of its table; the "
       "key is not created", false},
      {"a key's index that ignores duplicate keys", [](IndexRow2000Fields& r, std::string&) { r.status = 0x0803; },
       "(index id 2 of T, named PK_T): its status (2051) gives a constraint's index duplicate options or no "
       "uniqueness, which no constraint's index has; the primary key is not created", false},
      {"a heap's index id with a key", [](IndexRow2000Fields& r, std::string&) { r.indexId = 0; },
       "(index id 0 of T, named PK_T): its index id (0) is the heap's, yet its status (2050) marks the index of a "
       "PRIMARY KEY or UNIQUE constraint; the primary key is not created", false},
      {"an index's row given the heap's index id", [](IndexRow2000Fields& r, std::string&) {
         r.indexId = 0;
         r.status = 0;
         r.name = "IX_old";
       },
       "(index id 0 of T, named IX_old): its index id (0) is the heap's, which has no key, yet its key count is 2; the "
       "index is not created", false, 2},  // and the key its object row names, whose row is gone
      {"a key column's flags all ones", [](IndexRow2000Fields& r, std::string&) { r.keys[0].flags = 0xFFFF; },
       "(index id 2 of T, named PK_T): its first key entry has flags 65535, which no key column has (0 ascending, 4 "
       "descending); the primary key is not created", false},
      {"a later entry's flags all ones", [](IndexRow2000Fields& r, std::string&) { r.keys[1].flags = 0xFFFF; },
       "(index id 2 of T, named PK_T): its key entry 2 (column 1) has flags 65535, which no entry of an index has (0 "
       "or 4 a key column, 1 to 7 the row locator); the primary key is not created", false},
      {"a key column after the row locator", [](IndexRow2000Fields& r, std::string&) { r.keys = {{1, 0}, {0, 1}, {2, 0}}; },
       "(index id 2 of T, named PK_T): its key entry 3 (column 2) is a key column after the row locator's entries, "
       "which end the list; the primary key is not created", false},
      {"a key column marked the row locator's", [](IndexRow2000Fields& r, std::string&) { r.keys = {{1, 0}, {2, 1}, {0, 1}}; },
       "(index id 2 of T, named PK_T): its row locator holds 2 entries; on a heap the row locator is the one entry "
       "of a row id; the primary key is not created", false},
      {"the row locator marked a key column", [](IndexRow2000Fields& r, std::string&) { r.keys[1].flags = 0; },
       "(index id 2 of T, named PK_T): its row locator holds 0 entries; on a heap the row locator is the one entry "
       "of a row id; the primary key is not created", false},
      {"a fill factor past 100", [](IndexRow2000Fields& r, std::string&) { r.fillFactor = 101; },
       "(index id 2 of T, named PK_T): its fill factor (101) is past 100, which no index has; the primary key is not "
       "created", false},
      {"the status of the index of a key and a unique constraint both", [](IndexRow2000Fields& r, std::string&) {
         r.status = 0x1802;
       },
       "(index id 2 of T, named PK_T): its status (6146) makes it the index of both a primary key and a unique "
       "constraint; the primary key is not created", false},
      {"a fill factor of 100", [](IndexRow2000Fields& r, std::string&) { r.fillFactor = 100; }, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db2000 db;
    db.objects = {Table(100, "T"), Object(150, "V ", "v"), Object(160, "PK", "PK_T", 100)};
    db.columns = {KeyColumn(100, 1, "a"), KeyColumn(100, 2, "b")};
    IndexRow2000Fields damaged = pk;
    std::string pkBytes;
    c.damage(damaged, pkBytes);
    if (pkBytes.empty()) {
      pkBytes = fixture::IndexRow2000(damaged);
      c.damage(damaged, pkBytes);
    }
    // The heap's row before the key's, the index's after: a damaged id is told by them.
    db.indexes = {fixture::IndexRow2000(row(100, 0, 0, {}, "T")), pkBytes, fixture::IndexRow2000(ix),
                  fixture::IndexRow2000(row(150, 0x0000, 1, {{1, 0}}, "IX_v"))};
    db.Scan();
    StructTable* t = db.Table(100);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_listIndexes.size(), 1u);
    EXPECT_EQ(t->m_arrPrimaryKey2000.empty(), !c.pkKept);
    if (c.line == nullptr) {
      EXPECT_EQ(db.engine->damageReports(), 0);
      EXPECT_EQ(db.engine->catalog().m_nDefinitionsLost, 0);
      continue;
    }
    EXPECT_TRUE(db.rep.LogContains(c.line)) << c.line << "\n" << ::testing::PrintToString(db.rep.LogText());
    EXPECT_EQ(db.engine->catalog().m_nDefinitionsLost, c.lost);
  }
}

// On a clustered table a nonclustered index's row locator is the clustered key, in its
// order (and the uniquifier when that key is not unique); a unique clustered index has none.
TEST(Catalog2000Test, RowLocatorsAgainstTheClusteredKey) {
  auto row = [](uint32_t status, uint16_t indid, std::vector<fixture::IndexKey2000> keys, const std::string& name) {
    IndexRow2000Fields s;
    s.objectId = 100;
    s.status = status;
    s.indexId = indid;
    s.keys = std::move(keys);
    s.name = name;
    return fixture::IndexRow2000(s);
  };
  struct Case {
    const char* what;
    uint32_t clusteredStatus;
    std::vector<fixture::IndexKey2000> clustered, index;
    const char* line;  // nullptr: no damage line
  };
  const Case cases[] = {
      {"the clustered key", 0x4812, {{1, 0}, {2, 4}}, {{3, 0}, {1, 1}, {2, 5}}, nullptr},
      {"a key column that is also the clustered key's", 0x4812, {{1, 0}}, {{1, 0}, {1, 3}}, nullptr},
      {"the uniquifier of a clustered key not unique", 0x0000, {{1, 0}}, {{3, 0}, {1, 1}, {0, 1}}, nullptr},
      {"another column", 0x4812, {{1, 0}}, {{3, 0}, {2, 1}},
       "(index id 2 of T, named IX): its row locator (column 2) is not its table's clustered key (column 1); the "
       "index is not created"},
      {"a key column marked the row locator's", 0x4812, {{1, 0}}, {{3, 0}, {2, 1}, {1, 1}},
       "its row locator (columns 2, 1) is not its table's clustered key (column 1)"},
      {"no row locator", 0x4812, {{1, 0}, {2, 0}}, {{3, 0}, {1, 0}},
       "its row locator (no column) is not its table's clustered key (columns 1, 2)"},
      {"a unique clustered index with a row locator", 0x4812, {{1, 0}, {2, 1}}, {{3, 0}, {1, 1}},
       "(index id 1 of T, named PK_T): its key entry 2 (column 2) is marked the row locator's (flags 1), which a "
       "unique clustered index has none of; the primary key is not created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db2000 db;
    const bool key = (c.clusteredStatus & 0x0800) != 0;
    db.objects = {Table(100, "T")};
    if (key) db.objects.push_back(Object(160, "PK", "PK_T", 100));
    db.columns = {KeyColumn(100, 1, "a"), KeyColumn(100, 2, "b"), Column(100, 3, "c")};
    db.indexes = {row(c.clusteredStatus, 1, c.clustered, key ? "PK_T" : "CIX"), row(0x0000, 2, c.index, "IX")};
    db.Scan();
    ExpectNamedAndCountedOnce(db, c.line);
    if (c.line == nullptr) {
      EXPECT_EQ(db.Table(100)->m_listIndexes.size(), key ? 1u : 2u);
    }
  }
}

// A 2000 key entry opens with its column's type id and length: a server keeps them as the
// column row has them while an index holds the column, but for a varchar, nvarchar or
// varbinary column made longer.
TEST(Catalog2000Test, KeyEntriesDescribeTheTypeOfTheColumnTheyName) {
  struct Case {
    const char* what;
    uint8_t columnType;
    uint16_t columnLength;
    uint8_t keyType;
    uint16_t keyLength;
    const char* line;  // nullptr: no damage line
  };
  const Case cases[] = {
      {"the column's type and length", 56, 4, 56, 4, nullptr},
      {"an nvarchar column made longer after its index", 231, 40, 231, 20, nullptr},
      {"a varbinary column made longer after its index", 165, 40, 165, 20, nullptr},
      {"an entry left without a type", 56, 4, 0, 0, nullptr},
      {"another type", 52, 2, 56, 4,
       "(index id 2 of T, named IX): its key entry 1 describes type id 56 of 4 bytes, yet its column id 2 names b, of "
       "type id 52 and 2 bytes; the index is not created"},
      {"a longer nvarchar column than its column", 231, 20, 231, 40,
       "its key entry 1 describes type id 231 of 40 bytes, yet its column id 2 names b, of type id 231 and 20 bytes"},
      {"an nchar column of another length", 239, 20, 239, 10,
       "its key entry 1 describes type id 239 of 10 bytes, yet its column id 2 names b, of type id 239 and 20 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db2000 db;
    db.objects = {Table(100, "T")};
    db.columns = {KeyColumn(100, 1, "a"), Column(100, 2, "b", c.columnType, c.columnLength)};
    IndexRow2000Fields heap;
    heap.objectId = 100;
    heap.name = "T";
    IndexRow2000Fields ix;
    ix.objectId = 100;
    ix.indexId = 2;
    ix.name = "IX";
    ix.keys = {{2, 0, c.keyType, c.keyLength}, {0, 1, 173, 8}};
    db.indexes = {fixture::IndexRow2000(heap), fixture::IndexRow2000(ix)};
    db.Scan();
    ExpectNamedAndCountedOnce(db, c.line);
  }
}

// An index holds every row of its table, so it has pages once its table holds a row;
// statistics never have pages. A row read as an index without pages beside a table whose
// first data page holds a row is a statistic's whose status bits were lost.
TEST(Catalog2000Test, AnIndexWithoutPagesBesideRowsIsAStatistic) {
  struct Case {
    const char* what;
    uint32_t status;
    uint32_t indexRoot;
    bool firstPageHoldsARow;
    uint32_t firstPageOwner;
    bool named;
  };
  const Case cases[] = {
      {"an index without pages beside rows", 0x0000, 0, true, 100, true},
      {"a primary key without pages beside rows", 0x0802, 0, true, 100, true},
      {"an index with its pages", 0x0000, 7, true, 100, false},
      {"a statistic, which has no pages", 0x800060, 0, true, 100, false},
      {"an index of an emptied table", 0x0000, 0, false, 100, false},
      {"an index beside a first page of another table", 0x0000, 0, true, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db2000 db;
    const uint32_t first = db.firstExtraPage();
    PageBuilder page(first);
    page.TypeWord(kDataPageWord).ObjectId(c.firstPageOwner);
    if (c.firstPageHoldsARow) {
      fixture::FixedVarRow r;
      r.fixed = std::string(4, '\1');
      r.columnCount = 1;
      page.AddRecord(r.Build());
    }
    db.extraPages = {page.Build()};
    db.objects = {Table(100, "T"), Table(200, "U")};
    if (c.status & 0x0800) db.objects.push_back(Object(160, "PK", "IX", 100));
    db.columns = {KeyColumn(100, 1, "a"), Column(200, 1, "u")};
    IndexRow2000Fields heap;
    heap.objectId = 100;
    heap.name = "T";
    heap.firstPage = first;
    IndexRow2000Fields ix;
    ix.objectId = 100;
    ix.status = c.status;
    ix.indexId = 2;
    ix.name = "IX";
    ix.rootPage = c.indexRoot;
    ix.firstPage = c.indexRoot;
    ix.keys = {{1, 0}, {0, 1}};
    db.indexes = {fixture::IndexRow2000(heap), fixture::IndexRow2000(ix)};
    db.Scan();
    const std::string line = "(index id 2 of T, named IX): it holds no page (its root page is 0), yet its table's "
                             "rows stand on page " + std::to_string(first) + " and an index holds every row of its table";
    ExpectNamedAndCountedOnce(db, c.named ? line.c_str() : nullptr);
    if (!c.named) continue;
    EXPECT_TRUE(db.Table(100)->m_listIndexes.empty());
    EXPECT_TRUE(db.Table(100)->m_arrPrimaryKey2000.empty());
  }
}

TEST(Catalog2000Test, IamChainInChainOrderAndBoundedOnALoop) {
  Db2000 db;
  uint32_t base = db.firstExtraPage();
  // Table 100: three IAM pages base+2 -> base -> base+1. Table 200: base+3 <-> base+4.
  auto iam = [&](uint32_t page, int32_t owner, uint32_t next) {
    PageBuilder p(page);
    p.TypeWord(kIamPageWord).ObjectId(uint32_t(owner)).Next(next, next ? 1 : 0);
    return p.Build();
  };
  db.extraPages = {iam(base, 100, base + 1), iam(base + 1, 100, 0), iam(base + 2, 100, base),
                   iam(base + 3, 200, base + 4), iam(base + 4, 200, base + 3)};
  db.objects = {Table(100, "A"), Table(200, "B"), Table(300, "C")};
  db.columns = {Column(100, 1, "a"), Column(200, 1, "b"), Column(300, 1, "c")};
  IndexRow2000Fields heap;
  heap.objectId = 100;
  heap.indexId = 0;
  heap.usedPages = 30;
  heap.iamPage = base + 2;
  heap.iamFile = 1;
  db.indexes = {fixture::IndexRow2000(heap)};
  heap.objectId = 200;
  heap.iamPage = base + 3;
  db.indexes.push_back(fixture::IndexRow2000(heap));
  heap.objectId = 300;
  heap.iamPage = 77;
  heap.iamFile = 0;  // no IAM page, while the used pages are still taken
  heap.usedPages = 4;
  db.indexes.push_back(fixture::IndexRow2000(heap));
  db.Scan();
  auto pages = [](const StructTable* t) {
    std::vector<uint32_t> ids;
    for (const auto& a : t->m_arrIamPages) ids.push_back(a.PageId());
    return ids;
  };
  EXPECT_EQ(pages(db.Table(100)), (std::vector<uint32_t>{base + 2, base, base + 1}));
  EXPECT_EQ(db.Table(100)->m_nUsedPages, 30);
  EXPECT_EQ(pages(db.Table(200)), (std::vector<uint32_t>{base + 3, base + 4}));
  EXPECT_TRUE(db.Table(300)->m_arrIamPages.empty());
  EXPECT_EQ(db.Table(300)->m_nUsedPages, 4);
  EXPECT_TRUE(db.rep.LogContains("IAM chain loops back to page 1:" + std::to_string(base + 3)));
}

TEST(Catalog2000Test, IamChainIntoAMissingFileKeepsThePagesFound) {
  Db2000 db;
  db.objects = {Table(100, "A")};
  IndexRow2000Fields heap;
  heap.objectId = 100;
  heap.iamPage = 33;
  heap.iamFile = 7;  // no such data file
  db.indexes = {fixture::IndexRow2000(heap)};
  db.Scan();
  ASSERT_EQ(db.Table(100)->m_arrIamPages.size(), 1u);
  EXPECT_EQ(db.Table(100)->m_arrIamPages[0].m_wFileId, 7);
}

TEST(Catalog2000Test, DamagedSystemPagesAreSkippedAndReadableTablesListed) {
  Db2000 db;
  db.perPage = 3;
  std::string badName = Table(102, "BadName");
  badName[48] = char(0xFF);  // variable-column count far past the row (its layout is refused)
  badName[49] = char(0x7F);
  std::string hugeBitmap = Table(103, "Huge");
  hugeBitmap[42] = char(0xFF);
  hugeBitmap[43] = char(0xFF);
  db.objects = {Table(100, "Good"), badName, hugeBitmap, Table(104, "AlsoGood")};
  std::string colNameBack = Column(104, 1, "back");
  colNameBack[53] = 10;  // name end before the name start
  colNameBack[54] = 0;
  std::string colVarCount = Column(100, 2, "lost");
  colVarCount[51] = 9;  // more end offsets than the row holds
  db.columns = {Column(100, 1, "ok"), colNameBack, colVarCount, Column(104, 2, "fine")};
  IndexRow2000Fields pk;
  pk.objectId = 100;
  pk.status = 0x4812;
  pk.indexId = 1;
  pk.keys = {{1, 0}};
  pk.name = "PK_Good";
  pk.iamPage = 9999;  // past the end of the file
  pk.iamFile = 1;
  // A cut copy of the row: it names no key and no IAM page, and must not undo the row read first.
  std::string idxCut = fixture::IndexRow2000(pk);
  idxCut.resize(70);
  db.indexes = {fixture::IndexRow2000(pk), idxCut};
  db.Scan();
  ASSERT_EQ(db.result, 1);
  std::vector<std::string> names;
  for (const auto& t : db.engine->catalog().m_listTables) names.push_back(t->m_strTableName);
  EXPECT_EQ(names, (std::vector<std::string>{"Good", "AlsoGood"}));
  EXPECT_EQ(ColumnNames(*db.Table(100)), (std::vector<std::string>{"ok"}));
  EXPECT_EQ(ColumnNames(*db.Table(104)), (std::vector<std::string>{"fine"}));
  ASSERT_EQ(db.Table(100)->m_arrPrimaryKey2000.size(), 1u);
  EXPECT_EQ(db.Table(100)->m_strPrimaryKeyName, "PK_Good");
  EXPECT_EQ(db.Table(100)->m_arrIamPages.size(), 1u);
  EXPECT_GT(db.engine->damageReports(), 0);
}

TEST(Catalog2000Test, WhollyDamagedPagesDoNotStopTheOthers) {
  Db2000 db;
  db.objects = {Table(100, "Good")};
  db.columns = {Column(100, 1, "ok")};
  db.Write();
  // Pages after the good ones: an object page whose slot count runs into the header,
  // one whose slots point into the header and past the page, and a column page of
  // random bytes.
  PageBuilder many(40);
  many.ObjectId(1).Patch(22, std::string("\xFF\x7F", 2));
  PageBuilder wild(41);
  wild.ObjectId(1);
  wild.AddRecord(Table(200, "Wild"));
  wild.AddRecord(Table(201, "Lost"));
  wild.Patch(8190, std::string("\x10\x00", 2)).Patch(8188, std::string("\xF0\x1F", 2));
  std::string noise(8192, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919u) >> 3);
  PageBuilder header(42);
  header.ObjectId(3);
  std::string noisy = header.Build();
  noisy.replace(96, 8000, noise.substr(0, 8000));
  noisy[22] = 40;
  noisy[23] = 0;
  fixture::DataFileBuilder f(1, 16);
  f.Versions(539, 539);
  PageBuilder objects(20);
  objects.ObjectId(1).AddRecord(Table(100, "Good"));
  PageBuilder columns(21);
  columns.ObjectId(3).AddRecord(Column(100, 1, "ok"));
  f.SetPage(20, objects.Build()).SetPage(21, columns.Build());
  f.SetPage(40, many.Build()).SetPage(41, wild.Build()).SetPage(42, noisy);
  ASSERT_TRUE(f.Write(db.dir.File("db.mdf")));
  db.Open();
  EXPECT_EQ(db.read->ReadIntoFiles([&] {
    const int read = db.read->ReadSystemCatalog();
    db.read->ReadIndexDefinitions2000();
    db.read->AssembleModuleTexts2000();
    return read;
  }),
            1);
  ASSERT_NE(db.Table(100), nullptr);
  EXPECT_EQ(ColumnNames(*db.Table(100)), (std::vector<std::string>{"ok"}));
  EXPECT_GT(db.engine->damageReports(), 0);
}

TEST(Catalog2000Test, StopRequestEndsTheReaderBeforeTheColumns) {
  Db2000 db;
  db.objects = {Table(100, "T")};
  db.columns = {Column(100, 1, "a")};
  db.Write();
  db.Open();
  db.engine->FindSecondaryDataFiles();
  ASSERT_EQ(db.read->ScanDataFiles2000(), 1);
  db.app.m_bStopRequested = 1;
  EXPECT_EQ(db.read->ReadCatalogObjects2000(), 1);  // the page in hand is finished
  // Stopped, the read ends there: no columns, no keys.
  ASSERT_EQ(db.read->catalog().m_listTables.size(), 1u);
  EXPECT_TRUE(db.read->catalog().m_listTables[0]->m_listColumns.empty());
  EXPECT_TRUE(db.read->catalog().m_listTables[0]->m_strPrimaryKeyName.empty());
}

// The servers' type rows hold their column count (12, or 11 on 7.0) at offsets 28 and
// 24: a user-defined type is told by its user type id alone.
TEST(Catalog2000Test, UserTypesOfBothLayouts) {
  for (bool sql70 : {false, true}) {
    Db2000 db;
    if (sql70) db.current = db.creation = 515;
    db.objects = {Table(100, "T")};
    fixture::TypeRow2000Fields ty;
    ty.layout70 = sql70;
    ty.name = "ssn";
    ty.baseType = 167;
    ty.status = 1;
    ty.userTypeId = 0x0102;
    ty.length = 11;
    ty.defaultId = 55;
    ty.ruleId = 66;
    db.types = {fixture::TypeRow2000(ty)};
    ty.userTypeId = 0x0038;  // a built-in type: counted, not listed
    ty.name = "int";
    db.types.push_back(fixture::TypeRow2000(ty));
    ty.userTypeId = 0x0100;  // sysname, the one system-supplied alias type
    ty.name = "sysname";
    db.types.push_back(fixture::TypeRow2000(ty));
    db.Scan();
    ASSERT_EQ(db.engine->catalog().m_listUserTypes.size(), 1u) << sql70;
    const auto& t = db.engine->catalog().m_listUserTypes[0];
    EXPECT_EQ(t.m_strTypeName, "ssn");
    EXPECT_EQ(t.m_nTypeKey, 0x010201A7u);
    EXPECT_EQ(t.m_nDefaultObjectId, 55u);
    EXPECT_EQ(t.m_nRuleObjectId, 66u);
  }
}

TEST(Catalog2000Test, DefinitionTextsOfProceduresFunctionsAndViews) {
  Db2000 db;
  db.objects = {Table(100, "T"), Object(300, "P ", "p"), Object(301, "FN", "f"), Object(302, "V ", "v"),
                Object(303, "V ", "w")};
  auto text = [](int32_t id, uint16_t number, uint16_t seq, uint8_t status, const std::string& bytes) {
    fixture::CommentRow2000Fields s;
    s.objectId = id;
    s.number = number;
    s.sequence = seq;
    s.status = status;
    s.text = bytes;
    return fixture::CommentRow2000(s);
  };
  using fixture::Utf16Le;
  db.comments = {
      text(300, 1, 1, 2, Utf16Le("create procedure p as ")),
      text(300, 1, 2, 0, Utf16Le("select 1")),
      text(300, 2, 1, 2, Utf16Le("create procedure p;2 as select 2")),  // a group number: taken
      text(300, 1, 3, 4, Utf16Le("encrypted")),                        // other status: empty text
      text(301, 0, 1, 9, "create function f() returns int as begin return 1 end"),
      text(302, 0, 1, 2, Utf16Le("create view v as select 1 as x")),
      text(302, 1, 1, 2, Utf16Le("not the view")),  // a view's row of number 1 is not taken
      text(303, 0, 1, 0, Utf16Le("status 0")),      // views take status 2 only: named
      text(100, 3, 1, 2, Utf16Le("([a] + 1)")),     // a computed column of table 100
      text(100, 300, 1, 2, Utf16Le("([b] * 2)")),   // ... of column 300
  };
  db.Scan();
  std::vector<std::tuple<int32_t, uint16_t, std::string>> chunks;
  for (const auto& c : db.engine->catalog().m_listModuleTexts) chunks.emplace_back(c.m_nObjectId, c.m_nSequence, c.m_strText);
  std::vector<std::tuple<int32_t, uint16_t, std::string>> want = {
      {300, 1, "create procedure p as "},
      {300, 2, "select 1"},
      {300, 1, "create procedure p;2 as select 2"},
      {300, 3, ""},
      {301, 1, "create function f() returns int as begin return 1 end"},
      {302, 1, "create view v as select 1 as x"},
      {303, 1, ""},
  };
  EXPECT_EQ(chunks, want);
  EXPECT_EQ(db.rep.lastRecordCount, 10);
  EXPECT_EQ(ReadModuleDefinitionText2000(OpenedDatabase(*db.engine), 100, 3), "([a] + 1)");
  EXPECT_EQ(ReadModuleDefinitionText2000(OpenedDatabase(*db.engine), 100, 300), "([b] * 2)");
  EXPECT_EQ(ReadModuleDefinitionText2000(OpenedDatabase(*db.engine), 100, 44), "");
}

// 8-bit module texts are text of the database's code page (here 1251: 0xC6 is U+0416).
// A 7.0 row stores no status word: its view text is taken.
TEST(Catalog2000Test, ModuleTextsInTheDatabaseCodePageAndOfTheOlderLayout) {
  for (bool sql70 : {false, true}) {
    Db2000 db;
    if (sql70) db.current = db.creation = 515;
    db.collation = 0x6A00D008u;  // SQL_Latin1_General_CP1251_CI_AS
    db.objects = {Object(300, "P ", "p"), Object(302, "V ", "v")};
    fixture::CommentRow2000Fields p;
    p.layout70 = sql70;
    p.objectId = 300;
    p.text = "select '\xC6'";
    fixture::CommentRow2000Fields v = p;
    v.objectId = 302;
    v.text = fixture::Utf16Le("create view v as select 1");
    db.comments = {fixture::CommentRow2000(p), fixture::CommentRow2000(v)};
    db.Scan();
    std::vector<std::pair<int32_t, std::string>> chunks;
    for (const auto& c : db.engine->catalog().m_listModuleTexts) chunks.emplace_back(c.m_nObjectId, c.m_strText);
    std::vector<std::pair<int32_t, std::string>> want = {
        {300, "select '\xD0\x96'"}, {302, "create view v as select 1"}};
    EXPECT_EQ(chunks, want) << sql70;
    EXPECT_EQ(db.engine->damageReports(), 0) << sql70;
  }
}


// A page's text rows stand in key order (object id, number, sequence), each object's
// sequences counting from 1: a row that goes on with the row before it (its number, the
// next sequence) under another object id has one of the two ids damaged, and each module
// the two ids give is named with the row, its text not whole.
TEST(Catalog2000Test, ATextRowGoingOnUnderAnotherObjectIdNamesTheModulesOfBoth) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, uint16_t>> rows;  // object id, sequence
    std::set<int32_t> named;
  };
  const Case cases[] = {
      {"each module's rows in order", {{300, 1}, {300, 2}, {301, 1}, {301, 2}}, {}},
      {"a second row's id lost", {{300, 1}, {0, 2}, {301, 1}}, {300}},
      {"a first row's id lost", {{0, 1}, {300, 2}, {301, 1}}, {300}},
      {"a second row under the next module's id", {{300, 1}, {301, 2}, {301, 1}, {301, 2}}, {300, 301}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db2000 db;
    db.objects = {Object(300, "P ", "p"), Object(301, "P ", "q")};
    for (const auto& [id, sequence] : c.rows) {
      fixture::CommentRow2000Fields s;
      s.objectId = id;
      s.number = 1;
      s.sequence = sequence;
      s.text = "select " + std::to_string(sequence);
      db.comments.push_back(fixture::CommentRow2000(s));
    }
    db.Scan();
    std::set<int32_t> named;
    for (const auto& chunk : db.engine->catalog().m_listModuleTexts)
      if (!chunk.m_strDamage.empty()) named.insert(chunk.m_nObjectId);
    EXPECT_EQ(named, c.named);
    EXPECT_EQ(db.engine->damageReports() != 0, !c.named.empty());
  }
}

}  // namespace
}  // namespace mq
