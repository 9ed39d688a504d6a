// The key and index scripts of the sample databases against the scripts that created
// them: every primary key's CREATE TABLE text holds each column of its table as the
// script declares it, and every CREATE INDEX of Northwind previews on its own table.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>

#include "definitions/definition_writer.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sample_scan.h"
#include "tests/fixture/script_catalog.h"
#include "tests/support/catalog_objects.h"
#include "tests/support/recording_reporter.h"
#include "values/sql_names.h"

namespace mq {
namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 127.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The table's name without its schema.
std::string BareName(const StructTable& t, bool later) {
  // The later catalog stores schema, dot and table in one string, so the schema's length plus one
  // is cut off: with schema dbo, "dbo.sales" loses 4 characters and leaves "sales". The older
  // catalog already holds the bare name.
  if (!later) return t.m_strTableName;
  return t.m_strTableName.substr(t.m_strSchemaName.size() + 1);
}

std::unique_ptr<fixture::ScannedSample> Scan(const std::string& file) { return fixture::ScanSample(file); }

// The column as the CREATE TABLE text writes it.
std::string ExpectedColumn(const fixture::ScriptColumn& c, bool later, const std::vector<StructUserType>& types) {
  std::string type = c.type;
  bool notNull = c.notNull;
  // The catalog's name is lowered but the script's type is not, so a script type has to be in
  // lower case already to match. A match swaps in the bracketed catalog name, as empid becomes
  // [empid].
  for (const StructUserType& u : types)
    if (Lower(u.m_strTypeName) == c.type) {
      type = BracketName(u.m_strTypeName);
      // A user type declared NOT NULL makes the column NOT NULL even where the script's column
      // says nothing, because bit 0 of the type's status is merged in.
      notNull = notNull || (u.m_nStatus & 0x01);  // the type's own NOT NULL
    }
  // The spaces inside the identity clause belong to the expected text: seed 1 and increment 1 give
  // " IDENTITY(1 ,1 )".
  std::string s = BracketName(c.name) + " " + type;
  if (c.identity) s += " IDENTITY(" + c.seed + " ," + c.increment + " )";
  // text and ntext carry no nullability on the 7.0/2000 catalog.
  if (!later && (type == "text" || type == "ntext")) return s;
  return s + (notNull ? " NOT NULL" : " NULL");
}

struct Sample {
  const char* file;
  const char* script;
  // Compared with the number of keys met in the scan, so a key the catalog lost fails the test.
  size_t keys;  // tables with a named primary key
};

class TableScriptSampleTest : public ::testing::TestWithParam<Sample> {};

TEST_P(TableScriptSampleTest, EveryPrimaryKeyShowsItsTableAsTheScriptDeclaresIt) {
  MQ_REQUIRE_SAMPLES(GetParam().file);
  auto s = Scan(GetParam().file);
  fixture::ScriptCatalog script = fixture::ReadScriptCatalog(fixture::ScriptPath(GetParam().script));
  ASSERT_FALSE(script.tables.empty());
  const bool later = s->later();
  size_t keys = 0;
  for (const auto& tp : s->engine->catalog().m_listTables) {
    const StructTable& t = *tp;
    // Each catalog version fills its own key name field; tables whose field is empty have no named
    // key to select and are passed over.
    const std::string& pk = later ? t.m_strPrimaryKeyName2005 : t.m_strPrimaryKeyName;
    if (pk.empty()) continue;
    ++keys;
    PreviewResult p = PreviewDefinition(OpenedDatabase(*s->engine), ObjectKind::kPrimaryKeys, {t.m_nTableId, pk});
    ASSERT_TRUE(p.found) << pk;
    const std::string bare = BareName(t, later);
    // rfind with start position 0 can match at the very beginning and nowhere else, so this is a
    // "starts with" test. The two versions differ in the case of the first letter.
    EXPECT_EQ(p.text.rfind((later ? "Create table " : "create table ") + TableText(t, later) + "(", 0), 0u) << p.text;
    // The older text has two spaces after CONSTRAINT and the later one has one; the empty or
    // one-space string covers that difference.
    EXPECT_NE(p.text.find(",CONSTRAINT " + std::string(later ? "" : " ") + BracketName(pk) + " PRIMARY KEY"),
              std::string::npos)
        << p.text;
    // The script's spelling of a table name may differ in case from the catalog's, so both are
    // lowered before they are compared.
    const fixture::ScriptTable* st = nullptr;
    for (const auto& candidate : script.tables)
      if (Lower(candidate.name) == Lower(bare)) st = &candidate;
    ASSERT_NE(st, nullptr) << bare;
    for (const fixture::ScriptColumn& c : st->columns)
      EXPECT_NE(p.text.find(ExpectedColumn(c, later, s->engine->catalog().m_listUserTypes)), std::string::npos)
          << ExpectedColumn(c, later, s->engine->catalog().m_listUserTypes) << "\n in " << p.text;
  }
  // Without this count the loop would pass on a catalog with no named keys, since every check
  // above sits behind the name test.
  EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Samples, TableScriptSampleTest,
                         ::testing::Values(Sample{"northwnd.mdf", "instnwnd.sql", 13},
                                           Sample{"northwnd-2000.mdf", "instnwnd.sql", 13},
                                           Sample{"pubs.mdf", "instpubs.sql", 9}),
                         [](const ::testing::TestParamInfo<Sample>& param) {
                           // GoogleTest accepts letters, digits and underscores in a parameter
                           // name, so "northwnd-2000.mdf" becomes "northwnd_2000_mdf".
                           std::string n = param.param.file;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(TableScriptSampleTest, ExactTextsOfNorthwindAndPubs) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf", "pubs.mdf");
  auto nw = Scan("northwnd.mdf");
  StructTable* shippers = fixture::FindTable(OpenedDatabase(*nw->engine), "dbo.Shippers");
  ASSERT_NE(shippers, nullptr);
  // Compares the whole string, spacing included: the later form has a space after the opening
  // parenthesis of the key list, the 2000 form below has none.
  EXPECT_EQ(PreviewDefinition(OpenedDatabase(*nw->engine), ObjectKind::kPrimaryKeys, {shippers->m_nTableId, "PK_Shippers"}).text,
            "Create table [dbo].[Shippers]([ShipperID] int IDENTITY(1 ,1 ) NOT NULL,[CompanyName] nvarchar(40) NOT "
            "NULL,[Phone] nvarchar(24) NULL,CONSTRAINT [PK_Shippers] PRIMARY KEY CLUSTERED ( [ShipperID] ));");
  auto nw2000 = Scan("northwnd-2000.mdf");
  for (const auto& t : nw2000->engine->catalog().m_listTables) {
    if (t->m_strTableName != "Shippers") continue;
    EXPECT_EQ(PreviewDefinition(OpenedDatabase(*nw2000->engine), ObjectKind::kPrimaryKeys, {t->m_nTableId, "PK_Shippers"}).text,
                "create table [Shippers]([ShipperID] int IDENTITY(1 ,1 ) NOT NULL,[CompanyName] nvarchar(40) NOT "
                "NULL,[Phone] nvarchar(24) NULL,CONSTRAINT  [PK_Shippers] PRIMARY KEY CLUSTERED ([ShipperID] ));");
  }

  auto pubs = Scan("pubs.mdf");
  for (const auto& t : pubs->engine->catalog().m_listTables) {
    // The names carry the schema here because pubs.mdf is read through the later catalog.
    if (t->m_strTableName == "dbo.sales") {
      std::string text = PreviewDefinition(OpenedDatabase(*pubs->engine), ObjectKind::kPrimaryKeys, {t->m_nTableId, "UPKCL_sales"}).text;
      EXPECT_NE(text.find(",CONSTRAINT [UPKCL_sales] PRIMARY KEY CLUSTERED ( [stor_id] ,[ord_num] ,[title_id] ));"),
                std::string::npos)
          << text;
    }
    if (t->m_strTableName == "dbo.employee") {
      std::string text = PreviewDefinition(OpenedDatabase(*pubs->engine), ObjectKind::kPrimaryKeys, {t->m_nTableId, "PK_emp_id"}).text;
      // The column's type is the user type empid, so its bracketed name stands where a built-in
      // type and length would.
      EXPECT_NE(text.find("[emp_id] [empid] NOT NULL"), std::string::npos) << text;
      EXPECT_NE(text.find("PRIMARY KEY NONCLUSTERED ( [emp_id] )"), std::string::npos) << text;
    }
  }
}

// The CREATE INDEX lines of instnwnd.sql: name, table, column.
std::vector<std::array<std::string, 3>> NorthwindIndexes() {
  std::ifstream in(fixture::ScriptPath("instnwnd.sql"), std::ios::binary);
  std::vector<std::array<std::string, 3>> out;
  std::string line;
  // Matches a plain one-column index written on one line with quoted names. CREATE UNIQUE INDEX or
  // CREATE CLUSTERED INDEX does not match, because INDEX has to follow CREATE directly.
  static const std::regex re(R"re(CREATE\s+INDEX\s+"([^"]+)"\s+ON\s+"dbo"\."([^"]+)"\("([^"]+)"\))re");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, re)) out.push_back({m[1].str(), m[2].str(), m[3].str()});
  }
  return out;
}

TEST(TableScriptSampleTest, EveryNorthwindIndexPreviewsOnItsOwnTable) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf");
  auto indexes = NorthwindIndexes();
  // Guards the loops below: a pattern that stopped matching would leave an empty list and nothing
  // to check.
  ASSERT_EQ(indexes.size(), 26u);
  for (const char* file : {"northwnd.mdf", "northwnd-2000.mdf"}) {
    auto s = Scan(file);
    const bool later = s->later();
    for (const auto& [name, table, column] : indexes) {
      const StructTable* owner = nullptr;
      // The owner is looked up by bare name, so one list of script names serves both catalog
      // versions.
      for (const auto& t : s->engine->catalog().m_listTables)
        if (BareName(*t, later) == table) owner = t.get();
      ASSERT_NE(owner, nullptr) << table;
      // The table id is passed with the name because SQL Server lets several tables have an index
      // of the same name.
      PreviewResult p = PreviewDefinition(OpenedDatabase(*s->engine), ObjectKind::kIndexes, {owner->m_nTableId, name});
      EXPECT_TRUE(p.found) << file << " " << table << "." << name;
      // These indexes set no options, so the text ends after the column list, with its trailing
      // space and no WITH part.
      EXPECT_EQ(p.text, later ? "Create index [" + name + "] on [dbo].[" + table + "]([" + column + "]) "
                              : "create nonclustered  index  [" + name + "] on [" + table + "] ([" + column + "]) ")
          << file;
    }
  }
}

}  // namespace
}  // namespace mq
