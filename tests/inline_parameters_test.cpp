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

}  // namespace
}  // namespace mq::fixture
