/*
 * Checks the exact text of FormatServerError, its length limit, and IsConnectionLost. Refusal
 * wraps hand-made records of SQLSTATE, native number and message in a server error, so no driver
 * or server takes part. Statuses made with IoError serve as errors without records.
 */
#include "writer/error_text.h"

#include <gtest/gtest.h>

namespace mq {
namespace {

Status Refusal(std::vector<Diagnostic> records) { return Status::ServerError(std::move(records)); }

TEST(FormatServerErrorTest, Cases) {
  struct Case {
    const char* name;
    Status error;
    std::string expected;
  };
  // The code is the native number in hex: 5123 is 0x1403 and comes from the first of two records,
  // while both messages appear. The two password rows show that the phrase is matched by case. The
  // line it adds has no break, so that expected text ends without one.
  const Case cases[] = {
      {"server refusal", Refusal({{"42000", 1801, "[FreeTDS][SQL Server]Database 'Recovered_x' already exists."}}),
       "Message : 42000\nCode : 0x00000709\nSource : [FreeTDS][SQL Server]\n"
       "Description : Database 'Recovered_x' already exists.\n"},
      {"every record's message",
       Refusal({{"42000", 5123, "[FreeTDS][SQL Server]CREATE FILE encountered error 5."},
                {"42000", 1802, "[FreeTDS][SQL Server]CREATE DATABASE failed."}}),
       "Message : 42000\nCode : 0x00001403\nSource : [FreeTDS][SQL Server]\n"
       "Description : CREATE FILE encountered error 5.\nCREATE DATABASE failed.\n"},
      {"no prefix, lower-case hex", Refusal({{"HY000", 0x80040E14, "General error"}}),
       "Message : HY000\nCode : 0x80040e14\nSource : null\nDescription : General error\n"},
      {"empty message", Refusal({{"08S01", 0, ""}}),
       "Message : 08S01\nCode : 0x00000000\nSource : null\nDescription : null\n"},
      {"prefix only", Refusal({{"01000", 5701, "[FreeTDS][SQL Server]"}}),
       "Message : 01000\nCode : 0x00001645\nSource : [FreeTDS][SQL Server]\nDescription : null\n"},
      {"not the server's", Status::IoError("driver failure"),
       "Message : driver failure\nCode : 0x00000000\nSource : null\nDescription : null\n"},
      {"password", Refusal({{"28000", 18456, "[FreeTDS][SQL Server]This is not a valid password"}}),
       "Message : 28000\nCode : 0x00004818\nSource : [FreeTDS][SQL Server]\n"
       "Description : This is not a valid password\nFile is password protected"},
      {"password, other case", Refusal({{"28000", 18456, "[FreeTDS][SQL Server]Not A Valid Password"}}),
       "Message : 28000\nCode : 0x00004818\nSource : [FreeTDS][SQL Server]\nDescription : Not A Valid Password\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatServerError(c.error), c.expected) << c.name;
}

TEST(FormatServerErrorTest, LongDescriptionIsCutWithinItsLine) {
  std::string longText;
  for (int i = 0; i < 600; ++i) longText += "\xC3\xA9";  // é: two bytes, one character
  // Twice 600 é are 1200 characters, past the 1008 that fit, and 2400 bytes, so a limit counted in
  // bytes would give a different size.
  std::string out = FormatServerError(Refusal({{"42000", 1, "[FreeTDS][SQL Server]" + longText + longText}}));
  size_t start = out.find("Description : ");
  ASSERT_NE(start, std::string::npos);
  std::string line = out.substr(start);
  ASSERT_EQ(line.back(), '\n');
  // 1,023 characters with the line break: the label, 1,008 é, the break.
  EXPECT_EQ(line.size(), std::string("Description : ").size() + 2 * 1008 + 1);
}

TEST(FormatServerErrorTest, ConnectionLost) {
  EXPECT_TRUE(IsConnectionLost(Refusal({{"08S01", 0, "[FreeTDS][SQL Server]Write to the server failed"}})));
  // The lost connection is in the second record, which shows that the search does not stop at the
  // first.
  EXPECT_TRUE(IsConnectionLost(Refusal({{"01000", 0, "x"}, {"08003", 0, "y"}})));
  EXPECT_FALSE(IsConnectionLost(Refusal({{"42000", 208, "Invalid object name"}})));
  // The text of a plain message is not taken for a SQLSTATE.
  EXPECT_FALSE(IsConnectionLost(Status::IoError("08S01")));
}

}  // namespace
}  // namespace mq
