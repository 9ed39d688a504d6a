#include "engine/files/page_scanner.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/catalog_read/catalog_read.h"
#include "engine/catalog_read/page_census.h"
#include "engine/catalog_read/system_table_maps.h"
#include "engine/files/database_files.h"
#include "engine/files/page_units.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

using fixture::DataFileBuilder;
using fixture::PageBuilder;
using fixture::RecordingReporter;
using fixture::TempDir;

std::string DataPage(uint32_t pageId, uint32_t objectId, uint16_t indexId = 0, uint16_t word = 0x0101) {
  return PageBuilder(pageId).TypeWord(word).ObjectId(objectId).IndexId(indexId).Build();
}

std::vector<uint32_t> PageIds(const PageList& list, uint16_t fileId = 1) {
  std::vector<uint32_t> ids;
  for (const auto& p : list) {
    EXPECT_EQ(p.m_wFileId, fileId);
    ids.push_back(p.PageId());
  }
  return ids;
}

// Files served from memory; paths map to contents.
FileOpener MemoryOpener(std::shared_ptr<std::map<std::string, std::string>> files) {
  return [files](const std::string& path, Status* st) -> std::unique_ptr<FileReader> {
    auto it = files->find(path);
    if (it == files->end()) {
      *st = Status::IoError(path + ": no such file");
      return nullptr;
    }
    return std::make_unique<MemoryFileReader>(it->second);
  };
}

class PageScannerTest : public ::testing::Test {
 protected:
  // Opens a primary file (and optional secondaries) written into a temporary folder.
  void Open(const DataFileBuilder& primary, std::vector<std::pair<std::string, DataFileBuilder>> others = {}) {
    ASSERT_TRUE(primary.Write(dir_.File("db.mdf")));
    for (auto& [name, b] : others) ASSERT_TRUE(b.Write(dir_.File(name)));
    app_.m_strFilePath = dir_.File("db.mdf");
    app_.m_strFileName = "db.mdf";
    app_.m_strFileFolder = dir_.path() + "/";
    counter_->onRead = [this](const std::string& path, uint64_t offset, size_t n) {
      for (uint64_t p = offset / 8192; p * 8192 < offset + n; ++p) ++reads_[path][p];
      if (stopAfterReads_ && ++readCalls_ >= stopAfterReads_) app_.m_bStopRequested = 1;
    };
    engine_ = std::make_unique<DatabaseFiles>(app_, rep_, CountingFileOpener(PosixFileOpener(), counter_));
    read_ = std::make_unique<CatalogRead>(*engine_);
    ASSERT_EQ(engine_->ReopenPrimaryFile(), 1);
    engine_->FindSecondaryDataFiles();
  }
  // Scans the opened files; what it filed goes into pages_.
  int Scan(bool is2005) {
    PageScan scan = ScanDataFilePages(*engine_, is2005);
    pages_ = std::move(scan.systemPages);
    return scan.found;
  }
  TempDir dir_;
  AppState app_;
  RecordingReporter rep_;
  std::shared_ptr<ReadCounter> counter_ = std::make_shared<ReadCounter>();
  std::map<std::string, std::map<uint64_t, int>> reads_;
  int stopAfterReads_ = 0, readCalls_ = 0;
  std::unique_ptr<DatabaseFiles> engine_;
  std::unique_ptr<CatalogRead> read_;
  SystemTablePages pages_;
};

TEST_F(PageScannerTest, Classification2008ByAllocationUnit) {
  DataFileBuilder b(1, 40);
  b.SetPage(16, DataPage(16, 34, 1))
      .SetPage(17, DataPage(17, 41, 256))   // a user allocation unit, not the column table
      .SetPage(18, DataPage(18, 41, 1))
      .SetPage(19, DataPage(19, 3, 0))
      .SetPage(20, DataPage(20, 4, 0))
      .SetPage(21, DataPage(21, 27, 1))
      .SetPage(22, DataPage(22, 27, 256))
      .SetPage(23, DataPage(23, 13, 256))
      .SetPage(24, DataPage(24, 13, 0))
      .SetPage(25, DataPage(25, 34, 1, 0x4101))
      .SetPage(26, DataPage(26, 34, 1, 0x0201))  // an index page of the object table
      .SetPage(27, DataPage(27, 55, 1))
      .SetPage(28, DataPage(28, 54, 1))
      .SetPage(29, DataPage(29, 49, 1))
      .SetPage(30, DataPage(30, 50, 1))
      .SetPage(31, DataPage(31, 60, 1))
      .SetPage(32, DataPage(32, 5, 0))
      .SetPage(33, DataPage(33, 7, 0))
      .SetPage(34, DataPage(34, 8, 0))
      .SetPage(35, DataPage(35, 64, 1))
      .SetPage(36, DataPage(36, 74, 1))
      .SetPage(37, DataPage(37, 99, 1))
      .SetPage(38, DataPage(38, 1, 0));
  Open(b);
  app_.m_version.sql2005Plus = app_.m_version.sql2008Plus = true;
  EXPECT_EQ(Scan(true), 1);
  const SystemTablePages& e = pages_;
  EXPECT_EQ(PageIds(e.objects), (std::vector<uint32_t>{16, 25}));
  EXPECT_EQ(PageIds(e.columns), (std::vector<uint32_t>{18}));
  EXPECT_EQ(PageIds(e.rowsetColumns), (std::vector<uint32_t>{19}));
  EXPECT_EQ(PageIds(e.principals), (std::vector<uint32_t>{21}));
  EXPECT_EQ(PageIds(e.extProperties2), (std::vector<uint32_t>{21}));
  EXPECT_EQ(PageIds(e.columnOffsets), (std::vector<uint32_t>{24}));
  EXPECT_EQ(PageIds(e.indexes), (std::vector<uint32_t>{27}));
  EXPECT_EQ(PageIds(e.indexes2005), (std::vector<uint32_t>{28}));
  EXPECT_EQ(PageIds(e.extProperties), (std::vector<uint32_t>{29}));
  EXPECT_EQ(PageIds(e.types), (std::vector<uint32_t>{30}));
  EXPECT_EQ(PageIds(e.moduleTexts), (std::vector<uint32_t>{31}));
  EXPECT_EQ(PageIds(e.rowsets), (std::vector<uint32_t>{32}));
  EXPECT_EQ(PageIds(e.allocUnits), (std::vector<uint32_t>{33}));
  EXPECT_EQ(PageIds(e.object8), (std::vector<uint32_t>{34}));
  EXPECT_EQ(PageIds(e.schemas), (std::vector<uint32_t>{35}));
  EXPECT_EQ(PageIds(e.foreignKeys2005), (std::vector<uint32_t>{36}));
  EXPECT_TRUE(e.object10.empty());
  EXPECT_TRUE(e.foreignKeys2000.empty());
  // The pages are kept: the catalog readers get them without another read.
  uint64_t before = counter_->calls;
  ASSERT_NE(engine_->CatalogPage({16 * 8192, 1}), nullptr);
  EXPECT_EQ(engine_->CatalogPage({16 * 8192, 1})->header.objectId, 34u);
  EXPECT_EQ(counter_->calls, before);
}

TEST_F(PageScannerTest, Classification2005TakesRowsetColumnsFromObject4) {
  Open(DataFileBuilder(1, 20).SetPage(16, DataPage(16, 3, 0)).SetPage(17, DataPage(17, 4, 0)));
  app_.m_version.sql2005Plus = true;
  EXPECT_EQ(Scan(true), 1);
  EXPECT_EQ(PageIds(pages_.rowsetColumns), (std::vector<uint32_t>{17}));
}

TEST_F(PageScannerTest, Classification2000ByObjectId) {
  DataFileBuilder b(1, 30);
  uint32_t page = 16;
  for (uint32_t id : {1, 2, 3, 4, 6, 8, 10, 14, 5, 34}) b.SetPage(page, DataPage(page, id)), ++page;
  b.SetPage(page, DataPage(page, 1, 0, 0x4101));  // not a data page to the 7.0/2000 scanner
  Open(b);
  EXPECT_EQ(Scan(false), 1);
  const SystemTablePages& e = pages_;
  EXPECT_EQ(PageIds(e.objects), (std::vector<uint32_t>{16}));
  EXPECT_EQ(PageIds(e.indexes), (std::vector<uint32_t>{17}));
  EXPECT_EQ(PageIds(e.columns), (std::vector<uint32_t>{18}));
  EXPECT_EQ(PageIds(e.types), (std::vector<uint32_t>{19}));
  EXPECT_EQ(PageIds(e.moduleTexts), (std::vector<uint32_t>{20}));
  EXPECT_EQ(PageIds(e.object8), (std::vector<uint32_t>{21}));
  EXPECT_EQ(PageIds(e.object10), (std::vector<uint32_t>{22}));
  EXPECT_EQ(PageIds(e.foreignKeys2000), (std::vector<uint32_t>{23}));
  EXPECT_TRUE(e.rowsets.empty());
}

TEST_F(PageScannerTest, NoDataPageGivesZero) {
  Open(DataFileBuilder(1, 20).SetPage(16, DataPage(16, 1, 0, 0x4101)));
  EXPECT_EQ(Scan(false), 0);
  EXPECT_EQ(Scan(true), 1);
}

TEST_F(PageScannerTest, LogLinesForEveryScannedFileInOrder) {
  Open(DataFileBuilder(1, 20).SetPage(16, DataPage(16, 34, 1)),
       {{"b.ndf", DataFileBuilder(3, 4).SetPage(2, DataPage(2, 34, 1, 0x0101))},
        {"c.ndf", DataFileBuilder(4, 4).ScanFlag(2).SetPage(3, DataPage(3, 34, 1))}});
  ASSERT_EQ(app_.m_arrDataFiles.size(), 3u);
  app_.m_version.sql2005Plus = app_.m_version.sql2008Plus = true;
  EXPECT_EQ(Scan(true), 1);
  EXPECT_EQ(rep_.LogText(), (std::vector<std::string>{
                                "MDF File selected for repair : " + dir_.File("db.mdf"), "Scanning file...Completed", "",
                                "NDF File selected for repair  : " + dir_.File("b.ndf"), "Scanning file...Completed", ""}));
  // The file with scan flag 2 is neither read nor filed.
  EXPECT_FALSE(reads_.count(dir_.File("c.ndf")) && reads_[dir_.File("c.ndf")].size() > 1);
  ASSERT_EQ(pages_.objects.size(), 2u);
  EXPECT_EQ(pages_.objects[0], (StructFilePages{16 * 8192, 1}));
  EXPECT_EQ(pages_.objects[1], (StructFilePages{2 * 8192, 3}));
}

TEST_F(PageScannerTest, EveryPageIsReadOnceAcrossBootPageFileSearchAndScan) {
  DataFileBuilder b(1, 300);
  for (uint32_t p = 16; p < 300; p += 7) b.SetPage(p, DataPage(p, 34, 1));
  Open(b, {{"b.ndf", DataFileBuilder(3, 200).SetPage(150, DataPage(150, 41, 1))}});
  ASSERT_TRUE(read_->ReadBootPage().ok());
  ASSERT_EQ(read_->ChooseCatalogKind(), CATALOG_2005);
  Scan(true);
  std::map<std::string, uint64_t> expectedPages = {{dir_.File("db.mdf"), 300}, {dir_.File("b.ndf"), 200}};
  for (const auto& [path, pages] : expectedPages) {
    ASSERT_EQ(reads_[path].size(), pages) << path;
    for (const auto& [page, n] : reads_[path]) EXPECT_EQ(n, 1) << path << " page " << page;
  }
  EXPECT_EQ(pages_.columns.size(), 1u);
  EXPECT_EQ(pages_.objects.size(), 41u);
}

// Large files are read in groups of chunks side by side: pages are still filed in page
// order, each read once, and a file cut short is reported once, at its first missing page.
TEST_F(PageScannerTest, PagesAcrossReadGroupsAreFiledInOrderAndReadOnce) {
  const uint32_t kPages = 5000;
  const std::vector<uint32_t> objectPages = {16, 127, 128, 129, 2047, 2048, 2175, 2176, 4095, 4096, 4999};
  DataFileBuilder b(1, kPages);
  for (uint32_t p : objectPages) b.SetPage(p, DataPage(p, 34, 1));
  Open(b);
  app_.m_version.sql2005Plus = app_.m_version.sql2008Plus = true;
  app_.m_arrDataFiles[0].m_nDataFileSize = uint64_t(kPages + 700) * 8192;  // cut after the search
  const PageScan scan = ScanDataFilePages(*engine_, true);
  EXPECT_EQ(scan.found, 1);
  EXPECT_EQ(PageIds(scan.systemPages.objects), objectPages);
  const auto& reads = reads_[dir_.File("db.mdf")];
  for (uint32_t p = 1; p < kPages; ++p) ASSERT_EQ(reads.count(p) ? reads.at(p) : 0, 1) << "page " << p;
  int shortReads = 0;
  for (const std::string& line : rep_.LogText()) shortReads += line.find("short read") != std::string::npos;
  EXPECT_EQ(shortReads, 1);
  EXPECT_TRUE(rep_.LogContains("Damaged data skipped: page 1:5000: short read (0 of 8192 bytes; file truncated)"));
  EXPECT_EQ(scan.pages, int64_t(kPages));
}

TEST_F(PageScannerTest, ProgressEveryThousandPages) {
  auto files = std::make_shared<std::map<std::string, std::string>>();
  (*files)["/m/db.mdf"] = DataFileBuilder(1, 2500).Build();
  for (bool is2005 : {false, true}) {
    AppState app;
    RecordingReporter rep;
    app.m_strFilePath = "/m/db.mdf";
    DatabaseFiles e(app, rep, MemoryOpener(files));
    ASSERT_EQ(e.ReopenPrimaryFile(), 1);
    app.m_arrDataFiles.push_back({1, "db.mdf", "/m/db.mdf", 1, 2500 * 8192});
    const PageScan scan = ScanDataFilePages(e, is2005);
    using P = std::pair<ProgressAction, int64_t>;
    EXPECT_EQ(rep.progress, (std::vector<P>{{ProgressAction::kStart, 2},
                                            {ProgressAction::kStep, 0},
                                            {ProgressAction::kStep, 0},
                                            {ProgressAction::kFinish, 0}}));
    EXPECT_EQ(rep.recordCountUpdates, 3);  // at the start and after pages 1000 and 2000
    EXPECT_EQ(rep.lastRecordCount, 2000);
    EXPECT_EQ(rep.memoryUpdates, 2);
    EXPECT_EQ(scan.pages, 2500);
  }
}

TEST_F(PageScannerTest, FileSmallerThanAPageHasNoPageAndIsReported) {
  auto files = std::make_shared<std::map<std::string, std::string>>();
  (*files)["/m/db.mdf"] = std::string(100, 'x');
  AppState app;
  RecordingReporter rep;
  app.m_strFilePath = "/m/db.mdf";
  DatabaseFiles e(app, rep, MemoryOpener(files));
  ASSERT_EQ(e.ReopenPrimaryFile(), 1);
  app.m_arrDataFiles.push_back({1, "db.mdf", "/m/db.mdf", 1, 100});
  EXPECT_EQ(ScanDataFilePages(e, false).found, 0);
  using P = std::pair<ProgressAction, int64_t>;
  EXPECT_EQ(rep.progress, (std::vector<P>{{ProgressAction::kStart, 0}, {ProgressAction::kFinish, 0}}));
  EXPECT_EQ(rep.LogText(),
            (std::vector<std::string>{"MDF File selected for repair : /m/db.mdf", "Scanning file...Completed",
                                      "Damaged data skipped: page 1:0: the file ends inside this page (100 of 8192 "
                                      "bytes); not read",
                                      ""}));
}

TEST_F(PageScannerTest, FileShorterThanListedIsReportedAndItsPagesStillFiled) {
  Open(DataFileBuilder(1, 24).SetPage(16, DataPage(16, 1)).SetPage(23, DataPage(23, 3)));
  app_.m_arrDataFiles[0].m_nDataFileSize = 40 * 8192;  // the file was cut after the search
  EXPECT_EQ(Scan(false), 1);
  EXPECT_EQ(PageIds(pages_.objects), (std::vector<uint32_t>{16}));
  EXPECT_EQ(PageIds(pages_.columns), (std::vector<uint32_t>{23}));
  EXPECT_TRUE(rep_.LogContains("Damaged data skipped: page 1:24: short read (0 of 8192 bytes; file truncated)"));
  EXPECT_TRUE(rep_.LogContains("Scanning file...Completed"));
}

TEST_F(PageScannerTest, TruncatedFileReportsItsLastPartialPage) {
  std::string bytes = DataFileBuilder(1, 20).SetPage(17, DataPage(17, 34, 1)).Build();
  bytes.resize(18 * 8192 + 300);
  {
    std::FILE* f = std::fopen(dir_.File("cut.mdf").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  PageCensus c = RunPageCensus(dir_.File("cut.mdf"), rep_);
  EXPECT_EQ(c.pages, 18);
  EXPECT_TRUE(rep_.LogContains("Damaged data skipped: page 1:18: the file ends inside this page (300 of 8192 bytes)"));
  EXPECT_EQ(c.pagesByList[2].first, "ObjectPages");
  EXPECT_EQ(c.pagesByList[2].second, 1u);
}

TEST_F(PageScannerTest, StopRequestEndsTheScanAndKeepsWhatWasFiled) {
  DataFileBuilder b(1, 400);
  b.NoFileHeader().SetPage(0, DataPage(0, 1)).SetPage(1, DataPage(1, 1)).SetPage(300, DataPage(300, 1));
  Open(b);
  stopAfterReads_ = 1;
  readCalls_ = 0;
  EXPECT_EQ(Scan(false), 0);
  EXPECT_EQ(PageIds(pages_.objects), (std::vector<uint32_t>{0}));
  EXPECT_FALSE(rep_.LogContains("Completed"));
}

TEST_F(PageScannerTest, SecondScanFilesEachPageOnce) {
  Open(DataFileBuilder(1, 20).SetPage(16, DataPage(16, 1)).SetPage(17, DataPage(17, 2)));
  Scan(false);
  Scan(false);
  EXPECT_EQ(pages_.objects.size(), 1u);
  EXPECT_EQ(pages_.indexes.size(), 1u);
}

TEST_F(PageScannerTest, RandomPagesDoNotStopTheOthersFromBeingFiled) {
  std::mt19937 rng(20261212);
  DataFileBuilder b(1, 64);
  for (uint32_t p = 10; p < 60; ++p) {
    std::string page(8192, '\0');
    for (char& ch : page) ch = char(rng());
    b.SetPage(p, page);
  }
  b.SetPage(60, DataPage(60, 34, 1)).SetPage(61, DataPage(61, 41, 1));
  // Random torn-page flags and slot arrays in a filed page: kept as they are for the readers.
  std::string odd = DataPage(62, 55, 1);
  for (size_t i = 96; i < odd.size(); ++i) odd[i] = char(rng());
  odd[4] = 0x00;
  odd[5] = 0x01;
  b.SetPage(62, odd);
  Open(b);
  app_.m_version.sql2005Plus = app_.m_version.sql2008Plus = true;
  Scan(true);
  EXPECT_EQ(PageIds(pages_.objects), (std::vector<uint32_t>{60}));
  EXPECT_EQ(PageIds(pages_.columns), (std::vector<uint32_t>{61}));
  EXPECT_EQ(PageIds(pages_.indexes), (std::vector<uint32_t>{62}));
  EXPECT_NE(engine_->CatalogPage({62 * 8192, 1}), nullptr);
}

TEST_F(PageScannerTest, KeptPagesAreRepairedOnlyWhenTheyUseTornPageDetection) {
  auto page = [](uint32_t id, uint16_t flags) {
    std::string p = PageBuilder(id).ObjectId(34).IndexId(1).FlagBits(flags).TornBits({0x00, 0x00, 0x00, 0x40}).Build();
    p[15 * 512 + 511] = char(0xFC);  // the last byte of sector 15 as written, its two low bits torn away
    return p;
  };
  Open(DataFileBuilder(1, 20).SetPage(16, page(16, 0x0100)).SetPage(17, page(17, 0x0200)));
  app_.m_version.sql2005Plus = app_.m_version.sql2008Plus = true;
  Scan(true);
  const Page* torn = engine_->CatalogPage({16 * 8192, 1});
  const Page* checksum = engine_->CatalogPage({17 * 8192, 1});
  ASSERT_TRUE(torn && checksum);
  EXPECT_EQ(torn->bytes[15 * 512 + 511], 0xFD);
  EXPECT_EQ(checksum->bytes[15 * 512 + 511], 0xFC);
}

// A census of a file that is no data file fails, saying why; a boot page whose type alone
// is damaged keeps its versions and the census runs.
TEST_F(PageScannerTest, CensusOfAFileWithoutABootPageFails) {
  const std::string data = DataFileBuilder(1, 20).Build();
  std::string zeroedBoot = data;
  std::fill(zeroedBoot.begin() + 9 * 8192, zeroedBoot.begin() + 10 * 8192, '\0');
  std::string otherType = data;
  otherType[9 * 8192 + 1] = 1;
  std::string program(20 * 8192, '\0');
  std::mt19937 rng(55);
  for (char& c : program) c = static_cast<char>(rng());
  program.replace(0, 4, "\x7f" "ELF");
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;  // nullptr: the census runs
  };
  const Case cases[] = {
      {"all zeros", std::string(20 * 8192, '\0'), "page 1:9: not a boot page (page type 0)"},
      {"a zeroed boot page", zeroedBoot, "page 1:9: not a boot page (page type 0)"},
      {"a program", program, "page 1:9: not a boot page"},
      {"a boot page of another type", otherType, nullptr},
      {"a data file", data, nullptr},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.File("census.mdf");
    {
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fwrite(c.bytes.data(), 1, c.bytes.size(), f), c.bytes.size());
      ASSERT_EQ(std::fclose(f), 0);
    }
    RecordingReporter rep;
    PageCensus census = RunPageCensus(path, rep);
    if (c.error == nullptr) {
      EXPECT_EQ(census.error, "") << c.what;
      EXPECT_EQ(census.currentVersion, 655) << c.what;
      EXPECT_EQ(census.pages, 20) << c.what;
    } else {
      EXPECT_EQ(census.error.rfind(c.error, 0), 0u) << c.what << ": " << census.error;
      EXPECT_TRUE(census.collationName.empty()) << c.what;
    }
  }
}

// A page at a PFS place that is no PFS page to trust (zeroed, of another type or place,
// failing its check) is named and counted, and tells no page free: a catalog page it
// covers is not taken for an old copy. A PFS page that holds is asked.
TEST_F(PageScannerTest, APfsPlaceWithoutAPfsPageToTrustIsNamedAndTellsNothing) {
  const std::string pfs = fixture::PfsPageBytes(1, {{17, 0x40}});
  std::string otherPlace = pfs;
  otherPlace[32] = 5;  // the header's own page id
  std::string failing = fixture::WithPageChecksum(pfs);
  failing[200] ^= 0x01;
  struct Case {
    const char* what;
    uint32_t pages;
    uint32_t place;                    // the PFS place damaged
    std::optional<std::string> page;   // what stands there instead (none: the builder's PFS page)
    std::string line;                  // the line logged, empty for none
    int64_t lost, failing;             // pages counted lost, and failing their check
  };
  const std::string damaged = "page 1:1 of the page free space map is damaged (";
  const std::string tail = "): no page it covers is taken for free";
  const Case cases[] = {
      {"a PFS page that holds", 20, 1, std::nullopt, "", 0, 0},
      {"zeroed", 20, 1, std::string(8192, '\0'), damaged + "it holds only zeros" + tail, 1, 0},
      {"a data page", 20, 1, DataPage(1, 34), damaged + "its header gives page type 1, not a PFS page" + tail, 1, 0},
      {"the PFS page of another place", 20, 1, otherPlace, damaged + "its header gives it the place 1:5" + tail, 1, 0},
      {"failing its checksum", 20, 1, failing, "page 1:1 fails its checksum; no page it covers is taken for free", 0, 1},
      {"the second PFS page zeroed", 8100, 8088, std::string(8192, '\0'),
       "page 1:8088 of the page free space map is damaged (it holds only zeros" + tail, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataFileBuilder b(1, c.pages);
    b.SetPage(17, DataPage(17, 34));
    if (c.page) b.SetPage(c.place, *c.page);
    rep_.log.clear();
    Open(b);
    engine_->ForgetReadTrouble();
    Scan(false);
    const std::vector<std::string> log = rep_.LogText();
    for (const std::string& l : log) {
      const bool pfsLine = l.find("free space map") != std::string::npos || l.find("fails its") != std::string::npos;
      EXPECT_TRUE(!pfsLine || l == c.line) << l;
    }
    if (!c.line.empty()) {
      EXPECT_EQ(std::count(log.begin(), log.end(), c.line), 1);
    }
    EXPECT_EQ(engine_->catalogPagesLost(), c.lost);
    EXPECT_EQ(engine_->pagesFailingCheck(), c.failing);
    // The page 18 past the place is not allocated: only a PFS page that holds says so.
    EXPECT_EQ(engine_->store().PageMarkedFree(1, c.place + 18), !c.page);
    EXPECT_EQ(engine_->store().PfsByte(1, c.place + 15).has_value(), !c.page);
  }
}

// A 2008 file of one user unit: the boot page names the allocation units' page (16),
// whose map (17) gives it; the user unit's map (18) gives page 19 as a single page and
// the extent 24..31, of which the PFS marks 24..29 allocated.
struct ClaimsFile {
  static constexpr uint32_t kUserUnit = 0x000C8000;
  // Edits of the healthy file, and what the look ahead then claims.
  bool bootNamesCatalog = true;
  std::vector<fixture::LobPtr> allocUnitsMapSingles = {{16, 1, 0}};
  bool allocUnitsMapFailsChecksum = false;
  bool secondUserUnit = false;  // a map (20) of another unit giving page 21 and the extent 24..31
  // A map (22) of a third unit giving page 23 and the extent 32..39, of which the PFS marks
  // 32..35 allocated; the PFS marks each map an IAM page. Its map's edits:
  bool thirdUserUnit = false;
  bool thirdMapFailsChecksum = false;
  std::vector<uint32_t> thirdMapExtents = {4};
  IamPagePointer thirdMapNext{};
  bool pfsMarksUserMaps = true;
  std::map<uint32_t, std::string> overwrite;
  DataFileBuilder Build() const {
    DataFileBuilder b(1, 40);
    if (bootNamesCatalog) b.FirstCatalogPage(16);
    std::vector<std::string> rows = {fixture::AllocUnitRow(7, 1, 7, 0, 17, 1, 1, 1),
                                     fixture::AllocUnitRow(kUserUnit, 1, 0x100, 0, 18, 1, 7, 256)};
    if (secondUserUnit) rows.push_back(fixture::AllocUnitRow(kUserUnit + 1, 1, 0x101, 0, 20, 1, 7, 256));
    if (thirdUserUnit) rows.push_back(fixture::AllocUnitRow(kUserUnit + 2, 1, 0x102, 0, 22, 1, 7, 256));
    PageBuilder units(16);
    units.ObjectId(7).IndexId(1);
    for (const std::string& r : rows) units.AddRecord(r);
    b.SetPage(16, units.Build());
    auto map = [&](uint32_t pageId, uint32_t objectId, uint16_t indexId, const std::vector<fixture::LobPtr>& singles,
                   const std::vector<uint32_t>& extents, bool failsChecksum = false, IamPagePointer next = {}) {
      PageBuilder iam(pageId);
      iam.TypeWord(0x0A01).ObjectId(objectId).IndexId(indexId).Next(next.pageId, next.fileId);
      iam.AddRecord(fixture::IamHeader(0, 1, singles));
      iam.AddRecord(fixture::IamBitmap(extents));
      if (failsChecksum) iam.Checksummed();
      std::string bytes = iam.Build();
      if (failsChecksum) bytes[8000] ^= 1;
      b.SetPage(pageId, bytes);
    };
    map(17, 7, 1, allocUnitsMapSingles, {}, allocUnitsMapFailsChecksum);
    map(18, kUserUnit, 256, {{19, 1, 0}}, {3});
    b.SetPage(19, DataPage(19, kUserUnit, 256));
    if (secondUserUnit) {
      map(20, kUserUnit + 1, 256, {{21, 1, 0}}, {3});
      b.SetPage(21, DataPage(21, kUserUnit + 1, 256));
    }
    for (uint32_t p = 24; p < 30; ++p) b.SetPage(p, DataPage(p, kUserUnit, 256));
    if (thirdUserUnit) {
      map(22, kUserUnit + 2, 256, {{23, 1, 0}}, thirdMapExtents, thirdMapFailsChecksum, thirdMapNext);
      std::map<uint32_t, uint8_t> pfs = {{0, 0x40}, {1, 0x40}, {9, 0x40}, {16, 0x40}, {17, 0x50}};
      for (uint32_t p : {18u, 22u}) pfs[p] = pfsMarksUserMaps ? 0x50 : 0x40;
      for (uint32_t p : {19u, 23u, 24u, 25u, 26u, 27u, 28u, 29u, 32u, 33u, 34u, 35u}) pfs[p] = 0x40;
      b.SetPage(1, fixture::PfsPageBytes(1, pfs));
      b.SetPage(23, DataPage(23, kUserUnit + 2, 256));
      for (uint32_t p = 32; p < 36; ++p) b.SetPage(p, DataPage(p, kUserUnit + 2, 256));
    }
    for (const auto& [page, bytes] : overwrite) b.SetPage(page, bytes);
    return b;
  }
};

std::vector<uint32_t> Claimed(const PageClaims& claims) {
  std::vector<uint32_t> out;
  for (uint32_t p = 0; p < 40; ++p)
    if (claims.Claims(1, p)) out.push_back(p);
  return out;
}

// The pages the user units' maps claim: those the row read takes as live by one whole
// user map alone. Anything doubtful claims none, and the look ahead logs nothing: what it
// met is told by the scan and the readers that follow.
TEST_F(PageScannerTest, TheLookAheadClaimsThePagesOneWholeUserMapAloneGives) {
  const std::vector<uint32_t> all = {19, 24, 25, 26, 27, 28, 29};
  struct Case {
    const char* name;
    std::function<void(ClaimsFile&)> edit;
    std::vector<uint32_t> claimed;
  } cases[] = {
      {"a healthy file", [](ClaimsFile&) {}, all},
      {"the boot page names no catalog page", [](ClaimsFile& f) { f.bootNamesCatalog = false; }, {}},
      {"a system table's map is zeroed", [](ClaimsFile& f) { f.overwrite[17] = std::string(8192, '\0'); }, {}},
      {"a system table's map fails its checksum",
       [](ClaimsFile& f) { f.allocUnitsMapFailsChecksum = true; }, {}},
      {"the PFS place holds no PFS page", [](ClaimsFile& f) { f.overwrite[1] = DataPage(1, 99, 1); }, {}},
      {"the user map is zeroed", [](ClaimsFile& f) { f.overwrite[18] = std::string(8192, '\0'); }, {}},
      {"the user map names another unit",
       [](ClaimsFile& f) {
         PageBuilder iam(18);
         iam.TypeWord(0x0A01).ObjectId(ClaimsFile::kUserUnit + 7).IndexId(256);
         iam.AddRecord(fixture::IamHeader(0, 1, {{19, 1, 0}}));
         iam.AddRecord(fixture::IamBitmap({3}));
         f.overwrite[18] = iam.Build();
       },
       {}},
      // A live page of a system table that holds no page of it: that page may stand
      // where a user map claims.
      {"a system table's map also gives a user page",
       [](ClaimsFile& f) { f.allocUnitsMapSingles.push_back({25, 1, 0}); }, {}},
      {"another user map gives the extent too", [](ClaimsFile& f) { f.secondUserUnit = true; }, {19, 21}},
      // Two units, one map not whole: the whole one claims, the other nothing.
      {"two user maps", [](ClaimsFile& f) { f.thirdUserUnit = true; }, {19, 23, 24, 25, 26, 27, 28, 29, 32, 33, 34, 35}},
      {"the other user map is zeroed",
       [](ClaimsFile& f) {
         f.thirdUserUnit = true;
         f.overwrite[22] = std::string(8192, '\0');
       },
       all},
      {"the first user map is zeroed",
       [](ClaimsFile& f) {
         f.thirdUserUnit = true;
         f.overwrite[18] = std::string(8192, '\0');
       },
       {23, 32, 33, 34, 35}},
      {"the other user map fails its checksum",
       [](ClaimsFile& f) {
         f.thirdUserUnit = true;
         f.thirdMapFailsChecksum = true;
       },
       all},
      {"the other user map's chain runs past the file's end",
       [](ClaimsFile& f) {
         f.thirdUserUnit = true;
         f.thirdMapNext = {1, 4000};
       },
       all},
      // The row read of a map not whole walks what it can read of it: the extent it still
      // gives is claimed by no other map.
      {"the other user map fails its checksum and gives the first map's extent",
       [](ClaimsFile& f) {
         f.thirdUserUnit = true;
         f.thirdMapFailsChecksum = true;
         f.thirdMapExtents = {3};
       },
       {19}},
      // The first map's page is in the damaged unit's chain: that unit's row read walks it.
      {"the other user map fails its checksum and leads on to the first map",
       [](ClaimsFile& f) {
         f.thirdUserUnit = true;
         f.thirdMapFailsChecksum = true;
         f.thirdMapNext = {1, 18};
       },
       {}},
      // A pass by the pages' headers takes a map the PFS does not mark for no map: what the
      // whole map claims would then be the damaged unit's to find.
      {"the other user map is zeroed and the PFS marks no map",
       [](ClaimsFile& f) {
         f.thirdUserUnit = true;
         f.pfsMarksUserMaps = false;
         f.overwrite[22] = std::string(8192, '\0');
       },
       {}},
      {"the PFS marks no map in a healthy file",
       [](ClaimsFile& f) {
         f.thirdUserUnit = true;
         f.pfsMarksUserMaps = false;
       },
       {19, 23, 24, 25, 26, 27, 28, 29, 32, 33, 34, 35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClaimsFile f;
    c.edit(f);
    Open(f.Build());
    ASSERT_TRUE(read_->ReadBootPage().ok());
    ASSERT_EQ(read_->ChooseCatalogKind(), CATALOG_2005);
    const size_t linesBefore = rep_.LogText().size();
    const PageClaims claims = ClaimUserPages(*engine_, {f.bootNamesCatalog ? uint16_t(1) : uint16_t(0),
                                                        f.bootNamesCatalog ? 16u : 0u}, true);
    EXPECT_EQ(Claimed(claims), c.claimed);
    EXPECT_EQ(rep_.LogText().size(), linesBefore);
    EXPECT_EQ(engine_->pagesFailingCheck(), 0);
    EXPECT_TRUE(engine_->readTrouble().cutShortAt.empty());
  }
}

// The scan passes over the claimed pages: it reads every other page once and none of
// them, and files the system tables' pages as a scan of every page does.
TEST_F(PageScannerTest, TheScanPassesOverClaimedPagesAndReadsTheRestOnce) {
  Open(ClaimsFile().Build());
  ASSERT_TRUE(read_->ReadBootPage().ok());
  ASSERT_EQ(read_->ChooseCatalogKind(), CATALOG_2005);
  const PageClaims claims = ClaimUserPages(*engine_, {1, 16}, true);
  ASSERT_EQ(Claimed(claims), (std::vector<uint32_t>{19, 24, 25, 26, 27, 28, 29}));
  const PageScan scan = ScanDataFilePages(*engine_, true, &claims);
  EXPECT_EQ(PageIds(scan.systemPages.allocUnits), (std::vector<uint32_t>{16}));
  EXPECT_EQ(scan.pages, 40);
  const auto& reads = reads_[dir_.File("db.mdf")];
  for (uint32_t p = 0; p < 40; ++p)
    EXPECT_EQ(reads.count(p) ? reads.at(p) : 0, claims.Claims(1, p) ? 0 : 1) << "page " << p;
}

// Where a map is zeroed, the pass that finds its unit's pages by their headers takes them
// from what the scan filed: it hands on the same pages in the same order as a pass of its
// own, and reads only the pages it hands on and those a map of data pages claims (their
// headers may name the damaged unit), none of the pages the scan read for itself.
TEST_F(PageScannerTest, ThePassByHeadersReadsOnlyTheUnitsPagesAndTheClaimedOnes) {
  ClaimsFile f;
  f.thirdUserUnit = true;
  f.overwrite[22] = std::string(8192, '\0');
  const uint32_t damaged = ClaimsFile::kUserUnit + 2;
  using Handed = std::vector<std::pair<uint32_t, uint64_t>>;
  auto pass = [&](bool afterScan, Handed* handed, UnitPages* found) {
    Open(f.Build());
    ASSERT_TRUE(read_->ReadBootPage().ok());
    ASSERT_EQ(read_->ChooseCatalogKind(), CATALOG_2005);
    const PageClaims claims = ClaimUserPages(*engine_, {1, 16}, true);
    ASSERT_EQ(Claimed(claims), (std::vector<uint32_t>{19, 24, 25, 26, 27, 28, 29}));
    if (afterScan) ScanDataFilePages(*engine_, true, &claims);
    reads_.clear();
    const auto visit = [&](const UnitPages&, const PageRef& page, ByteView, const PageHeader& h) {
      if (uint32_t(h.unitId()) == damaged) handed->push_back({page.pageId, h.unitId()});
      return true;
    };
    const auto wants = [&](uint64_t unit) { return uint32_t(unit) == damaged; };
    if (afterScan) {
      const UnitPages* byUnit = engine_->PagesByUnit(visit, wants);
      ASSERT_NE(byUnit, nullptr);
      *found = *byUnit;
    } else {
      ASSERT_TRUE(FindUnitPages(*engine_, [] { return false; }, visit, wants, nullptr, found));
    }
  };
  Handed own, filed;
  UnitPages ownFound, filedFound;
  pass(false, &own, &ownFound);
  pass(true, &filed, &filedFound);
  EXPECT_EQ(filed, own);
  EXPECT_EQ(filed, (Handed{{23, filed.at(0).second}, {32, filed.at(0).second}, {33, filed.at(0).second},
                           {34, filed.at(0).second}, {35, filed.at(0).second}}));
  for (const auto& [unit, pages] : ownFound.byUnit) {
    ASSERT_EQ(filedFound.byUnit[unit].size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(filedFound.byUnit[unit][i].pageId, pages[i].pageId);
  }
  std::vector<uint32_t> readAgain;
  for (const auto& [page, n] : reads_[dir_.File("db.mdf")]) {
    EXPECT_EQ(n, 1) << "page " << page;
    readAgain.push_back(uint32_t(page));
  }
  EXPECT_EQ(readAgain, (std::vector<uint32_t>{19, 23, 24, 25, 26, 27, 28, 29, 32, 33, 34, 35}));
}

}  // namespace
}  // namespace mq
