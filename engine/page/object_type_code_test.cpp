// Every object type code read by both catalog readers: no known code is a damaged row,
// each lands in the list of its kind on the catalogs that list it, an unknown code is a
// damaged row on both.
#include <gtest/gtest.h>

#include <string>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/files/database_files.h"
#include "engine/page/object_type_code.h"
#include "tests/fixture/system_rows_2000.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/catalog_db_2000.h"

namespace mq {
namespace {

constexpr int32_t kObjectId = 500;

// The catalog lists that hold the object kObjectId, by name ("" for none).
std::string ListsHolding(const Catalog& c) {
  std::string lists;
  auto in = [&](const char* name, const auto& list) {
    for (const auto& item : list)
      if (item.m_nObjectId == kObjectId) lists += lists.empty() ? name : std::string(" ") + name;
  };
  for (const auto& t : c.m_listTables)
    if (t->m_nTableId == kObjectId) lists += "tables";
  in("procedures", c.m_listProcedures);
  in("functions", c.m_listFunctions);
  in("defaults", c.m_listDefaults);
  in("rules", c.m_listRules);
  in("views", c.m_listViews);
  in("triggers", c.m_listTriggers);
  in("foreign keys", c.m_arrForeignKeys2000);
  in("foreign keys", c.m_arrFkey2005);
  in("checks", c.m_arrCheckConstraints);
  in("primary keys", c.m_listPrimaryKeyObjects);
  in("unique keys", c.m_listUniqueKeyObjects);
  in("synonyms", c.m_listSynonyms);
  in("sequences", c.m_listSequences);
  return lists;
}

const char* ListOf(ObjectRowKind kind) {
  switch (kind) {
    case ObjectRowKind::kUserTable: return "tables";
    case ObjectRowKind::kProcedure: return "procedures";
    case ObjectRowKind::kFunction: return "functions";
    case ObjectRowKind::kDefault: return "defaults";
    case ObjectRowKind::kRule: return "rules";
    case ObjectRowKind::kView: return "views";
    case ObjectRowKind::kTrigger: return "triggers";
    case ObjectRowKind::kForeignKey: return "foreign keys";
    case ObjectRowKind::kCheckConstraint: return "checks";
    case ObjectRowKind::kPrimaryKey: return "primary keys";
    case ObjectRowKind::kUniqueKey: return "unique keys";
    case ObjectRowKind::kSynonym: return "synonyms";
    case ObjectRowKind::kSequence: return "sequences";
    case ObjectRowKind::kUnlisted: return "";
  }
  return "?";
}

struct Read {
  std::string lists;  // ListsHolding of the catalog read
  bool damaged;       // a line named the object row as damaged
};

// A 7.0/2000 database of a table and the object kObjectId of the type code.
Read Read2000(const std::string& code) {
  fixture::Db2000 db;
  fixture::ObjectRow2000Fields table;
  table.objectId = 100;
  table.name = "T";
  fixture::ObjectRow2000Fields object;
  object.objectId = kObjectId;
  object.type = code;
  object.name = "obj";
  object.parentId = 100;
  db.objects = {fixture::ObjectRow2000(table), fixture::ObjectRow2000(object)};
  db.Scan();
  return {ListsHolding(db.engine->catalog()), db.rep.LogContains("Damaged data skipped: object row")};
}

// The same in a 2005-or-later catalog, of schema dbo.
Read Read2005(const std::string& code) {
  fixture::CatalogFixture2005 f;
  f.Add(&SystemTablePages::schemas, fixture::SchemaRow(1, "dbo"));
  f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(kObjectId, 1, code, "obj", 100));
  CatalogRead& read = f.Open();
  read.ReadCatalogObjects2005();
  return {ListsHolding(read.catalog()), f.rep.LogContains("Damaged data skipped: object row")};
}

TEST(ObjectTypeCodeTest, EveryCodeOfTheTableIsReadAsItsKindWhereItsCatalogListsIt) {
  for (const ObjectTypeCode& t : kObjectTypeCodes) {
    const std::string code(t.code);
    SCOPED_TRACE("code \"" + code + "\"");
    const bool on2000 = t.listing == ObjectListing::kBoth;
    const bool on2005 = t.listing != ObjectListing::kNeither;
    EXPECT_EQ(t.kind == ObjectRowKind::kUnlisted, t.listing == ObjectListing::kNeither);
    const Read r2000 = Read2000(code);
    EXPECT_FALSE(r2000.damaged);
    EXPECT_EQ(r2000.lists, on2000 ? ListOf(t.kind) : "");
    const Read r2005 = Read2005(code);
    EXPECT_FALSE(r2005.damaged);
    EXPECT_EQ(r2005.lists, on2005 ? ListOf(t.kind) : "");
  }
}

// What each catalog makes of the codes whose objects the program rebuilds, written
// apart from the table: a code the table lacks or gives another kind fails here.
TEST(ObjectTypeCodeTest, TheCodesTheReadersListAndWhere) {
  struct Case {
    const char* code;
    const char* lists2000;
    const char* lists2005;
  };
  const Case cases[] = {
      {"U ", "tables", "tables"},          {"P ", "procedures", "procedures"},
      {"FN", "functions", "functions"},    {"FI", "functions", "functions"},
      {"TF", "functions", "functions"},    {"IF", "functions", "functions"},
      {"D ", "defaults", "defaults"},      {"R ", "rules", "rules"},
      {"V ", "views", "views"},            {"TR", "triggers", "triggers"},
      {"F ", "foreign keys", "foreign keys"}, {"C ", "checks", "checks"},
      {"PK", "", "primary keys"},          {"UQ", "", "unique keys"},
      {"SN", "", "synonyms"},              {"SO", "", "sequences"},
      {"S ", "", ""},                      {"IT", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("code \"") + c.code + "\"");
    const Read r2000 = Read2000(c.code);
    EXPECT_FALSE(r2000.damaged);
    EXPECT_EQ(r2000.lists, c.lists2000);
    const Read r2005 = Read2005(c.code);
    EXPECT_FALSE(r2005.damaged);
    EXPECT_EQ(r2005.lists, c.lists2005);
  }
}

TEST(ObjectTypeCodeTest, AnUnknownCodeIsADamagedRowOnBothCatalogs) {
  for (const char* code : {"ZZ", "U\0", "u ", "  "}) {
    const std::string c(code, 2);
    SCOPED_TRACE("code \"" + c + "\"");
    const Read r2000 = Read2000(c);
    EXPECT_TRUE(r2000.damaged);
    EXPECT_EQ(r2000.lists, "");
    const Read r2005 = Read2005(c);
    EXPECT_TRUE(r2005.damaged);
    EXPECT_EQ(r2005.lists, "");
  }
}

}  // namespace
}  // namespace mq
