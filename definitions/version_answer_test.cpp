/*
 * Checks how a named version answer sets the version flags, first on a bare AppState and then
 * through a scan that has to ask for it. The first test compares the complete flag set for each
 * name; the second shows what the flags lead to, namely which catalog kind is chosen and whether
 * the tables can be read.
 */
#include "engine/version_answer.h"

#include <gtest/gtest.h>

#include "engine/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sample_scan.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/version_flags.h"

namespace mq {
namespace {

using Flags = fixture::VersionFlags;
Flags Read(const AppState& s) { return fixture::ReadVersionFlags(s); }

// The flags each name writes are those of the Version dialog's button of that name
// (upgraded and 2012 preset to 5 and 6 show which answers leave them alone).
TEST(VersionAnswerTest, NamesWriteTheFlagsOfTheirButton) {
  struct Case {
    const char* name;
    Flags expected;
  } cases[] = {
      {"7.0", {1, 0, 1, 1, 0, 0, 5, 6}},  {"2000", {1, 0, 0, 1, 0, 0, 5, 6}},
      {"2005", {1, 1, 0, 0, 1, 0, 5, 6}}, {"2008", {1, 1, 0, 0, 1, 1, 5, 6}},
      {"2008R2", {1, 1, 0, 0, 1, 1, 5, 6}}, {"2012", {1, 1, 0, 0, 1, 1, 5, 1}},
  };
  for (const Case& c : cases) {
    AppState s;
    s.m_bUpgradedFrom2000 = 5;
    s.m_bSql2012 = 6;
    auto answer = VersionAnswerNamed(c.name);
    // Must hold before the answer is dereferenced below; an unknown name gives no answer.
    ASSERT_TRUE(answer) << c.name;
    ApplyVersionAnswer(s, *answer);
    // In the "2012" case the preset 6 becomes 1, while the preset 5 survives under every name.
    EXPECT_EQ(Read(s), c.expected) << c.name;
  }
  // Names must match exactly, case included: "2008R2" is known but "2008r2" is not, and "7" does
  // not stand for "7.0".
  for (const char* bad : {"", "2008r2", "2016", "7"}) EXPECT_FALSE(VersionAnswerNamed(bad)) << bad;
}

// A database written by a pre-release build (598) holds a 2005-or-later catalog: the
// 2005-family answers read it, the 7.0/2000 answers choose the other catalog kind.
TEST(VersionAnswerTest, AnUnknownVersionIsReadWithTheAnswer) {
  fixture::TempDir dir;
  const std::string path = dir.File("prerelease.mdf");
  fixture::CatalogFixture2005 f(598);
  f.AddTable(1, "T", {"a", "b"});
  ASSERT_TRUE(f.Write(path));
  struct Case {
    const char* name;
    uint8_t kind;
    int sql2008, sql2012;
    bool catalogRead;
  } cases[] = {
      {"7.0", CATALOG_2000, 0, 0, false},  {"2000", CATALOG_2000, 0, 0, false},
      {"2005", CATALOG_2005, 0, 0, true},  {"2008", CATALOG_2005, 1, 0, true},
      {"2008R2", CATALOG_2005, 1, 0, true}, {"2012", CATALOG_2005, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState app;
    app.m_strFilePath = path;
    app.m_strFileFolder = dir.path() + "/";
    fixture::RecordingReporter rep;
    // Plays the user at the version question: it writes the flags into the scan's own state and
    // returns true to say that an answer was given.
    rep.versionAnswer = [&](AppState& s) {
      ApplyVersionAnswer(s, *VersionAnswerNamed(c.name));
      return true;
    };
    DatabaseFiles engine(app, rep);
    // An empty pause keeps retries from slowing the test down.
    engine.SetRetryPause([] {});
    EXPECT_EQ(fixture::ScanEngine(engine), c.catalogRead);
    // One answer must last for the whole scan.
    EXPECT_EQ(rep.versionQuestions, 1);
    EXPECT_EQ(app.m_nCatalogKind, c.kind);
    EXPECT_EQ(app.m_bSql2008Plus, c.sql2008);
    EXPECT_EQ(app.m_bSql2012, c.sql2012);
    if (c.catalogRead) {
      // Asserted, not expected, because the next lines index the first table.
      ASSERT_EQ(engine.m_listTables.size(), 1u);
      EXPECT_EQ(engine.m_listTables[0]->m_strTableName, "dbo.T");
      EXPECT_EQ(engine.m_listTables[0]->m_listColumns.size(), 2u);
    }
  }
}

}  // namespace
}  // namespace mq
