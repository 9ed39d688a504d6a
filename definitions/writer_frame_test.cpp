#include "definitions/writer_frame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/connection.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_engine.h"
#include "tests/support/scratch_mount.h"
#include "tests/support/recording_reporter.h"
#include "writer/save_target.h"

namespace mq {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NamesMatchTest, FoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"ORDERS", "Orders", true},
      {"Ab_1 x", "aB_1 X", true},
      {"\xC3\x89TAT", "\xC3\xA9tat", false},  // ÉTAT and état: accented letters are not folded
      {"\xC3\xA9tat", "\xC3\xA9TAT", true},
      {"x@", "X`", false},  // 0x40 and 0x60 differ like the letters, but are no letters
      {"[a]", "[A]", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesMatch(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(FailureEntryTest, TextsAreWrittenAsUtf8WithTheirKindsFrame) {
  const std::string trailer("\x0D\x0A\x0D\x0Ago\x0D\x0A\x0D\x0A\x0D\x0A", 12);
  struct Case {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"CREATE VIEW v AS SELECT 1", "CREATE VIEW v AS SELECT 1"},  // 25 characters
      {"a\xD0\x96z", "a\xD0\x96z"},                            // U+0416 whole, not 0x16
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                // beyond the 16-bit range
      {"", ""},
      // Bytes that start no character (a cut sequence, a lone continuation byte, an
      // overlong form, an encoded surrogate): U+FFFD for each.
      {"a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x80z", "\xEF\xBF\xBDz"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FailureFileText(c.text), c.bytes) << c.text;
    EXPECT_EQ(ModuleFailureEntry(c.text), c.bytes + trailer) << c.text;
    EXPECT_EQ(ForeignKeyFailureEntry(c.text), "\r\n" + c.bytes) << c.text;
  }
  EXPECT_EQ(ModuleFailureEntry("CREATE VIEW v AS SELECT 1").size(), 37u);
}

TEST(FailedStatementFileTest, OpeningEmptiesAnOldFileAndNeedsAFolder) {
  fixture::TempDir dir;
  {
    std::ofstream old(dir.File("Views.txt"), std::ios::binary);
    old << "old entries";
  }
  fixture::RecordingReporter rep;
  SaveTarget target(rep, "Recovered_test");
  target.outputFolder = dir.path();
  FailedStatementFile f;
  ASSERT_TRUE(f.Open(target, "Views.txt"));
  f.Append("new");
  f.Close();
  EXPECT_EQ(ReadFile(dir.File("Views.txt")), "new");
  ASSERT_TRUE(f.Open(target, "Views.txt", true));
  f.Append(" and more");
  f.Close();
  EXPECT_EQ(ReadFile(dir.File("Views.txt")), "new and more");
  EXPECT_EQ(FailureFilePath(dir.path() + "/", "a.txt"), dir.path() + "/a.txt");
  EXPECT_TRUE(rep.LogText().empty());
  EXPECT_FALSE(target.tally.AnythingLost());

  SaveTarget nowhere(rep, "Recovered_test");
  FailedStatementFile none;
  EXPECT_FALSE(none.Open(nowhere, "Views.txt"));
  none.Append("dropped");  // no file: nothing happens
  EXPECT_FALSE(none.IsOpen());
}

// A failure file that cannot be written whole, on a full disk, a read-only one or in a
// folder that is not there: one log line names the path and the reason, the file is
// removed and not made again later in the save (a new one would look whole), and the
// save is incomplete.
TEST(FailedStatementFileTest, FileNotWrittenIsToldRemovedAndCounted) {
  fixture::ScratchMount full(fixture::ScratchMount::Kind::kFull), readOnly(fixture::ScratchMount::Kind::kReadOnly);
  if (!full.ok()) GTEST_SKIP() << full.why();
  if (!readOnly.ok()) GTEST_SKIP() << readOnly.why();
  fixture::TempDir dir;
  struct Case {
    std::string folder;
    std::string line;
  } cases[] = {
      {full.path(), "Unable to write the file " + full.path() + "/Views.txt: No space left on device"},
      {readOnly.path(), "Unable to create the file " + readOnly.path() + "/Views.txt: Read-only file system"},
      {dir.File("missing"), "Unable to create the file " + dir.File("missing") + "/Views.txt: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    fixture::RecordingReporter rep;
    SaveTarget target(rep, "Recovered_test");
    target.outputFolder = c.folder;
    {
      FailedStatementFile f;
      if (f.Open(target, "Views.txt")) f.Append(ModuleFailureEntry("CREATE VIEW v AS SELECT 1"));
    }
    FailedStatementFile later;
    EXPECT_FALSE(later.Open(target, "Views.txt", true));
    later.Append("an entry of a later writer");
    later.Close();
    EXPECT_EQ(rep.LogText(), std::vector<std::string>{c.line});
    EXPECT_FALSE(std::filesystem::exists(c.folder + "/Views.txt"));
    EXPECT_TRUE(target.tally.AnythingLost());
    EXPECT_EQ(SaveSummaryText(target.tally), "1 failure file(s) could not be written; see the log.");
  }
}

class ThrowingConnection : public Connection {
 public:
  bool IsOpen() const override { return true; }
  void Close() override {}
  Status Execute(const std::string&) override { throw std::runtime_error("driver failure"); }
  Status ExecutePrepared(const std::string&, const std::vector<SqlParam>&) override { return Status::Ok(); }
};

TEST(RunWriterStatementTest, Outcomes) {
  fixture::RecordingReporter rep;
  SaveTarget target(rep, "Recovered_test");
  // No connection yet: the statement fails as a refusal.
  EXPECT_EQ(RunWriterStatement(target, "SELECT 1"), StatementOutcome::kRejected);

  RecordingConnection* c = fixture::ConnectRecording(target);
  c->failWhenContains = {"bad"};
  EXPECT_EQ(RunWriterStatement(target, ""), StatementOutcome::kNotSent);
  EXPECT_EQ(RunWriterStatement(target, "good"), StatementOutcome::kAccepted);
  EXPECT_EQ(RunWriterStatement(target, "bad one\nsecond line"), StatementOutcome::kRejected);
  EXPECT_EQ(RunWriterStatement(target, "bad two", "view [dbo].[v]"), StatementOutcome::kRejected);
  // A refusal is logged under what was refused: the name given, else the first line.
  EXPECT_TRUE(rep.LogContains("Not saved : bad one"));
  EXPECT_TRUE(rep.LogContains("Not saved : view [dbo].[v]"));
  EXPECT_FALSE(rep.LogContains("second line"));
  ASSERT_EQ(c->statements.size(), 3u);  // the empty text was not sent
  EXPECT_EQ(c->statements[0].sql, "good");

  target.connection->Close();
  EXPECT_EQ(RunWriterStatement(target, "good"), StatementOutcome::kRejected);

  target.connection = std::make_unique<ThrowingConnection>();
  EXPECT_EQ(RunWriterStatement(target, "x"), StatementOutcome::kNotSent);
}

}  // namespace
}  // namespace mq
