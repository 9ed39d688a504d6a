/*
 * Tests the version table on its own and then whole catalog reads over small data files built for
 * each test. The table tests put a version pair straight into the application state, while the
 * fixture writes a real file, opens it through DatabaseFiles and lets the read find the pair on
 * the boot page. RecordingReporter stands in for the user: it counts version questions, supplies
 * the answers and keeps log lines and messages for the checks. Since most of these files hold no
 * catalog, many tests check how a read ends without one.
 */
#include "engine/page/boot_page.h"

#include <gtest/gtest.h>

#include "engine/catalog_read/catalog_read.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

using fixture::DataFileBuilder;
using fixture::RecordingReporter;
using fixture::TempDir;

// The six version flags as one value, so that a case states them in a single brace list. The order
// of the fields is the order of the columns in the case table and in FlagsOf; changing one means
// changing all three.
struct Flags {
  bool s2005, s2008, s2012, upgraded, s2000, s70;
};

Flags FlagsOf(const DatabaseVersion& v) {
  return {v.sql2005Plus, v.sql2008Plus, v.sql2012, v.upgradedFrom2000, v.sql2000OrOlder, v.sql70};
}

bool operator==(const Flags& a, const Flags& b) {
  return a.s2005 == b.s2005 && a.s2008 == b.s2008 && a.s2012 == b.s2012 && a.upgraded == b.upgraded &&
         a.s2000 == b.s2000 && a.s70 == b.s70;
}

// Lets a failed EXPECT_EQ print the flags by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Flags& f) {
  return os << "{2005+ " << f.s2005 << ", 2008+ " << f.s2008 << ", 2012 " << f.s2012 << ", upgraded " << f.upgraded
            << ", 2000- " << f.s2000 << ", 7.0 " << f.s70 << "}";
}

TEST(VersionTableTest, PairsGiveKindAndFlags) {
  // Kinds 2 and 1 are CATALOG_2005 and CATALOG_2000. Cases with kind 0 match no row and expect all
  // flags clear: 700 created by 705 fails because neither 700 row lists 705, and the last rule
  // takes only files created by 515.
  struct Case {
    uint16_t v, c;
    int kind;  // 0: the version question decides
    Flags flags;
  } cases[] = {
      {655, 655, 2, {1, 1, 0, 0, 0, 0}},
      {661, 611, 2, {1, 1, 0, 0, 0, 0}},
      {661, 539, 2, {1, 1, 0, 1, 0, 0}},
      {661, 515, 2, {1, 1, 0, 1, 0, 0}},
      {705, 679, 2, {1, 1, 1, 0, 0, 0}},
      {705, 515, 2, {1, 1, 1, 1, 0, 0}},
      {706, 706, 2, {1, 1, 1, 0, 0, 0}},
      {706, 539, 2, {1, 1, 1, 1, 0, 0}},
      {700, 700, 2, {1, 1, 1, 0, 0, 0}},
      {700, 515, 2, {1, 1, 1, 1, 0, 0}},
      {655, 611, 2, {1, 1, 0, 0, 0, 0}},
      {655, 539, 2, {1, 1, 0, 1, 0, 0}},
      // Created by 7.0 and upgraded to 2008: the 2005-or-later catalog, not 7.0's.
      {655, 515, 2, {1, 1, 0, 1, 0, 0}},
      {611, 611, 2, {1, 0, 0, 0, 0, 0}},
      {611, 587, 2, {1, 0, 0, 0, 0, 0}},
      {611, 515, 2, {1, 0, 0, 1, 0, 0}},
      {539, 539, 1, {0, 0, 0, 0, 1, 0}},
      {539, 515, 1, {0, 0, 0, 0, 1, 0}},
      {515, 515, 1, {0, 0, 0, 0, 1, 1}},
      {515, 0, 1, {0, 0, 0, 0, 1, 1}},
      {662, 515, 1, {0, 0, 0, 0, 1, 1}},  // unknown current version created by 7.0
      {684, 515, 1, {0, 0, 0, 0, 1, 1}},
      {662, 655, 0, {0, 0, 0, 0, 0, 0}},
      {700, 705, 0, {0, 0, 0, 0, 0, 0}},
      {706, 679, 0, {0, 0, 0, 0, 0, 0}},
      {705, 587, 0, {0, 0, 0, 0, 0, 0}},
      {0, 0, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Fresh state for each pair, because rules leave unnamed flags alone and one case's flags
    // could otherwise show up in the next.
    AppState app;
    RecordingReporter rep;
    DatabaseFiles files(app, rep);
    app.m_version.current = c.v;
    app.m_version.creation = c.c;
    // The kind is checked both as the return value and as stored in the version, since later steps
    // read the stored one.
    EXPECT_EQ(CatalogRead(files).ChooseCatalogKind(), c.kind) << c.v << "/" << c.c;
    EXPECT_EQ(app.m_version.catalogKind, c.kind) << c.v << "/" << c.c;
    EXPECT_EQ(FlagsOf(app.m_version), c.flags) << c.v << "/" << c.c;
  }
}

TEST(VersionTableTest, RowsKeepFlagsTheyDoNotName) {
  AppState app;
  app.m_version.sql2012 = true;
  app.m_version.upgradedFrom2000 = true;
  // The 515 row sets the two old-version flags and clears only 2005+ and 2008+, so the 2012 and
  // upgraded flags set above must survive. The row accepts any creation version, so the lookup
  // cannot return null here.
  ApplyVersionFlags(*FindVersionRule(515, 515), app.m_version);
  EXPECT_TRUE(app.m_version.sql2012);
  EXPECT_TRUE(app.m_version.upgradedFrom2000);
  EXPECT_TRUE(app.m_version.sql70);
}

// Holds the state of one opened file. engine_ is declared last because it works on app_ and rep_:
// members are destroyed in reverse order, so it goes before them.
class ReadSystemCatalogTest : public ::testing::Test {
 protected:
  // An ASSERT in here returns from Open only; the calling test would still run on after it.
  void Open(const DataFileBuilder& b) {
    path_ = dir_.File("db.mdf");
    ASSERT_TRUE(b.Write(path_));
    app_.m_strFilePath = path_;
    app_.m_strFileName = "db.mdf";
    app_.m_strFileFolder = dir_.path() + "/";
    engine_ = std::make_unique<DatabaseFiles>(app_, rep_);
    // An empty pause, so that a read which is retried does not slow the tests down.
    engine_->store().SetRetryPause([] {});
    ASSERT_EQ(engine_->ReopenPrimaryFile(), 1);
  }
  TempDir dir_;
  std::string path_;
  AppState app_;
  RecordingReporter rep_;
  std::unique_ptr<DatabaseFiles> engine_;
};

TEST_F(ReadSystemCatalogTest, BootPageGivesVersionsAndCollation) {
  Open(DataFileBuilder().Versions(661, 539).Collation(53269));
  ASSERT_TRUE(CatalogRead(*engine_).ReadBootPage().ok());
  // 661 created by 539 matches the second 661 row, hence the 2005 catalog and the upgraded flag
  // below.
  EXPECT_EQ(app_.m_version.current, 661);
  EXPECT_EQ(app_.m_version.creation, 539);
  EXPECT_EQ(app_.m_nDatabaseCollationId, 53269u);
  EXPECT_EQ(app_.m_strCollationName, "Cyrillic_General_CI_AS");
  EXPECT_FALSE(app_.m_bCollationNotRead);
  EXPECT_EQ(CatalogRead(*engine_).ChooseCatalogKind(), CATALOG_2005);
  EXPECT_TRUE(app_.m_version.upgradedFrom2000);
  EXPECT_EQ(rep_.log.size(), 0u);
}

// Cancel shows no message; the log keeps what was asked and that no answer came.
TEST_F(ReadSystemCatalogTest, UnknownVersionsAskTheQuestionAndCancelEndsQuietly) {
  // No rule has 662 as its current version, and the rule for any current version needs creation
  // 515, so the pair is left to the question. No answer is set here, which counts as a cancel.
  Open(DataFileBuilder().Versions(662, 655));
  EXPECT_EQ(ReadSystemCatalogInto(*engine_), 0);
  EXPECT_EQ(rep_.versionQuestions, 1);
  EXPECT_EQ(app_.m_version.catalogKind, 0);
  EXPECT_FALSE(app_.m_version.asked);
  EXPECT_TRUE(rep_.LogContains(
      "Version asked : the boot page names version 662 (created by 655), which this program does not know"));
  EXPECT_TRUE(rep_.LogContains("Version asked : no answer was given; the file is not read"));
  EXPECT_TRUE(rep_.messages.empty());
  // A cancel is not a failed read: the result is 0 in both cases, and only this flag and the
  // messages tell them apart.
  EXPECT_EQ(app_.m_bCatalogReadFailed.load(), 0);
}

TEST_F(ReadSystemCatalogTest, AnsweredQuestionWithoutCatalogReportsInvalidVersion) {
  // An empty database file: the chosen reader finds no catalog.
  Open(DataFileBuilder().Versions(700, 705));
  // Answers as the dialog would: sets the flags of the chosen version and returns true for
  // answered.
  rep_.versionAnswer = [](DatabaseVersion& v) {
    v.sql2005Plus = v.sql2008Plus = true;
    v.userChose2005Plus = true;
    v.chosenByUser = true;
    return true;
  };
  EXPECT_EQ(ReadSystemCatalogInto(*engine_), 0);
  EXPECT_EQ(rep_.versionQuestions, 1);
  EXPECT_EQ(app_.m_version.catalogKind, CATALOG_2005);
  EXPECT_TRUE(app_.m_version.asked);
  // The answer served this read only. asked stays true, but the choice is already dropped, so it
  // cannot carry over to the next read.
  EXPECT_FALSE(app_.m_version.chosenByUser);
  EXPECT_EQ(app_.m_bCatalogReadFailed.load(), 1);
  EXPECT_TRUE(rep_.LogContains("Invalid Database File Version."));
  EXPECT_TRUE(rep_.LogContains(
      "Version asked : answered; the file is read with the catalog of SQL Server 2005 and later"));
  ASSERT_EQ(rep_.messages.size(), 1u);
  EXPECT_EQ(rep_.messages[0].second,
            "Invalid Database file version.\nPlease select the appropriate Database file version.");

  // A second read of the same file finds its version anew from the boot page: the
  // answer was read with and is forgotten, so the question comes again.
  rep_.versionAnswer = nullptr;
  // Zeroed so that the 700 and 705 expected below can only have come from the boot page.
  app_.m_version.current = app_.m_version.creation = 0;
  EXPECT_EQ(ReadSystemCatalogInto(*engine_), 0);
  // The count runs on from the first read: one question each makes two.
  EXPECT_EQ(rep_.versionQuestions, 2);
  EXPECT_EQ(app_.m_version.current, 700);
  EXPECT_EQ(app_.m_version.creation, 705);
  EXPECT_FALSE(app_.m_version.asked);
  // This time no answer came, so the flags set by the first answer must be gone too.
  EXPECT_FALSE(app_.m_version.sql2005Plus);
  EXPECT_EQ(app_.m_version.catalogKind, kCatalogNone);
}

TEST_F(ReadSystemCatalogTest, AnswerForAnotherFileDoesNotApplyToANewlyOpenedOne) {
  Open(DataFileBuilder().Versions(539, 539));
  // State left by an earlier file whose version the user chose.
  app_.m_version.asked = true;
  // With the earlier pair 662 and 655 or its answer still in force, the read would ask again or
  // take the 2005 catalog. The boot page's 539 must replace both.
  app_.m_version.chosenByUser = true;
  app_.m_version.userChose2005Plus = true;
  app_.m_version.sql2005Plus = app_.m_version.sql2008Plus = true;
  app_.m_version.current = 662;
  app_.m_version.creation = 655;
  // The result is not checked, as the file holds no catalog; only the version state matters here.
  ReadSystemCatalogInto(*engine_);
  EXPECT_EQ(rep_.versionQuestions, 0);
  EXPECT_EQ(app_.m_version.current, 539);
  EXPECT_EQ(app_.m_version.catalogKind, CATALOG_2000);
  EXPECT_FALSE(app_.m_version.sql2005Plus);
  EXPECT_TRUE(app_.m_version.sql2000OrOlder);
}

TEST_F(ReadSystemCatalogTest, CatalogNotReadWithKnownVersionEndsWithAMessage) {
  Open(DataFileBuilder().Versions(655, 655));
  EXPECT_EQ(ReadSystemCatalogInto(*engine_), 0);
  // 655 created by 655 has a rule, so the failure must not be blamed on an unknown version by
  // asking.
  EXPECT_EQ(rep_.versionQuestions, 0);
  EXPECT_EQ(app_.m_bCatalogReadFailed.load(), 1);
  EXPECT_TRUE(rep_.LogContains("Invalid Database File Version."));
  EXPECT_EQ(rep_.messages.size(), 1u);
}

TEST_F(ReadSystemCatalogTest, TruncatedFileWithoutBootPageIsReported) {
  // The file ends at page 5, before boot page 9, so there is no version word to look up and
  // nothing to ask about.
  Open(DataFileBuilder(1, 5));
  EXPECT_EQ(ReadSystemCatalogInto(*engine_), 0);
  EXPECT_EQ(rep_.versionQuestions, 0);
  EXPECT_TRUE(rep_.LogContains("Damaged data skipped: boot page 1:9: short read")) << rep_.LogText()[0];
  // The version was never read: the message names the cut, not the version.
  EXPECT_TRUE(rep_.LogContains("Database structures not read: the data file is cut short at page 1:5."));
  ASSERT_EQ(rep_.messages.size(), 1u);
  EXPECT_EQ(rep_.messages[0].second, "The database structures could not be read:\nthe data file is cut short at page 1:5.");
  EXPECT_EQ(app_.m_bCatalogReadFailed.load(), 1);
}

TEST_F(ReadSystemCatalogTest, ZeroedBootPageIsReportedAndTheQuestionAsked) {
  // A whole page of zeros is long enough to decode, so the page type gives it away. Both versions
  // come out as 0, which match no rule, and unlike the cut file this one leads to the question.
  Open(DataFileBuilder().SetPage(9, std::string(8192, '\0')));
  EXPECT_EQ(ReadSystemCatalogInto(*engine_), 0);
  EXPECT_TRUE(rep_.LogContains("Damaged data skipped: page 1:9: not a boot page (page type 0)"));
  EXPECT_EQ(rep_.versionQuestions, 1);
  EXPECT_EQ(app_.m_version.current, 0);
  // Its collation id is no database's: the default's name stands in for it.
  EXPECT_TRUE(app_.m_bCollationNotRead);
}

TEST_F(ReadSystemCatalogTest, ZeroedBootPageAnsweredWithAVersionStillFilesThePages) {
  Open(DataFileBuilder()
           .SetPage(9, std::string(8192, '\0'))
           .SetPage(20, fixture::PageBuilder(20).ObjectId(34).IndexId(1).Build())
           .SetPage(21, fixture::PageBuilder(21).ObjectId(60).IndexId(1).Build()));
  // With no version on the boot page, this answer alone decides how the pages are sorted.
  rep_.versionAnswer = [](DatabaseVersion& v) {
    v.sql2005Plus = v.sql2008Plus = true;
    v.userChose2005Plus = true;
    return true;
  };
  ReadSystemCatalogInto(*engine_);
  EXPECT_EQ(app_.m_version.catalogKind, CATALOG_2005);
  // The pages were sorted as a 2005-or-later file's: the definition texts' (60) are filed.
  const Catalog& catalog = engine_->catalog();
  // Of the two pages added, only page 21, with object id 60, belongs in this list; page 20 carries
  // object id 34.
  ASSERT_EQ(catalog.m_arrModuleTextPages.size(), 1u);
  EXPECT_EQ(catalog.m_arrModuleTextPages[0].PageId(), 21u);
  EXPECT_TRUE(rep_.LogContains("Scanning file...Completed"));
}

// While a read runs, the files hold no catalog of an earlier read; once it ends they hold
// its catalog with the pages the writers read, also when a stop ended it, and the read
// keeps none of it.
TEST_F(ReadSystemCatalogTest, TheFilesHoldNoCatalogWhileAReadRunsAndItsOwnAfterwards) {
  // Runs once to the end and once with a stop already requested. Each round opens a new engine,
  // but app_ is shared, which is why the stop flag is reset after the read.
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped);
    Open(DataFileBuilder().Versions(655, 655).SetPage(21, fixture::PageBuilder(21).ObjectId(60).IndexId(1).Build()));
    engine_->catalog().AddTable();  // what an earlier read gave
    app_.m_bStopRequested = stopped;
    CatalogRead read(*engine_);
    const int answer = read.ReadIntoFiles([&] {
      // The table added above must be gone before the callback starts, not just once the read has
      // ended.
      EXPECT_TRUE(engine_->catalog().m_listTables.empty());
      // The read gives 0 here, so adding 10 makes an answer that only the callback can have
      // produced.
      return read.ReadSystemCatalog() + 10;
    });
    app_.m_bStopRequested = 0;
    EXPECT_EQ(answer, 10);  // no object listed: the read's own answer, passed on
    EXPECT_TRUE(engine_->catalog().m_listTables.empty());
    // The stopped round files no page; the full one files page 21.
    EXPECT_EQ(engine_->catalog().m_arrModuleTextPages.size(), stopped ? 0u : 1u);
    // The pages now belong to the files, and the read's own view must be empty.
    EXPECT_TRUE(read.opened().PagesOf(WriterRowSource::kModuleTexts).empty());
  }
}

TEST_F(ReadSystemCatalogTest, StopDuringTheReaderEndsWithoutAMessage) {
  Open(DataFileBuilder().Versions(655, 655));
  // Set before the read starts. The result is 0 as for a failed read, so the absence of a message
  // and of the log line is what shows that a stop is not reported as a bad version.
  app_.m_bStopRequested = 1;
  EXPECT_EQ(ReadSystemCatalogInto(*engine_), 0);
  EXPECT_TRUE(rep_.messages.empty());
  EXPECT_FALSE(rep_.LogContains("Invalid Database File Version."));
}

}  // namespace
}  // namespace mq
