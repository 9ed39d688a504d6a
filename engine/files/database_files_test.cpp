#include "engine/files/database_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <type_traits>

#include "engine/catalog_read/catalog_read.h"
#include "engine/catalog_read/opened_database.h"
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
  DatabaseFiles files(app, rep);
  int pauses = 0;
  files.store().SetRetryPause([&] { ++pauses; });
  EXPECT_EQ(files.ReopenPrimaryFile(), 0);
  EXPECT_EQ(pauses, 5);
  EXPECT_EQ(files.m_bPrimaryFileOpen, 0);
  files.ClosePrimaryFile();  // closing what was never opened does nothing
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
  DatabaseFiles files(app, rep);
  ASSERT_EQ(files.ReopenPrimaryFile(), 1);
  Page page;
  EXPECT_TRUE(files.store().ReadPage(1, 9, &page).ok());
  Status st = files.store().ReadPage(1, 10, &page);
  EXPECT_TRUE(st.IsIoError());
  EXPECT_NE(st.message().find("page 1:10"), std::string::npos) << st.message();
  EXPECT_NE(st.message().find("short read"), std::string::npos);
  EXPECT_FALSE(files.store().ReadPage(3, 0, &page).ok());  // no such data file
}

// A file in memory that the test may alter while the engine has it open.
class AlterableFile : public FileReader {
 public:
  explicit AlterableFile(std::shared_ptr<std::string> bytes) : bytes_(std::move(bytes)) {}
  Status Read(uint64_t offset, size_t n, uint8_t* out, size_t* got) override {
    *got = offset < bytes_->size() ? std::min(n, bytes_->size() - size_t(offset)) : 0;
    if (*got) std::memcpy(out, bytes_->data() + offset, *got);
    return Status::Ok();
  }
  uint64_t Size() const override { return bytes_->size(); }

 private:
  std::shared_ptr<std::string> bytes_;
};

// A page's check is taken once while the files are open: a later read takes the verdict
// kept for the page, whether single or in bulk, and not its bytes' (altered here behind
// the engine's back to show which it took); a page that failed keeps failing. The files
// opened anew are checked anew.
TEST(EngineFilesTest, EachPageIsCheckedOnceWhileTheFilesAreOpen) {
  fixture::DataFileBuilder file(1, 12);
  file.Checksums().SetPage(5, fixture::PageBuilder(5).Build()).SetPage(6, fixture::PageBuilder(6).Build());
  auto bytes = std::make_shared<std::string>(file.Build());
  auto flip = [&] { (*bytes)[5 * 8192 + 3000] ^= 0x10; };
  AppState app;
  app.m_strFilePath = "/mem/x.mdf";
  NullReporter rep;
  DatabaseFiles files(app, rep, [bytes](const std::string&, Status*) { return std::make_unique<AlterableFile>(bytes); });
  ASSERT_EQ(files.ReopenPrimaryFile(), 1);
  Page page;
  auto check = [&] {
    EXPECT_TRUE(files.store().ReadPage(1, 5, &page).ok());
    // As a bulk read takes the same page.
    std::array<uint8_t, kPageSize> bulk{};
    std::memcpy(bulk.data(), bytes->data() + 5 * 8192, kPageSize);
    PageHeader h;
    EXPECT_TRUE(TakePageBytes(bulk, kPageSize, 1, 5, &h, &files.store().verdicts()).ok());
    EXPECT_EQ(h.check, page.header.check);
    return page.header.check;
  };
  EXPECT_EQ(check(), PageCheck::kPasses);
  flip();
  EXPECT_EQ(check(), PageCheck::kPasses);
  ASSERT_EQ(files.ReopenPrimaryFile(), 1);
  EXPECT_EQ(check(), PageCheck::kFailsChecksum);
  flip();
  EXPECT_EQ(check(), PageCheck::kFailsChecksum);
  // Another page is checked by its own bytes.
  EXPECT_TRUE(files.store().ReadPage(1, 6, &page).ok());
  EXPECT_EQ(page.header.check, PageCheck::kPasses);
}

TEST(DetectDatabaseVersionTest, LabelsAndFlags) {
  struct Case {
    uint16_t v;
    const char* label;
    bool s2000;
  } cases[] = {
      {706, "MSSQL Server 2012", false},     {705, "MSSQL Server 2012RC0", false},
      {700, "MSSQL Server Denali", false},   {684, "MSSQL Server 2011CTP1", false},
      {679, "MSSQL Server 2008R2 x64", false}, {662, "MSSQL Server 2008SP2", false},
      {661, "MSSQL Server 2008R2", false},   {655, "MSSQL Server 2008", false},
      {611, "MSSQL Server 2005", false},     {539, "MSSQL Server 2000", true},
      {515, "MSSQL Server 2000", true},
  };
  fixture::TempDir dir;
  for (const auto& c : cases) {
    std::string path = dir.File("v" + std::to_string(c.v) + ".mdf");
    ASSERT_TRUE(fixture::DataFileBuilder().Versions(c.v, 611).Write(path));
    // Each known version writes the detected flag, whatever it held before.
    for (bool before : {false, true}) {
      AppState app;
      app.m_version.detectedSql2000 = before;
      EXPECT_EQ(DatabaseFiles::DetectDatabaseVersion(app, path), 1);
      EXPECT_EQ(app.m_version.detectedLabel, c.label);
      EXPECT_EQ(app.m_version.detectedSql2000, c.s2000) << c.v;
      EXPECT_EQ(app.m_version.sql70, c.v == 515) << c.v;
    }
  }
}

TEST(DetectDatabaseVersionTest, UnknownVersionEmptiesTheLabelAndKeepsFlags) {
  fixture::TempDir dir;
  std::string path = dir.File("x.mdf");
  ASSERT_TRUE(fixture::DataFileBuilder().Versions(999, 999).Write(path));
  AppState app;
  app.m_version.detectedLabel = "MSSQL Server 2005";
  app.m_version.detectedSql2000 = true;
  EXPECT_EQ(DatabaseFiles::DetectDatabaseVersion(app, path), 1);
  EXPECT_EQ(app.m_version.detectedLabel, "");
  EXPECT_TRUE(app.m_version.detectedSql2000);
}

TEST(DetectDatabaseVersionTest, MissingFileTriesSixTimesAndChangesNothing) {
  AppState app;
  app.m_version.detectedLabel = "before";
  int pauses = 0;
  int opens = 0;
  FileOpener opener = [&](const std::string& p, Status* st) {
    ++opens;
    return OpenPosixFile(p, st);
  };
  EXPECT_EQ(DatabaseFiles::DetectDatabaseVersion(app, "/nonexistent/x.mdf", opener, [&] { ++pauses; }), 0);
  EXPECT_EQ(opens, 6);
  EXPECT_EQ(pauses, 5);
  EXPECT_EQ(app.m_version.detectedLabel, "before");
}

TEST(DetectDatabaseVersionTest, FileWithoutBootPageHasNoLabel) {
  fixture::TempDir dir;
  std::string path = dir.File("short.mdf");
  ASSERT_TRUE(fixture::DataFileBuilder(1, 4).Write(path));
  AppState app;
  app.m_version.detectedLabel = "MSSQL Server 2008";
  EXPECT_EQ(DatabaseFiles::DetectDatabaseVersion(app, path), 0);
  EXPECT_EQ(app.m_version.detectedLabel, "");
}

}  // namespace
}  // namespace mq
