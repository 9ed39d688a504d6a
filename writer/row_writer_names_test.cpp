// Rows of tables and columns whose bracketed names hold "]]" or a backslash before a
// line break: the markers after such a name are still renamed in a group's text, and
// the name reaches the server whole, in a group and in a row sent alone.
#include <gtest/gtest.h>

#include "engine/app_state.h"
#include "writer/save_target.h"
#include "platform/odbc_connection.h"
#include "writer/error_text.h"
#include "writer/row_writer.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/tds_responder.h"

namespace mq {
namespace {

using fixture::TdsRequest;

SqlParam Text(const std::string& ascii) {
  SqlParam p;
  p.name = "s";
  p.type = SqlParamType::kLongVarWChar;
  for (char c : ascii) p.bytes += std::string{c, '\0'};
  return p;
}

TEST(BracketNameRowsTest, TheTextAfterADoubledBracketIsStillTheName) {
  // Each name as it stands between brackets: a "]]" then what would otherwise be
  // taken for a marker, a literal, a comment or an escape.
  // A backslash before a line break: the server would drop both from the statements the
  // shape's procedure holds, which it is given as a constant.
  const char* names[] = {"S]]?ppers", "O]]'Brien", "a]]?", "a]]'", "a]]--", "a]]/*", "a]]{", "a]]]]", "a]]",
                         "C:\\\nT", "C:\\\r\nT"};
  for (std::string name : names) {
    SCOPED_TRACE(name);
    fixture::TdsResponder server;
    ASSERT_TRUE(server.Start());
    server.AnswerEachStatement(true);
    AppState app;
    fixture::RecordingReporter rep;
    SaveTarget target(rep, "Recovered");
    std::unique_ptr<OdbcConnection> c;
    Status s = OdbcConnection::Open(fixture::LoopbackLogin(server.port(), "x"), "Recovered", &c);
    ASSERT_TRUE(s.ok()) << FormatServerError(s);
    target.connection = std::move(c);

    const std::string table = "[dbo].[" + name + "]";
    auto insert = [&](int i, const char* marker) {
      return "insert into " + table + " ([n],[s]) values (" + std::to_string(i) + "," + marker + ");";
    };
    RowWriter writer{app, target, 7, table};
    RowSaveTexts texts;
    writer.Begin(&texts);
    // Row 2's value is too long for a group: it goes alone.
    for (int i = 0; i < 5; ++i) {
      DecodedRow row;
      row.insert = insert(i, "?");
      row.params = {Text(i == 2 ? std::string(4001, 'b') : "v" + std::to_string(i))};
      writer.Take(row);
    }
    writer.Flush();
    EXPECT_EQ(writer.written(), 5);

    std::vector<std::string> grouped, alone;
    for (const TdsRequest& q : server.requests()) {
      for (const TdsRequest& call : q.calls) grouped.push_back(call.text);
      // The shape's procedure holds the INSERT but stores no row.
      if (q.calls.empty() && q.text.find("insert into") != std::string::npos &&
          q.text.rfind("create procedure #mq_row", 0) != 0)
        alone.push_back(q.text);
    }
    auto value = [](int i) { return "N'v" + std::to_string(i) + "'"; };
    EXPECT_EQ(grouped, (std::vector<std::string>{insert(0, value(0).c_str()), insert(1, value(1).c_str()),
                                                 insert(3, value(3).c_str()), insert(4, value(4).c_str())}));
    EXPECT_EQ(alone, (std::vector<std::string>{insert(2, "@P1")}));
  }
}

}  // namespace
}  // namespace mq
