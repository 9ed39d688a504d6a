/*
 * Checks the exact text of the INSERT and SET IDENTITY_INSERT statements, and the places
 * InsertBuilder reports for the values inside an INSERT. Expected strings are compared character
 * by character, spaces included, so a change in the wording of a statement shows up here. The
 * places are tested by cutting the built statement at them, which ties Places to Statement instead
 * of to fixed numbers.
 */
#include "rows/insert_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/catalog.h"
#include "platform/group_row_form.h"

namespace mq {
namespace {

TEST(InsertStatementTest, NamesAreBracketedWithEveryClosingBracketDoubled) {
  EXPECT_EQ(BracketName("a]b"), "[a]]b]");
  EXPECT_EQ(BracketName("]]x]"), "[]]]]x]]]");
  EXPECT_EQ(BracketName("Order Details"), "[Order Details]");
  StructTable t;
  t.m_strTableName = "dbo.a]b";
  t.m_strSchemaName = "dbo";
  EXPECT_EQ(TableText(t, true), "[dbo].[a]]b]");
  // Both names hold dots: the schema name given decides where the text is split, not the first
  // dot.
  t.m_strTableName = "my.schema.x.y";
  t.m_strSchemaName = "my.schema";
  EXPECT_EQ(TableText(t, true), "[my.schema].[x.y]");
  // With no schema name, the part before the dot is taken as the schema.
  t.m_strSchemaName = "";
  t.m_strTableName = "s].t";
  EXPECT_EQ(TableText(t, true), "[s]]].[t]");
  // The form before 2005 names the table alone, without a schema.
  t.m_strTableName = "T]";
  EXPECT_EQ(TableText(t, false), "[T]]]");
}

TEST(InsertStatementTest, IdentityAndInsertTexts) {
  StructTable t;
  t.m_strTableName = "dbo.T";
  t.m_strSchemaName = "dbo";
  EXPECT_EQ(IdentityInsertText(t, true, true), "SET IDENTITY_INSERT [dbo].[T]ON");
  EXPECT_EQ(IdentityInsertText(t, true, false), "SET IDENTITY_INSERT [dbo].[T]OFF");
  t.m_strTableName = "T";
  EXPECT_EQ(IdentityInsertText(t, false, true), "SET IDENTITY_INSERT [T] ON");
  EXPECT_EQ(IdentityInsertText(t, false, false), "SET IDENTITY_INSERT [T] OFF");
  InsertBuilder b;
  b.Add(BracketName("id"), "1");
  b.Add(BracketName("na]me"), "?");
  EXPECT_EQ(b.Statement("[dbo].[T]"), "insert into [dbo].[T] ([id],[na]]me]) values (1,?);");
  // Reset has to empty the names and the values alike, or the next row would carry entries of this
  // one.
  b.Reset();
  EXPECT_EQ(b.Statement("[T]"), "insert into [T] () values ();");
}

TEST(InsertStatementTest, PlacesAreWhereEachValueStandsInTheStatement) {
  // Commas, parentheses and " values (" inside names and literals do not move a place.
  const std::vector<std::pair<std::string, std::string>> columns = {
      {"a, b) values (", "N'x,y)'"}, {"n", "-12.5"}, {"s", "?"}, {"t", "'it''s, (so)'"}, {"e", "''"}};
  InsertBuilder b;
  for (int round = 0; round < 2; ++round) {  // the buffers kept from the row before
    b.Reset();
    for (const auto& [name, value] : columns) b.Add(BracketName(name), value);
    const std::string table = "[dbo].[a,b]";
    const std::string sql = b.Statement(table);
    GroupRowForm form;
    b.Places(table, &form);
    // The first column's name contains the very words that open the value list, so a search for
    // their first occurrence would stop too early.
    EXPECT_EQ(sql.substr(0, form.listAt), "insert into [dbo].[a,b] ([a, b) values (],[n],[s],[t],[e]) values (");
    ASSERT_EQ(form.values.size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i)
      EXPECT_EQ(sql.substr(form.values[i].at, form.values[i].size), columns[i].second);
  }
}

}  // namespace
}  // namespace mq
