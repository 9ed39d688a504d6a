#include "engine/catalog_read/catalog_read.h"
#include "engine/files/version_answer.h"

#include <gtest/gtest.h>

#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/version_flags.h"

namespace mq {
namespace {

using fixture::kKept;

// The flags each name writes are those of the Version dialog's button of that name
// (every flag preset both ways shows which ones an answer leaves alone).
TEST(VersionAnswerTest, NamesWriteTheFlagsOfTheirButton) {
  struct Case {
    const char* name;
    fixture::ExpectedVersionFlags expected;
  } cases[] = {
      {"7.0", {1, 0, 1, 1, 0, 0, kKept, kKept}},    {"2000", {1, 0, 0, 1, 0, 0, kKept, kKept}},
      {"2005", {1, 1, 0, 0, 1, 0, kKept, kKept}},   {"2008", {1, 1, 0, 0, 1, 1, kKept, kKept}},
      {"2008R2", {1, 1, 0, 0, 1, 1, kKept, kKept}}, {"2012", {1, 1, 0, 0, 1, 1, kKept, 1}},
      {"2000to2005", {1, 1, 0, 0, 1, 0, 1, kKept}}, {"2000to2008", {1, 1, 0, 0, 1, 1, 1, kKept}},
      {"2000to2008R2", {1, 1, 0, 0, 1, 1, 1, kKept}}, {"2000to2012", {1, 1, 0, 0, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    for (bool preset : {false, true}) {
      DatabaseVersion v;
      fixture::PresetVersionFlags(v, preset);
      auto answer = VersionAnswerNamed(c.name);
      ASSERT_TRUE(answer) << c.name;
      ApplyVersionAnswer(v, *answer);
      EXPECT_EQ(fixture::ReadVersionFlags(v), c.expected.After(preset)) << c.name << ", preset " << preset;
    }
  }
  for (const char* bad : {"", "2008r2", "2016", "7", "2000to", "2000to2000", "2005to2008"}) EXPECT_FALSE(VersionAnswerNamed(bad)) << bad;
}

// Only a version later than the newest the program knows gets an answer offered: the
// newest known, upgraded from 2000 for a 2000 creation. Pre-release builds and pairs no
// server writes get none.
TEST(VersionAnswerTest, TheNearestKnownAnswerIsOfferedOnlyForALaterVersion) {
  struct Case {
    uint16_t current, creation;
    std::optional<VersionAnswer> expected;
  } cases[] = {
      {707, 707, VersionAnswer::k2012},       {782, 782, VersionAnswer::k2012},
      {957, 706, VersionAnswer::k2012},       {852, 611, VersionAnswer::k2012},
      {782, 539, VersionAnswer::k2000To2012}, {598, 598, std::nullopt},
      {662, 655, std::nullopt},               {700, 705, std::nullopt},
      {706, 684, std::nullopt},               {0, 0, std::nullopt},
      {782, 852, std::nullopt},               {65535, 65535, VersionAnswer::k2012},
  };
  for (const Case& c : cases) {
    DatabaseVersion v;
    v.current = c.current;
    v.creation = c.creation;
    EXPECT_EQ(NearestKnownAnswer(v), c.expected) << c.current << "/" << c.creation;
  }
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
    CatalogKind kind;
    bool sql2008, sql2012;
    bool catalogRead;
  } cases[] = {
      {"7.0", CATALOG_2000, false, false, false},  {"2000", CATALOG_2000, false, false, false},
      {"2005", CATALOG_2005, false, false, true},  {"2008", CATALOG_2005, true, false, true},
      {"2008R2", CATALOG_2005, true, false, true}, {"2012", CATALOG_2005, true, true, true},
      {"2000to2005", CATALOG_2005, false, false, true}, {"2000to2008", CATALOG_2005, true, false, true},
      {"2000to2012", CATALOG_2005, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppState app;
    app.m_strFilePath = path;
    app.m_strFileFolder = dir.path() + "/";
    fixture::RecordingReporter rep;
    rep.versionAnswer = [&](DatabaseVersion& v) {
      ApplyVersionAnswer(v, *VersionAnswerNamed(c.name));
      return true;
    };
    DatabaseFiles files(app, rep);
    files.store().SetRetryPause([] {});
    ASSERT_EQ(files.ReopenPrimaryFile(), 1);
    EXPECT_EQ(ReadSystemCatalogInto(files) == 1, c.catalogRead);
    EXPECT_EQ(rep.versionQuestions, 1);
    EXPECT_EQ(app.m_version.catalogKind, c.kind);
    EXPECT_EQ(app.m_version.sql2008Plus, c.sql2008);
    EXPECT_EQ(app.m_version.sql2012, c.sql2012);
    if (c.catalogRead) {
      ASSERT_EQ(files.catalog().m_listTables.size(), 1u);
      EXPECT_EQ(files.catalog().m_listTables[0]->m_strTableName, "dbo.T");
      EXPECT_EQ(files.catalog().m_listTables[0]->m_listColumns.size(), 2u);
    }
  }
}

}  // namespace
}  // namespace mq
