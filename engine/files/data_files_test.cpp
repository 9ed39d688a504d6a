/*
 * Builds small data files in a temporary folder, runs the file search over them and checks which
 * files are listed, in what order and with what id, flag and size. The search tests share a
 * fixture that writes the files, opens the primary and returns the list as short strings; some
 * overwrite a few header bytes and look at the reported lines. The last tests call the record
 * decoder and the folder listing directly.
 */
#include "engine/files/data_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::DataFileBuilder;
using fixture::FileHeaderPage;
using fixture::PageBuilder;
using fixture::RecordingReporter;
using fixture::TempDir;

// Files built without a BindingId call must carry this same id: the ghost test expects a plain
// x.ndf to match a primary whose header page was made with kOurs.
constexpr std::array<uint8_t, 16> kOurs{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr std::array<uint8_t, 16> kForeign{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};

class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.m_strFilePath = dir_.File("db.mdf");
    app_.m_strFileName = "db.mdf";
    app_.m_strFileFolder = dir_.path() + "/";
  }
  void Write(const std::string& name, const DataFileBuilder& b) { ASSERT_TRUE(b.Write(dir_.File(name))); }
  // Runs the search on a fresh engine. File 1 has to be open first, as the search reads the
  // binding id from it. An entry comes back as name#id, such as "db.mdf#1".
  std::vector<std::string> Find() {
    engine_ = std::make_unique<DatabaseFiles>(app_, rep_, CountingFileOpener(PosixFileOpener(), counter_));
    counter_->onRead = [this](const std::string& p, uint64_t, size_t) { readPaths_.insert(p); };
    EXPECT_EQ(engine_->ReopenPrimaryFile(), 1);
    engine_->FindSecondaryDataFiles();
    std::vector<std::string> names;
    for (const auto& f : app_.m_arrDataFiles) names.push_back(f.m_strDataFileName + "#" + std::to_string(f.m_wFileId));
    return names;
  }
  TempDir dir_;
  AppState app_;
  RecordingReporter rep_;
  std::shared_ptr<ReadCounter> counter_ = std::make_shared<ReadCounter>();
  std::set<std::string> readPaths_;
  std::unique_ptr<DatabaseFiles> engine_;
};

// DB_1.NDF comes before db_2.ndf because the upper-case names first differ at 1 and 2. The rest
// drop out for a foreign binding id, a log suffix, file id 1 or 2, or being a folder.
TEST_F(DataFilesTest, PrimaryFirstThenFilesOfTheSameDatabaseByNameWithoutCase) {
  Write("db.mdf", DataFileBuilder(1, 16));
  Write("db_2.ndf", DataFileBuilder(3, 4));
  Write("DB_1.NDF", DataFileBuilder(4, 4));
  Write("other.ndf", DataFileBuilder(5, 4).BindingId(kForeign));
  Write("db_log.LDF", DataFileBuilder(6, 4));  // a valid header, but a log file is never opened
  Write("a_copy_of_primary.mdf", DataFileBuilder(1, 4));
  Write("zzz_log_id.ndf", DataFileBuilder(2, 4));
  std::filesystem::create_directory(dir_.File("folder.ndf"));
  EXPECT_EQ(Find(), (std::vector<std::string>{"db.mdf#1", "DB_1.NDF#4", "db_2.ndf#3"}));
  EXPECT_FALSE(readPaths_.count(dir_.File("db_log.LDF")));
  const auto& f = app_.m_arrDataFiles;
  EXPECT_EQ(f[0].m_nDataFileSize, 16u * 8192);
  EXPECT_EQ(f[0].m_strDataFilePath, dir_.File("db.mdf"));
  EXPECT_EQ(f[1].m_strDataFilePath, dir_.File("DB_1.NDF"));
  EXPECT_EQ(f[1].m_nDataFileSize, 4u * 8192);
  EXPECT_EQ(f[1].m_wScanFlag, 1);
  EXPECT_TRUE(rep_.log.empty());
}

// The order of names decides: b.ndf is visited first and takes file id 3, so c.ndf is refused
// although it is larger.
TEST_F(DataFilesTest, SecondFileWithAnIdAlreadyListedIsPassedOver) {
  Write("db.mdf", DataFileBuilder(1, 16));
  Write("b.ndf", DataFileBuilder(3, 4));
  Write("c.ndf", DataFileBuilder(3, 5));
  EXPECT_EQ(Find(), (std::vector<std::string>{"db.mdf#1", "b.ndf#3"}));
}

TEST_F(DataFilesTest, ScanFlagOfTheHeaderIsKept) {
  Write("db.mdf", DataFileBuilder(1, 16));
  Write("b.ndf", DataFileBuilder(3, 4).ScanFlag(2));
  Find();
  ASSERT_EQ(app_.m_arrDataFiles.size(), 2u);
  EXPECT_EQ(app_.m_arrDataFiles[1].m_wScanFlag, 2);
}

// For a candidate just slot 0 is looked at, so a ghost there ends the attempt. Status byte 0x3C
// makes the record of b.ndf a ghost, while 0x30 leaves that of c.ndf a plain one.
TEST_F(DataFilesTest, GhostFirstRecordOfACandidateIsPassedOver) {
  Write("db.mdf", DataFileBuilder(1, 16));
  Write("b.ndf", DataFileBuilder(3, 4).SetPage(0, FileHeaderPage(3, kOurs, 1, 0x3C)));
  Write("c.ndf", DataFileBuilder(4, 4).SetPage(0, FileHeaderPage(4, kOurs, 1, 0x30)));
  EXPECT_EQ(Find(), (std::vector<std::string>{"db.mdf#1", "c.ndf#4"}));
}

// A primary without a file header is not reported as damage. The search's binding id then keeps
// its initial value, which zero.ndf matches and ours.ndf does not.
TEST_F(DataFilesTest, PrimaryWithoutFileHeaderIsStillListedAndMatchesZeroBinding) {
  Write("db.mdf", DataFileBuilder(1, 16).NoFileHeader());
  Write("zero.ndf", DataFileBuilder(3, 4).BindingId({}));
  Write("ours.ndf", DataFileBuilder(4, 4));
  EXPECT_EQ(Find(), (std::vector<std::string>{"db.mdf#1", "zero.ndf#3"}));
  EXPECT_TRUE(rep_.log.empty());
}

TEST_F(DataFilesTest, PrimaryHeaderSkipsGhostsAndUsesTheFirstOtherRecord) {
  PageBuilder page(0, 1);
  page.TypeWord(0x0F01).ObjectId(99);
  std::string ghost = FileHeaderPage(1, kForeign, 1, 0x3C);
  // Two records: a ghost that names another database, then ours.
  auto recordOf = [](const std::string& p) {
    // The last two bytes of the page hold the offset of slot 0, low byte first, and bytes 30 and
    // 31 the end of the used area. With one record on the page, that record fills the space
    // between.
    uint16_t off = uint8_t(p[8190]) | (uint8_t(p[8191]) << 8);
    uint16_t end = uint8_t(p[30]) | (uint8_t(p[31]) << 8);
    return p.substr(off, end - off);
  };
  // The ghost goes in first so that it gets slot 0. The loop over the primary's slots passes
  // ghosts, unlike the check of a candidate.
  page.AddRecord(recordOf(ghost));
  page.AddRecord(recordOf(FileHeaderPage(1, kOurs, 1)));
  Write("db.mdf", DataFileBuilder(1, 16).SetPage(0, page.Build()));
  Write("x.ndf", DataFileBuilder(3, 4));
  EXPECT_EQ(Find(), (std::vector<std::string>{"db.mdf#1", "x.ndf#3"}));
}

TEST_F(DataFilesTest, SlotPointingOutsideThePageIsReportedAndThePrimaryStillListed) {
  std::string page0 = FileHeaderPage(1, kOurs, 1);
  page0.replace(8190, 2, Bytes().U16(9000).str());
  Write("db.mdf", DataFileBuilder(1, 16).SetPage(0, page0));
  Write("x.ndf", DataFileBuilder(3, 4));
  // Without the binding id of the primary no other file can be matched.
  EXPECT_EQ(Find(), (std::vector<std::string>{"db.mdf#1"}));
  EXPECT_TRUE(rep_.LogContains("Damaged data skipped: page 1:0: slot 0 points past the record area (offset 9000)"));
}

// The record starts at 96 and its fixed part ends 8 bytes on; after 2 bytes of column count and 1
// of null bitmap, the variable-column count sits at 107. 0xFFF0 is 65520 columns, whose offsets
// would take 131040 bytes.
TEST_F(DataFilesTest, RecordRunningPastThePageIsReported) {
  std::string page0 = FileHeaderPage(1, kOurs, 1);
  // Variable-column count so large that the offsets run past the page.
  page0.replace(96 + 8 + 2 + 1, 2, Bytes().U16(0xFFF0).str());
  Write("db.mdf", DataFileBuilder(1, 16).SetPage(0, page0));
  EXPECT_EQ(Find(), (std::vector<std::string>{"db.mdf#1"}));
  EXPECT_TRUE(rep_.LogContains("Damaged data skipped: page 1:0: file header record"));
}

// A search clears the list before filling it; otherwise the primary would be added a second time
// and the size would be 3.
TEST_F(DataFilesTest, SecondSearchDoesNotListFilesTwice) {
  Write("db.mdf", DataFileBuilder(1, 16));
  Write("x.ndf", DataFileBuilder(3, 4));
  Find();
  engine_->FindSecondaryDataFiles();
  EXPECT_EQ(app_.m_arrDataFiles.size(), 2u);
}

// The first page a file cut short lacks is named with the size its header gives it; a
// page past the end of a file its header says is whole was asked for by a damaged
// pointer.
TEST_F(DataFilesTest, AFileCutShortIsNamedWithTheSizeItsHeaderGivesIt) {
  std::string primary = DataFileBuilder(1, 16).Build();
  primary.resize(12 * 8192);
  std::ofstream(app_.m_strFilePath, std::ios::binary) << primary;
  Write("x.ndf", DataFileBuilder(3, 40));
  EXPECT_EQ(Find(), (std::vector<std::string>{"db.mdf#1", "x.ndf#3"}));
  struct Case {
    uint16_t fileId;
    int64_t pageId;
    const char* at;
    uint32_t headerPages;
  } cases[] = {{1, 12, "page 1:12", 16}, {1, 900, "page 1:12", 16}, {3, 45, "page 3:40", 0}, {5, 7, "page 5:7", 0}};
  // File 1 holds 12 pages, so 12 and 900 are both named 1:12 and the header's 16 is given. File 3
  // is whole at 40 pages, so 45 becomes 40 with no header size. File 5 is not open and keeps the
  // page asked for.
  for (const Case& c : cases) {
    engine_->ForgetReadTrouble();
    engine_->NoteFileCutShort(c.fileId, c.pageId);
    EXPECT_EQ(engine_->readTrouble().cutShortAt, c.at);
    EXPECT_EQ(engine_->readTrouble().cutFileHeaderPages, c.headerPages) << c.at;
  }
}

TEST(FileHeaderRecordTest, DecodesBindingFileIdScanFlagAndSize) {
  std::string page = FileHeaderPage(7, kOurs, 2, 0x30, 336);
  ByteView v(reinterpret_cast<const uint8_t*>(page.data()), page.size());
  FileHeaderRecord rec;
  ASSERT_TRUE(DecodeFileHeaderRecord(v, 96, 1, &rec).ok());
  EXPECT_EQ(rec.bindingId, kOurs);
  EXPECT_EQ(rec.fileId, 7);
  EXPECT_EQ(rec.scanFlag, 2);
  EXPECT_EQ(rec.pages, 336u);
  // Offset 50 lies inside the page header. With one slot the records must end by 8192 - 2 = 8190,
  // so offset 8190 is already in the slot array.
  EXPECT_FALSE(DecodeFileHeaderRecord(v, 50, 1, &rec).ok());
  EXPECT_FALSE(DecodeFileHeaderRecord(v, 8190, 1, &rec).ok());
  // A record cut short by the slot array.
  EXPECT_FALSE(DecodeFileHeaderRecord(v, 8150, 1, &rec).ok());
}

// The size the header of every sample gives it is the file's own.
TEST(FileHeaderRecordTest, EverySamplesHeaderGivesItsSizeInPages) {
  const char* const samples[] = {"northwnd-2000.mdf", "northwnd-2008r2-from2000.mdf", "northwnd.mdf",
                                 "bltoolkit-2005.mdf", "pubs.mdf", "halloween-2012.mdf"};
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf", "northwnd-2008r2-from2000.mdf", "northwnd.mdf", "bltoolkit-2005.mdf",
                     "pubs.mdf", "halloween-2012.mdf");
  for (const char* sample : samples) {
    SCOPED_TRACE(sample);
    Status st;
    std::unique_ptr<FileReader> file = PosixFileOpener()(fixture::SamplePath(sample), &st);
    ASSERT_TRUE(file) << st.message();
    Page page;
    ASSERT_TRUE(ReadPageBytes(*file, 1, 0, page.bytes, &page.header).ok());
    PageSlots slots(page.view(), page.header.slotCount);
    ASSERT_GE(slots.size(), 1u);
    FileHeaderRecord rec;
    ASSERT_TRUE(DecodeFileHeaderRecord(page.view(), slots[0].offset, page.header.slotCount, &rec).ok());
    EXPECT_EQ(rec.pages, file->Size() / kPageSize);
  }
}

// cB.ndf precedes c_1.ndf because B is 0x42 and _ is 0x5F; A.ndf precedes a2.NDF because the dot
// sorts below the digit 2.
TEST(FolderEntriesTest, SortedByNameWithoutCase) {
  TempDir dir;
  for (const char* n : {"b.ndf", "A.ndf", "a2.NDF", "C.mdf", "a.ldf", "c_1.ndf", "cB.ndf"})
    DataFileBuilder(3, 1).Write(dir.File(n));
  // Upper case as Windows compares: "_" comes after the letters.
  EXPECT_EQ(SortedFolderEntries(dir.path() + "/"),
            (std::vector<std::string>{"a.ldf", "A.ndf", "a2.NDF", "b.ndf", "C.mdf", "cB.ndf", "c_1.ndf"}));
  EXPECT_TRUE(EndsWithNoCase("x.LDF", ".ldf"));
  EXPECT_FALSE(EndsWithNoCase("ldf", ".ldf"));
}

}  // namespace
}  // namespace mq
