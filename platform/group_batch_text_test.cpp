// The texts of a group's requests that depend on no connection: the parameter types'
// names, a row shape's procedure, the values of a row's line and a batch's bytes.
#include "platform/group_batch_text.h"

#include <gtest/gtest.h>

#include "platform/utf16_text.h"

namespace mq {
namespace {

using namespace param_type;

// Scales 0 and 38 are the two ends a numeric(38,s) allows, and show that the scale in the high
// byte does not disturb the kind.
TEST(GroupBatchTextTest, EachParameterTypeHasItsName) {
  const std::pair<uint16_t, const char*> cases[] = {
      {kNullValue, ""}, {kInt, "int"}, {kBigInt, "bigint"}, {Numeric(0), "numeric(38,0)"},
      {Numeric(38), "numeric(38,38)"}, {kFloat, "float"}, {kVarChar, "varchar(8000)"}, {kVarCharMax, "varchar(max)"},
      {kNVarChar, "nvarchar(4000)"}, {kNVarCharMax, "nvarchar(max)"}, {kVarBinary, "varbinary(8000)"},
      {kVarBinaryMax, "varbinary(max)"}};
  for (const auto& [type, text] : cases) EXPECT_EQ(ParamTypeText(type), text);
}

TEST(GroupBatchTextTest, AShapesProcedureRunsItsStatementsInItsTry) {
  // The NULL stands in the middle so that the expected text shows @p2 missing from the list, the
  // declarations and the passed values alike, with @p3 keeping its number.
  const std::u16string text = ProcedureText(3, "SET IDENTITY_INSERT [T] ON\ninsert into [T] ([a],[b],[c]) values (",
                                            ");\nSET IDENTITY_INSERT [T] OFF", {kInt, kNullValue, kNVarChar});
  EXPECT_EQ(Utf8OfUnits(text),
            "create procedure #mq_row3 @k int,@p1 int,@p3 nvarchar(4000) as\n"
            "begin try exec sp_executesql N'SET IDENTITY_INSERT [T] ON\ninsert into [T] ([a],[b],[c]) values "
            "(@p1,NULL,@p3);\nSET IDENTITY_INSERT [T] OFF',N'@p1 int,@p3 nvarchar(4000)',@p1,@p3 end try\n"
            "begin catch insert #mq_refused values(@k,error_number(),error_severity(),error_state(),error_message()) "
            "end catch");
  // Without a typed value the call passes only the statements.
  const std::string bare = "create procedure #mq_row1 @k int as\nbegin try exec sp_executesql N'insert into [T] ([a]) values (NULL);' end try";
  // Only the start is compared, up to "end try": that is enough to show that neither a declaration
  // literal nor a value follows the statements.
  EXPECT_EQ(Utf8OfUnits(ProcedureText(1, "insert into [T] ([a]) values (", ");", {kNullValue})).substr(0, bare.size()), bare);
}

TEST(GroupBatchTextTest, ABoundValueIsWrittenAsTheDriverWritesIt) {
  struct Case {
    SqlParam p;
    const char* text;
  };
  auto param = [](SqlParamType type, std::string bytes, bool isNull = false) {
    SqlParam p;
    p.type = type;
    p.bytes = std::move(bytes);
    p.isNull = isNull;
    return p;
  };
  // The first case gives its length, 8, because a plain C string would end at the zero byte after
  // "i". Its quote must come out doubled, and the empty binary value must stay distinct from NULL.
  const Case cases[] = {
      {param(SqlParamType::kLongVarWChar, std::string("i\0t\0'\0s\0", 8)), "N'it''s'"},
      {param(SqlParamType::kVarBinary, "\x0A\xFF"), "0x0AFF"},
      {param(SqlParamType::kVarBinary, ""), "0x"},
      {param(SqlParamType::kLongVarWChar, "", true), "NULL"},
  };
  std::u16string scratch;
  for (const Case& c : cases) {
    std::u16string out;
    AppendValue(out, c.p, scratch);
    EXPECT_EQ(Utf8OfUnits(out), c.text);
    // The count and the writer are separate code, so each case also holds ValueUnits to the length
    // really written.
    EXPECT_EQ(ValueUnits(c.p), out.size());
  }
  std::u16string n;
  // Both numbers go into one string: the leading 0 shows that zero gets a digit and that the
  // second call appends rather than replaces.
  AppendNumber(n, 0);
  AppendNumber(n, 2147483647);
  EXPECT_EQ(Utf8OfUnits(n), "02147483647");
}

// A batch's text after its 22 bytes of headers, in packets whose 8-byte headers count.
TEST(GroupBatchTextTest, ABatchCountsItsHeadersAndPackets) {
  const size_t text = 2 * (kBatchHead.size() + kBatchTail.size());
  // Without rows the fixed text fits in one packet, so a single packet header is added.
  EXPECT_EQ(GroupBatchBytes(0, 4096), 22 + text + 8);
  // A 4,096-byte packet carries 4,088 bytes, and these rows fill it exactly, so there is still one
  // header.
  EXPECT_EQ(GroupBatchBytes(4088 - 22 - text, 4096), 4096u);
  // One byte more makes the message 4,089 bytes and opens a second packet: 4,089 + 2 * 8 = 4,105.
  EXPECT_EQ(GroupBatchBytes(4088 - 22 - text + 1, 4096), 4096u + 1 + 8);
}

}  // namespace
}  // namespace mq
