/*
 * Checks ParseInserts and RemoveSkippedBlocks on short inline scripts, then runs ParseInserts over
 * two full sample scripts. The inline tests pin down how each literal form is normalised, while
 * the last test reads files from the samples directory and compares rows per table with fixed
 * counts.
 */
#include "tests/support/tsql_insert_parser.h"
#include "tests/fixture/fixture_builder.h"

#include <gtest/gtest.h>

#include <map>

namespace mq::fixture {
namespace {

TEST(TsqlInsertParserTest, StatementForms) {
  // Decoys sit among the real statements: inserts inside both comment styles and a string, and the
  // word insert in a trigger's event list. Nine lines therefore yield five results.
  std::string s =
      "-- insert into x values (1)\n"
      "INSERT \"Order Details\"(\"OrderID\",\"Price\") VALUES(10248, 14.5)\n"
      "insert authors\n   values('O''Brien', N'Zoë', NULL, 0x0aFF, -3, (5))\n"
      "INSERT [dbo].[a]]b] ([x]) VALUES (CAST(0x0000A1B200000000 AS DateTime))\n"
      "/* INSERT INTO hidden VALUES (1) */ select 'insert into q values (2)'\n"
      "INSERT INTO Person (A) VALUES (@a)\n"
      "INSERT INTO t VALUES (NewID(), GetDate(), 1e-7, $12.5)\n"
      "CREATE TRIGGER tr ON t FOR insert, UPDATE AS select 1\n";
  auto v = ParseInserts(s);
  // Fatal on mismatch, because the checks below index v[0] to v[4].
  ASSERT_EQ(v.size(), 5u);
  EXPECT_EQ(v[0].table, "Order Details");
  EXPECT_EQ(v[0].columns, (std::vector<std::string>{"OrderID", "Price"}));
  EXPECT_EQ(v[0].values[1].text, "14.5");
  // Lines count from 1, and the leading comment takes the first.
  EXPECT_EQ(v[0].line, 2u);
  EXPECT_EQ(v[1].table, "authors");
  EXPECT_EQ(v[1].values[0].kind, SqlLiteral::kString);
  EXPECT_EQ(v[1].values[0].text, "O'Brien");
  EXPECT_EQ(v[1].values[1].kind, SqlLiteral::kUnicode);
  EXPECT_EQ(v[1].values[1].text, "Zoë");
  EXPECT_EQ(v[1].values[2].kind, SqlLiteral::kNull);
  // 0x0aFF loses its prefix and comes back in upper case.
  EXPECT_EQ(v[1].values[3].text, "0AFF");
  EXPECT_EQ(v[1].values[4].text, "-3");
  EXPECT_EQ(v[1].values[5].text, "5");
  EXPECT_EQ(v[2].table, "a]b");
  ASSERT_EQ(v[2].values[0].kind, SqlLiteral::kCast);
  EXPECT_EQ(v[2].values[0].castType, "datetime");
  EXPECT_EQ(v[2].values[0].castInner[0].text, "0000A1B200000000");
  EXPECT_TRUE(v[3].usesVariables);
  EXPECT_EQ(v[4].values[0].kind, SqlLiteral::kCall);
  EXPECT_EQ(v[4].values[2].text, "1e-7");
  EXPECT_EQ(v[4].values[3].text, "12.5");
}

TEST(TsqlInsertParserTest, SkippedBlocks) {
  std::string s = "a\n-- SKIP Sql2005 BEGIN\nb\n-- SKIP Sql2005 END\nc\n";
  // Both marker lines go with the text between them, leaving no blank line.
  EXPECT_EQ(RemoveSkippedBlocks(s, "Sql2005"), "a\nc\n");
}

TEST(TsqlInsertParserTest, SampleScriptsHoldTheKnownRowCounts) {
  std::string dir = MQ_SAMPLES_DIR "/scripts/";
  std::string nw = ReadWholeFile(dir + "instnwnd.sql"), pubs = ReadWholeFile(dir + "instpubs.sql");
  if (nw.empty() || pubs.empty()) MQ_SAMPLE_MISSING("sample scripts");
  std::map<std::string, int> n;
  // One parsed statement counts as one row.
  for (const auto& i : ParseInserts(nw)) ++n[i.table];
  int total = 0;
  for (auto& [t, c] : n) total += c;
  EXPECT_EQ(total, 3308);
  EXPECT_EQ(n["Order Details"], 2155);
  EXPECT_EQ(n["Orders"], 830);
  std::map<std::string, int> p;
  for (const auto& i : ParseInserts(pubs)) ++p[i.table];
  int ptotal = 0;
  for (auto& [t, c] : p) ptotal += c;
  EXPECT_EQ(ptotal, 255);
  EXPECT_EQ(p["roysched"], 86);
}

}  // namespace
}  // namespace mq::fixture
