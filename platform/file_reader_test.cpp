// Why a data file cannot be opened: each reason a status of its own, so that the window
// can say it.
#include "platform/file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

enum class Opened { kOk, kNotFound, kAccessDenied, kNotAFile, kIoError };

Opened Kind(const Status& s) {
  if (s.ok()) return Opened::kOk;
  if (s.IsNotFound()) return Opened::kNotFound;
  if (s.IsAccessDenied()) return Opened::kAccessDenied;
  if (s.IsNotSupported()) return Opened::kNotAFile;
  return s.IsIoError() ? Opened::kIoError : Opened::kOk;
}

TEST(FileReaderTest, AFileThatCannotBeOpenedSaysWhy) {
  fixture::TempDir dir;
  const std::string readable = dir.File("readable.mdf");
  const std::string locked = dir.File("locked.mdf");
  for (const std::string& path : {readable, locked}) std::ofstream(path, std::ios::binary) << std::string(8192, '\0');
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // A named pipe beside a data file, with no writer: opening it must not wait for one.
  const std::string pipe = dir.File("pipe.ndf");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The superuser reads any file: there the locked file opens.
  const Opened lockedOpens = ::geteuid() == 0 ? Opened::kOk : Opened::kAccessDenied;
  const struct {
    std::string path;
    Opened expected;
    const char* problem;  // what PathProblem says after the path
  } cases[] = {
      {readable, Opened::kOk, nullptr},
      {dir.File("missing.mdf"), Opened::kNotFound, ": No such file or directory"},
      {dir.File("missing/inner.mdf"), Opened::kNotFound, ": No such file or directory"},
      {readable + "/inner.mdf", Opened::kNotFound, ": Not a directory"},  // below a file, not a folder
      {locked, lockedOpens, lockedOpens == Opened::kOk ? nullptr : ": Permission denied"},
      {dir.File(""), Opened::kNotAFile, ": a folder, not a data file"},
      {pipe, Opened::kNotAFile, ": not a regular file, not a data file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Status st = Status::Corrupt("unset");
    std::unique_ptr<FileReader> file = OpenPosixFile(c.path, &st);
    EXPECT_EQ(Kind(st), c.expected) << st.ToString();
    EXPECT_EQ(file != nullptr, c.expected == Opened::kOk);
    if (!st.ok()) {
      EXPECT_NE(st.message().find(c.path), std::string::npos) << st.message();
    }
    EXPECT_EQ(PathProblem(c.path), c.problem ? c.path + c.problem : std::string());
  }
}

}  // namespace
}  // namespace mq
