#include "engine/database_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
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
  DatabaseFiles engine(app, rep, [bytes](const std::string&, Status*) { return std::make_unique<AlterableFile>(bytes); });
  ASSERT_EQ(engine.ReopenPrimaryFile(), 1);
  Page page;
  auto check = [&] {
    EXPECT_TRUE(engine.ReadPage(1, 5, &page).ok());
    // As a bulk read takes the same page.
    std::array<uint8_t, kPageSize> bulk{};
    std::memcpy(bulk.data(), bytes->data() + 5 * 8192, kPageSize);
    PageHeader h;
    EXPECT_TRUE(TakePageBytes(bulk, kPageSize, 1, 5, &h, &engine.verdicts()).ok());
    EXPECT_EQ(h.check, page.header.check);
    return page.header.check;
  };
  EXPECT_EQ(check(), PageCheck::kPasses);
  flip();
  EXPECT_EQ(check(), PageCheck::kPasses);
  ASSERT_EQ(engine.ReopenPrimaryFile(), 1);
  EXPECT_EQ(check(), PageCheck::kFailsChecksum);
  flip();
  EXPECT_EQ(check(), PageCheck::kFailsChecksum);
  // Another page is checked by its own bytes.
  EXPECT_TRUE(engine.ReadPage(1, 6, &page).ok());
  EXPECT_EQ(page.header.check, PageCheck::kPasses);
}

}  // namespace
}  // namespace mq
