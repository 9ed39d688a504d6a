#include "engine/database_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

TEST(CatalogListsTest, InsertColumnByIdKeepsUnsignedOrderAndInsertionAmongEquals) {
  StructTable t;
  for (uint16_t id : {3, 1, 2, 0x8000, 0x7FFF}) t.InsertColumnById(id);
  t.InsertColumnById(2).m_strColumnName = "second two";
  std::vector<uint16_t> ids;
  for (auto& c : t.m_listColumns) ids.push_back(c.m_nColumnId);
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 2, 3, 0x7FFF, 0x8000}));
  EXPECT_EQ(t.m_listColumns[2].m_strColumnName, "second two");
}

TEST(CatalogListsTest, DuplicateTablesByObjectIdNotName) {
  AppState app;
  fixture::RecordingReporter rep;
  DatabaseFiles engine(app, rep);
  struct { const char* name; int32_t id; } rows[] = {{"dbo.T", 1}, {"dbo.t", 2}, {"dbo.T", 1}, {"x.T", 3}};
  for (auto& r : rows) {
    auto& t = engine.AddTable();
    t.m_strTableName = r.name;
    t.m_nTableId = r.id;
    ++app.m_nTableCount;
  }
  engine.RemoveDuplicateTables();
  ASSERT_EQ(engine.m_listTables.size(), 3u);
  EXPECT_EQ(app.m_nTableCount, 3);
  EXPECT_EQ(engine.m_listTables[1]->m_strTableName, "dbo.t");
  EXPECT_EQ(engine.m_listTables[2]->m_strTableName, "x.T");
}

TEST(CatalogListsTest, DuplicateColumnsByColumnIdNotName) {
  AppState app;
  NullReporter rep;
  DatabaseFiles engine(app, rep);
  // x and X are two columns (a case-sensitive database); the second column 2 repeats one.
  for (auto remove : {&DatabaseFiles::RemoveDuplicateColumns, &DatabaseFiles::RemoveFirstDuplicateColumns}) {
    engine.m_listTables.clear();
    StructTable& t = engine.AddTable();
    struct { uint16_t id; const char* name; } cols[] = {{1, "x"}, {2, "y"}, {2, "y"}, {3, "X"}, {2, "y"}};
    for (auto& c : cols) t.InsertColumnById(c.id).m_strColumnName = c.name;
    (engine.*remove)();
    std::vector<std::string> names;
    for (auto& c : t.m_listColumns) names.push_back(c.m_strColumnName + "#" + std::to_string(c.m_nColumnId));
    EXPECT_EQ(names, (std::vector<std::string>{"x#1", "y#2", "X#3"}));
  }
}

TEST(CatalogListsTest, FindSchemaNameOfUnknownIdIsEmpty) {
  AppState app;
  NullReporter rep;
  DatabaseFiles engine(app, rep);
  engine.m_listSchemaNames.push_back({1, "dbo"});
  StructTable t;
  t.m_nSchemaId = 5;
  EXPECT_EQ(engine.FindSchemaName(t), "");
  t.m_nSchemaId = 1;
  EXPECT_EQ(engine.FindSchemaName(t), "dbo");
}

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
  EXPECT_EQ(engine.CloseServerConnection(), 0);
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
