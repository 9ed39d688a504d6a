// The page census over the sample data files: versions, label, catalog kind, collation
// and the pages filed under each system table, against the files' known facts; every
// page read once, through read-only descriptors, and the files unchanged.
#include "engine/catalog.h"
#include "engine/catalog_read/page_census.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/catalog_read/catalog_read.h"
#include "engine/catalog_read/system_table_maps.h"
#include "engine/files/database_files.h"
#include "engine/page/boot_page.h"
#include "tasks/scan_task.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

struct Sample {
  const char* file;
  uint16_t current, creation;
  const char* label;
  int kind;
  std::map<std::string, int> flags;
  uint32_t collationId;
  const char* collation;
  std::map<std::string, size_t> lists;  // some page lists and their page counts
};

const Sample kSamples[] = {
    {"northwnd.mdf", 655, 655, "MSSQL Server 2008", 2,
     {{"Sql2005Plus", 1}, {"Sql2008Plus", 1}, {"Sql2012", 0}, {"UpgradedFrom2000", 0}, {"Sql2000OrOlder", 0}},
     61448, "Latin1_General_CI_AI",
     // Object id 41 also owns a user allocation unit (index id 256): not filed.
     {{"ObjectPages", 3}, {"ColumnPages", 11}, {"IndexPages", 4}, {"RowsetColumnPages", 10}, {"Object13Pages", 0},
      {"RolePages", 1}, {"ExtPropertyPages2", 1}, {"ForeignKeyPages2000", 0}}},
    {"pubs.mdf", 655, 655, "MSSQL Server 2008", 2,
     {{"Sql2005Plus", 1}, {"Sql2008Plus", 1}, {"Sql2012", 0}, {"UpgradedFrom2000", 0}, {"Sql2000OrOlder", 0}},
     53256, "Latin1_General_CI_AS",
     {{"ObjectPages", 2}, {"ColumnPages", 10}, {"IndexPages", 3}, {"ModuleTextPages", 29}, {"SchemaPages", 1}}},
    {"northwnd-2000.mdf", 539, 539, "MSSQL Server 2000", 1,
     {{"Sql2005Plus", 0}, {"Sql2008Plus", 0}, {"Sql2012", 0}, {"UpgradedFrom2000", 0}, {"Sql2000OrOlder", 1},
      {"Sql70", 0}},
     872468488, "SQL_Latin1_General_CP1_CI_AS",
     {{"ObjectPages", 2}, {"ColumnPages", 8}, {"IndexPages", 3}, {"TypePages", 1}, {"ModuleTextPages", 7},
      {"ForeignKeyPages2000", 1}, {"Object10Pages", 1}, {"Object8Pages", 1}, {"RowsetPages", 0}}},
    {"northwnd-2008r2-from2000.mdf", 661, 539, "MSSQL Server 2008R2", 2,
     {{"Sql2005Plus", 1}, {"Sql2008Plus", 1}, {"Sql2012", 0}, {"UpgradedFrom2000", 1}, {"Sql2000OrOlder", 0}},
     872468488, "SQL_Latin1_General_CP1_CI_AS",
     {{"ObjectPages", 3}, {"ColumnPages", 13}, {"RowsetColumnPages", 12}, {"ModuleTextPages", 36}}},
    {"bltoolkit-2005.mdf", 611, 611, "MSSQL Server 2005", 2,
     {{"Sql2005Plus", 1}, {"Sql2008Plus", 0}, {"Sql2012", 0}, {"UpgradedFrom2000", 0}, {"Sql2000OrOlder", 0}},
     53269, "Cyrillic_General_CI_AS",
     // 2005 keeps its rowset columns under object id 4 and column positions under 13.
     {{"ObjectPages", 1}, {"ColumnPages", 10}, {"RowsetColumnPages", 6}, {"Object13Pages", 5}, {"IndexPages2005", 2}}},
    {"halloween-2012.mdf", 706, 706, "MSSQL Server 2012", 2,
     {{"Sql2005Plus", 1}, {"Sql2008Plus", 1}, {"Sql2012", 1}, {"UpgradedFrom2000", 0}, {"Sql2000OrOlder", 0}},
     872468488, "SQL_Latin1_General_CP1_CI_AS",
     // Object id 13 here is only a user allocation unit (index id 256).
     {{"ObjectPages", 34}, {"ColumnPages", 13}, {"RowsetColumnPages", 13}, {"Object13Pages", 0},
      {"ExtPropertyPages", 1}, {"IndexPages2005", 5}}},
};

std::string Sha256(const std::string& path) {
  std::string cmd = "sha256sum '" + path + "'";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "";
  char buf[65] = {};
  size_t n = std::fread(buf, 1, 64, p);
  ::pclose(p);
  return std::string(buf, n);
}

// The access mode of every descriptor of this process open on path (from /proc).
std::vector<int> AccessModesOf(const std::string& path) {
  std::vector<int> modes;
  std::error_code ec;
  auto target = std::filesystem::canonical(path, ec);
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code e2;
    auto link = std::filesystem::read_symlink(fd.path(), e2);
    if (e2 || link != target) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    std::string key;
    while (info >> key) {
      if (key == "flags:") {
        std::string octal;
        info >> octal;
        modes.push_back(static_cast<int>(std::stol(octal, nullptr, 8)) & O_ACCMODE);
        break;
      }
    }
  }
  return modes;
}

TEST(SampleCensusTest, VersionsCollationAndPagesOfEverySample) {
  for (const Sample& s : kSamples) {
    std::string path = fixture::SamplePath(s.file);
    if (path.empty()) MQ_SAMPLE_MISSING("sample files");
    SCOPED_TRACE(s.file);
    fixture::RecordingReporter rep;
    PageCensus c = RunPageCensus(path, rep);
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(c.currentVersion, s.current);
    EXPECT_EQ(c.creationVersion, s.creation);
    EXPECT_EQ(c.label, s.label);
    EXPECT_EQ(c.catalogKind, s.kind);
    std::map<std::string, int> flags(c.flags.begin(), c.flags.end());
    for (const auto& [name, value] : s.flags) EXPECT_EQ(flags[name], value) << name;
    EXPECT_EQ(c.collationId, s.collationId);
    EXPECT_EQ(c.collationName, s.collation);
    EXPECT_EQ(c.pages, int64_t(std::filesystem::file_size(path) / 8192));
    EXPECT_EQ(c.dataFiles, std::vector<std::string>{path});
    std::map<std::string, size_t> lists(c.pagesByList.begin(), c.pagesByList.end());
    EXPECT_EQ(lists.size(), 18u);
    for (const auto& [name, count] : s.lists) EXPECT_EQ(lists[name], count) << name;
    for (const auto& line : rep.LogText()) EXPECT_EQ(line.rfind("Damaged data skipped", 0), std::string::npos) << line;
  }
}

TEST(SampleCensusTest, EveryPageReadOnceReadOnlyAndFilesUnchanged) {
  for (const Sample& s : kSamples) {
    std::string path = fixture::SamplePath(s.file);
    if (path.empty()) MQ_SAMPLE_MISSING("sample files");
    SCOPED_TRACE(s.file);
    std::string before = Sha256(path);
    ASSERT_EQ(before.size(), 64u);
    auto counter = std::make_shared<ReadCounter>();
    std::map<std::string, std::map<uint64_t, int>> pageReads;
    std::vector<int> modes;
    counter->onRead = [&](const std::string& p, uint64_t offset, size_t n) {
      for (uint64_t page = offset / 8192; page * 8192 < offset + n; ++page) ++pageReads[p][page];
      auto m = AccessModesOf(p);
      modes.insert(modes.end(), m.begin(), m.end());
    };
    fixture::RecordingReporter rep;
    PageCensus c = RunPageCensus(path, rep, CountingFileOpener(PosixFileOpener(), counter));
    ASSERT_EQ(c.error, "");
    EXPECT_EQ(pageReads[path].size(), size_t(c.pages));
    for (const auto& [page, n] : pageReads[path]) EXPECT_EQ(n, 1) << "page " << page;
    // The other files of the folder are only asked for their file header (page 0).
    for (const auto& [other, pages] : pageReads) {
      if (other == path) continue;
      EXPECT_EQ(pages, (std::map<uint64_t, int>{{0, 1}})) << other;
    }
    ASSERT_FALSE(modes.empty());
    for (int m : modes) EXPECT_EQ(m, O_RDONLY);
    EXPECT_EQ(Sha256(path), before);
  }
}

// The whole scan, catalog readers included, reads no page twice: the readers take the
// system-table pages the scanner kept and follow IAM chains by the headers it noted. It
// reads every page but those the user units' maps claim, which the row read reads.
TEST(SampleScanTest, TheScanWithItsCatalogReadersReadsEveryUnclaimedPageOnce) {
  for (const Sample& s : kSamples) {
    std::string path = fixture::SamplePath(s.file);
    if (path.empty()) MQ_SAMPLE_MISSING("sample files");
    SCOPED_TRACE(s.file);
    auto counter = std::make_shared<ReadCounter>();
    std::map<uint64_t, int> pageReads;
    counter->onRead = [&](const std::string& p, uint64_t offset, size_t n) {
      if (p != path) return;
      for (uint64_t page = offset / 8192; page * 8192 < offset + n; ++page) ++pageReads[page];
    };
    AppState app;
    app.m_strFilePath = path;
    fixture::RecordingReporter rep;
    DatabaseFiles files(app, rep, CountingFileOpener(PosixFileOpener(), counter));
    ScanStatements composed;
    tasks::RunScan(files, composed);
    EXPECT_FALSE(files.catalog().m_listTables.empty());
    for (const auto& [page, n] : pageReads) EXPECT_EQ(n, 1) << "page " << page;

    // The claims, found by a look ahead of its own over the same file.
    AppState app2;
    app2.m_strFilePath = path;
    fixture::RecordingReporter rep2;
    DatabaseFiles files2(app2, rep2);
    ASSERT_EQ(files2.ReopenPrimaryFile(), 1);
    CatalogRead read(files2);
    ASSERT_TRUE(read.ReadBootPage().ok());
    const int kind = read.ChooseCatalogKind();
    files2.FindSecondaryDataFiles();
    BootPage boot;
    const Page* bootPage = files2.store().CachedPage(1, kBootPageId);
    ASSERT_NE(bootPage, nullptr);
    ASSERT_TRUE(DecodeBootPage(bootPage->view(), &boot).ok());
    const PageClaims claims =
        ClaimUserPages(files2, {boot.firstCatalogFileId, boot.firstCatalogPageId}, kind == CATALOG_2005);
    int64_t claimed = 0;
    for (uint64_t page = 0; page < std::filesystem::file_size(path) / 8192; ++page) {
      claimed += claims.Claims(1, int64_t(page));
      EXPECT_EQ(pageReads.count(page), claims.Claims(1, int64_t(page)) ? 0u : 1u) << "page " << page;
    }
    // Every sample holds user tables whose maps are whole.
    EXPECT_GT(claimed, 0);
  }
}

}  // namespace
}  // namespace mq
