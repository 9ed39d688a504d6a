// A save of an edited copy of a sample whose stored texts carry statements of their
// own, or a NUL, through the Save task and the recording connection: nothing added
// reaches the server, no text goes cut short, every refusal is in the log and in its
// failure file, and the rest is saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/files/database_files.h"
#include "tasks/recover_tasks.h"
#include "tasks/save_writers.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sample_scan.h"
#include "tests/support/recording_engine.h"
#include "tests/support/sample_save_run.h"

namespace mq::tasks {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the one occurrence of `from` by `to`, of the same length, in place.
void EditInPlace(std::string& bytes, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  const size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  ASSERT_EQ(bytes.find(from, at + 1), std::string::npos) << from;
  bytes.replace(at, from.size(), to);
}

// A save of a copy of northwnd.mdf with each edit's text replaced, through the Save
// task and a recording connection.
struct EditedSave {
  fixture::TempDir dir;
  std::unique_ptr<fixture::ScannedSample> scan;
  std::vector<std::string> sent;

  void Run(const std::vector<std::pair<std::string, std::string>>& edits) {
    const std::string sample = fixture::SamplePath("northwnd.mdf");
    ASSERT_FALSE(sample.empty()) << "northwnd.mdf is missing from the samples";
    std::string bytes = ReadFile(sample);
    for (const auto& [from, to] : edits) ASSERT_NO_FATAL_FAILURE(EditInPlace(bytes, from, to));
    const std::string copy = dir.File("northwnd.mdf");
    std::ofstream(copy, std::ios::binary) << bytes;
    scan = fixture::ScanFile(copy);
    WorkerSession session;
    session.m_scanStatements = scan->composed;  // as the Scan task leaves them
    std::shared_ptr<RecordingConnection> conn;
    SaveEveryTable(*scan->engine, scan->rep, session, "Recovered_northwnd", dir.File("local"), [&](const std::string&) {
      conn = std::make_shared<RecordingConnection>();
      return conn;
    });
    ASSERT_NE(conn, nullptr);
    sent = fixture::SentTexts(*conn);
  }
  // The save ended incomplete with count statements refused, the edited pages failing
  // their checksums, and nothing else lost.
  void ExpectRefusedStatements(int count, int editedPages) const {
    const auto& messages = scan->rep.messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Recovery process completed with errors.");
    EXPECT_EQ(messages[0].second, "The database Recovered_northwnd is incomplete: " + std::to_string(count) +
                                      " statement(s) and 0 record(s) were refused; " + std::to_string(editedPages) +
                                      " page(s) failed their checksum or torn-page check; see the log.\n"
                                      "Recovered file saved at location : ");
  }
  bool AnySent(const std::string& text) const {
    return std::any_of(sent.begin(), sent.end(), [&](const std::string& t) { return t.find(text) != std::string::npos; });
  }
};

TEST(SaveStoredTextsTest, TextsEditedToCarryStatementsAreNotSent) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  EditedSave save;
  ASSERT_NO_FATAL_FAILURE(save.Run({{"([BirthDate]<getdate())", "(1=1));SELECT 7 AS qq--"},
                                    {"create view \"Orders Qry\" AS", "SELECT 7 AS qq;create view "}}));
  auto anySent = [&](const std::string& text) { return save.AnySent(text); };
  EXPECT_FALSE(anySent("SELECT 7 AS qq"));
  EXPECT_FALSE(anySent("[CK_Birthdate]"));
  EXPECT_TRUE(anySent("[CK_Discount] CHECK (([Discount]>=(0) AND [Discount]<=(1)))"));
  EXPECT_TRUE(anySent("create view \"Order Subtotals\" AS"));
  EXPECT_NO_FATAL_FAILURE(save.ExpectRefusedStatements(2, 1));

  const auto log = save.scan->rep.LogText();
  const std::vector<std::string> check = {
      "Not saved : CHECK constraint [CK_Birthdate] of table [dbo].[Employees]",
      "Refused by the recovery : a \")\" that closes more than was opened at offset 5",
      "Stored text : (1=1));SELECT 7 AS qq--"};
  auto at = std::search(log.begin(), log.end(), check.begin(), check.end());
  EXPECT_NE(at, log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Not saved : View Orders Qry"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Refused by the recovery : its text does not begin with CREATE VIEW"),
            log.end());

  // The view's text is kept in Views.txt, under the line that says why.
  const std::string head = "Failure files folder : ";
  auto folder = std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  ASSERT_NE(folder, log.end());
  const std::string views = ReadFile(folder->substr(head.size()) + "/Views.txt");
  // (The stored text begins with a comment line of its own.)
  EXPECT_EQ(views.rfind("-- Not sent by the recovery: View Orders Qry: its text does not begin with CREATE VIEW\r\n"
                        "-- Batch submitted through debugger",
                        0),
            0u)
      << views;
  EXPECT_NE(views.find("\r\nSELECT 7 AS qq;create view \r\nSELECT Orders.OrderID"), std::string::npos);
  EXPECT_TRUE(views.ends_with("\r\n\r\ngo\r\n\r\n\r\n"));
}

// A NUL inside a definition text is kept: the text is refused whole, where its part
// before the NUL would have gone as a shorter definition without a word.
TEST(SaveStoredTextsTest, TextsHoldingANulAreRefusedWhole) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  using namespace std::string_literals;
  EditedSave save;
  ASSERT_NO_FATAL_FAILURE(save.Run({{"([BirthDate]<getdate())", "(1=1)\0 select 7 as qq--"s},
                                    {"\"Orders Qry\" AS\r\nSELECT Orders.OrderID, Orders.CustomerID",
                                     "\"Orders Qry\" AS\r\nSELECT 1 AS a\0 select 7 as qq--         "s}}));
  auto anySent = [&](const std::string& text) { return save.AnySent(text); };
  EXPECT_FALSE(anySent("[CK_Birthdate]"));
  EXPECT_FALSE(anySent("create view \"Orders Qry\""));
  EXPECT_FALSE(anySent("select 7 as qq"));
  EXPECT_TRUE(anySent("[CK_Discount] CHECK (([Discount]>=(0) AND [Discount]<=(1)))"));
  EXPECT_TRUE(anySent("create view \"Order Subtotals\" AS"));
  EXPECT_NO_FATAL_FAILURE(save.ExpectRefusedStatements(2, 1));

  const auto log = save.scan->rep.LogText();
  const std::vector<std::string> check = {"Not saved : CHECK constraint [CK_Birthdate] of table [dbo].[Employees]",
                                          "Refused by the recovery : a NUL character at offset 5",
                                          "Stored text : (1=1)  select 7 as qq--"};
  EXPECT_NE(std::search(log.begin(), log.end(), check.begin(), check.end()), log.end());
  auto view = std::find(log.begin(), log.end(), "Not saved : View Orders Qry");
  ASSERT_NE(view, log.end());
  ASSERT_NE(view + 1, log.end());
  EXPECT_TRUE(view[1].starts_with("Refused by the recovery : a NUL character at offset ")) << view[1];
}

}  // namespace
}  // namespace mq::tasks
