#include "writer/stored_text_check.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace mq {
namespace {

using namespace std::string_literals;

TEST(StoredTextCheckTest, OneExpression) {
  struct Case {
    std::string text;
    const char* refusal;  // the start of the message; nullptr: accepted
  } cases[] = {
      // As SQL Server stores them.
      {"([BirthDate]<getdate())", nullptr},
      {"([BirthDate] < getdate())", nullptr},
      {"((0))", nullptr},
      {"(N'It''s')", nullptr},
      {"(N'a)b;c--d/*e')", nullptr},
      {"([Discount]>=(0) AND [Discount]<=(1))", nullptr},
      {"([au_id] like '[0-9][0-9][0-9]-[0-9]')", nullptr},
      {"([UnitPrice]*[Quantity])", nullptr},
      {"(NEXT VALUE FOR [dbo].[Seq])", nullptr},
      {"(CONVERT([varchar](10),[a],(101)))", nullptr},
      {"(case when [a]>(0) then 'p' else 'n' end)", nullptr},
      {"(\"quoted \"\") name\" + 1)", nullptr},
      {"([a] /* a /* nested */ comment ) */ > 0)", nullptr},
      {"([a] -- a line comment )\n> 0)", nullptr},
      {"([a] -- ends with CR LF )\r\n> 0)", nullptr},
      {"  ((1))  \r\n\t", nullptr},
      // As a user may write them.
      {"getdate()", nullptr},
      {"-1", nullptr},
      {"0x1F", nullptr},
      {"$12.50", nullptr},
      {"1.5e-3", nullptr},
      {"N'x'", nullptr},
      {"@x > 0 AND @x < 10", nullptr},
      {"@list IN ('1389', '0736')", nullptr},
      {"@v NOT LIKE '_%' ESCAPE '\\'", nullptr},
      {"@v BETWEEN 1 AND 2", nullptr},
      {"@v IS NOT NULL", nullptr},
      {"[c] COLLATE Latin1_General_CI_AS", nullptr},
      {"NOT EXISTS (SELECT 1)", nullptr},
      {"CASE WHEN @a > 0 THEN (1) ELSE CASE @b WHEN 1 THEN 2 END END + 1", nullptr},
      {"[g].STDistance(geometry::Point(0, 0, 0))", nullptr},
      {"[h].GetAncestor(1).ToString()", nullptr},
      {"{fn CURDATE()}", nullptr},
      {"[größe] * 2", nullptr},
      {"/* leading */ (1)", nullptr},
      // Statements added after the expression.
      {"(1=1));SELECT 7 AS qq--", "a \")\" that closes more than was opened at offset 5"},
      {"(1=1)) ; SELECT 1", "a \")\" that closes more than was opened at offset 5"},
      {"(1=1);SELECT 7", "a \";\" at offset 5"},
      {"(1=1; SELECT 7)", "a \";\" at offset 4"},
      {"(0) FOR [x] SELECT 7", "\"FOR\" where an operator belongs at offset 4"},
      {"(0) SELECT 7", "\"SELECT\" where an operator belongs"},
      {"(0) EXEC sp_who", "\"EXEC\" where an operator belongs"},
      {"(0), [evil] AS (1)", "\",\" where an operator belongs"},
      {"1 2", "\"2\" where an operator belongs"},
      {"1abc", "\"abc\" where an operator belongs"},
      {"(1)(2)", "\"(\" where an operator belongs"},
      {"CASE WHEN 1=1 THEN 1 END SHUTDOWN", "\"SHUTDOWN\" where an operator belongs"},
      {"(1) --", "a comment after the end of the expression at offset 4"},
      {"(1) -- x\n", "a comment after the end of the expression"},
      {"(1) /* x */", "a comment after the end of the expression"},
      // Unbalanced, unterminated, empty.
      {"(1=1", "a parenthesis or brace that is never closed"},
      {"(1=1]", "a parenthesis or brace that is never closed"},
      {"(1=1}", "a \"}\" that closes what it did not open at offset 4"},
      {"CASE WHEN 1=1 THEN 1", "a CASE without its END"},
      {"(1 END)", "an END that closes what it did not open"},
      {"END", "\"END\" where an operand belongs"},
      {"('abc)", "an unterminated quoted text at offset 1"},
      {"(N'abc)", "an unterminated quoted text at offset 1"},
      {"([abc)", "an unterminated name at offset 1"},
      {"(\"abc)", "an unterminated quoted name at offset 1"},
      {"(1 /* /* */ )", "an unterminated comment at offset 3"},
      {"", "no expression"},
      {"  \r\n", "no expression"},
      {"(1) +", "an expression that ends where an operand belongs"},
      {"AND 1", "\"AND\" where an operand belongs"},
      {"@a NOT 1", "\"1\" after NOT where LIKE, IN or BETWEEN belongs"},
      {"[a]. + 1", "\"+\" where a name belongs"},
      // Lexing the server could do otherwise: refused, never guessed.
      {"(1 -- x\r) ; SELECT 7\n)", "a line break other than LF in a comment at offset 7"},
      {"(1 -- x\xE2\x80\xA8) ; SELECT 7\n)", "a line break other than LF in a comment"},
      {"(1 -- x\x0B) ; SELECT 7\n)", "a line break other than LF in a comment"},
      {"(N'\xC0\xA7')", "bytes that are not UTF-8 at offset 3"},
      {"(N'\xE0\x80\xA7')", "bytes that are not UTF-8"},
      {"('a\xED\xA0\x80')", "bytes that are not UTF-8"},
      {"('a'\xFF)", "bytes that are not UTF-8"},
      {"(N'a\0b')"s, "a NUL character at offset 4"},
      {"(0)\xE3\x80\x80" "FOR", "\"\xE3\x80\x80\" where an operator belongs"},
      {"x\xC2\xA0y", "\"\xC2\xA0\" where an operator belongs"},
      {"(1)\x0B", "\"\x0B\" where an operator belongs"},
  };
  for (const Case& c : cases) {
    Status s = CheckOneExpression(c.text);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(s.ok()) << c.text << ": " << s.message();
    } else {
      EXPECT_FALSE(s.ok()) << c.text;
      EXPECT_EQ(s.message().rfind(c.refusal, 0), 0u) << c.text << ": " << s.message();
    }
  }
}

TEST(StoredTextCheckTest, ModuleStart) {
  struct Case {
    std::string text;
    ModuleKind kind;
    bool ok;
  } cases[] = {
      {"CREATE VIEW v AS SELECT 1", ModuleKind::kView, true},
      {"\r\n\r\n-- header\r\n/* more /* nested */ */ create  view [v] as select 1", ModuleKind::kView, true},
      {"Create\r\nView\"v\" AS SELECT 1; SELECT 2", ModuleKind::kView, true},  // the server refuses the rest
      {"CREATE /* x */ PROC p AS SELECT 1; DROP TABLE t", ModuleKind::kProcedure, true},  // all of it the body
      {"CREATE PROCEDURE p AS SELECT 1", ModuleKind::kProcedure, true},
      {"CREATE Function f() RETURNS int AS BEGIN RETURN 1 END", ModuleKind::kFunction, true},
      {"CREATE TRIGGER t ON x FOR INSERT AS SELECT 1", ModuleKind::kTrigger, true},
      {"CREATE VIEW v AS SELECT 1", ModuleKind::kProcedure, false},
      {"CREATE PROCEDURES p AS SELECT 1", ModuleKind::kProcedure, false},
      {"CREATEVIEW v AS SELECT 1", ModuleKind::kView, false},
      {"DROP DATABASE x; CREATE VIEW v AS SELECT 1", ModuleKind::kView, false},
      {"SELECT 7 CREATE VIEW v AS SELECT 1", ModuleKind::kView, false},
      {"CREATE TABLE t (a int)", ModuleKind::kTrigger, false},
      {"CREATE OR ALTER VIEW v AS SELECT 1", ModuleKind::kView, false},
      {"-- CREATE VIEW v AS SELECT 1", ModuleKind::kView, false},
      {"-- x\r DROP DATABASE y\nCREATE VIEW v AS SELECT 1", ModuleKind::kView, false},
      {"/* CREATE VIEW v AS SELECT 1", ModuleKind::kView, false},
      {"", ModuleKind::kView, false},
      {std::string("CREATE VIEW v AS SELECT 1\0 SELECT 7", 35), ModuleKind::kView, false},
  };
  for (const Case& c : cases) {
    Status s = CheckModuleStart(c.text, c.kind);
    EXPECT_EQ(s.ok(), c.ok) << c.text << ": " << s.message();
  }
  EXPECT_EQ(CheckModuleStart("SELECT 1", ModuleKind::kTrigger).message(),
            "its text does not begin with CREATE TRIGGER");
  EXPECT_EQ(CheckModuleStart("/* x", ModuleKind::kView).message(), "an unterminated comment at offset 0");
  EXPECT_EQ(CheckModuleStart(std::string("CREATE VIEW v AS SELECT 1\0", 26), ModuleKind::kView).message(),
            "a NUL character at offset 25");
}

TEST(StoredTextCheckTest, RuleAndDefaultTexts) {
  struct Case {
    std::string text;
    BoundObjectKind kind;
    const char* refusal;
  } cases[] = {
      {"CREATE RULE range_rule AS @range >= $1000 AND @range < $20000", BoundObjectKind::kRule, nullptr},
      {"create rule [dbo].[list_rule]\r\nas\r\n@list IN ('1389', '0736', '0877');\r\n-- done", BoundObjectKind::kRule,
       nullptr},
      {"CREATE RULE dbo.pattern AS @value LIKE '__-%[0-9]'", BoundObjectKind::kRule, nullptr},
      {"CREATE DEFAULT phonedflt AS 'unknown'", BoundObjectKind::kDefault, nullptr},
      {"CREATE DEFAULT [zero] AS 0 /* none */", BoundObjectKind::kDefault, nullptr},
      {"CREATE DEFAULT d AS 0; DROP TABLE t", BoundObjectKind::kDefault, "\"DROP\" after the end of the statement"},
      {"CREATE DEFAULT d AS 0 DROP TABLE t", BoundObjectKind::kDefault, "\"DROP\" where an operator belongs"},
      {"CREATE RULE r AS @x > 0;;", BoundObjectKind::kRule, "\";\" after the end of the statement"},
      {"CREATE RULE r AS (@x > 0", BoundObjectKind::kRule, "a parenthesis or brace that is never closed"},
      {"CREATE RULE r AS", BoundObjectKind::kRule, "no expression"},
      {"CREATE RULE r @x > 0", BoundObjectKind::kRule, "no AS after the name"},
      {"CREATE RULE AS @x > 0", BoundObjectKind::kRule, "no AS after the name"},
      {"CREATE RULE r AS @x > 0", BoundObjectKind::kDefault, "its text does not begin with CREATE DEFAULT"},
      {"EXEC sp_who CREATE RULE r AS 1", BoundObjectKind::kRule, "its text does not begin with CREATE RULE"},
      {"CREATE RULE 'r' AS 1", BoundObjectKind::kRule, "no name after CREATE RULE"},
      {"CREATE RULE r AS 'x", BoundObjectKind::kRule, "an unterminated quoted text at offset 17"},
  };
  for (const Case& c : cases) {
    Status s = CheckRuleOrDefaultText(c.text, c.kind);
    if (c.refusal == nullptr) {
      EXPECT_TRUE(s.ok()) << c.text << ": " << s.message();
    } else {
      EXPECT_FALSE(s.ok()) << c.text;
      EXPECT_EQ(s.message().rfind(c.refusal, 0), 0u) << c.text << ": " << s.message();
    }
  }
}

TEST(StoredTextCheckTest, ObjectNames) {
  struct Case {
    std::string stored;
    const char* quoted;  // nullptr: refused
  } cases[] = {
      {"[Sales].[dbo].[Customer]", "[Sales].[dbo].[Customer]"},
      {"[srv].[Sales].[dbo].[Customer]", "[srv].[Sales].[dbo].[Customer]"},
      {"Customer", "[Customer]"},
      {"dbo.Orders", "[dbo].[Orders]"},
      {" [my db] . dbo . \"T\"\"x\" ", "[my db].[dbo].[T\"x]"},
      {"[a]]b].[c.d]", "[a]]b].[c.d]"},
      {"[db]..[T]", "[db]..[T]"},
      {"srv...T", "[srv]...[T]"},
      {"[Größe].#tmp", "[Größe].[#tmp]"},
      {"[dbo].[T]; DROP DATABASE [victim]; --", nullptr},
      {"[dbo].[T] DROP DATABASE [victim]", nullptr},
      {"[dbo].[T]--", nullptr},
      {"[dbo]./*x*/[T]", nullptr},
      {"[dbo].[T", nullptr},
      {"[a].[b].[c].[d].[e]", nullptr},
      {"[dbo].", nullptr},
      {".[T]", nullptr},
      {"[dbo].[]", nullptr},
      {"@v", nullptr},
      {"1abc", nullptr},
      {"'T'", nullptr},
      {"", nullptr},
      {"  ", nullptr},
      {"[dbo].[T\xC0\xDD]", nullptr},
  };
  for (const Case& c : cases) {
    std::string quoted = "unchanged";
    Status s = QuoteObjectName(c.stored, &quoted);
    if (c.quoted == nullptr) {
      EXPECT_FALSE(s.ok()) << c.stored << " -> " << quoted;
      EXPECT_EQ(quoted, "unchanged");
    } else {
      EXPECT_TRUE(s.ok()) << c.stored << ": " << s.message();
      EXPECT_EQ(quoted, c.quoted);
    }
  }
  std::string quoted;
  EXPECT_EQ(QuoteObjectName("[dbo].[T]; DROP DATABASE [victim]; --", &quoted).message(),
            "\";\" where a \".\" belongs at offset 9");
}

// Every prefix of every text of a few seeds, and seeded mutations of them: no check
// reads past its text (the sanitizer build watches), and whatever passes as one
// expression stays one inside parentheses and can be closed by nothing added after it.
TEST(StoredTextCheckTest, CutAndMutatedTextsAreReadWithinBounds) {
  const std::string seeds[] = {
      "(CASE WHEN [a] > (0) THEN N'x''y' ELSE [b].m(1) END) /* c /* d */ */ -- e\r\n",
      "CREATE RULE [r] AS @x IN ('a', \"b\") AND {fn CURDATE()} > $1.5e3;",
      "[srv].[db]..\"T\"",
      "(1=1));SELECT 7 AS qq--",
  };
  auto checkAll = [](const std::string& s) {
    std::string quoted;
    if (CheckOneExpression(s).ok()) {
      EXPECT_TRUE(CheckOneExpression("(" + s + ")").ok()) << s;
      EXPECT_FALSE(CheckOneExpression(s + ")").ok()) << s;
      EXPECT_FALSE(CheckOneExpression(s + ";").ok()) << s;
    }
    (void)CheckModuleStart(s, ModuleKind::kProcedure);
    (void)CheckRuleOrDefaultText(s, BoundObjectKind::kRule);
    (void)QuoteObjectName(s, &quoted);
  };
  std::mt19937 rng(7);
  for (const std::string& seed : seeds) {
    // A copy of exactly n bytes, so that a read past its end is caught.
    for (size_t n = 0; n <= seed.size(); ++n) checkAll(seed.substr(0, n));
    for (int round = 0; round < 2000; ++round) {
      std::string s = seed;
      for (int e = 1 + int(rng() % 4); e > 0 && !s.empty(); --e) {
        static const char kBytes[] = "()[]{}'\";-/*\r\n\x80\xC0\xE2 N$.:";
        s[rng() % s.size()] = rng() % 2 ? kBytes[rng() % (sizeof kBytes - 1)] : char(rng());
      }
      checkAll(s);
    }
  }
}

}  // namespace
}  // namespace mq
