// CHECK constraints, defaults and triggers of the sample databases, against the scripts
// that created them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "definitions/definition_writer.h"
#include "definitions/stored_text_writers.h"
#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sample_scan.h"
#include "tests/support/recording_engine.h"
#include "tests/support/recording_reporter.h"
#include "writer/save_target.h"

namespace mq {
namespace {

// Runs of blanks, tabs and line ends as one blank, none at the ends.
std::string Collapse(const std::string& s) {
  // A blank is noted first and written just before the next other character. Blanks at the end are
  // therefore dropped, and the test for an empty result drops those at the start: "  a \r\n b "
  // becomes "a b".
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// One sample database, opened and scanned by the constructor, with its CHECK statements kept in
// composed. The reporter is declared before the engine and the target because both are built on
// it. When the sample is not found, engine stays null, and a test has to look at that before it
// uses the rest.
struct ScannedSample {
  AppState app;
  fixture::RecordingReporter rep;
  std::unique_ptr<DatabaseFiles> engine;
  ScanStatements composed;
  SaveTarget target{rep, "Recovered_test"};
  RecordingConnection* connection = nullptr;
  fixture::TempDir dir;

  explicit ScannedSample(const std::string& file) {
    std::string path = fixture::SamplePath(file);
    EXPECT_FALSE(path.empty()) << file << " missing";
    // EXPECT_FALSE records the failure but does not leave the constructor, hence the separate
    // return.
    if (path.empty()) return;
    app.m_strFilePath = path;
    app.m_strFileName = file;
    // The folder keeps its closing slash. In a path without a slash, npos + 1 wraps to 0 and the
    // folder is empty.
    app.m_strFileFolder = path.substr(0, path.rfind('/') + 1);
    engine = std::make_unique<DatabaseFiles>(app, rep);
    EXPECT_TRUE(fixture::ScanEngine(*engine, composed));
  }
  // Statements come out in the order of the table list, not in that of the map. Tables without
  // CHECK constraints have no entry and are skipped.
  std::vector<std::string> CheckStatements() const {
    std::vector<std::string> out;
    for (const auto& t : engine->catalog().m_listTables)
      if (auto checks = composed.checks.find(t->m_nTableId); checks != composed.checks.end())
        out.insert(out.end(), checks->second.statements.begin(), checks->second.statements.end());
    return out;
  }
  // Has to run before Sent, which dereferences the connection set here.
  void StartSave() {
    connection = fixture::ConnectRecording(target);
    target.outputFolder = dir.path();
  }
  std::vector<std::string> Sent() const { return fixture::SentTexts(*connection); }
};

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

TEST(StoredTextSampleTest, CheckConstraintsOfEachSample) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf", "pubs.mdf", "bltoolkit-2005.mdf");
  struct Case {
    const char* file;
    size_t count;
    const char* statement;  // one of them, exactly
  } cases[] = {
      {"northwnd.mdf", 8,
       "ALTER TABLE [dbo].[Order Details] WITH NOCHECK ADD CONSTRAINT [CK_Discount] CHECK "
       "(([Discount]>=(0) AND [Discount]<=(1))) "},
      {"northwnd-2000.mdf", 8,
       "ALTER TABLE [Order Details] WITH NOCHECK ADD CONSTRAINT [CK_Discount] CHECK "
       "( ([Discount] >= 0 and [Discount] <= 1) )"},
      {"pubs.mdf", 6, nullptr},
      {"bltoolkit-2005.mdf", 1, nullptr},
  };
  for (const Case& c : cases) {
    ScannedSample s(c.file);
    if (!s.engine) continue;
    std::vector<std::string> checks = s.CheckStatements();
    EXPECT_EQ(checks.size(), c.count) << c.file;
    // A null statement means that the sample is checked by its count and by the previews below.
    if (c.statement) {
      EXPECT_TRUE(Contains(checks, c.statement)) << c.file;
    }
    // Each constraint of the catalog has one statement, previewed alike.
    for (const structCheckCons& check : s.engine->catalog().m_arrCheckConstraints) {
      PreviewResult p = PreviewDefinition(OpenedDatabase(*s.engine), ObjectKind::kConstraints, {check.m_nObjectId, check.m_strName});
      EXPECT_TRUE(p.found) << check.m_strName;
      EXPECT_TRUE(Contains(checks, p.text)) << p.text;
    }
    EXPECT_EQ(s.engine->damageReports(), 0) << c.file;
  }
}

// The CREATE TRIGGER batch of a script.
std::string TriggerBatch(const std::string& script, const std::string& name) {
  // Yields the script from "CREATE TRIGGER" up to the next GO line, dropping what stands before it
  // in the batch, or an empty string when no batch holds that text. The search is case-sensitive.
  std::ifstream in(fixture::SamplePath("scripts/" + script), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  static const std::regex go(R"(\n\s*GO\s*\r?\n)", std::regex::icase);
  // The -1 makes the iterator return the pieces between the GO lines instead of the lines
  // themselves.
  for (std::sregex_token_iterator it(text.begin(), text.end(), go, -1), end; it != end; ++it) {
    std::string batch = *it;
    size_t at = batch.find("CREATE TRIGGER " + name);
    if (at != std::string::npos) return batch.substr(at);
  }
  return std::string();
}

TEST(StoredTextSampleTest, PubsSaveSendsColumnDefaultsOnceAndTheTriggerWithItsSettings) {
  MQ_REQUIRE_SAMPLES("pubs.mdf");
  ScannedSample s("pubs.mdf");
  if (!s.engine) return;
  s.StartSave();
  WriterRequest save(&s.target);
  WriteDefaults(OpenedDatabase(*s.engine), save);
  EXPECT_TRUE(s.Sent().empty());  // pubs has no default object
  WriteTableDefaults(OpenedDatabase(*s.engine), save);
  std::vector<std::string> sent = s.Sent();
  EXPECT_EQ(sent.size(), 9u);
  // std::unique finds equal neighbours only, so a copy is sorted first and the order of sent is
  // left alone.
  std::vector<std::string> unique = sent;
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_TRUE(Contains(sent, "ALTER TABLE [dbo].[authors] WITH NOCHECK ADD CONSTRAINT [DF__authors__phone__00551192] "
                             "default ('UNKNOWN') For [phone]"));

  // Forgets the nine default statements, so that the next list holds the trigger's three alone.
  s.connection->statements.clear();
  WriteTriggers(OpenedDatabase(*s.engine), save);
  sent = s.Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "Set ANSI_NULLS ON");
  EXPECT_EQ(sent[1], " Set Quoted_identifier ON");
  std::string script = TriggerBatch("instpubs.sql", "employee_insupd");
  ASSERT_FALSE(script.empty());
  // Line ends and outer blanks may differ between the stored text and the script file, so both
  // sides are collapsed before they are compared.
  EXPECT_EQ(Collapse(sent[2]), Collapse(script));
  EXPECT_EQ(s.engine->damageReports(), 0);
}

TEST(StoredTextSampleTest, Northwind2000DefaultsAreAllColumnDefaults) {
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf");
  ScannedSample s("northwnd-2000.mdf");
  if (!s.engine) return;
  s.StartSave();
  WriterRequest save(&s.target);
  WriteDefaults(OpenedDatabase(*s.engine), save);
  EXPECT_TRUE(s.Sent().empty());
  WriteTableDefaults(OpenedDatabase(*s.engine), save);
  std::vector<std::string> sent = s.Sent();
  EXPECT_EQ(sent.size(), 9u);
  EXPECT_TRUE(Contains(sent, "ALTER TABLE [Orders] WITH NOCHECK ADD CONSTRAINT [DF_Orders_Freight] default (0) For [Freight]"));
  // rfind from position 0 succeeds only at the very start, which makes this a prefix test: a
  // sp_bindefault among the nine statements would fail it.
  for (const std::string& st : sent) EXPECT_EQ(st.rfind("ALTER TABLE [", 0), 0u) << st;
}

}  // namespace
}  // namespace mq
