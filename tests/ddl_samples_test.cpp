// A recorded save of the structure of every sample: the writers of tables, CHECK
// statements, sequences, synonyms and extended properties in the Save task's order
// against a recording connection. Every statement must be well formed (brackets,
// parentheses, quotes, no ", )"); the counts and a few texts are the samples' own.
#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "definitions/stored_text_writers.h"
#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "tasks/scan_task.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_engine.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/statement_checks.h"
#include "writer/extended_properties.h"
#include "writer/save_target.h"
#include "writer/sequences_synonyms.h"
#include "writer/table_save.h"

namespace mq {
namespace {

// Saves each sample database against a recording connection and checks the SQL that would have
// been sent. One helper scans a file, runs the writers on the scanned catalog and tallies the
// recorded statements by kind. The tests then read those counts, the statement texts and the
// reporter's log. Kinds are told by the longest matching prefix, case included: "Create Sequence
// [s]" matches both "Create " (7 characters) and "Create Sequence " (16), and the longer wins
// whatever the table's order. The scan has to come first, since table ids and CHECK statements
// come from it.
std::string Kind(const std::string& sql) {
  static const std::pair<const char*, const char*> kinds[] = {
      {"create table ", "CREATE TABLE"},
      {"create application role ", "application role"},
      {"Create schema ", "built-in schema"},
      {"Create Schema ", "schema"},
      {"Create Primary xml index ", "primary XML index"},
      {"Create xml index ", "secondary XML index"},
      {"create ", "CREATE INDEX"},
      {"Create ", "CREATE INDEX"},
      {"Create Sequence ", "sequence"},
      {"Create Synonym ", "synonym"},
      {"EXEC sys.sp_addextendedproperty ", "extended property"},
      {"EXEC sp_addextendedproperty ", "extended property"},
  };
  // ALTER TABLE is settled before the prefixes because its two kinds differ in the middle of the
  // text, not at the start.
  if (sql.rfind("ALTER TABLE ", 0) == 0) return sql.find(" UNIQUE ") != std::string::npos ? "UNIQUE" : "ALTER TABLE";
  const char* best = "other";
  size_t bestLength = 0;
  for (const auto& [prefix, kind] : kinds) {
    size_t n = std::string(prefix).size();
    if (sql.rfind(prefix, 0) == 0 && n > bestLength) best = kind, bestLength = n;
  }
  return best;
}

// One instance serves one save: the counts add up and are never reset, so a second file needs a
// new object. Declaration order matters, as the files and the target are built from members
// declared above them.
struct RecordedSave {
  AppState app;
  fixture::RecordingReporter rep;
  DatabaseFiles files{app, rep};
  SaveTarget target{rep, "Recovered_sample"};
  RecordingConnection* conn = nullptr;  // owned by target
  ScanStatements composed;
  std::map<std::string, int> kinds;

  // Returns false when the sample is missing, the scan fails or the table save does not return 1.
  // In the first two cases the connection is still null, and the lookups below dereference it, so
  // callers must assert the result before using them.
  bool Run(const std::string& file) {
    std::string path = fixture::SamplePath(file);
    if (path.empty()) return false;
    app.m_strFilePath = path;
    app.m_strFileName = file;
    // The folder keeps its final slash: "/d/pubs.mdf" gives "/d/". Without a slash, npos + 1 wraps
    // to 0 and the folder is empty.
    app.m_strFileFolder = path.substr(0, path.rfind('/') + 1);
    if (tasks::RunScan(files, composed) != tasks::ScanResult::kOk) return false;
    conn = fixture::ConnectRecording(target);
    std::vector<int32_t> ids;
    // The ids exist only once the scan has filled the catalog; every table in it is selected.
    for (const auto& t : files.catalog().m_listTables) ids.push_back(t->m_nTableId);
    // The Save task's order: tables (then rows), sequences and synonyms before the
    // views, CHECK statements after the bindings, extended properties last.
    if (SaveTablesToServer(OpenedDatabase(files), target, ids) != 1) return false;
    if (files.catalog().SequenceCount() != 0) WriteSequences(OpenedDatabase(files), &target);
    if (files.catalog().SynonymCount() != 0) WriteSynonyms(OpenedDatabase(files), &target);
    ExecuteCheckConstraints(OpenedDatabase(files), composed, target);
    if (files.catalog().ExtPropertyCount() != 0) WriteExtendedProperties(OpenedDatabase(files), target);
    // Counted after the last writer, so the tally covers the statements of all of them.
    for (const auto& s : conn->statements) ++kinds[Kind(s.sql)];
    std::cout << file << ":";
    for (const auto& [k, n] : kinds) std::cout << " " << k << " " << n << ";";
    std::cout << "\n";
    return true;
  }
  // Returns copies in the order the statements were sent.
  std::vector<std::string> OfKind(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& s : conn->statements)
      if (Kind(s.sql) == kind) out.push_back(s.sql);
    return out;
  }
  // Compares the whole statement, so case, double blanks and a trailing blank all count.
  bool Sent(const std::string& text) const {
    for (const auto& s : conn->statements)
      if (s.sql == text) return true;
    return false;
  }
};

class DdlSampleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DdlSampleTest, EveryStatementIsWellFormed) {
  MQ_REQUIRE_SAMPLES(GetParam());
  RecordedSave save;
  // Must be an ASSERT: going on after a failed run could dereference a null connection.
  ASSERT_TRUE(save.Run(GetParam())) << "sample missing or not read: " << GetParam();
  ASSERT_FALSE(save.conn->statements.empty());
  // An empty string from the checker means no fault; otherwise the fault and the statement are
  // both printed.
  for (const auto& s : save.conn->statements) EXPECT_EQ(fixture::StatementShapeFault(s.sql), "") << s.sql;
  // Nothing was refused, so every table was created.
  EXPECT_EQ(save.target.tally.tablesCreated().size(), save.files.catalog().m_listTables.size());
}

// gtest allows only letters, digits and underscores in these names, while sample file names hold
// dots and hyphens, hence the name function.
INSTANTIATE_TEST_SUITE_P(Samples, DdlSampleTest, ::testing::ValuesIn(fixture::kSampleFiles),
                         [](const ::testing::TestParamInfo<const char*>& p) { return fixture::SampleTestName(p.param); });

TEST(DdlSamplesTest, Northwind) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2008r2-from2000.mdf");
  for (const char* file : {"northwnd.mdf", "northwnd-2008r2-from2000.mdf"}) {
    RecordedSave save;
    ASSERT_TRUE(save.Run(file)) << file;
    auto tables = save.OfKind("CREATE TABLE");
    EXPECT_EQ(tables.size(), 13u) << file;
    for (const auto& t : tables) EXPECT_NE(t.find(" PRIMARY KEY "), std::string::npos) << t;
    // Primary keys stand inside CREATE TABLE and are not among the 26. Reading an absent kind
    // through the map's brackets yields 0, which the next check relies on.
    EXPECT_EQ(save.kinds["CREATE INDEX"], 26) << file;
    EXPECT_EQ(save.kinds["application role"], 0) << file;
    EXPECT_TRUE(save.Sent("Create schema [dbo] Authorization dbo ")) << file;
    EXPECT_TRUE(save.Sent(
        "create table [dbo].[Order Details]([OrderID] int NOT NULL,[ProductID] int NOT NULL,[UnitPrice] money NOT "
        "NULL,[Quantity] smallint NOT NULL,[Discount] real NOT NULL,CONSTRAINT [PK_Order_Details] PRIMARY KEY "
        "CLUSTERED ( [OrderID] ,[ProductID] ))"))
        << file;
  }
}

// The statements for this file name tables without a schema, end in a semicolon and have their own
// spacing, so the expected texts differ from those of the test above.
TEST(DdlSamplesTest, Northwind2000Forms) {
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf");
  RecordedSave save;
  ASSERT_TRUE(save.Run("northwnd-2000.mdf"));
  auto tables = save.OfKind("CREATE TABLE");
  ASSERT_EQ(tables.size(), 13u);
  for (const auto& t : tables) {
    // The first parenthesis closes the key's column list and the second the table's, so this also
    // shows that each table ends with a constraint.
    EXPECT_EQ(t.substr(t.size() - 3), "));") << t;
    // " collate " stands only after char and text.
    for (size_t at = t.find(" collate "); at != std::string::npos; at = t.find(" collate ", at + 1)) {
      // Steps back to the column's opening bracket, then takes what lies between "] " and "
      // collate ". In "[Code] char(5) collate X" the bracket closes at 5 and " collate " starts at
      // 14, so 7 characters from position 7 give "char(5)". A varchar would fail the test below,
      // as "char(" must stand at the start.
      size_t start = t.rfind('[', at);
      std::string type = t.substr(t.find("] ", start) + 2, at - t.find("] ", start) - 2);
      EXPECT_TRUE(type.rfind("char(", 0) == 0 || type == "text") << type;
    }
  }
  EXPECT_TRUE(save.Sent("create table [Order Details]([OrderID] int NOT NULL,[ProductID] int NOT NULL,[UnitPrice] "
                        "money NOT NULL,[Quantity] smallint NOT NULL,[Discount] real NOT NULL,CONSTRAINT  "
                        "[PK_Order_Details] PRIMARY KEY CLUSTERED ([OrderID] ,[ProductID] ));"));
  int nonclustered = 0;
  // Each comparison adds 0 or 1.
  for (const auto& x : save.OfKind("CREATE INDEX")) nonclustered += x.rfind("Create nonclustered  index  [", 0) == 0;
  EXPECT_EQ(nonclustered, 26);
}

TEST(DdlSamplesTest, Pubs) {
  MQ_REQUIRE_SAMPLES("pubs.mdf");
  RecordedSave save;
  ASSERT_TRUE(save.Run("pubs.mdf"));
  EXPECT_EQ(save.kinds["CREATE TABLE"], 11);
  auto employee = save.OfKind("CREATE TABLE");
  // Without this flag the test would pass if no employee table were written, since the check in
  // the loop would never run.
  bool found = false;
  for (const auto& t : employee)
    if (t.rfind("create table [dbo].[employee](", 0) == 0) {
      found = true;
      EXPECT_NE(t.find("CONSTRAINT [PK_emp_id] PRIMARY KEY NONCLUSTERED ( [emp_id] )"), std::string::npos) << t;
    }
  EXPECT_TRUE(found);
  // A table can have just one clustered index; here it is this one, which is why the primary key
  // above is NONCLUSTERED.
  EXPECT_TRUE(save.Sent("create clustered index [employee_ind] on [dbo].[employee] ([lname], [fname], [minit])"));
  EXPECT_EQ(save.kinds["application role"], 0);
  // The file's Windows user is named in the log, not created.
  std::vector<std::string> notCreated;
  for (const auto& line : save.rep.LogText())
    if (line.rfind("Not created : ", 0) == 0) notCreated.push_back(line);
  // Comparing whole lists demands exactly one such line, not merely its presence.
  EXPECT_EQ(notCreated, std::vector<std::string>{"Not created : Windows user [CAMPUS\\jkelleher] (create it on the "
                                                 "target server if it is needed)"});
}

TEST(DdlSamplesTest, BlToolkit) {
  MQ_REQUIRE_SAMPLES("bltoolkit-2005.mdf");
  RecordedSave save;
  ASSERT_TRUE(save.Run("bltoolkit-2005.mdf"));
  bool xml = false, cyrillic = false;
  for (const auto& t : save.OfKind("CREATE TABLE")) {
    // One matching column in any table is enough, so the results are gathered over all tables.
    xml |= t.find(" xml NULL") != std::string::npos;
    cyrillic |= t.find(" collate Cyrillic_General_CI_AS") != std::string::npos;
  }
  EXPECT_TRUE(xml);
  EXPECT_TRUE(cyrillic);
}

// Nine properties are read but none is sent, and a single log line accounts for them all rather
// than one line each.
TEST(DdlSamplesTest, HalloweenPropertiesOfUnlistedObjects) {
  MQ_REQUIRE_SAMPLES("halloween-2012.mdf");
  RecordedSave save;
  ASSERT_TRUE(save.Run("halloween-2012.mdf"));
  EXPECT_EQ(save.files.catalog().m_listExtProperties.size(), 9u);
  EXPECT_EQ(save.kinds["extended property"], 0);
  int lines = 0;
  for (const auto& line : save.rep.LogText())
    lines += line.rfind("Extended properties not written, their objects are not in the catalog : ", 0) == 0;
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace mq
