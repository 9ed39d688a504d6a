#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/scratch_mount.h"

namespace mq {
namespace {

using fixture::ScratchMount;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Writes a megabyte and more in pieces, as a log or a table's rows are written.
bool WriteMuch(OutputFile& f) {
  const std::string line(1000, 'r');
  for (int i = 0; i < 1100; ++i)
    if (!f.Write(line + "\n")) return false;
  return true;
}

TEST(OutputFile, WholeFileAppearsOnlyWhenClosed) {
  fixture::TempDir dir;
  const std::string path = dir.File("rows.tsv");
  OutputFile f;
  ASSERT_TRUE(f.Open(path, OutputFile::Mode::kWhole));
  ASSERT_TRUE(WriteMuch(f));
  ASSERT_TRUE(f.Flush());
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(f.Seek(3));
  EXPECT_TRUE(f.Write("XY"));
  ASSERT_TRUE(f.Close()) << f.error();
  const std::string bytes = Contents(path);
  EXPECT_EQ(bytes.size(), 1100u * 1001u);
  EXPECT_EQ(bytes.substr(0, 6), "rrrXYr");
  EXPECT_FALSE(Exists(path + ".part"));
}

TEST(OutputFile, WholeFileNotClosedLeavesNothing) {
  fixture::TempDir dir;
  const std::string path = dir.File("copy.mdf");
  {
    OutputFile f;
    ASSERT_TRUE(f.Open(path, OutputFile::Mode::kWhole));
    ASSERT_TRUE(f.Write("half"));
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(path + ".part"));
}

TEST(OutputFile, AsItGoesFileHoldsWhatWasFlushed) {
  fixture::TempDir dir;
  const std::string path = dir.File("log.txt");
  OutputFile f;
  ASSERT_TRUE(f.Open(path, OutputFile::Mode::kAsItGoes));
  ASSERT_TRUE(f.Write("\nfirst line"));
  ASSERT_TRUE(f.Flush());
  EXPECT_EQ(Contents(path), "\nfirst line");
  ASSERT_TRUE(f.Close());
  OutputFile more;
  ASSERT_TRUE(more.Open(path, OutputFile::Mode::kAppend));
  ASSERT_TRUE(more.Write("\nsecond"));
  ASSERT_TRUE(more.Close());
  EXPECT_EQ(Contents(path), "\nfirst line\nsecond");
}

// A device is written, never replaced by a renamed file nor removed after a failure.
TEST(OutputFile, DeviceIsWrittenInPlaceAndKept) {
  fixture::TempDir dir;
  const std::string link = dir.File("full");
  ASSERT_EQ(::symlink("/dev/full", link.c_str()), 0);
  for (OutputFile::Mode mode : {OutputFile::Mode::kWhole, OutputFile::Mode::kAsItGoes}) {
    OutputFile f;
    ASSERT_TRUE(f.Open(link, mode));
    WriteMuch(f);
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(f.error(), "cannot write " + link + ": No space left on device");
    EXPECT_TRUE(Exists(link));
    EXPECT_FALSE(Exists(link + ".part"));
  }
  OutputFile null;
  ASSERT_TRUE(null.Open("/dev/null", OutputFile::Mode::kWhole));
  EXPECT_TRUE(WriteMuch(null));
  EXPECT_TRUE(null.Close());
  EXPECT_TRUE(Exists("/dev/null"));
}

// Every mode onto a disk that fills up while the file is written, a read-only one and a
// folder that does not exist: the failure names the path and the reason, and no file is
// left where it was meant to go, not even the part that was written.
TEST(OutputFile, FailedWriteLeavesNoFile) {
  ScratchMount full(ScratchMount::Kind::kFull, 8192), readOnly(ScratchMount::Kind::kReadOnly);
  if (!full.ok()) GTEST_SKIP() << full.why();
  if (!readOnly.ok()) GTEST_SKIP() << readOnly.why();
  fixture::TempDir dir;
  struct Place {
    std::string folder;
    const char* reason;
  };
  const Place places[] = {
      {full.path(), "No space left on device"},
      {readOnly.path(), "Read-only file system"},
      {dir.File("missing"), "No such file or directory"},
  };
  for (const Place& place : places) {
    for (OutputFile::Mode mode : {OutputFile::Mode::kWhole, OutputFile::Mode::kAsItGoes, OutputFile::Mode::kAppend}) {
      SCOPED_TRACE(place.folder + " mode " + std::to_string(int(mode)));
      const std::string path = place.folder + "/out.txt";
      OutputFile f;
      if (f.Open(path, mode)) {
        // The first bytes fit: the file is cut, not empty, when the disk fills.
        EXPECT_TRUE(f.Write(std::string(4000, 'a')) && f.Flush());
        WriteMuch(f);
        f.Flush();
      }
      EXPECT_FALSE(f.Write("more"));
      EXPECT_FALSE(f.Close());
      EXPECT_TRUE(f.failed());
      EXPECT_EQ(f.error(), "cannot write " + path + ": " + place.reason);
      EXPECT_FALSE(Exists(path));
      EXPECT_FALSE(Exists(path + ".part"));
    }
  }
}

TEST(OutputFile, MakeFolderTellsWhyNot) {
  ScratchMount readOnly(ScratchMount::Kind::kReadOnly);
  fixture::TempDir dir;
  std::ofstream(dir.File("file")) << "x";
  std::string error;
  EXPECT_TRUE(MakeFolder(dir.File("a/b/c"), &error));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("a/b/c")));
  EXPECT_TRUE(MakeFolder(dir.File("a/b/c"), &error));
  EXPECT_FALSE(MakeFolder(dir.File("file/sub"), &error));
  EXPECT_EQ(error, "Not a directory");
  EXPECT_FALSE(MakeFolder(dir.File("file"), &error));
  EXPECT_EQ(error, "Not a directory");
  if (!readOnly.ok()) GTEST_SKIP() << readOnly.why();
  EXPECT_FALSE(MakeFolder(readOnly.path() + "/rec", &error));
  EXPECT_EQ(error, "Read-only file system");
}

}  // namespace
}  // namespace mq
