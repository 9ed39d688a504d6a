// RowWriter over the real driver and the loopback responder: rows go in groups, each
// row still accepted or refused on its own; rows a group did not confirm go again one
// per request; a stop or a lost connection counts only what the server confirmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "engine/engine.h"
#include "platform/odbc_connection.h"
#include "writer/error_text.h"
#include "writer/row_writer.h"
#include "writer/statement_runner.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/tds_responder.h"

namespace mq {
namespace {

using fixture::TdsRequest;
using fixture::TdsRule;

constexpr const char* kOn = "SET IDENTITY_INSERT [dbo].[T] ON";
constexpr const char* kOff = "SET IDENTITY_INSERT [dbo].[T] OFF";

std::string Utf16(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

SqlParam Text(std::string_view ascii) {
  SqlParam p;
  p.name = "s";
  p.type = SqlParamType::kLongVarWChar;
  p.bytes = Utf16(ascii);
  return p;
}

TdsRule Refuse(std::string contains, int32_t number, std::string message, bool aborts = false) {
  TdsRule r;
  r.contains = std::move(contains);
  r.errorNumber = number;
  r.errorMessage = std::move(message);
  r.abortsBatch = aborts;
  return r;
}

// The number after "values (" in a statement text, or -1.
int RowNumber(const std::string& text) {
  size_t at = text.find("values (");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 8);
}

struct GroupSaveTest : ::testing::Test {
  GroupSaveTest() : engine(app, rep) {}
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    server.AnswerEachStatement(true);
  }
  void Connect() {
    ServerLogin l = fixture::LoopbackLogin(server.port(), "x");
    std::unique_ptr<OdbcConnection> c;
    Status s = OdbcConnection::Open(l, "Recovered", &c);
    ASSERT_TRUE(s.ok()) << FormatServerError(s);
    engine.m_pConnection = std::move(c);
  }
  // Rows i in [from, to): "insert into [dbo].[T] ([n],[s]) values (i,?)" with s = "v<i>",
  // or as made by `make`; then the table's end.
  void Save(int from, int to, bool identity = false, const std::function<void(int, DecodedRow&)>& make = {}) {
    RowSaveTexts texts;
    if (identity) {
      texts.identityOn = kOn;
      texts.identityOff = kOff;
    }
    writer.Begin(&texts);
    for (int i = from; i < to; ++i) {
      DecodedRow row;
      if (make) {
        make(i, row);
      } else {
        row.insert = "insert into [dbo].[T] ([n],[s]) values (" + std::to_string(i) + ",?);";
        row.params = {Text("v" + std::to_string(i))};
      }
      writer.Take(row);
    }
    writer.Flush();
  }
  // The rows of each request that carried rows: "G 0 1 2" for a group, "S 3" for a row
  // alone (its identity statements left out).
  std::vector<std::string> Trace() {
    std::vector<std::string> out;
    for (const TdsRequest& q : server.requests()) {
      if (!q.calls.empty()) {
        std::string line = "G";
        for (const TdsRequest& c : q.calls) line += " " + std::to_string(RowNumber(c.text));
        out.push_back(line);
      } else if (q.text.find("insert into [dbo].[T]") != std::string::npos) {
        out.push_back("S " + std::to_string(RowNumber(q.text)));
      }
    }
    return out;
  }

  fixture::TdsResponder server;
  AppState app;
  fixture::RecordingReporter rep;
  CDivOvurizedTool engine;
  RowWriter writer{engine, 7, "[dbo].[T]"};
};

TEST_F(GroupSaveTest, ARefusedRowInTheMiddleIsRefusedAloneAndLoggedOnceWithItsText) {
  server.AddRule(Refuse("values (4,", 2627, "Violation of PRIMARY KEY constraint 'PK_T'. Row 4."));
  server.AddRule(Refuse("values (7,", 2627, "Violation of PRIMARY KEY constraint 'PK_T'. Row 7."));
  Connect();
  Save(0, 10);
  // One request; no row goes twice.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"G 0 1 2 3 4 5 6 7 8 9"}));
  const TdsRequest group = server.requests().back();
  ASSERT_EQ(group.calls.size(), 10u);
  EXPECT_EQ(group.calls[3].text, "insert into [dbo].[T] ([n],[s]) values (3,@P1);");
  ASSERT_EQ(group.calls[3].params.size(), 1u);
  EXPECT_EQ(group.calls[3].params[0].bytes, Utf16("v3"));
  EXPECT_EQ(writer.written(), 8);
  EXPECT_EQ(writer.refused(), 2);
  EXPECT_EQ(rep.lastRecordCount, 8);
  EXPECT_EQ(rep.recordCountUpdates, 8);
  const SaveTally& t = SaveTallyOf(engine);
  EXPECT_EQ(t.RecordsRefused(7), 2);
  EXPECT_FALSE(t.connectionLost);
  // The table's first refusal in full, with its own text only; the second counted.
  EXPECT_EQ(rep.LogText(), (std::vector<std::string>{"Not saved : a record of [dbo].[T]", "Message : 23000",
                                                      "Code : 0x00000a43", "Source : [FreeTDS][SQL Server]",
                                                      "Description : Violation of PRIMARY KEY constraint 'PK_T'. Row 4."}));
}

TEST_F(GroupSaveTest, AfterABatchAbortingErrorTheRowsThatDidNotRunGoAgainOneByOne) {
  server.AddRule(Refuse("values (3,", 245, "Conversion failed when converting the varchar value.", true));
  Connect();
  Save(0, 8);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"G 0 1 2 3 4 5 6 7", "S 4", "S 5", "S 6", "S 7"}));
  EXPECT_EQ(writer.written(), 7);
  EXPECT_EQ(writer.refused(), 1);
  EXPECT_EQ(rep.lastRecordCount, 7);
  EXPECT_EQ(SaveTallyOf(engine).RecordsRefused(7), 1);
  std::vector<std::string> log = rep.LogText();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[4], "Description : Conversion failed when converting the varchar value.");
}

TEST_F(GroupSaveTest, ALostConnectionCountsOnlyTheConfirmedRows) {
  TdsRule close;
  close.contains = "values (5,";
  close.closeConnection = true;
  server.AddRule(close);
  Connect();
  Save(0, 20);
  // The group found the connection gone at row 5: rows 0 to 4 were confirmed.
  EXPECT_EQ(rep.lastRecordCount, 5);
  EXPECT_EQ(writer.written(), 5);
  const SaveTally& t = SaveTallyOf(engine);
  EXPECT_TRUE(t.connectionLost);
  // The first row sent again met the lost connection: one refusal, told once; the rest
  // are not sent and not counted.
  EXPECT_EQ(t.RecordsRefused(7), 1);
  std::vector<std::string> log = rep.LogText();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "Not saved : a record of [dbo].[T]");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Not saved : a record of [dbo].[T]"), 1);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"G 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19"}));
}

TEST_F(GroupSaveTest, StopDuringAGroupCancelsItAndCountsOnlyTheConfirmedRows) {
  TdsRule slow;
  slow.contains = "values (6,";
  slow.delayMs = 20000;
  server.AddRule(slow);
  Connect();
  std::thread stopper([&] {
    if (!server.WaitForRequests(1, std::chrono::seconds(10))) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    app.m_bStopRequested = 1;
    engine.m_pConnection.Cancel();
  });
  auto t0 = std::chrono::steady_clock::now();
  Save(0, 10);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  EXPECT_EQ(server.attentions(), 1);
  EXPECT_EQ(rep.lastRecordCount, 6);
  EXPECT_EQ(writer.written(), 6);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"G 0 1 2 3 4 5 6 7 8 9"}));
  EXPECT_FALSE(SaveTallyOf(engine).AnythingRefused());
}

TEST_F(GroupSaveTest, IdentityRowsCarryTheirOnAndOffInTheirOwnCall) {
  Connect();
  Save(0, 3, true, [](int i, DecodedRow& row) {
    row.insert = "insert into [dbo].[T] ([id],[n]) values (" + std::to_string(i) + "," + std::to_string(10 * i) + ");";
  });
  const TdsRequest group = server.requests().back();
  ASSERT_EQ(group.calls.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(group.calls[size_t(i)].text, std::string(kOn) + "\ninsert into [dbo].[T] ([id],[n]) values (" +
                                              std::to_string(i) + "," + std::to_string(10 * i) + ");\n" + kOff);
  EXPECT_EQ(writer.written(), 3);
}

TEST_F(GroupSaveTest, AGroupEndsAtTheParameterLimit) {
  Connect();
  constexpr int kParams = 700;  // three rows would take 2,103 parameters with their texts
  Save(0, 5, false, [](int i, DecodedRow& row) {
    row.insert = "insert into [dbo].[W] values (" + std::to_string(i);
    for (int k = 0; k < kParams; ++k) {
      row.insert += ",?";
      row.params.push_back(Text(std::to_string(k)));
    }
    row.insert += ");";
  });
  std::vector<std::string> groups;
  for (const TdsRequest& q : server.requests()) {
    if (q.calls.empty() && RowNumber(q.text) < 0) continue;
    std::string line = q.calls.empty() ? "S" : "G";
    size_t params = 0;
    for (const TdsRequest& c : q.calls) {
      line += " " + std::to_string(RowNumber(c.text));
      params += c.params.size() + 1;
      EXPECT_EQ(c.params.size(), size_t(kParams));
    }
    if (q.calls.empty()) line += " " + std::to_string(RowNumber(q.text));
    EXPECT_LE(params, kGroupParams);
    groups.push_back(line);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"G 0 1", "G 2 3", "S 4"}));
  EXPECT_EQ(writer.written(), 5);
}

TEST_F(GroupSaveTest, LargeValuesGoAloneAndEveryValueArrivesWhole) {
  Connect();
  const std::string longest(4000, 'a');  // the longest text a group takes
  const std::string tooLong(4001, 'b');
  const std::string bytes(8000, '\xAB');
  Save(0, 6, false, [&](int i, DecodedRow& row) {
    row.insert = "insert into [dbo].[T] ([n],[s],[b]) values (" + std::to_string(i) + ",?,?);";
    row.params = {Text(i == 3 ? tooLong : longest), SqlParam{"b", SqlParamType::kVarBinary, bytes, false}};
    if (i == 4) row.params[1].isNull = true;
  });
  EXPECT_EQ(Trace(), (std::vector<std::string>{"G 0 1 2", "S 3", "G 4 5"}));
  std::vector<TdsRequest> groups, alone;
  for (const TdsRequest& q : server.requests()) {
    if (!q.calls.empty()) groups.push_back(q);
    if (RowNumber(q.text) == 3) alone.push_back(q);
  }
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups[0].calls.size(), 3u);
  ASSERT_EQ(groups[0].calls[2].params.size(), 2u);
  EXPECT_EQ(groups[0].calls[2].params[0].bytes, Utf16(longest));
  EXPECT_EQ(groups[0].calls[2].params[1].bytes, bytes);
  ASSERT_EQ(alone.size(), 1u);
  bool whole = false;
  for (const auto& p : alone[0].params) whole = whole || p.bytes == Utf16(tooLong);
  EXPECT_TRUE(whole);
  ASSERT_EQ(groups[1].calls.size(), 2u);
  EXPECT_TRUE(groups[1].calls[0].params[1].isNull);
  EXPECT_EQ(writer.written(), 6);
}

TEST_F(GroupSaveTest, RowsWhoseNullColumnsBindFewerValuesShareTheGroup) {
  Connect();
  Save(0, 4, false, [](int i, DecodedRow& row) {
    SqlParam b{"b", SqlParamType::kVarBinary, std::string(1, char(i)), false};
    if (i % 2 == 1) {
      row.insert = "insert into [dbo].[T] ([n],[s],[b]) values (" + std::to_string(i) + ",NULL,?);";
      row.params = {b};
    } else {
      row.insert = "insert into [dbo].[T] ([n],[s],[b]) values (" + std::to_string(i) + ",?,?);";
      row.params = {Text("v"), b};
    }
  });
  EXPECT_EQ(Trace(), (std::vector<std::string>{"G 0 1 2 3"}));
  const TdsRequest group = server.requests().back();
  ASSERT_EQ(group.calls.size(), 4u);
  EXPECT_EQ(group.calls[0].text, "insert into [dbo].[T] ([n],[s],[b]) values (0,@P1,@P2);");
  EXPECT_EQ(group.calls[1].text, "insert into [dbo].[T] ([n],[s],[b]) values (1,NULL,@P2);");
  ASSERT_EQ(group.calls[1].params.size(), 2u);
  EXPECT_TRUE(group.calls[1].params[0].isNull);
  EXPECT_EQ(group.calls[1].params[1].bytes, std::string(1, '\x01'));
  EXPECT_EQ(writer.written(), 4);
}

}  // namespace
}  // namespace mq
