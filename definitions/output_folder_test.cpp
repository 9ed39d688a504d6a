/*
 * Runs the folder choice against real temporary directories, checking both the returned path and
 * what is left on disk, then checks that a save stores that path in its target.
 */
#include "definitions/output_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_reporter.h"
#include "writer/save_target.h"

namespace mq {
namespace {

namespace fs = std::filesystem;

TEST(OutputFolderTest, TheTargetFolderServesOnlyWhenItIsAWritableFolderHere) {
  fixture::TempDir dir;
  const std::string local = dir.File("local");
  {
    std::ofstream blocker(dir.File("plainfile"));  // a file where a folder would go
    blocker << "x";
  }
  // A trailing slash is not doubled: "server2/" and "Northwind_1" join as "server2/Northwind_1".
  // The last four rows share one fallback folder, so it must also be accepted when it already
  // exists.
  struct Case {
    std::string target;
    std::string chosen;
  } cases[] = {
      {dir.File("server"), dir.File("server") + "/Northwind_1"},
      {dir.File("server2") + "/", dir.File("server2") + "/Northwind_1"},
      {"C:\\Program Files\\MSSQL\\DATA\\", local + "/Northwind_1"},  // the server's own path
      {"relative/data", local + "/Northwind_1"},
      {dir.File("plainfile"), local + "/Northwind_1"},                 // cannot be created
      {"", local + "/Northwind_1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseOutputFolder(c.target, "Northwind_1", local), c.chosen) << c.target;
    EXPECT_TRUE(fs::is_directory(c.chosen)) << c.target;
    // The write probe leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(c.chosen)) << c.target;
  }
  EXPECT_FALSE(fs::exists("C:\\Program Files\\MSSQL\\DATA\\Northwind_1"));
  // A relative path resolves against the working directory, so looking for its first component
  // catches even a partly created path.
  EXPECT_FALSE(fs::exists("relative"));
}

TEST(OutputFolderTest, ASaveSetsItsTargetsOutputFolderFromTheTargetFolder) {
  fixture::TempDir dir;
  fixture::RecordingReporter rep;
  // The name given here differs from "pubs_2" below, which shows that the folder is named after
  // the argument of BeginDefinitionSave.
  SaveTarget target(rep, "Recovered_pubs", false, dir.File("data"));
  EXPECT_EQ(BeginDefinitionSave(target, "pubs_2", dir.File("local")), dir.File("data") + "/pubs_2");
  EXPECT_EQ(target.outputFolder, dir.File("data") + "/pubs_2");
  EXPECT_TRUE(fs::is_directory(target.outputFolder));
}

}  // namespace
}  // namespace mq
