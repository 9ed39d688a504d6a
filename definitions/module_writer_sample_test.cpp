// The definitions of the sample databases' views and procedures, previewed through
// the writers, against the batches of the scripts that created them (the files may
// hold a comment line a tool put before the CREATE).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "definitions/definition_writer.h"
#include "definitions/module_writer.h"
#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sample_scan.h"
#include "tests/support/recording_engine.h"
#include "tests/support/recording_reporter.h"
#include "writer/save_target.h"

namespace mq {
namespace {

// Makes texts from a script file and from the catalog comparable: carriage returns are dropped
// throughout and blanks trimmed at both ends, while spacing inside stays significant. " \r\nCREATE
// VIEW v\r\n" becomes "CREATE VIEW v"; a text of blanks only becomes empty.
std::string Normalize(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out.push_back(c);
  size_t b = out.find_first_not_of(" \t\n");
  size_t e = out.find_last_not_of(" \t\n");
  return b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
}

// The definition without the comment lines a tool put before the CREATE.
std::string WithoutLeadingComments(std::string s) {
  s = Normalize(s);
  // Each round removes one comment line and trims again, so blank lines between comments go too. A
  // comment with no line after it leaves an empty text, which ends the loop.
  while (s.rfind("--", 0) == 0) {
    size_t nl = s.find('\n');
    s = nl == std::string::npos ? std::string() : Normalize(s.substr(nl + 1));
  }
  return s;
}

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values, which a plain char above 0x7F may have; hence
  // the detour through unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The batches of a script that create a view or procedure, by lower-case object name.
std::map<std::string, std::string> ModuleBatches(const std::string& script) {
  // Splits the script at lines holding only GO and keeps the batches whose text matches head. A
  // script that cannot be opened gives an empty map, which the test rejects before comparing.
  std::ifstream in(fixture::SamplePath("scripts/" + script), std::ios::binary);
  std::map<std::string, std::string> out;
  if (!in) return out;
  std::string line, batch;
  static const std::regex go(R"(^\s*GO\s*$)", std::regex::icase);
  // The name is caught in group 2 when quoted, group 3 when bracketed and group 4 when bare. The
  // raw string needs its own delimiter because the pattern itself contains a parenthesis followed
  // by a quote.
  static const std::regex head(R"re(^create\s+(view|procedure|proc)\s+(?:dbo\.)?(?:"([^"]+)"|\[([^\]]+)\]|([^\s(]+)))re",
                               std::regex::icase);
  auto flush = [&] {
    std::string text = Normalize(batch);
    std::smatch m;
    if (std::regex_search(text, m, head)) {
      std::string name = m[2].matched ? m[2].str() : (m[3].matched ? m[3].str() : m[4].str());
      // When two batches create the same name, the later one replaces the earlier.
      out[Lower(name)] = text;
    }
    batch.clear();
  };
  while (std::getline(in, line)) {
    std::string bare = line;
    // The file is read in binary, so getline leaves the carriage return of a CR LF line end in
    // place.
    if (!bare.empty() && bare.back() == '\r') bare.pop_back();
    if (std::regex_match(bare, go))
      flush();
    else
      batch += bare + "\n";
  }
  // The last batch may have no GO after it.
  flush();
  return out;
}

// A database file, the script that created its objects, and the numbers of views and procedures
// expected in its catalog.
struct Sample {
  const char* file;
  const char* script;
  size_t views, procedures;
};

class ModuleSampleTest : public ::testing::TestWithParam<Sample> {};

TEST_P(ModuleSampleTest, PreviewsEqualTheScriptBatches) {
  const Sample& s = GetParam();
  std::string path = fixture::SamplePath(s.file);
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  AppState app;
  app.m_strFilePath = path;
  app.m_strFileName = s.file;
  // The folder keeps its final slash: "/a/pubs.mdf" gives "/a/".
  app.m_strFileFolder = path.substr(0, path.rfind('/') + 1);
  fixture::RecordingReporter rep;
  DatabaseFiles files(app, rep);
  ScanStatements composed;
  // The scan has to come first: it fills the catalog lists that the counts, the previews and the
  // save below read.
  ASSERT_TRUE(fixture::ScanEngine(files, composed));
  auto batches = ModuleBatches(s.script);
  ASSERT_FALSE(batches.empty());
  EXPECT_EQ(files.catalog().m_listViews.size(), s.views);
  EXPECT_EQ(files.catalog().m_listProcedures.size(), s.procedures);

  auto check = [&](ObjectKind kind, const auto& list) {
    for (const auto& node : list) {
      PreviewResult p = PreviewDefinition(OpenedDatabase(files), kind, {node.m_nObjectId, node.m_strName});
      // A failed ASSERT returns from this lambda only; the other kind and the save are still
      // checked.
      ASSERT_TRUE(p.found) << node.m_strName;
      auto it = batches.find(Lower(node.m_strName));
      ASSERT_NE(it, batches.end()) << node.m_strName;
      EXPECT_EQ(WithoutLeadingComments(p.text), it->second) << node.m_strName;
      // By name (case folded) the same text.
      PreviewResult byName = PreviewDefinition(OpenedDatabase(files), kind, {0, Lower(node.m_strName)});
      EXPECT_EQ(byName.text, p.text) << node.m_strName;
    }
  };
  check(ObjectKind::kViews, files.catalog().m_listViews);
  check(ObjectKind::kStoredProcedures, files.catalog().m_listProcedures);

  // A save sends every view as it was joined; rejected ones go to "Views.txt".
  fixture::TempDir dir;
  SaveTarget target(rep, "Recovered_test");
  RecordingConnection* c = fixture::ConnectRecording(target);
  // Refuses every statement that mentions Invoices. A sample without such a view is covered as
  // well: nothing is rejected and the file must then read as empty.
  c->failWhenContains = {"Invoices"};
  target.outputFolder = dir.path();
  WriterRequest save(&target);
  WriteViews(OpenedDatabase(files), save);
  ASSERT_EQ(c->statements.size(), s.views);
  std::ifstream failed(dir.File(kViewsFailureFile), std::ios::binary);
  std::string kept((std::istreambuf_iterator<char>(failed)), {});
  size_t rejected = 0;
  for (const auto& st : c->statements)
    if (st.sql.find("Invoices") != std::string::npos) {
      ++rejected;
      EXPECT_NE(kept.find(st.sql + "\r\n\r\ngo\r\n\r\n\r\n"), std::string::npos);
    }
  EXPECT_EQ(rejected > 0, !kept.empty());
}

INSTANTIATE_TEST_SUITE_P(Samples, ModuleSampleTest,
                         ::testing::Values(Sample{"northwnd.mdf", "instnwnd.sql", 16, 7},
                                           Sample{"northwnd-2000.mdf", "instnwnd.sql", 16, 7},
                                           Sample{"northwnd-2008r2-from2000.mdf", "instnwnd.sql", 16, 7},
                                           Sample{"pubs.mdf", "instpubs.sql", 1, 4}),
                         [](const ::testing::TestParamInfo<Sample>& param) {
                           // Test names may hold only letters, digits and underscores, so
                           // "pubs.mdf" becomes "pubs_mdf".
                           std::string n = param.param.file;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
}  // namespace mq
