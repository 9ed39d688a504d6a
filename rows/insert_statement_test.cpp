#include "rows/insert_statement.h"

#include <gtest/gtest.h>

#include "engine/catalog.h"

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
  t.m_strTableName = "my.schema.x.y";
  t.m_strSchemaName = "my.schema";
  EXPECT_EQ(TableText(t, true), "[my.schema].[x.y]");
  t.m_strSchemaName = "";
  t.m_strTableName = "s].t";
  EXPECT_EQ(TableText(t, true), "[s]]].[t]");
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
  b.Reset();
  EXPECT_EQ(b.Statement("[T]"), "insert into [T] () values ();");
}

}  // namespace
}  // namespace mq
