// The 7.0/2000 catalog of northwnd-2000.mdf compared with the script that made it
// (instnwnd.sql): tables, columns and their types, primary keys, indexes, views and
// procedures with their definition texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "engine/catalog_read/catalog_2000.h"
#include "engine/catalog_read/catalog_read.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sample_scan.h"
#include "tests/fixture/system_rows_2000.h"
#include "tests/support/catalog_objects.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

// What instnwnd.sql declares.
struct ScriptTable {
  // Script order is kept, because the test compares position i with the column whose id is i + 1.
  std::vector<std::pair<std::string, std::string>> columns;  // name, type text as the tree shows it
  std::string pkName;
  std::vector<std::string> pkColumns;
  bool pkClustered = false;
  // One column per index is enough: the index pattern below accepts a single column, and the test
  // asserts that each index read has exactly one.
  std::map<std::string, std::string> indexes;  // name -> column
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  // Text of nothing but blanks gives npos for b, and substr(npos) would throw, so it is answered
  // with an empty string. For " go " b is 1 and e is 2, and two characters are kept.
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string WithoutCr(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

// Builds the text the catalog reader is expected to give, odd spacing included. An int with seed 1
// and increment 1 becomes "int IDENTITY(1 ,1 ) ,NOT NULL", and an nchar of length 5 becomes
// "nchar(5) ,NOT NULL". Empty len or seed means the script had none.
std::string TypeText(const std::string& type, const std::string& len, const std::string& seed,
                     const std::string& inc, bool notNull) {
  std::string t = Lower(type);
  if (!len.empty()) t += "(" + len + ")";
  if (!seed.empty()) t += " IDENTITY(" + seed + " ," + inc + " )";
  return t + (notNull ? " ,NOT NULL" : " ,NULL");
}

// A file that cannot be opened gives an empty list, which SetUp asserts against.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(WithoutCr(l));
  return lines;
}

// One pass over the lines with two pieces of state: current is the table whose body is being read,
// empty outside a body, and alterTable is the last table named by an ALTER TABLE line.
std::map<std::string, ScriptTable> ParseScriptTables(const std::vector<std::string>& lines) {
  static const std::regex createTable(R"re(^CREATE TABLE (?:\[dbo\]\.)?["\[]([^"\]]+)["\]])re");
  // Groups: name, type, length, seed, increment, nullability. The line must state NULL or NOT
  // NULL, which keeps bare key column lines from being taken for columns.
  static const std::regex column(
      R"re(^\s*\(?\s*["\[]([^"\]]+)["\]]\s+["\[]?(\w+)["\]]?\s*(?:\(\s*(\d+)\s*\))?\s*(?:IDENTITY\s*\((\d+),\s*(\d+)\))?\s*(NOT NULL|NULL))re");
  static const std::regex pk(R"re(CONSTRAINT ["\[]([^"\]]+)["\]] PRIMARY KEY\s+(NONCLUSTERED|CLUSTERED))re");
  static const std::regex alter(R"re(^ALTER TABLE (\w+))re");
  static const std::regex index(R"re(CREATE\s+INDEX "([^"]+)" ON "dbo"\."([^"]+)"\("([^"]+)"\))re");
  static const std::regex keyColumn(R"re(^\s*["\[]([^"\]]+)["\]],?\s*$)re");
  std::map<std::string, ScriptTable> tables;
  std::string current, alterTable;
  std::smatch m;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (std::regex_search(l, m, createTable)) {
      current = m[1];
      // Creates the entry at once, so a table is counted even before a column line matches.
      tables[current];
      continue;
    }
    // No continue here: the same line may also hold the primary key constraint, which the next
    // test looks for.
    if (std::regex_search(l, m, alter)) alterTable = m[1];
    if (std::regex_search(l, m, pk)) {
      // Inside a CREATE TABLE body the key belongs to that table, otherwise to the table last
      // altered. The name and clustering are taken from m before the loop below, whose searches
      // overwrite it.
      ScriptTable& t = tables[current.empty() ? alterTable : current];
      t.pkName = m[1];
      t.pkClustered = m[2] == "CLUSTERED";
      // Key columns stand one to a line up to the first line with a closing parenthesis; their
      // order is the key order the test compares.
      for (size_t j = i + 1; j < lines.size() && lines[j].find(')') == std::string::npos; ++j)
        if (std::regex_search(lines[j], m, keyColumn)) t.pkColumns.push_back(m[1]);
      // The outer loop will pass over the key column lines again. With current empty they are
      // skipped, and so is the rest of the body.
      current.clear();
      continue;
    }
    if (std::regex_search(l, m, index)) {
      tables[m[2]].indexes[m[1]] = m[3];
      continue;
    }
    if (current.empty()) continue;
    if (std::regex_search(l, m, column)) {
      // Optional groups that did not match convert to empty strings, which is how TypeText learns
      // that a length or an identity is absent.
      tables[current].columns.push_back({m[1], TypeText(m[2], m[3], m[4], m[5], m[6] == "NOT NULL")});
    } else if (l.rfind(")", 0) == 0) {
      // Ends a body that declares no primary key. Without it, a later ALTER TABLE constraint would
      // be credited to this table instead of the altered one.
      current.clear();
    }
  }
  return tables;
}

// Definition texts: from a "create view" or "create procedure" line to the next GO.
std::map<std::string, std::string> ParseScriptModules(const std::vector<std::string>& lines) {
  static const std::regex head(R"re(^create (view|procedure) (?:"([^"]+)"|(\w+)))re", std::regex::icase);
  std::map<std::string, std::string> modules;
  std::smatch m;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!std::regex_search(lines[i], m, head)) continue;
    // A quoted name, which may hold spaces, lands in group 2 and a bare one in group 3.
    std::string name = m[2].matched ? m[2].str() : m[3].str();
    std::string text;
    // The text starts with the create line itself and ends before GO or at the end of the script.
    // Lines are joined with a plain newline, so the catalog's text must lose its carriage returns
    // before the two are compared.
    for (size_t j = i; j < lines.size() && Lower(Trim(lines[j])) != "go"; ++j) text += lines[j] + "\n";
    modules[name] = Trim(text);
  }
  return modules;
}

class Catalog2000SampleTest : public ::testing::Test {
 protected:
  // Calls the 2000 readers directly instead of going through ReadSystemCatalog, so the version
  // fields and the data file entry are filled in by hand first. A fatal assertion here keeps the
  // test body from running.
  void SetUp() override {
    path_ = fixture::SamplePath("northwnd-2000.mdf");
    if (path_.empty()) MQ_SAMPLE_MISSING("northwnd-2000.mdf");
    app_.m_strFilePath = path_;
    app_.m_strFileFolder = std::filesystem::path(path_).parent_path().string() + "/";
    app_.m_strFileName = "northwnd-2000.mdf";
    app_.m_arrDataFiles.push_back({1, "northwnd-2000.mdf", path_, 1, std::filesystem::file_size(path_)});
    app_.m_version.sql2000OrOlder = true;
    app_.m_version.catalogKind = CATALOG_2000;
    engine_ = std::make_unique<DatabaseFiles>(app_, rep_);
    read_ = std::make_unique<CatalogRead>(*engine_);
    ASSERT_EQ(engine_->ReopenPrimaryFile(), 1);
    // The answer is only stored; the first test asserts it.
    result_ = read_->ReadCatalog2000();
    read_->ReadUserTypes2000();
    read_->ReadIndexDefinitions2000();
    read_->AssembleModuleTexts2000();
    script_ = ReadLines(fixture::SamplePath("scripts/instnwnd.sql"));
    ASSERT_FALSE(script_.empty());
  }

  std::string path_;
  // Members are destroyed in reverse order of declaration: read_ goes before the engine_ it was
  // built on, and engine_ before app_ and rep_. Keep that order when adding members.
  AppState app_;
  fixture::RecordingReporter rep_;
  std::unique_ptr<DatabaseFiles> engine_;
  // The catalog read of the sample, whose catalog the tests look at.
  std::unique_ptr<CatalogRead> read_;
  int result_ = 0;
  std::vector<std::string> script_;
};

TEST_F(Catalog2000SampleTest, TablesColumnsTypesAndKeysAreTheScripts) {
  ASSERT_EQ(result_, 1);
  EXPECT_EQ(engine_->damageReports(), 0);
  auto expected = ParseScriptTables(script_);
  ASSERT_EQ(expected.size(), 13u);
  ASSERT_EQ(read_->catalog().m_listTables.size(), 13u);
  EXPECT_EQ(read_->catalog().TableCount(), 13);
  for (const auto& t : read_->catalog().m_listTables) {
    SCOPED_TRACE(t->m_strTableName);
    auto it = expected.find(t->m_strTableName);
    ASSERT_NE(it, expected.end());
    const ScriptTable& want = it->second;
    ASSERT_EQ(t->m_listColumns.size(), want.columns.size());
    EXPECT_EQ(t->m_nColumnCount, int32_t(want.columns.size()));
    for (size_t i = 0; i < want.columns.size(); ++i) {
      const StructColumn& c = t->m_listColumns[i];
      // Ids must run from 1 without gaps in the script's order.
      EXPECT_EQ(c.m_nColumnId, i + 1);
      EXPECT_EQ(c.m_strColumnName, want.columns[i].first);
      EXPECT_EQ(c.m_strTypeDefinition, want.columns[i].second) << c.m_strColumnName;
    }
    EXPECT_EQ(t->m_strPrimaryKeyName, want.pkName);
    EXPECT_EQ(t->m_bClusteredPrimaryKey, want.pkClustered ? 1 : 0);
    std::vector<std::string> pk;
    for (const auto& k : t->m_arrPrimaryKey2000) {
      // The key holds column ids while the script holds names, so each id is looked up, and
      // checked before it is dereferenced.
      ASSERT_NE(t->FindColumn(k.m_nKeyColumnId), nullptr);
      pk.push_back(t->FindColumn(k.m_nKeyColumnId)->m_strColumnName);
      EXPECT_EQ(k.m_bDescending, 0);
    }
    EXPECT_EQ(pk, want.pkColumns);
    std::map<std::string, std::string> indexes;
    for (const auto& ix : t->m_listIndexes) {
      // Fatal, because the first index column is read below without another check.
      ASSERT_EQ(ix.m_arrIndexColumns.size(), 1u) << ix.m_strIndexName;
      EXPECT_EQ(ix.m_bUnique, 0);
      EXPECT_EQ(ix.m_bClustered, 0);
      indexes[ix.m_strIndexName] = t->FindColumn(uint16_t(ix.m_arrIndexColumns[0].m_nKeyColumnId))->m_strColumnName;
    }
    EXPECT_EQ(indexes, want.indexes);
    EXPECT_TRUE(t->m_listUniqueKeys.empty());
  }
}

TEST_F(Catalog2000SampleTest, IdentityCollationAndDataPages) {
  StructTable* orders = fixture::FindTable(read_->opened(), "Orders");
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->m_bHasIdentity, 1);
  EXPECT_EQ(orders->m_listColumns[0].m_strIdentitySeed, "1");
  EXPECT_EQ(orders->m_listColumns[0].m_strIdentityIncrement, "1");
  EXPECT_EQ(orders->m_listColumns[1].m_nCollationId, 0x3400D008u);  // CustomerID nchar(5)
  // Every table with rows has its IAM page, owned by the table.
  for (auto& t : read_->catalog().m_listTables) {
    SCOPED_TRACE(t->m_strTableName);
    bool empty = t->m_strTableName == "CustomerCustomerDemo" || t->m_strTableName == "CustomerDemographics";
    // These two tables hold no rows, so nothing is asked of their pages.
    if (empty) continue;
    ASSERT_EQ(t->m_arrIamPages.size(), 1u);
    EXPECT_GT(t->m_nUsedPages, 0);
    Page page;
    ASSERT_TRUE(engine_->store().ReadPage(t->m_arrIamPages[0], &page).ok());
    EXPECT_EQ(page.header.typeWord, kIamPageWord);
    // The page header must name the table that lists the page, which shows that the page was not
    // picked up from another object.
    EXPECT_EQ(int32_t(page.header.objectId), t->m_nTableId);
  }
}

TEST_F(Catalog2000SampleTest, ObjectsAndDefaultBindings) {
  EXPECT_EQ(read_->catalog().ViewCount(), 16);
  EXPECT_EQ(read_->catalog().ProcedureCount(), 7);
  EXPECT_EQ(read_->catalog().FunctionCount(), 0);
  EXPECT_EQ(read_->catalog().TriggerCount(), 0);
  EXPECT_EQ(read_->catalog().m_arrForeignKeys2000.size(), 13u);
  EXPECT_EQ(read_->catalog().m_arrCheckConstraints.size(), 8u);
  EXPECT_TRUE(read_->catalog().m_listUserTypes.empty());
  bool found = false;
  for (const auto& d : read_->catalog().m_listDefaults) {
    // Checked before the name filter, so it covers every default in the list and also guards the
    // access to the first binding below.
    ASSERT_EQ(d.m_listBindings.size(), 1u) << d.m_strName;
    if (d.m_strName != "DF_Products_UnitPrice") continue;
    found = true;
    EXPECT_EQ(d.m_listBindings[0].m_strTableName, "Products");
    EXPECT_EQ(d.m_listBindings[0].m_strColumnName, "UnitPrice");
  }
  EXPECT_TRUE(found);
  for (const auto& fk : read_->catalog().m_arrForeignKeys2000)
    if (fk.m_strName == "FK_Employees_Employees") {
      ASSERT_NE(read_->catalog().FindTableById(fk.m_nValue1), nullptr);
      EXPECT_EQ(read_->catalog().FindTableById(fk.m_nValue1)->m_strTableName, "Employees");
    }
}

TEST_F(Catalog2000SampleTest, BuiltInTypeRowsAreCountedButNotListed) {
  // SetUp has already run this reader and others after it. Emptying the list and reading again
  // makes both the record count and the list the work of this one call.
  read_->opened().catalog.m_listUserTypes.clear();
  read_->ReadUserTypes2000();
  EXPECT_EQ(rep_.lastRecordCount, 26);
  EXPECT_TRUE(read_->catalog().m_listUserTypes.empty());
}

TEST_F(Catalog2000SampleTest, ViewAndProcedureTextsAreTheScripts) {
  auto modules = ParseScriptModules(script_);
  // 23 is the 16 views and 7 procedures that the object test counts.
  ASSERT_EQ(modules.size(), 23u);
  // Views and procedures share one map because the text rows carry only an object id, not the kind
  // of object.
  std::map<int32_t, std::string> names;
  for (const auto& v : read_->catalog().m_listViews) names[v.m_nObjectId] = v.m_strName;
  for (const auto& p : read_->catalog().m_listProcedures) names[p.m_nObjectId] = p.m_strName;
  ASSERT_EQ(names.size(), 23u);
  std::map<int32_t, std::vector<std::pair<uint16_t, std::string>>> chunks;
  for (const auto& c : read_->catalog().m_listModuleTexts) chunks[c.m_nObjectId].push_back({c.m_nSequence, c.m_strText});
  for (const auto& [id, name] : names) {
    SCOPED_TRACE(name);
    // Indexing adds an empty entry for an object without text rows, which the assertion below then
    // reports under its name.
    auto& parts = chunks[id];
    ASSERT_FALSE(parts.empty());
    // A long definition is spread over several rows. Pairs sort by sequence number first, so
    // joining them in this order restores the text however the rows were read.
    std::sort(parts.begin(), parts.end());
    std::string text;
    for (auto& p : parts) text += p.second;
    ASSERT_TRUE(modules.count(name));
    EXPECT_EQ(Trim(WithoutCr(text)), modules[name]);
  }
}

// Copies of the sample whose system-table pages are overwritten in places: the catalog
// is read without a fault (the sanitizer build checks every access) and the tables
// whose rows survive are still listed.
TEST(Catalog2000DamagedSampleTest, ScrambledSystemPagesAreSurvived) {
  std::string path = fixture::SamplePath("northwnd-2000.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("northwnd-2000.mdf");
  std::ifstream in(path, std::ios::binary);
  std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The page arithmetic below relies on the file being a whole number of 8192-byte pages.
  ASSERT_EQ(original.size() % 8192, 0u);
  std::vector<size_t> systemPages;
  // The first 16 pages are never chosen, so they stay intact in every copy.
  for (size_t p = 16; p < original.size() / 8192; ++p) {
    const unsigned char* h = reinterpret_cast<const unsigned char*>(original.data() + p * 8192);
    // The owner's id is stored low byte first: bytes 6, 0, 0, 0 give 6. The top byte is widened to
    // unsigned before its shift, since shifting a large value by 24 could overflow a signed int.
    uint32_t owner = h[24] | (h[25] << 8) | (h[26] << 16) | (uint32_t(h[27]) << 24);
    if (h[0] == 1 && h[1] == 1 &&
        (owner == 1 || owner == 2 || owner == 3 || owner == 4 || owner == 6 || owner == 14))
      systemPages.push_back(p);
  }
  // Without a chosen page the copies would all be undamaged and the test would show nothing.
  ASSERT_FALSE(systemPages.empty());
  // std::mt19937 gives the same sequence for a seed on every platform, so a failure can be
  // repeated from the seed in the trace.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Each seed starts from the untouched bytes, so damage does not add up from round to round.
    std::string bytes = original;
    for (size_t p : systemPages) {
      // Slot arrays, record headers and whole runs of bytes.
      for (int k = 0; k < 40; ++k) {
        // The remainder runs from 0 to 8095, so offsets within the page run from 96 to 8191 and
        // the header is spared. For page 16 that is bytes 131168 to 139263 of the file. An offset
        // may come up twice, so 40 is the most that change.
        size_t at = p * 8192 + 96 + rng() % (8192 - 96);
        bytes[at] = char(rng());
      }
      // About one page in three also gets a wrong count of slots, the one header field that is
      // damaged.
      if (rng() % 3 == 0) bytes[p * 8192 + 22] = char(rng());  // slot count
    }
    AppState app;
    fixture::RecordingReporter rep;
    // The folder is not meant to exist: whatever path is asked for, the opener below ignores it
    // and serves the damaged bytes from memory.
    app.m_strFilePath = "/nonexistent-folder/northwnd-2000.mdf";
    DatabaseFiles files(app, rep, [bytes](const std::string&, Status*) {
      return std::unique_ptr<FileReader>(new MemoryFileReader(bytes));
    });
    ASSERT_EQ(files.ReopenPrimaryFile(), 1);
    CatalogRead read(files);
    // Reading through ReadIntoFiles leaves the catalog in files, where the checks and the
    // definition writers below look for it. The returned answer is not checked, as the test judges
    // what was read.
    read.ReadIntoFiles([&] {
      const int answer = read.ReadSystemCatalog();
      read.ReadUserTypes2000();
      read.ReadIndexDefinitions2000();
      read.AssembleModuleTexts2000();
      return answer;
    });
    // Unlike SetUp, this test never sets the version, so the kind is checked after
    // ReadSystemCatalog has run on the damaged copy.
    EXPECT_EQ(app.m_version.catalogKind, CATALOG_2000);
    // Shows that the damage reached the readers and was reported, not passed over in silence.
    EXPECT_GT(files.damageReports(), 0);
    // Forty bytes a page cost a table or two at most.
    EXPECT_GE(files.catalog().m_listTables.size(), 10u);
    // 8192 is the size of a page; a longer name would mean that a damaged length had been
    // believed.
    for (const auto& t : files.catalog().m_listTables)
      for (const auto& c : t->m_listColumns) EXPECT_LE(c.m_strColumnName.size(), 8192u);
    // The definition writers read the same damaged catalog, foreign-key rows included.
    ScanStatements composed;
    // Only a positive result is asked for, since which definitions survive depends on the seed.
    EXPECT_GT(fixture::RunDefinitionWriters(OpenedDatabase(files), composed), 0);
    // The undamaged sample has 13 foreign keys; damage may lose some but must not make up more.
    EXPECT_LE(composed.foreignKeys.size(), 13u);
  }
}

}  // namespace
}  // namespace mq
