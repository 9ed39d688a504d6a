#include "engine/database_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <type_traits>

#include "engine/catalog_read.h"
#include "engine/opened_database.h"
#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

// A writer handed the files or a catalog read where it reads an opened database does not
// compile: each view is made by an explicit call.
static_assert(!std::is_convertible_v<DatabaseFiles&, OpenedDatabase>);
static_assert(!std::is_convertible_v<CatalogRead&, OpenedDatabase>);
static_assert(!std::is_convertible_v<CatalogRead&, DatabaseFiles&>);

TEST(EngineFilesTest, ReopenTriesSixTimesAndClosesOnce) {
  AppState app;
  app.m_strFilePath = "/nonexistent/dir/x.mdf";
  NullReporter rep;
  DatabaseFiles engine(app, rep);
  int pauses = 0;
  engine.SetRetryPause([&] { ++pauses; });
  EXPECT_EQ(engine.ReopenPrimaryFile(), 0);
  EXPECT_EQ(pauses, 5);
  EXPECT_EQ(engine.m_bPrimaryFileOpen, 0);
  engine.ClosePrimaryFile();  // closing what was never opened does nothing
}

TEST(EngineFilesTest, ShortReadIsAnErrorNamingThePage) {
  fixture::TempDir dir;
  std::string path = dir.File("t.mdf");
  std::string bytes = fixture::DataFileBuilder(1, 12).Build();
  bytes.resize(10 * 8192 + 100);  // page 10 is cut short
  {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  AppState app;
  app.m_strFilePath = path;
  NullReporter rep;
  DatabaseFiles engine(app, rep);
  ASSERT_EQ(engine.ReopenPrimaryFile(), 1);
  Page page;
  EXPECT_TRUE(engine.ReadPage(1, 9, &page).ok());
  Status st = engine.ReadPage(1, 10, &page);
  EXPECT_TRUE(st.IsIoError());
  EXPECT_NE(st.message().find("page 1:10"), std::string::npos) << st.message();
  EXPECT_NE(st.message().find("short read"), std::string::npos);
  EXPECT_FALSE(engine.ReadPage(3, 0, &page).ok());  // no such data file
}

}  // namespace
}  // namespace mq
