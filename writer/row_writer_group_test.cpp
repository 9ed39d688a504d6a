// RowWriter over the real driver and the loopback responder, under every shape of reply
// a server may give (counts or none, error bits or none, NOCOUNT on): rows go in groups,
// each row still stored or refused on its own, and what the responder kept is what the
// save reports: each row once, refused rows absent. Rows whose outcome the reply did not
// bring (a lost connection, a stop) are never sent again and are counted as unknown.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "engine/app_state.h"
#include "writer/save_target.h"
#include "platform/odbc_connection.h"
#include "platform/group_batch_text.h"
#include "writer/error_text.h"
#include "rows/insert_statement.h"
#include "writer/row_writer.h"
#include "writer/statement_runner.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/tds_responder.h"

namespace mq {
namespace {

using fixture::TdsReplyShape;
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

// A refusal at row i: a primary-key duplicate, as the server words it.
TdsRule Duplicate(int i) {
  return Refuse("values (" + std::to_string(i) + ",", 2627,
                "Violation of PRIMARY KEY constraint 'PK_T'. Row " + std::to_string(i) + ".");
}

// The number after "values (" in a statement text, or -1.
int RowNumber(const std::string& text) {
  size_t at = text.find("values (");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 8);
}

// A row shape's procedure, which a connection makes once and which stores no row.
bool IsRowProcedure(const TdsRequest& q) { return q.text.rfind("create procedure #mq_row", 0) == 0; }

// "G a..b" for a group of the consecutive rows a to b, "S i" for a row alone.
std::string Group(int from, int to) { return "G " + std::to_string(from) + ".." + std::to_string(to); }

std::vector<int> Range(int from, int to, std::set<int> except = {}) {
  std::vector<int> out;
  for (int i = from; i < to; ++i)
    if (!except.count(i)) out.push_back(i);
  return out;
}

// A save of [dbo].[T] (table 7) to a responder of its own.
struct SmallSave {
  // Starts the responder, which answers each statement in `shape`.
  void Start(TdsReplyShape shape) {
    ASSERT_TRUE(server.Start());
    server.AnswerEachStatement(true);
    server.SetReplyShape(shape);
  }
  void Connect() {
    std::unique_ptr<OdbcConnection> c;
    Status s = OdbcConnection::Open(fixture::LoopbackLogin(server.port(), "x"), "Recovered", &c);
    ASSERT_TRUE(s.ok()) << FormatServerError(s);
    target.connection = std::move(c);
  }
  // Rows i in [from, to): "insert into [dbo].[T] ([n],[s]) values (i,?)" with s = "v<i>",
  // or as made by `make`; then the table's end.
  void Save(int from, int to, const std::function<void(int, DecodedRow&)>& make = {}, const RowSaveTexts& texts = {}) {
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
  // Rows 0 to n-1 saved to a responder answering in `shape`, which setUp sets up further.
  void Run(int n, TdsReplyShape shape, const std::function<void(fixture::TdsResponder&)>& setUp = {}) {
    ASSERT_NO_FATAL_FAILURE(Start(shape));
    if (setUp) setUp(server);
    ASSERT_NO_FATAL_FAILURE(Connect());
    Save(0, n);
  }
  // The rows of each request that carried rows: "G a..b" for a group of consecutive
  // rows, "G 0 2 5" for others, "S 3" for a row alone (its identity statements left out).
  std::vector<std::string> Trace() const {
    std::vector<std::string> out;
    for (const TdsRequest& q : server.requests()) {
      if (!q.calls.empty()) {
        EXPECT_TRUE(q.eachInTry);
        std::vector<int> rows;
        for (const TdsRequest& c : q.calls) rows.push_back(RowNumber(c.text));
        bool consecutive = true;
        for (size_t k = 1; k < rows.size(); ++k) consecutive = consecutive && rows[k] == rows[k - 1] + 1;
        if (consecutive && rows.size() > 2) {
          out.push_back(Group(rows.front(), rows.back()));
        } else {
          std::string line = "G";
          for (int r : rows) line += " " + std::to_string(r);
          out.push_back(line);
        }
      } else if (q.text.find("insert into [dbo].[") != std::string::npos && !IsRowProcedure(q)) {
        out.push_back("S " + std::to_string(RowNumber(q.text)));
      }
    }
    return out;
  }
  // The rows the responder stored, in order.
  std::vector<int> Kept() const {
    std::vector<int> out;
    for (const std::string& s : server.inserted()) out.push_back(RowNumber(s));
    return out;
  }
  // What the save reports agrees with what the server kept: each row once, and the
  // rows counted as saved are the rows stored.
  void ExpectReportedAsKept(const std::vector<int>& kept) const {
    EXPECT_EQ(Kept(), kept);
    EXPECT_EQ(writer.written(), int64_t(kept.size()));
    EXPECT_EQ(rep.lastRecordCount, int64_t(kept.size()));
  }

  fixture::TdsResponder server;
  AppState app;
  fixture::RecordingReporter rep;
  SaveTarget target{rep, "Recovered"};
  RowWriter writer{app, target, 7, "[dbo].[T]"};
};

// The identity statements of [dbo].[T] around each row.
RowSaveTexts Identity() {
  RowSaveTexts texts;
  texts.identityOn = kOn;
  texts.identityOff = kOff;
  return texts;
}

struct GroupSaveTest : ::testing::TestWithParam<TdsReplyShape>, SmallSave {
  void SetUp() override { Start(GetParam()); }
};

TEST_P(GroupSaveTest, RefusedRowsAreRefusedAloneAndLoggedOnceAndNoRowGoesTwice) {
  for (int i : {4, 7, 50, 51, 100}) server.AddRule(Duplicate(i));
  Connect();
  Save(0, 120);
  EXPECT_EQ(Trace(), (std::vector<std::string>{Group(0, 49), Group(50, 99), Group(100, 119)}));
  ExpectReportedAsKept(Range(0, 120, {4, 7, 50, 51, 100}));
  EXPECT_EQ(writer.refused(), 5);
  EXPECT_EQ(writer.unknown(), 0);
  const SaveTally& t = target.tally;
  EXPECT_EQ(t.RecordsRefused(7), 5);
  EXPECT_EQ(t.lost.recordsUnknown, 0);
  EXPECT_FALSE(t.connectionLost);
  // The table's first refusal in full, as a single INSERT's would read; the others counted.
  EXPECT_EQ(rep.LogText(), (std::vector<std::string>{"Not saved : a record of [dbo].[T]", "Message : 23000",
                                                      "Code : 0x00000a43", "Source : [FreeTDS][SQL Server]",
                                                      "Description : Violation of PRIMARY KEY constraint 'PK_T'. Row 4."}));
  // Each row's text and values reach the server as the row alone would send them.
  const TdsRequest group = server.requests().back();
  ASSERT_EQ(group.calls.size(), 20u);
  EXPECT_EQ(group.calls[3].text, "insert into [dbo].[T] ([n],[s]) values (103,N'v103');");
  ASSERT_EQ(group.calls[3].params.size(), 1u);
  EXPECT_EQ(group.calls[3].params[0].bytes, Utf16("v103"));
}

TEST_P(GroupSaveTest, ABatchAbortingErrorIsCaughtAndEndsOnlyItsRow) {
  server.AddRule(Refuse("values (3,", 245, "Conversion failed when converting the varchar value.", true));
  Connect();
  Save(0, 8);
  EXPECT_EQ(Trace(), (std::vector<std::string>{Group(0, 7)}));
  ExpectReportedAsKept(Range(0, 8, {3}));
  EXPECT_EQ(writer.refused(), 1);
  EXPECT_EQ(target.tally.RecordsRefused(7), 1);
  std::vector<std::string> log = rep.LogText();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1], "Message : 22018");
  EXPECT_EQ(log[4], "Description : Conversion failed when converting the varchar value.");
}

// The connection ends inside a group: a class-20 error, or the server closing it. The
// rows of that group may or may not be on the server: none is sent again, none counted
// as saved or refused.
TEST_P(GroupSaveTest, AConnectionEndingInAGroupLeavesItsRowsUnknownAndSendsNothingAgain) {
  for (bool severe : {true, false}) {
    SCOPED_TRACE(severe ? "class 20" : "closed");
    SmallSave save;
    save.Run(120, GetParam(), [&](fixture::TdsResponder& responder) {
      TdsRule end = Refuse("values (55,", 21, "Warning: Fatal error 9001 occurred.");
      end.severity = 20;
      end.closeConnection = !severe;
      responder.AddRule(end);
    });
    const RowWriter& w = save.writer;
    const std::vector<int> kept = save.Kept();
    EXPECT_EQ(kept, Range(0, 55));
    // The first group was confirmed; the second's 50 rows are unknown; the third never went.
    EXPECT_EQ(w.written(), 50);
    EXPECT_EQ(w.refused(), 0);
    EXPECT_EQ(w.unknown(), 50);
    const SaveTally& t = save.target.tally;
    EXPECT_TRUE(t.connectionLost);
    EXPECT_EQ(t.recordsRefused, 0);
    EXPECT_EQ(t.RecordsUnknown(7), 50);
    EXPECT_FALSE(save.rep.LogContains("Not saved"));
    size_t groups = 0;
    for (const TdsRequest& q : save.server.requests()) groups += !q.calls.empty();
    EXPECT_EQ(groups, 2u);
  }
}

TEST_P(GroupSaveTest, StopWhileAGroupWaitsCancelsItAndSendsNothingAgain) {
  TdsRule slow;
  slow.contains = "values (6,";
  slow.delayMs = 20000;
  server.AddRule(slow);
  Connect();
  std::thread stopper([&] {
    if (!server.WaitForRequests(1, std::chrono::seconds(10))) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    app.m_bStopRequested = 1;
    target.connection.Cancel();
  });
  auto t0 = std::chrono::steady_clock::now();
  Save(0, 10);
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  EXPECT_EQ(server.attentions(), 1);
  EXPECT_EQ(Trace(), (std::vector<std::string>{Group(0, 9)}));
  // Rows 0 to 5 ran before the stop, but the reply that would say so never came.
  EXPECT_EQ(Kept(), Range(0, 6));
  EXPECT_EQ(writer.written(), 0);
  EXPECT_EQ(writer.unknown(), 10);
  EXPECT_EQ(target.tally.RecordsUnknown(7), 10);
  EXPECT_EQ(target.tally.recordsRefused, 0);
}

TEST_P(GroupSaveTest, IdentityRowsCarryTheirOnAndOffInTheirOwnCall) {
  server.AddRule(Duplicate(1));
  Connect();
  Save(0, 3, [](int i, DecodedRow& row) {
    row.insert = "insert into [dbo].[T] ([id],[n]) values (" + std::to_string(i) + "," + std::to_string(10 * i) + ");";
  }, Identity());
  const TdsRequest group = server.requests().back();
  ASSERT_EQ(group.calls.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(group.calls[size_t(i)].text, std::string(kOn) + "\ninsert into [dbo].[T] ([id],[n]) values (" +
                                              std::to_string(i) + "," + std::to_string(10 * i) + ");\n" + kOff);
  ExpectReportedAsKept({0, 2});
  EXPECT_EQ(writer.refused(), 1);
}

TEST_P(GroupSaveTest, AGroupEndsAtTheParameterLimit) {
  server.AddRule(Duplicate(2));
  Connect();
  constexpr int kParams = 700;  // three rows would take 2,103 parameters with their texts
  Save(0, 5, [](int i, DecodedRow& row) {
    row.insert = "insert into [dbo].[T] values (" + std::to_string(i);
    for (int k = 0; k < kParams; ++k) {
      row.insert += ",?";
      row.params.push_back(Text(std::to_string(k)));
    }
    row.insert += ");";
  });
  for (const TdsRequest& q : server.requests()) {
    size_t params = 0;
    for (const TdsRequest& c : q.calls) {
      params += c.params.size() + 1;
      ASSERT_EQ(c.params.size(), size_t(kParams));
      EXPECT_EQ(c.params[kParams - 1].bytes, Utf16(std::to_string(kParams - 1)));
    }
    EXPECT_LE(params, kGroupParams);
  }
  EXPECT_EQ(Trace(), (std::vector<std::string>{"G 0 1", "G 2 3", "S 4"}));
  ExpectReportedAsKept({0, 1, 3, 4});
  EXPECT_EQ(writer.refused(), 1);
}

// A row shape's call passes @k and its row's typed values, and its sp_executesql call
// those values and its two texts: a row of more than 2,097 typed values would pass the
// server's 2,100 parameters there, and goes alone.
TEST(GroupTypedValuesTest, ARowOfMoreTypedValuesThanACallTakesGoesAlone) {
  struct Case {
    int values;
    std::vector<std::string> trace;
  };
  const Case cases[] = {{2097, {"G 0 1"}}, {2098, {"S 0", "S 1"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    SmallSave save;
    ASSERT_NO_FATAL_FAILURE(save.Start(TdsReplyShape::kCountError));
    ASSERT_NO_FATAL_FAILURE(save.Connect());
    save.Save(0, 2, [&](int i, DecodedRow& row) {
      row.insert = "insert into [dbo].[T] values (" + std::to_string(i);
      for (int k = 1; k < c.values; ++k) row.insert += "," + std::to_string(k);
      row.insert += ");";
    });
    EXPECT_EQ(save.Trace(), c.trace);
    for (const TdsRequest& q : save.server.requests())
      for (const TdsRequest& call : q.calls)
        EXPECT_NE(call.text.find("," + std::to_string(c.values - 1) + ");"), std::string::npos);
    save.ExpectReportedAsKept({0, 1});
  }
}

// A new shape takes a stored shape's types where its row has a NULL only while its typed
// values stay within a call's: rows 0 and 1 (their last two values NULL) are stored first,
// then rows 2 and 3, NULL in their first two, hold as many typed values as a call takes
// and borrow none.
TEST(GroupTypedValuesTest, ANewShapeBorrowsNoTypesPastTheTypedValuesOfACall) {
  const size_t values = kMostTypedValues + 2;
  SmallSave save;
  ASSERT_NO_FATAL_FAILURE(save.Start(TdsReplyShape::kCountError));
  ASSERT_NO_FATAL_FAILURE(save.Connect());
  auto make = [&](int i, DecodedRow& row) {
    row.insert = "insert into [dbo].[T] values (";
    for (size_t k = 0; k < values; ++k) {
      const bool null = i < 2 ? k >= values - 2 : k < 2;
      row.insert += (k ? "," : "") + (null ? std::string("NULL") : std::to_string(k));
    }
    row.insert += ");";
  };
  // Two saves of a group each: the first shape has stored its rows before the second is made.
  save.Save(0, 2, make);
  save.Save(2, 4, make);
  size_t procedures = 0;
  for (const TdsRequest& q : save.server.requests()) {
    if (!IsRowProcedure(q)) continue;
    ++procedures;
    const std::string head = q.text.substr(0, q.text.find(" as"));
    const size_t declared = size_t(std::count(head.begin(), head.end(), '@'));
    EXPECT_LE(declared, kMostTypedValues + 1) << "@k and the typed values";
  }
  EXPECT_EQ(procedures, 2u);
  EXPECT_EQ(save.server.inserted().size(), 4u);
}

TEST_P(GroupSaveTest, LargeValuesGoAloneAndEveryValueArrivesWhole) {
  Connect();
  const std::string longest(4000, 'a');  // the longest text a group takes
  const std::string tooLong(4001, 'b');
  const std::string quotes = "it's ''quoted''";
  const std::string bytes(8000, '\xAB');
  Save(0, 6, [&](int i, DecodedRow& row) {
    row.insert = "insert into [dbo].[T] ([n],[s],[q],[b]) values (" + std::to_string(i) + ",?,?,?);";
    row.params = {Text(i == 3 ? tooLong : longest), Text(quotes), SqlParam{"b", SqlParamType::kVarBinary, bytes, false}};
    if (i == 4) row.params[2].isNull = true;
    if (i == 5) row.params[2].bytes.clear();
  });
  EXPECT_EQ(Trace(), (std::vector<std::string>{Group(0, 2), "S 3", "G 4 5"}));
  std::vector<TdsRequest> groups, alone;
  for (const TdsRequest& q : server.requests()) {
    if (!q.calls.empty()) groups.push_back(q);
    if (RowNumber(q.text) == 3) alone.push_back(q);
  }
  ASSERT_EQ(groups.size(), 2u);
  ASSERT_EQ(groups[0].calls.size(), 3u);
  ASSERT_EQ(groups[0].calls[2].params.size(), 3u);
  EXPECT_EQ(groups[0].calls[2].params[0].bytes, Utf16(longest));
  EXPECT_EQ(groups[0].calls[2].params[1].bytes, Utf16(quotes));
  EXPECT_EQ(groups[0].calls[2].params[2].bytes, bytes);
  ASSERT_EQ(alone.size(), 1u);
  bool whole = false;
  for (const auto& p : alone[0].params) whole = whole || p.bytes == Utf16(tooLong);
  EXPECT_TRUE(whole);
  ASSERT_EQ(groups[1].calls.size(), 2u);
  // A NULL value is the statement's NULL constant in a group.
  EXPECT_EQ(groups[1].calls[0].params.size(), 2u);
  EXPECT_NE(groups[1].calls[0].text.find(",NULL);"), std::string::npos);
  EXPECT_FALSE(groups[1].calls[1].params[2].isNull);
  EXPECT_EQ(groups[1].calls[1].params[2].bytes, "");
  ExpectReportedAsKept(Range(0, 6));
}

// A group's request stays within kGroupBytes as it goes on the wire, whatever its values
// cost there (a quote written twice, a byte as two hex digits, each unit of the text as
// two bytes), and is not cut much shorter; each row still arrives whole.
TEST(GroupRequestBytesTest, AGroupStaysWithinItsBytesAsSent) {
  struct Case {
    const char* name;
    std::string item;               // the row's second value as its INSERT has it
    std::optional<SqlParam> param;  // the value of a "?"
    std::string stored;             // what the server keeps of it
  };
  const std::string quotes(4000, '\''), breaks = [] {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "'\\\r\n";
    return text;
  }();
  const std::string bytes(8000, '\'');
  const Case cases[] = {
      {"a constant of quotes", "N'" + std::string(8000, '\'') + "'", std::nullopt, Utf16(quotes)},
      {"a text of quotes and escaped breaks", "?", Text(breaks), Utf16(breaks)},
      {"binary", "?", SqlParam{"b", SqlParamType::kVarBinary, bytes, false}, bytes},
  };
  constexpr int kRows = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallSave save;
    ASSERT_NO_FATAL_FAILURE(save.Start(TdsReplyShape::kCountError));
    ASSERT_NO_FATAL_FAILURE(save.Connect());
    save.Save(0, kRows, [&](int i, DecodedRow& row) {
      row.insert = "insert into [dbo].[T] ([n],[v]) values (" + std::to_string(i) + "," + c.item + ");";
      if (c.param) row.params = {*c.param};
    });
    std::vector<TdsRequest> groups;
    size_t grouped = 0;
    for (const TdsRequest& q : save.server.requests())
      if (!q.calls.empty()) {
        groups.push_back(q);
        grouped += q.calls.size();
      }
    EXPECT_EQ(grouped, size_t(kRows));
    ASSERT_GE(groups.size(), 2u);
    for (size_t g = 0; g < groups.size(); ++g) {
      EXPECT_LE(groups[g].bytes, kGroupBytes) << "group " << g;
      if (g + 1 < groups.size()) {
        EXPECT_GT(groups[g].bytes, kGroupBytes * 3 / 4) << "group " << g;
      }
    }
    const std::vector<fixture::TdsStoredRow> stored = save.server.stored();
    ASSERT_EQ(stored.size(), size_t(kRows));
    for (const fixture::TdsStoredRow& row : stored) {
      ASSERT_FALSE(row.values.empty());
      EXPECT_TRUE(row.values.back().bytes == c.stored) << row.statement.substr(0, 60);
    }
    EXPECT_EQ(save.writer.written(), kRows);
  }
}

// A row whose own line would pass a group's bytes goes alone, between groups.
TEST(GroupRequestBytesTest, ARowLargerThanAGroupGoesAlone) {
  SmallSave save;
  ASSERT_NO_FATAL_FAILURE(save.Start(TdsReplyShape::kCountError));
  ASSERT_NO_FATAL_FAILURE(save.Connect());
  const std::string large = "'" + std::string(140000, 'x') + "'";  // 280,000 bytes as sent
  save.Save(0, 7, [&](int i, DecodedRow& row) {
    row.insert = "insert into [dbo].[T] ([n],[v]) values (" + std::to_string(i) + "," + (i == 3 ? large : "'y'") + ");";
  });
  EXPECT_EQ(save.Trace(), (std::vector<std::string>{Group(0, 2), "S 3", Group(4, 6)}));
  for (const TdsRequest& q : save.server.requests()) {
    if (!q.calls.empty()) {
      EXPECT_LE(q.bytes, kGroupBytes);
    }
  }
  save.ExpectReportedAsKept(Range(0, 7));
}

TEST_P(GroupSaveTest, RowsWhoseNullColumnsBindFewerValuesShareTheGroup) {
  Connect();
  Save(0, 4, [](int i, DecodedRow& row) {
    SqlParam b{"b", SqlParamType::kVarBinary, std::string(1, char(i)), false};
    if (i % 2 == 1) {
      row.insert = "insert into [dbo].[T] ([n],[s],[b]) values (" + std::to_string(i) + ",NULL,?);";
      row.params = {b};
    } else {
      row.insert = "insert into [dbo].[T] ([n],[s],[b]) values (" + std::to_string(i) + ",?,?);";
      row.params = {Text("v"), b};
    }
  });
  EXPECT_EQ(Trace(), (std::vector<std::string>{Group(0, 3)}));
  const TdsRequest group = server.requests().back();
  ASSERT_EQ(group.calls.size(), 4u);
  EXPECT_EQ(group.calls[0].text, "insert into [dbo].[T] ([n],[s],[b]) values (0,N'v',0x00);");
  EXPECT_EQ(group.calls[1].text, "insert into [dbo].[T] ([n],[s],[b]) values (1,NULL,0x01);");
  ASSERT_EQ(group.calls[1].params.size(), 1u);
  EXPECT_EQ(group.calls[1].params[0].bytes, std::string(1, '\x01'));
  ExpectReportedAsKept(Range(0, 4));
}

// Each value of a row's list goes to its shape's procedure as a parameter of the type
// its constant has, so that the INSERT converts it as it would the constant: the
// procedure's INSERT holds the parameter, the batch the constant as the row's INSERT
// has it. A value no parameter would take as it stands (an expression, a text between
// plain quotes that is not ASCII) sends its row alone.
TEST_P(GroupSaveTest, EachValueGoesAsAParameterOfItsConstantsType) {
  struct Case {
    std::string value;
    const char* type;  // nullptr: the row goes alone
  };
  const Case cases[] = {
      {"5", "int"},
      {"-7", "int"},
      {"2147483647", "int"},
      {"2147483648", "numeric(38,0)"},
      {"-2147483648", "numeric(38,0)"},
      {"12.3400", "numeric(38,4)"},
      {"-0.5", "numeric(38,1)"},
      {"1.5E+10", "float"},
      {"-2.25e-3", "float"},
      {"'1948-12-08T00:00:00.000'", "varchar(8000)"},
      {"'it''s'", "varchar(8000)"},
      {"''", "varchar(8000)"},
      {"'" + std::string(8001, 'x') + "'", "varchar(max)"},
      {"N'caf\xC3\xA9'", "nvarchar(4000)"},
      {"N'" + std::string(4001, 'y') + "'", "nvarchar(max)"},
      {"0x", "varbinary(8000)"},
      {"0x0aFF", "varbinary(8000)"},
      {"0x" + std::string(16002, 'A'), "varbinary(max)"},
      {std::string(39, '9'), nullptr},
      {"convert(int,5)", nullptr},
      {"'caf\xC3\xA9'", nullptr},
      {"1.2.3", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 40));
    SmallSave save;
    ASSERT_NO_FATAL_FAILURE(save.Start(GetParam()));
    ASSERT_NO_FATAL_FAILURE(save.Connect());
    auto insert = [&](int i) { return "insert into [dbo].[T] ([n],[v],[s]) values (" + std::to_string(i) + "," + c.value + ",?);"; };
    save.Save(0, 3, [&](int i, DecodedRow& row) {
      row.insert = insert(i);
      row.params = {Text("v")};
    });
    EXPECT_EQ(save.writer.written(), 3);
    std::vector<std::string> procedures, grouped, alone;
    for (const TdsRequest& q : save.server.requests()) {
      if (IsRowProcedure(q)) procedures.push_back(q.text.substr(0, q.text.find(" end try")));
      for (const TdsRequest& call : q.calls) grouped.push_back(call.text);
      if (q.calls.empty() && !IsRowProcedure(q) && RowNumber(q.text) >= 0) alone.push_back(q.text);
    }
    if (c.type == nullptr) {
      EXPECT_TRUE(procedures.empty());
      EXPECT_TRUE(grouped.empty());
      EXPECT_EQ(alone.size(), 3u);
      continue;
    }
    const std::string declared = "@p1 int,@p2 " + std::string(c.type) + ",@p3 nvarchar(4000)";
    EXPECT_EQ(procedures, (std::vector<std::string>{
                              "create procedure #mq_row1 @k int," + declared +
                              " as\nbegin try exec sp_executesql N'insert into [dbo].[T] ([n],[v],[s]) values "
                              "(@p1,@p2,@p3);',N'" + declared + "',@p1,@p2,@p3"}));
    EXPECT_EQ(grouped, (std::vector<std::string>{insert(0).replace(insert(0).size() - 3, 1, "N'v'"),
                                                 insert(1).replace(insert(1).size() - 3, 1, "N'v'"),
                                                 insert(2).replace(insert(2).size() - 3, 1, "N'v'")}));
    EXPECT_TRUE(alone.empty());
  }
}

// A decoded row tells where its INSERT's values stand; a place that does not hold (a
// builder's mistake) is read again from the statement: every row arrives as its INSERT has
// it, literals holding commas and parentheses included.
TEST_P(GroupSaveTest, ValuesGoWholeWhetherTheirPlacesAreToldRightOrWrong) {
  Connect();
  auto build = [](int i, DecodedRow& row) {
    InsertBuilder b;
    b.Add("[n]", std::to_string(i));
    b.Add("[v]", "N'a,b) " + std::to_string(i) + "'");
    b.Add("[w]", "'(x,'',y'");
    b.Add("[s]", "?");
    row.insert = b.Statement("[dbo].[T]");
    b.Places("[dbo].[T]", &row.form);
    row.params = {Text("v")};
    if (i % 3 == 1) ++row.form.values[1].at;      // not where the value starts
    if (i % 3 == 2) row.form.values[2].size -= 4;  // a comma inside the literal
  };
  Save(0, 6, build);
  std::vector<std::string> grouped;
  for (const TdsRequest& q : server.requests())
    for (const TdsRequest& call : q.calls) grouped.push_back(call.text);
  std::vector<std::string> expected;
  for (int i = 0; i < 6; ++i) {
    DecodedRow row;
    build(i, row);
    expected.push_back(row.insert.replace(row.insert.size() - 3, 1, "N'v'"));
  }
  EXPECT_EQ(grouped, expected);
  EXPECT_EQ(writer.written(), 6);
}

// Where the table gives its columns' value types, each value goes as its column's type
// when that type takes it whole, so that the rows of a table share one procedure however
// their constants are typed, a NULL going as a NULL of the column's type; a value the
// column's type would not take whole (a scale past the column's, a number past bigint,
// a text past 4000 characters) goes as its own constant's type, in a shape of its own.
// The server stores each row as its INSERT has it.
TEST_P(GroupSaveTest, EachValueGoesAsItsColumnsTypeWhereThatTakesItWhole) {
  struct Case {
    std::string column;  // the value's column, bracketed
    uint16_t type;       // the type its values go as, as the table gives it; 0: none
    std::vector<std::string> values;
    std::vector<std::string> declared;  // the value's parameter in each procedure made
  };
  using namespace param_type;
  const std::string longText(4001, 'y'), wide(35, '9');
  const Case cases[] = {
      {"[v]", kFloat, {"0", "0.150000006", "5.000000075e-002", "NULL", "-12"}, {"float"}},
      {"[v]", kBigInt, {"5", "-2147483649", "9223372036854775807", "-9223372036854775808", "NULL"}, {"bigint"}},
      {"[v]", kBigInt, {"5", "9223372036854775808", "1.5"}, {"bigint", "numeric(38,0)", "numeric(38,1)"}},
      {"[v]", Numeric(4), {"14.0000", "7", ".0123", "-3.5", "NULL"}, {"numeric(38,4)"}},
      {"[v]", Numeric(4), {"1.0000", "1.23456", wide, "1e5"}, {"numeric(38,4)", "numeric(38,5)", "numeric(38,0)", "float"}},
      {"[v]", kNVarChar, {"''", "N'caf\xC3\xA9'", "'abc'", "NULL"}, {"nvarchar(4000)"}},
      {"[v]", kNVarChar, {"N'x'", "N'" + longText + "'", "'" + longText + "'"}, {"nvarchar(4000)", "nvarchar(max)", "varchar(8000)"}},
      {"[v]", kNVarCharMax, {"N'x'", "'" + std::string(8001, 'x') + "'", "''", "N'" + longText + "'"}, {"nvarchar(max)"}},
      {"[v]", kVarBinaryMax, {"0x01", "0x", "NULL"}, {"varbinary(max)"}},
      {"[v]", kVarChar, {"'2020-01-01T00:00:00.000'", "NULL", "0"}, {"varchar(8000)", "int"}},
      {"[v]", kNullValue, {"5", "1.5", "6"}, {"int", "numeric(38,1)"}},
      {"[we]]ird, (name)]", kFloat, {"1", "1.5"}, {"float"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ParamTypeText(c.type) + " " + c.values[1].substr(0, 30));
    SmallSave save;
    ASSERT_NO_FATAL_FAILURE(save.Start(GetParam()));
    ASSERT_NO_FATAL_FAILURE(save.Connect());
    auto insert = [&](size_t i) {
      return "insert into [dbo].[T] ([n]," + c.column + ",[s]) values (" + std::to_string(i) + "," + c.values[i] + ",?);";
    };
    // Each row as a decoder builds it: the columns' types come with its form.
    InsertBuilder builder;
    save.Save(0, int(c.values.size()), [&](int i, DecodedRow& row) {
      builder.Reset();
      builder.Add("[n]", std::to_string(i), kBigInt);
      builder.Add(c.column, c.values[size_t(i)], c.type);
      builder.Add("[s]", "?", kNVarChar);
      builder.AddParam(Text("v"));
      row.insert = builder.Statement("[dbo].[T]");
      builder.Places("[dbo].[T]", &row.form);
      row.params = builder.TakeParams();
      EXPECT_EQ(row.insert, insert(size_t(i)));
    });
    std::vector<std::string> declared, want;
    for (const TdsRequest& q : save.server.requests()) {
      if (!IsRowProcedure(q)) continue;
      EXPECT_EQ(q.text.find("@p1 bigint,"), q.text.find("@p1")) << q.text.substr(0, 80);
      const size_t at = q.text.find("@p2 ") + 4;
      declared.push_back(q.text.substr(at, q.text.find(",@p3", at) - at));
    }
    EXPECT_EQ(declared, c.declared);
    for (size_t i = 0; i < c.values.size(); ++i) want.push_back(insert(i).replace(insert(i).size() - 3, 1, "N'v'"));
    EXPECT_EQ(save.server.inserted(), want);
    EXPECT_EQ(save.writer.written(), int64_t(c.values.size()));
  }
}

// A save of many rows in a few shapes (a NULL where a value stands makes another shape,
// a NULL bound to a marker does not): the server compiles each shape's procedure and its
// statements once and a batch per group, far fewer texts than rows, and runs no text
// dynamically.
TEST_P(GroupSaveTest, TheServerCompilesEachShapeOnceAndNoTextDynamically) {
  constexpr int kRows = 1000;
  Connect();
  Save(0, kRows, [](int i, DecodedRow& row) {
    row.insert = "insert into [dbo].[T] ([n],[d],[f],[w],[s],[b]) values (" + std::to_string(i) + "," +
                 std::to_string(i / 100) + "." + std::to_string(10 + i % 90) + "," + std::to_string(i) + ".5E-3," +
                 (i % 7 == 0 ? std::string("NULL") : "'2020-01-" + std::to_string(10 + i % 20) + "'") + ",?,?);";
    row.params = {Text("v" + std::to_string(i)), SqlParam{"b", SqlParamType::kVarBinary, std::string(1, char(i)), false}};
    if (i % 5 == 0) row.params[0].isNull = true;
  }, Identity());
  ExpectReportedAsKept(Range(0, kRows));
  size_t procedures = 0;
  for (const TdsRequest& q : server.requests()) procedures += IsRowProcedure(q);
  EXPECT_EQ(procedures, 2u);
  const fixture::TdsCounts counts = server.counts();
  EXPECT_EQ(counts.dynamic, 0u);
  EXPECT_LE(double(counts.compiled) / kRows, 0.1) << counts.compiled << " texts compiled";
}

// Rows whose NULLs stand where a shape has parameters go by that shape once it has
// stored a row (a typed NULL goes where its type went), so the rows of a table with many
// columns that may be NULL share a shape; a shape that stored nothing takes no NULL.
// Rows 0 to 49 hold every value; rows 50 to 99 hold a NULL in [d], [w] or both.
TEST_P(GroupSaveTest, ANullGoesByAShapeThatStoredARow) {
  struct Case {
    const char* name;
    bool firstGroupRefused;
    size_t procedures;
  };
  const Case cases[] = {{"the first group stored", false, 1}, {"the first group refused", true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallSave save;
    ASSERT_NO_FATAL_FAILURE(save.Start(GetParam()));
    if (c.firstGroupRefused) save.server.AddRule(Refuse("N'first'", 547, "The INSERT statement conflicted."));
    ASSERT_NO_FATAL_FAILURE(save.Connect());
    auto insert = [](int i) {
      const std::string d = i >= 50 && i % 2 == 0 ? "NULL" : std::to_string(i) + ".25";
      const std::string w = i >= 50 && i % 3 == 0 ? "NULL" : "'2020-01-0" + std::to_string(1 + i % 9) + "'";
      return "insert into [dbo].[T] ([n],[d],[w],[s]) values (" + std::to_string(i) + "," + d + "," + w + ",?);";
    };
    save.Save(0, 100, [&](int i, DecodedRow& row) {
      row.insert = insert(i);
      row.params = {Text(i < 50 ? "first" : "second")};
    });
    size_t procedures = 0;
    for (const TdsRequest& q : save.server.requests()) procedures += IsRowProcedure(q);
    EXPECT_EQ(procedures, c.procedures);
    // Each row the server stored is the row's INSERT, its NULLs included.
    std::vector<std::string> want;
    for (int i = c.firstGroupRefused ? 50 : 0; i < 100; ++i) {
      std::string text = insert(i);
      want.push_back(text.replace(text.size() - 3, 1, i < 50 ? "N'first'" : "N'second'"));
    }
    EXPECT_EQ(save.server.inserted(), want);
    EXPECT_EQ(save.writer.written(), int64_t(want.size()));
  }
}

// Errors that the rows' CATCH does not take, in a save of rows 0 to 119 (groups 0..49,
// 50..99, 100..119): a class-20 error, after which the server sends the reply's final
// DONE and ends the session, and errors that escape a row's CATCH, the batch going on or
// ending there. A group that started is never sent again: its rows are unknown unless
// the server named them refused; each row is stored once, and every stored row is
// counted saved or unknown.
TEST_P(GroupSaveTest, AnErrorPastTheCatchLeavesItsGroupUnknownAndSendsNoRowTwice) {
  struct Case {
    const char* name;
    int at;            // the row the error comes at
    uint8_t severity;  // 20: the session ends
    bool escapes, aborts;
    std::vector<int> kept;
    std::vector<std::string> trace;
    int64_t written, unknown;
    bool lost;
  };
  const std::vector<std::string> all = {Group(0, 49), Group(50, 99), Group(100, 119)};
  const Case cases[] = {
      {"class 20", 77, 20, false, false, Range(0, 77), {Group(0, 49), Group(50, 99)}, 50, 50, true},
      {"escapes, the batch goes on", 7, 16, true, false, Range(0, 120, {7}), all, 70, 50, false},
      {"escapes, the batch ends", 60, 16, true, true, [] {
         std::vector<int> v = Range(0, 60), w = Range(100, 120);
         v.insert(v.end(), w.begin(), w.end());
         return v;
       }(), all, 70, 50, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallSave save;
    save.Run(120, GetParam(), [&](fixture::TdsResponder& responder) {
      TdsRule rule = Refuse("values (" + std::to_string(c.at) + ",", c.severity >= 20 ? 21 : 3930,
                            c.severity >= 20 ? "Warning: Fatal error 9001 occurred." : "The transaction is doomed.",
                            c.aborts);
      rule.severity = c.severity;
      rule.escapesCatch = c.escapes;
      responder.AddRule(rule);
    });
    const std::vector<int> kept = save.Kept();
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(save.Trace(), c.trace);
    const RowWriter& w = save.writer;
    EXPECT_EQ(w.written(), c.written);
    EXPECT_EQ(w.refused(), 0);
    EXPECT_EQ(w.unknown(), c.unknown);
    EXPECT_LE(int64_t(kept.size()), w.written() + w.unknown());
    const SaveTally& t = save.target.tally;
    EXPECT_EQ(t.connectionLost, c.lost);
    EXPECT_EQ(t.recordsRefused, 0);
    EXPECT_EQ(t.RecordsUnknown(7), c.unknown);
  }
}

// The connection lost at each point of a save of rows 0 to 119 (groups 0..49, 50..99,
// 100..119): every row ends saved, refused, unknown or not sent, each once, and nothing
// is sent after the loss.
TEST_P(GroupSaveTest, EveryRowIsCountedOnceWhereverTheConnectionIsLost) {
  auto close = [](std::string contains) {
    TdsRule r;
    r.contains = std::move(contains);
    r.closeConnection = true;
    return r;
  };
  struct Case {
    const char* name;
    std::vector<TdsRule> rules;
    std::vector<std::string> trace;  // the requests that carried rows
    int64_t written, refused, unknown, notSent;
  };
  const TdsRule noProcedure = Refuse("create procedure #mq_row", 2812, "Could not find stored procedure.");
  const Case cases[] = {
      {"while the table of refused rows is made", {close("create table #mq_refused")}, {}, 0, 0, 0, 120},
      {"while a row shape's procedure is made", {close("create procedure #mq_row")}, {}, 0, 0, 0, 120},
      {"in the second group, after a refusal in the first",
       {Duplicate(3), close("values (55,")},
       {Group(0, 49), Group(50, 99)},
       49,
       1,
       50,
       20},
      {"on the first row of a group refused whole, sent alone", {noProcedure, close("values (0,")}, {"S 0"}, 0, 0, 1,
       119},
      {"on a later row of a group refused whole, sent alone",
       {noProcedure, Duplicate(4), close("values (10,")},
       {"S 0", "S 1", "S 2", "S 3", "S 4", "S 5", "S 6", "S 7", "S 8", "S 9", "S 10"},
       9,
       1,
       1,
       109},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallSave save;
    save.Run(120, GetParam(), [&](fixture::TdsResponder& responder) {
      for (const TdsRule& r : c.rules) responder.AddRule(r);
    });
    EXPECT_EQ(save.Trace(), c.trace);
    const RowWriter& w = save.writer;
    const SaveTally& t = save.target.tally;
    EXPECT_TRUE(t.connectionLost);
    EXPECT_EQ(w.written(), c.written);
    EXPECT_EQ(w.refused(), c.refused);
    EXPECT_EQ(t.RecordsRefused(7), c.refused);
    EXPECT_EQ(w.unknown(), c.unknown);
    EXPECT_EQ(t.RecordsUnknown(7), c.unknown);
    EXPECT_EQ(t.RecordsNotReached(), c.notSent);
    EXPECT_EQ(w.written() + w.refused() + w.unknown() + t.RecordsNotReached(), 120);
    EXPECT_LE(int64_t(save.server.inserted().size()), w.written() + w.unknown());
  }
}

// A reply that names refused rows and carries an error past a row's CATCH: the refused
// rows are refused, the others of that group unknown. Under NOCOUNT ON the driver gives
// the error first, with nothing before it, and then no longer offers the refused rows'
// set: the session's table read again names them all the same.
TEST_P(GroupSaveTest, RowsRefusedBesideAnErrorPastTheCatchAreRefused) {
  for (int i : {3, 20}) server.AddRule(Duplicate(i));
  TdsRule past = Refuse("values (7,", 3930, "The transaction is doomed.");
  past.escapesCatch = true;
  server.AddRule(past);
  Connect();
  Save(0, 100);
  EXPECT_EQ(Kept(), Range(0, 100, {3, 7, 20}));
  EXPECT_EQ(writer.refused(), 2);
  EXPECT_EQ(writer.unknown(), 48);
  EXPECT_EQ(writer.written(), 50);
  const SaveTally& t = target.tally;
  EXPECT_EQ(t.RecordsRefused(7), 2);
  EXPECT_EQ(t.RecordsUnknown(7), 48);
  EXPECT_FALSE(t.connectionLost);
  ASSERT_FALSE(rep.LogText().empty());
  EXPECT_EQ(rep.LogText().back(), "Description : Violation of PRIMARY KEY constraint 'PK_T'. Row 3.");
}

// After an error past a row's CATCH, the separate read of the refused rows refused by the
// server while the connection lives: that group's rows are unknown, the log names both
// errors, and the next groups go as before; nothing is taken for a lost connection.
TEST_P(GroupSaveTest, ARefusedReadOfTheRefusedRowsIsNamedAndTheNextGroupsGoOn) {
  TdsRule past = Refuse("values (7,", 3930, "The transaction is doomed.");
  past.escapesCatch = true;
  server.AddRule(past);
  server.AddRule(Refuse("select r,n,s,t,m from #mq_refused", 1105,
                        "Could not allocate space for object 'dbo.#mq_refused' in database 'tempdb'."));
  Connect();
  Save(0, 120);
  EXPECT_EQ(Trace(), (std::vector<std::string>{Group(0, 49), Group(50, 99), Group(100, 119)}));
  EXPECT_EQ(Kept(), Range(0, 120, {7}));
  EXPECT_EQ(writer.written(), 70);
  EXPECT_EQ(writer.unknown(), 50);
  EXPECT_EQ(writer.refused(), 0);
  const SaveTally& t = target.tally;
  EXPECT_FALSE(t.connectionLost);
  EXPECT_EQ(t.RecordsUnknown(7), 50);
  const std::vector<std::string> log = rep.LogText();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "Not known whether saved : 50 record(s) of [dbo].[T]", "Message : 42000", "Code : 0x00000f5a",
                     "Source : [FreeTDS][SQL Server]", "Description : The transaction is doomed.",
                     "The refused rows of the group could not be read",
                     "Could not allocate space for object 'dbo.#mq_refused' in database 'tempdb'."}));
}

// The group batch's "delete #mq_refused" refused (a full log), the batch going on: the
// rows an earlier group left in the table are none of this group's, whether the error
// comes first or after a result (a count). Rows 0..49 go first, 3 and 20
// refused; then rows 50..99, 55 refused, whose delete fails: they are unknown (an error
// the CATCH did not take), but 55, which the table names.
TEST_P(GroupSaveTest, RowsAnEarlierGroupLeftInTheTableAreNotThisGroupsRefusals) {
  for (bool leadingCount : {false, true}) {
    SCOPED_TRACE(leadingCount ? "the error after a count" : "the error first");
    SmallSave save;
    save.Run(50, GetParam(), [&](fixture::TdsResponder& responder) {
      for (int i : {3, 20, 55}) responder.AddRule(Duplicate(i));
    });
    TdsRule full = Refuse("delete #mq_refused", 9002, "The transaction log for database 'tempdb' is full.");
    full.leadingCount = leadingCount;
    save.server.AddRule(full);
    save.Save(50, 100);
    EXPECT_EQ(save.Trace(), (std::vector<std::string>{Group(0, 49), Group(50, 99)}));
    EXPECT_EQ(save.Kept(), Range(0, 100, {3, 20, 55}));
    const RowWriter& w = save.writer;
    EXPECT_EQ(w.written(), 0);
    EXPECT_EQ(w.refused(), 1);
    EXPECT_EQ(w.unknown(), 49);
    EXPECT_EQ(save.target.tally.RecordsRefused(7), 3);
    EXPECT_FALSE(save.target.tally.connectionLost);
  }
}

// Stop while the server holds its reply and answers no attention: the save ends within
// the cancel's grace all the same, the waiting group's rows unknown and nothing sent
// after it.
TEST_P(GroupSaveTest, StopEndsASaveWhoseServerNoLongerAnswers) {
  TdsRule hold;
  hold.contains = "values (60,";
  hold.holdsReply = true;
  server.AddRule(hold);
  Connect();
  std::chrono::steady_clock::time_point stopped;
  std::thread stopper([&] {
    // Each request is looked at once, by its place: the group of rows 50 to 99 may come
    // at any moment, and the number of the next request waited for must not pass it.
    for (size_t n = 1;; ++n) {
      if (!server.WaitForRequests(n, std::chrono::seconds(60))) {
        ADD_FAILURE() << "the group of rows 50 to 99 never came";
        return;
      }
      const TdsRequest q = server.requests()[n - 1];
      if (!q.calls.empty() && RowNumber(q.calls[0].text) == 50) break;
    }
    stopped = std::chrono::steady_clock::now();
    app.m_bStopRequested = 1;
    target.connection.Cancel();
  });
  std::future<void> save = std::async(std::launch::async, [&] { Save(0, 120); });
  // Without an end of its own the save would wait for ever: the responder's stop frees it.
  const bool ended = save.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  if (!ended) server.Stop();
  save.get();
  const auto end = std::chrono::steady_clock::now();
  stopper.join();
  ASSERT_TRUE(ended);
  EXPECT_LT(end - stopped, std::chrono::seconds(OdbcConnection::kCancelGraceSeconds + 8));
  EXPECT_EQ(Trace(), (std::vector<std::string>{Group(0, 49), Group(50, 99)}));
  EXPECT_EQ(Kept(), Range(0, 60));
  EXPECT_EQ(writer.written(), 50);
  EXPECT_EQ(writer.refused(), 0);
  EXPECT_EQ(writer.unknown(), 50);
  EXPECT_EQ(target.tally.RecordsUnknown(7), 50);
  for (const std::string& line : rep.LogText()) ADD_FAILURE() << line;
}

// A row shape's procedure or the session's table of refused rows that the server will
// not make: no group is sent, each row goes alone, once, and what cannot be made is not
// asked for again.
TEST_P(GroupSaveTest, RowsWhoseGroupCannotBeMadeGoAloneOnce) {
  struct Case {
    const char* refused;
    int32_t number;
    const char* message;
    size_t procedures;  // procedures asked for
  };
  const Case cases[] = {
      {"create procedure #mq_row", 262, "CREATE PROCEDURE permission denied in database 'tempdb'.", 1},
      {"create table #mq_refused", 1105,
       "Could not allocate space for object '#mq_refused' in database 'tempdb' because the 'PRIMARY' filegroup is "
       "full.",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    SmallSave save;
    save.Run(60, GetParam(), [&](fixture::TdsResponder& responder) {
      responder.AddRule(Refuse(c.refused, c.number, c.message));
      responder.AddRule(Duplicate(51));
    });
    std::vector<std::string> alone;
    size_t procedures = 0;
    for (const TdsRequest& q : save.server.requests()) procedures += IsRowProcedure(q);
    for (int i = 0; i < 60; ++i) alone.push_back("S " + std::to_string(i));
    EXPECT_EQ(save.Trace(), alone);
    EXPECT_EQ(procedures, c.procedures);
    EXPECT_EQ(save.Kept(), Range(0, 60, {51}));
    EXPECT_EQ(save.writer.written(), 59);
    EXPECT_EQ(save.writer.refused(), 1);
    EXPECT_EQ(save.writer.unknown(), 0);
    EXPECT_EQ(save.target.tally.RecordsRefused(7), 1);
    const std::vector<std::string> log = save.rep.LogText();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Not saved : a record of [dbo].[T]"), 1);
  }
}

// A server older than 2005 has no TRY...CATCH: one row per request, each row's outcome
// its own reply's.
TEST_P(GroupSaveTest, ABefore2005ServerGetsOneRowPerRequest) {
  server.SetServerVersion(8);
  for (int i : {1, 3}) server.AddRule(Duplicate(i));
  Connect();
  Save(0, 5);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"S 0", "S 1", "S 2", "S 3", "S 4"}));
  ExpectReportedAsKept({0, 2, 4});
  EXPECT_EQ(writer.refused(), 2);
}

// A class-20 error ends the session: its row is refused, and the row after it, which
// never ran, is not (it was counted as a second refusal).
TEST_P(GroupSaveTest, AfterAClass20ErrorTheNextRowIsNotCountedAsRefused) {
  server.SetServerVersion(8);
  TdsRule end = Refuse("values (2,", 21, "Warning: Fatal error 9001 occurred.");
  end.severity = 20;
  server.AddRule(end);
  Connect();
  Save(0, 6);
  EXPECT_EQ(Kept(), Range(0, 2));
  EXPECT_EQ(writer.written(), 2);
  EXPECT_EQ(writer.refused(), 1);
  const SaveTally& t = target.tally;
  EXPECT_EQ(t.RecordsRefused(7), 1);
  EXPECT_TRUE(t.connectionLost);
  EXPECT_LE(t.RecordsUnknown(7), 1);
  const std::vector<std::string> log = rep.LogText();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Not saved : a record of [dbo].[T]"), 1);
}

INSTANTIATE_TEST_SUITE_P(Shapes, GroupSaveTest, ::testing::ValuesIn(fixture::kAllReplyShapes),
                         [](const ::testing::TestParamInfo<TdsReplyShape>& shape) {
                           std::string name = fixture::ShapeName(shape.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The refusal of a grouped row reads as the same error of the row alone would: the
// driver's SQLSTATE for the number, the number, the driver's prefix and the message.
TEST(GroupRefusalTextTest, IsTheTextOfTheSameRefusalOfTheRowAlone) {
  struct Case {
    int32_t number;
    const char* message;
  };
  const Case cases[] = {{2627, "Violation of PRIMARY KEY constraint 'PK_T'."},
                        {2601, "Cannot insert duplicate key row."},
                        {515, "Cannot insert the value NULL into column 'n'."},
                        {547, "The INSERT statement conflicted with the CHECK constraint."},
                        {8152, "String or binary data would be truncated."},
                        {245, "Conversion failed."},
                        {8115, "Arithmetic overflow error."},
                        {242, "The conversion resulted in an out-of-range value."},
                        {208, "Invalid object name 'dbo.T'."},
                        {207, "Invalid column name 'x'."},
                        {50000, "Raised by a trigger: it's refused."},
                        {213, "Column name or number of supplied values does not match."},
                        {220, "Arithmetic overflow for data type smallint."},
                        {241, "Conversion failed when converting date and/or time."},
                        {8134, "Divide by zero error encountered."},
                        {4924, "ALTER TABLE ALTER COLUMN failed."},
                        {109, "There are more columns in the INSERT statement than values."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    std::vector<std::string> texts;
    for (uint8_t version : {15, 8}) {  // grouped, then one row per request
      SmallSave save;
      save.Run(3, TdsReplyShape::kCountError, [&](fixture::TdsResponder& server) {
        server.SetServerVersion(version);
        server.AddRule(Refuse("values (1,", c.number, c.message));
      });
      EXPECT_EQ(save.writer.refused(), 1);
      std::string text;
      for (const std::string& line : save.rep.LogText()) text += line + "\n";
      texts.push_back(text);
    }
    EXPECT_EQ(texts[0], texts[1]);
  }
}

}  // namespace
}  // namespace mq
