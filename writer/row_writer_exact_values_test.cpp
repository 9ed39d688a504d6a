// Values the server reads differently from what they hold, saved from copies of
// northwnd.mdf through the real driver to the loopback responder (which reads constants
// as the server does): a backslash before a line break (the server drops both inside a
// constant) and lone surrogates (the file's UTF-16 units, which UTF-8 cannot carry).
// Every cell the server stores equals the file's, in a group and in a row sent alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "platform/odbc_connection.h"
#include "platform/utf16_text.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/tds_responder.h"
#include "tests/support/tsql_insert_parser.h"
#include "writer/error_text.h"
#include "writer/save_target.h"

namespace mq {
namespace {

// A text edit of the file: every occurrence of `from` (UTF-16LE, as nvarchar columns
// hold it) becomes `to`, of the same length.
struct Edit {
  std::u16string from, to;
};

// The copy of bytes with every edit made; *count gets the occurrences.
std::string Edited(std::string bytes, const std::vector<Edit>& edits, size_t* count) {
  *count = 0;
  for (const Edit& e : edits) {
    const std::string from = Utf16LeOf(e.from), to = Utf16LeOf(e.to);
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
      bytes.replace(at, from.size(), to);
      ++*count;
    }
  }
  return bytes;
}

// A row's values as stored: each value's bytes, or nullopt for NULL.
using StoredRow = std::vector<std::optional<std::string>>;

// The rows the server stored of the tables (none named: every table), saved from the
// file held in bytes to a responder announcing serverMajor (15 groups rows; 8, without
// TRY...CATCH, sends each alone); *counts, when given, gets what the responder counted,
// and *procedures, for each row shape's procedure made, the table its INSERT names.
std::vector<StoredRow> StoredValues(const std::string& bytes, uint8_t serverMajor,
                                    std::vector<std::string> tables, fixture::TdsCounts* counts = nullptr,
                                    std::vector<std::string>* procedures = nullptr) {
  std::vector<StoredRow> out;
  auto s = fixture::OpenSample(fixture::SamplePath("northwnd.mdf"), &bytes);
  EXPECT_TRUE(s->ok);
  if (!s->ok) return out;
  fixture::TdsResponder server;
  EXPECT_TRUE(server.Start()) << "the loopback responder could not listen";
  server.AnswerEachStatement(true);
  server.SetServerVersion(serverMajor);
  SaveTarget target(s->rep, "Recovered");
  std::unique_ptr<OdbcConnection> c;
  Status st = OdbcConnection::Open(fixture::LoopbackLogin(server.port(), "x"), "Recovered", &c);
  EXPECT_TRUE(st.ok()) << FormatServerError(st);
  if (!st.ok()) return out;
  target.connection = std::move(c);
  if (tables.empty())
    for (auto& t : s->engine->catalog().m_listTables) tables.push_back(t->m_strTableName);
  size_t saved = 0;
  for (const std::string& name : tables) {
    const StructTable* table = nullptr;
    for (auto& t : s->engine->catalog().m_listTables)
      if (t->m_strTableName == name) table = t.get();
    EXPECT_NE(table, nullptr) << name;
    if (table == nullptr) continue;
    saved += static_cast<size_t>(fixture::SaveRows(*s->engine, target, *table).rows);
  }
  for (const fixture::TdsStoredRow& row : server.stored()) {
    StoredRow values;
    for (const fixture::TdsParam& p : row.values)
      values.push_back(p.isNull ? std::nullopt : std::optional<std::string>(p.bytes));
    out.push_back(std::move(values));
  }
  EXPECT_EQ(out.size(), saved);
  if (counts) *counts = server.counts();
  for (const fixture::TdsRequest& q : server.requests()) {
    const size_t into = q.text.find("insert into ");
    if (procedures && q.text.rfind("create procedure #mq_row", 0) == 0 && into != std::string::npos)
      procedures->push_back(q.text.substr(into + 12, q.text.find(" (", into) - into - 12));
  }
  return out;
}

// rows with every edit made to each value it matches whole; *cells gets how many.
std::vector<StoredRow> EditedValues(std::vector<StoredRow> rows, const std::vector<Edit>& edits, size_t* cells) {
  *cells = 0;
  for (StoredRow& row : rows)
    for (std::optional<std::string>& value : row)
      for (const Edit& e : edits)
        if (value && *value == Utf16LeOf(e.from)) {
          value = Utf16LeOf(e.to);
          ++*cells;
        }
  return rows;
}

struct ExactValuesTest : ::testing::TestWithParam<uint8_t> {
  // Saves the clean file and the edited copy; every stored cell of the copy is the
  // clean one's with the edits made, and `cells` of them changed.
  void Check(const std::vector<Edit>& edits, size_t cells) {
    const std::string clean = fixture::ReadWholeFile(fixture::SamplePath("northwnd.mdf"));
    ASSERT_FALSE(clean.empty());
    size_t occurrences = 0;
    const std::string edited = Edited(clean, edits, &occurrences);
    ASSERT_GE(occurrences, edits.size());
    const std::vector<std::string> tables = {"dbo.Customers", "dbo.Orders"};
    std::vector<StoredRow> before = StoredValues(clean, GetParam(), tables);
    ASSERT_EQ(before.size(), 91u + 830u);
    size_t changed = 0;
    std::vector<StoredRow> want = EditedValues(before, edits, &changed);
    EXPECT_EQ(changed, cells);
    std::vector<StoredRow> got = StoredValues(edited, GetParam(), tables);
    ASSERT_EQ(got.size(), want.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u) << "rows stored with other values than the file holds";
  }
};

TEST_P(ExactValuesTest, ABackslashBeforeALineBreakIsStoredAsTheFileHoldsIt) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  Check({{u"Alfreds Futterkiste", u"Alfreds\\\nutterkiste"},
         {u"Antonio Moreno Taquer\u00EDa", u"Antonio\\\r\nreno Taquer\u00EDa"}},
        10);
}

TEST_P(ExactValuesTest, LoneSurrogatesAreStoredAsTheFileHoldsThem) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  Check({{u"Ana Trujillo Emparedados y helados", u"Ana \xD83Drujillo Emparedados y helados"},
         {u"Around the Horn", u"Around the \xDE00orn"}},
        19);
}

// Every row of the file in groups: the server compiles each row shape's statements once,
// not a text per row, and runs no text dynamically. The values of a column go as its
// type, so each table's rows share one procedure (in northwnd.mdf a real column holds
// 0, 0.15 and 5E-2, a nullable column NULLs among its values).
TEST(GroupedRowsCompileTest, TheServerCompilesAFewTextsForAllTheRowsAndNoneDynamically) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  fixture::TdsCounts counts;
  std::vector<std::string> procedures;
  const std::vector<StoredRow> rows =
      StoredValues(fixture::ReadWholeFile(fixture::SamplePath("northwnd.mdf")), 15, {}, &counts, &procedures);
  ASSERT_EQ(rows.size(), 3308u);
  EXPECT_EQ(counts.dynamic, 0u);
  EXPECT_LE(double(counts.compiled) / double(rows.size()), 0.1) << counts.compiled << " texts compiled";
  EXPECT_FALSE(procedures.empty());
  std::sort(procedures.begin(), procedures.end());
  EXPECT_EQ(std::adjacent_find(procedures.begin(), procedures.end()), procedures.end())
      << "a table whose rows took more than one procedure";
}

INSTANTIATE_TEST_SUITE_P(GroupedAndAlone, ExactValuesTest, ::testing::Values(uint8_t{15}, uint8_t{8}),
                         [](const ::testing::TestParamInfo<uint8_t>& shape) {
                           return shape.param == 15 ? std::string("Grouped") : std::string("Alone");
                         });

}  // namespace
}  // namespace mq
