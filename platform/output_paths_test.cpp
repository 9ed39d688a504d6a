#include "platform/output_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

// A folder with a data file, a hard link and a symbolic link to it, a dangling symbolic
// link to a file not there yet, and a sub-folder; the cases run from inside it, so that
// relative spellings are tried as a user types them.
class OutputPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::getcwd(cwd_, sizeof cwd_), cwd_);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    std::ofstream("db.mdf") << "pages";
    std::ofstream("db.mdf.part") << "pages";
    std::filesystem::create_directory("sub");
    ASSERT_EQ(::link("db.mdf", "hard.mdf"), 0);
    std::filesystem::create_symlink("db.mdf", "sym.mdf");
    std::filesystem::create_symlink("sub/later.txt", "dangling.txt");
  }
  void TearDown() override { ASSERT_EQ(::chdir(cwd_), 0); }

  fixture::TempDir dir_;
  char cwd_[4096] = {};
};

TEST_F(OutputPathsTest, PathsAreComparedAsTheFilesTheyLeadTo) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"db.mdf", "db.mdf", true},
      {"db.mdf", "./db.mdf", true},
      {"db.mdf", "sub/../db.mdf", true},
      {"db.mdf", "hard.mdf", true},
      {"db.mdf", "sym.mdf", true},
      {"hard.mdf", "sym.mdf", true},
      {"db.mdf", "db.mdf.part", false},
      {"db.mdf", "sub", false},
      // Files not there yet: the same place, however it is spelt.
      {"sub/new.txt", "./sub//new.txt", true},
      {"new/log.txt", "new/../new/log.txt", true},
      {"dangling.txt", "sub/later.txt", true},
      {"sub/new.txt", "sub/other.txt", false},
      {"sub/new.txt", "new.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SameFile(c.a, c.b), c.same);
    EXPECT_EQ(SameFile(c.b, c.a), c.same);
  }
  EXPECT_TRUE(SameFile("db.mdf", dir_.path() + "/db.mdf"));
}

TEST_F(OutputPathsTest, AClashNamesBothPaths) {
  struct Case {
    std::vector<std::string> inputs;
    std::vector<PlannedOutput> outputs;
    std::string clash;
  };
  const Case cases[] = {
      {{"db.mdf"}, {{"out.txt"}, {"sub/out.txt", true}}, ""},
      {{"db.mdf"}, {{"./db.mdf"}}, "./db.mdf is the data file db.mdf, which is read and never written"},
      {{"other.mdf", "db.mdf"}, {{"sym.mdf", false, "--log sym.mdf"}},
       "--log sym.mdf is the data file db.mdf, which is read and never written"},
      // Written whole, the bytes go first to PATH.part, which is opened emptied.
      {{"db.mdf.part"}, {{"db.mdf", true}},
       "db.mdf, written first as db.mdf.part, is the data file db.mdf.part, which is read and never written"},
      {{"db.mdf.part"}, {{"db.mdf"}}, ""},
      {{}, {{"rec"}, {"rec/statements.sql"}, {"rec/log.txt"}}, ""},
      {{}, {{"rec/statements.sql"}, {"rec/./statements.sql"}},
       "rec/statements.sql and rec/./statements.sql are one file: each output needs a file of its own"},
      {{}, {{"sub"}, {"./sub/"}}, "sub and ./sub/ are one file: each output needs a file of its own"},
      {{}, {{"a.txt.part"}, {"a.txt", true}}, "a.txt.part and a.txt are one file: each output needs a file of its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputs[0].path);
    EXPECT_EQ(OutputClash(c.inputs, c.outputs), c.clash);
  }
}

}  // namespace
}  // namespace mq
