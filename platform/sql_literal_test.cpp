#include "platform/sql_literal.h"

#include <gtest/gtest.h>

#include "platform/utf16_text.h"
#include "tests/support/server_text.h"

namespace mq {
namespace {

using fixture::ReadConstantBody;
using fixture::TextToWide;
using fixture::WideToText;

// What the server makes of a written constant: N'..' or '..' pieces joined by "+",
// NCHAR(n) between them, the first maybe in CONVERT(..(max),..); the units as text (see
// server_text.h).
std::string ServerValue(const std::string& sql) {
  std::string out;
  size_t i = 0;
  if (sql.rfind("CONVERT(", 0) == 0) i = sql.find(',') + 1;
  while (i < sql.size()) {
    if (sql.compare(i, 6, "NCHAR(") == 0) {
      size_t close = sql.find(')', i);
      out += WideToText(Utf16LeOf(std::u16string(1, static_cast<char16_t>(std::stoul(sql.substr(i + 6, close - i - 6))))));
      i = close + 1;
    } else if (sql[i] == 'N' || sql[i] == '\'') {
      i += sql[i] == 'N' ? 2 : 1;
      size_t end = i;
      // The closing quote is the first one not doubled.
      while (end < sql.size() && !(sql[end] == '\'' && (end + 1 == sql.size() || sql[end + 1] != '\'')))
        end += sql[end] == '\'' ? 2 : 1;
      out += ReadConstantBody(std::string_view(sql).substr(i, end - i));
      i = end + 1;
    } else {
      ++i;  // ")" or "+"
    }
  }
  return out;
}

TEST(SqlLiteralTest, TextsTheServerReadsUnchanged) {
  struct Case {
    std::string text;
    LiteralKind kind;
    std::string literal;
  } cases[] = {
      {"", LiteralKind::kNational, "N''"},
      {"abc", LiteralKind::kNational, "N'abc'"},
      {"O'Brien", LiteralKind::kNational, "N'O''Brien'"},
      {"O'Brien", LiteralKind::kEightBit, "'O''Brien'"},
      {"a\nb\r\nc", LiteralKind::kNational, "N'a\nb\r\nc'"},
      // A backslash before LF or CR LF: an added backslash and break the server drops.
      {"a\\\nb", LiteralKind::kNational, "N'a\\\\\n\nb'"},
      {"a\\\r\nb", LiteralKind::kNational, "N'a\\\\\r\n\r\nb'"},
      {"a\\\\\nb", LiteralKind::kNational, "N'a\\\\\\\n\nb'"},
      {"C:\\\n\\\n", LiteralKind::kEightBit, "'C:\\\\\n\n\\\\\n\n'"},
      // A backslash before anything else, a lone CR included, is itself.
      {"a\\\rb", LiteralKind::kNational, "N'a\\\rb'"},
      {"a\\ \nb", LiteralKind::kNational, "N'a\\ \nb'"},
      {"a\\'\n", LiteralKind::kNational, "N'a\\''\n'"},
      {"end\\", LiteralKind::kNational, "N'end\\'"},
      // U+0000 joined apart only for a statement the driver sends.
      {std::string("a\0b", 3), LiteralKind::kNational, std::string("N'a\0b'", 6)},
      {std::string("a\0b\\\n\0", 6), LiteralKind::kNationalNulApart,
       "CONVERT(nvarchar(max),N'a')+NCHAR(0)+N'b\\\\\n\n'+NCHAR(0)+N''"},
      {"Taquer\xC3\xAD" "a", LiteralKind::kNationalNulApart, "N'Taquer\xC3\xAD" "a'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SqlLiteral(c.text, c.kind), c.literal);
    EXPECT_EQ(ServerValue(c.literal), c.text);
  }
}

TEST(SqlLiteralTest, UnitsKeepLoneSurrogates) {
  struct Case {
    std::u16string units;
    LiteralKind kind;
    std::string literal;
  } cases[] = {
      {u"abc", LiteralKind::kNational, "N'abc'"},
      // A pair is one character.
      {u"x\xD83D\xDE00y", LiteralKind::kNational, "N'x\xF0\x9F\x98\x80y'"},
      {u"a\xD800" u"b", LiteralKind::kNational, "CONVERT(nvarchar(max),N'a')+NCHAR(55296)+N'b'"},
      {u"\xDC00", LiteralKind::kNational, "CONVERT(nvarchar(max),N'')+NCHAR(56320)+N''"},
      // The halves in the wrong order are two lone surrogates.
      {u"\xDE00\xD83D", LiteralKind::kNational, "CONVERT(nvarchar(max),N'')+NCHAR(56832)+N''+NCHAR(55357)+N''"},
      {u"\xD83D\xD83D\xDE00", LiteralKind::kNational,
       "CONVERT(nvarchar(max),N'')+NCHAR(55357)+N'\xF0\x9F\x98\x80'"},
      {u"O'\\\n\xDBFF", LiteralKind::kNational, "CONVERT(nvarchar(max),N'O''\\\\\n\n')+NCHAR(56319)+N''"},
      {std::u16string(u"a\0b", 3), LiteralKind::kNationalNulApart, "CONVERT(nvarchar(max),N'a')+NCHAR(0)+N'b'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.literal);
    EXPECT_EQ(SqlLiteral(c.units, c.kind), c.literal);
    EXPECT_EQ(TextToWide(ServerValue(c.literal)), Utf16LeOf(c.units));
  }
}

TEST(SqlLiteralTest, AUnitKeptApartIsFoundWhereverItStands) {
  // Texts are read four units at a time: each kind of unit at every place of texts
  // around those steps, a pair across them included.
  struct Kind {
    std::u16string units;
    bool apart;
  } kinds[] = {{u"a", false},
               {std::u16string(1, u'\0'), true},
               {u"\xD800", true},
               {u"\xDBFF", true},
               {u"\xDC00", true},
               {u"\xDFFF", true},
               {u"\xD83D\xDE00", false},
               {u"\xDE00\xD83D", true},
               {u"\x0100\xF800", false}};
  for (const Kind& kind : kinds) {
    for (size_t length = kind.units.size(); length <= 13; ++length) {
      for (size_t at = 0; at + kind.units.size() <= length; ++at) {
        std::u16string text(length, u'x');
        text.replace(at, kind.units.size(), kind.units);
        SCOPED_TRACE(testing::Message() << "length " << length << " at " << at << " first unit " << int(kind.units[0]));
        EXPECT_EQ(HoldsUnitApart(Utf16LeOf(text)), kind.apart);
      }
    }
  }
  EXPECT_FALSE(HoldsUnitApart(""));
  EXPECT_FALSE(HoldsUnitApart("a"));  // an odd last byte is no unit
}

TEST(SqlLiteralTest, AConstantsLengthIsKnownWhereverItsQuotesAndBreaksStand) {
  // Texts are read four units at a time: each written-twice sequence at every place of
  // texts around those steps, a backslash before a break across them included.
  const std::u16string kinds[] = {u"'", u"\\\n", u"\\\r\n", u"\\\r", u"\\x", u"''", u"\\"};
  for (const std::u16string& kind : kinds) {
    for (size_t length = kind.size(); length <= 13; ++length) {
      for (size_t at = 0; at + kind.size() <= length; ++at) {
        std::u16string text(length, u'x');
        text.replace(at, kind.size(), kind);
        std::u16string literal;
        AppendUnicodeLiteral(literal, text);
        SCOPED_TRACE(testing::Message() << "length " << length << " at " << at << " kind size " << kind.size());
        EXPECT_EQ(LiteralBodyUnits(Utf16LeOf(text)), literal.size() - 3);
      }
    }
  }
}

TEST(SqlLiteralTest, AWideConstantCarriesEveryUnitAndNestsInAnother) {
  const std::u16string texts[] = {u"", u"O'Brien", u"a\\\nb", u"a\\\r\nb\\\\\n", u"\xD800x\xDFFF", u"\\'\\\n''",
                                  u"\\\r", u"\\\r\n\\", u"''''"};
  for (const std::u16string& text : texts) {
    std::u16string inner;
    AppendUnicodeLiteral(inner, text);
    std::u16string outer;
    AppendUnicodeLiteral(outer, inner);
    // Read once: the inner constant's text; read again: the value.
    auto read = [](const std::u16string& literal) {
      std::string body = WideToText(Utf16LeOf(std::u16string_view(literal).substr(2, literal.size() - 3)));
      return ReadConstantBody(body);
    };
    EXPECT_EQ(TextToWide(read(outer)), Utf16LeOf(inner));
    EXPECT_EQ(TextToWide(read(inner)), Utf16LeOf(text));
    // Its length is known before it is written.
    EXPECT_EQ(LiteralBodyUnits(Utf16LeOf(text)), inner.size() - 3);
    EXPECT_EQ(LiteralBodyUnits(Utf16LeOf(inner)), outer.size() - 3);
  }
}

}  // namespace
}  // namespace mq
