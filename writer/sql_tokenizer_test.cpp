/*
 * Cuts small T-SQL texts into tokens and compares the pieces, their kinds and the failure message
 * with hand-written expectations. Blanks and comments come back as tokens too, so the pieces of a
 * text that splits, laid end to end, give that text again. Texts that must split go through one
 * draining helper; failing ones are stepped by hand, since the tokens before the failure and the
 * calls after it matter there.
 */
#include "writer/sql_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mq {
namespace {

using K = SqlTokenKind;

struct Scanned {
  std::vector<K> kinds;
  std::vector<std::string> texts;
  std::string error;
};

Scanned Scan(const std::string& text) {
  Scanned out;
  SqlTokenizer t(text);
  for (SqlToken k = t.Next(); k.kind != K::kEnd; k = t.Next()) {
    out.kinds.push_back(k.kind);
    // Copied, because a token's text is a view into the argument, which may be a temporary gone
    // once Scan returns.
    out.texts.emplace_back(k.text);
  }
  // The loop ends on kEnd both at the end of the text and on a failure; only the error tells them
  // apart.
  out.error = t.error();
  return out;
}

TEST(SqlTokenizerTest, SplitsAsTheServerDoes) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"[a]]b]'c''d'N'e'n'f'", {"[a]]b]", "'c''d'", "N'e'", "n'f'"}},
      {"\"x\"\"y\"Nx", {"\"x\"\"y\"", "Nx"}},
      {"a--b /* c\nd", {"a", "--b /* c", "\n", "d"}},
      {"/* a /* b */ c */x", {"/* a /* b */ c */", "x"}},
      {"/*/ */x", {"/*/ */", "x"}},
      {"1.5e-3 .5 1. 0x1F 0x $12 $.5 1e 1abc", {"1.5e-3", " ", ".5", " ", "1.", " ", "0x1F", " ", "0x", " ", "$12",
                                                 " ", "$.5", " ", "1", "e", " ", "1", "abc"}},
      {"@x @@rowcount #t $action _a1$", {"@x", " ", "@@rowcount", " ", "#t", " ", "$action", " ", "_a1$"}},
      {"a<>=b!<c", {"a", "<>=", "b", "!<", "c"}},
      {"a::b.c,d;e:f", {"a", "::", "b", ".", "c", ",", "d", ";", "e", ":", "f"}},
      {"größe\xC2\xA0x", {"größe", "\xC2\xA0", "x"}},
      {"'a\r\nb'--x\r\ny", {"'a\r\nb'", "--x\r", "\n", "y"}},
  };
  for (const Case& c : cases) {
    Scanned s = Scan(c.text);
    EXPECT_EQ(s.texts, c.tokens) << c.text;
    EXPECT_EQ(s.error, "") << c.text;
  }
  // The table above compares bytes alone, so a wrong kind would pass there.
  Scanned s = Scan("N'x' [y] \"z\" 1 + ( ) { } ;");
  EXPECT_EQ(s.kinds, (std::vector<K>{K::kString, K::kBlank, K::kBracketName, K::kBlank, K::kQuotedName, K::kBlank,
                                     K::kNumber, K::kBlank, K::kOperator, K::kBlank, K::kOpenParen, K::kBlank,
                                     K::kCloseParen, K::kBlank, K::kOpenBrace, K::kBlank, K::kCloseBrace, K::kBlank,
                                     K::kSemicolon}));
}

TEST(SqlTokenizerTest, FailsAndStaysFailed) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    // Counts blanks too: "a 'b" gives "a" and " ", so 2. A word cut by broken UTF-8 is not
    // delivered (0), while a NUL after "a" leaves the word whole (1).
    size_t tokensBefore;
    const char* error;
  } cases[] = {
      {"a 'b", 2, "an unterminated quoted text at offset 2"},
      {"a [b", 2, "an unterminated name at offset 2"},
      {"a \"b", 2, "an unterminated quoted name at offset 2"},
      {"a /* /* */", 2, "an unterminated comment at offset 2"},
      {"a -- b\rc", 2, "a line break other than LF in a comment at offset 6"},
      {"a -- b\x0C" "c", 2, "a line break other than LF in a comment at offset 6"},
      {"a -- \xC2\x85", 2, "a line break other than LF in a comment at offset 5"},
      {"a\0b"s, 1, "a NUL character at offset 1"},
      {"'a\0'"s, 0, "a NUL character at offset 2"},
      {"a \xC0\xA7", 2, "bytes that are not UTF-8 at offset 2"},
      {"a\xE2\x80", 0, "bytes that are not UTF-8 at offset 1"},
      {"[\xF4\x90\x80\x80]", 0, "bytes that are not UTF-8 at offset 1"},
      {"/*\xFF*/", 0, "bytes that are not UTF-8 at offset 2"},
  };
  for (const Case& c : cases) {
    SqlTokenizer t(c.text);
    size_t n = 0;
    while (t.Next().kind != K::kEnd) ++n;
    EXPECT_EQ(n, c.tokensBefore) << c.text;
    EXPECT_EQ(t.error(), c.error) << c.text;
    EXPECT_FALSE(t.ok());
    // The loop has already consumed one kEnd; asking again shows that scanning does not resume
    // behind the bad spot.
    EXPECT_EQ(t.Next().kind, K::kEnd);
    EXPECT_EQ(t.NextSignificant().kind, K::kEnd);
  }
}

}  // namespace
}  // namespace mq
