// The recorded statements put each parameter where the server takes it: at a real
// marker, never at a "?" inside a name, a literal or a comment.
#include <gtest/gtest.h>

#include "tests/support/decoded_rows.h"

namespace mq::fixture {
namespace {

SqlParam Bytes(std::string b) {
  SqlParam p;
  p.type = SqlParamType::kVarBinary;
  p.bytes = std::move(b);
  return p;
}

TEST(InlineParametersTest, OnlyRealMarkersTakeTheValues) {
  const std::vector<SqlParam> params = {Bytes("\x01"), Bytes("\x02")};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"insert into [T] ([a],[b]) values (?,?)", "insert into [T] ([a],[b]) values (0x01,0x02)"},
      {"insert into [a]]?] ([c]) values (?)", "insert into [a]]?] ([c]) values (0x01)"},
      {"insert into [a]]]]?]]] ([c]) values (?,?)", "insert into [a]]]]?]]] ([c]) values (0x01,0x02)"},
      {"insert into \"q\"\"?\" ([c]) values (?)", "insert into \"q\"\"?\" ([c]) values (0x01)"},
      {"select 'it''s?', ?", "select 'it''s?', 0x01"},
      {"select ? -- why?\n, ?", "select 0x01 -- why?\n, 0x02"},
      {"select /* a /* b? */ c? */ ?", "select /* a /* b? */ c? */ 0x01"},
      {"select ?, ?, ?", "select 0x01, 0x02, ?"},  // more markers than values
  };
  for (const auto& [sql, want] : cases) EXPECT_EQ(InlineParameters(sql, params), want) << sql;
}

SqlParam Text(std::u16string units, SqlParamType type = SqlParamType::kLongVarWChar) {
  SqlParam p;
  p.type = type;
  for (char16_t u : units) p.bytes += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return p;
}

// Each text value as a constant that a server running the record reads as the file
// holds it: a backslash before a line break kept, a lone surrogate joined as NCHAR(n).
TEST(InlineParametersTest, TextsAreRecordedAsTheServerReadsThem) {
  struct Case {
    SqlParam param;
    std::string value;
  } cases[] = {
      {Text(u"O'Brien"), "N'O''Brien'"},
      {Text(u"O'Brien", SqlParamType::kLongVarChar), "'O''Brien'"},
      {Text(u"Alfreds\\\nutterkiste"), "N'Alfreds\\\\\n\nutterkiste'"},
      {Text(u"Antonio\\\r\nreno Taquer\u00EDa"), "N'Antonio\\\\\r\n\r\nreno Taquer\xC3\xAD" "a'"},
      {Text(u"C:\\\n", SqlParamType::kChar), "'C:\\\\\n\n'"},
      {Text(u"Ana \xD83Drujillo"), "CONVERT(nvarchar(max),N'Ana ')+NCHAR(55357)+N'rujillo'"},
      {Text(u"Around the \xDE00orn"), "CONVERT(nvarchar(max),N'Around the ')+NCHAR(56832)+N'orn'"},
      {Text(u"\xD83D\xDE00"), "N'\xF0\x9F\x98\x80'"},
      // A NUL stays in place, as recorded before.
      {Text(std::u16string(u"a\0b", 3)), std::string("N'a\0b'", 6)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InlineParameters("insert into [T] ([s]) values (?)", {c.param}),
              "insert into [T] ([s]) values (" + c.value + ")")
        << c.value;
}

}  // namespace
}  // namespace mq::fixture
