/*
 * Checks the in-memory catalog by itself, with tables and columns filled by hand and no database
 * file. The cases cover the order columns are kept in, the removal of duplicates by id, the
 * lookups by id, and the counts derived from the lists.
 */
#include "engine/catalog.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace mq {
namespace {

TEST(CatalogTest, InsertColumnByIdKeepsUnsignedOrderAndInsertionAmongEquals) {
  StructTable t;
  // The ids 0x7FFF and 0x8000 sit on both sides of the signed 16-bit limit: compared as signed,
  // 0x8000 would be negative and sort to the front.
  for (uint16_t id : {3, 1, 2, 0x8000, 0x7FFF}) t.InsertColumnById(id);
  // A second column of id 2 goes behind the one already there, so it lands at index 2 of the
  // sorted list.
  t.InsertColumnById(2).m_strColumnName = "second two";
  std::vector<uint16_t> ids;
  for (auto& c : t.m_listColumns) ids.push_back(c.m_nColumnId);
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 2, 3, 0x7FFF, 0x8000}));
  EXPECT_EQ(t.m_listColumns[2].m_strColumnName, "second two");
}

// The names dbo.T and dbo.t differ only in case but have ids 1 and 2, so both must stay. Only the
// third row repeats an id; with it gone, three tables remain in their first order.
TEST(CatalogTest, DuplicateTablesByObjectIdNotName) {
  Catalog catalog;
  struct { const char* name; int32_t id; } rows[] = {{"dbo.T", 1}, {"dbo.t", 2}, {"dbo.T", 1}, {"x.T", 3}};
  for (auto& r : rows) {
    auto& t = catalog.AddTable();
    t.m_strTableName = r.name;
    t.m_nTableId = r.id;
  }
  catalog.RemoveDuplicateTables();
  ASSERT_EQ(catalog.m_listTables.size(), 3u);
  EXPECT_EQ(catalog.TableCount(), 3);
  EXPECT_EQ(catalog.m_listTables[1]->m_strTableName, "dbo.t");
  EXPECT_EQ(catalog.m_listTables[2]->m_strTableName, "x.T");
}

TEST(CatalogTest, DuplicateColumnsByColumnIdNotName) {
  Catalog catalog;
  // x and X are two columns (a case-sensitive database); the second column 2 repeats one.
  StructTable& t = catalog.AddTable();
  // Id 2 comes three times, once after id 3, yet ordered insertion puts the three side by side
  // before the removal runs.
  struct { uint16_t id; const char* name; } cols[] = {{1, "x"}, {2, "y"}, {2, "y"}, {3, "X"}, {2, "y"}};
  for (auto& c : cols) t.InsertColumnById(c.id).m_strColumnName = c.name;
  catalog.RemoveDuplicateColumns();
  std::vector<std::string> names;
  for (auto& c : t.m_listColumns) names.push_back(c.m_strColumnName + "#" + std::to_string(c.m_nColumnId));
  EXPECT_EQ(names, (std::vector<std::string>{"x#1", "y#2", "X#3"}));
}

// An unknown schema id gives a null pointer and not an empty name, so a caller must test it before
// use.
TEST(CatalogTest, FindSchemaNameOfUnknownIdIsNull) {
  Catalog catalog;
  catalog.m_listSchemaNames.push_back({1, "dbo"});
  EXPECT_EQ(catalog.FindSchemaName(5), nullptr);
  ASSERT_NE(catalog.FindSchemaName(1), nullptr);
  EXPECT_EQ(*catalog.FindSchemaName(1), "dbo");
}

// The counts the scan logs and the save's steps are guarded by: each the size of its
// list, but for the rows a 2005-or-later catalog counts without listing them or lists
// without counting them.
TEST(CatalogTest, CountsAreListSizesWithTheUnlistedAndUncountedRows) {
  Catalog c;
  c.AddTable();
  c.AddTable();
  c.m_listProcedures.resize(3);
  c.m_listFunctions.resize(1);
  c.m_listDefaults.resize(4);
  c.m_listViews.resize(5);
  c.m_listRules.resize(6);
  c.m_listTriggers.resize(7);
  c.m_listExtProperties.resize(8);
  c.m_listSequences.resize(9);
  c.m_listSynonyms.resize(10);
  EXPECT_EQ((std::vector<int>{c.TableCount(), c.ProcedureCount(), c.FunctionCount(), c.DefaultCount(), c.ViewCount(),
                              c.RuleCount(), c.TriggerCount(), c.ExtPropertyCount(), c.SequenceCount(),
                              c.SynonymCount()}),
            (std::vector<int>{2, 3, 1, 4, 5, 6, 7, 8, 9, 10}));
  // Unlisted rows add to a count and uncounted ones take away: procedures 3 + 7 = 10, functions 1
  // + 1 = 2, defaults 4 - 3 = 1.
  c.m_nUnlistedProcedures = 7;
  c.m_nUnlistedFunctions = 1;
  c.m_nUncountedDefaults = 3;
  EXPECT_EQ(c.ProcedureCount(), 10);
  EXPECT_EQ(c.FunctionCount(), 2);
  EXPECT_EQ(c.DefaultCount(), 1);
}

// Id 5 is held by the tables at index 0 and 2, and the lookup must give the first. The last check
// goes through the const overload, where an unknown id gives null.
TEST(CatalogTest, FindTableByIdFindsTheFirstOfAnId) {
  Catalog c;
  for (int32_t id : {5, 7, 5}) c.AddTable().m_nTableId = id;
  EXPECT_EQ(c.FindTableById(5), c.m_listTables[0].get());
  EXPECT_EQ(c.FindTableById(7), c.m_listTables[1].get());
  EXPECT_EQ(std::as_const(c).FindTableById(9), nullptr);
}

}  // namespace
}  // namespace mq
