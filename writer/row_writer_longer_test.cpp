// A record that holds a value longer than its column's row declares: no server writes
// one, so the row's length is the fault. The value is saved whole, the column named and
// counted, and the column made as long as the value (ALTER COLUMN, its type as the
// CREATE declares it, NULL or NOT NULL as the table now has it) before the row that
// needs it, again for a longer one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/recording_engine.h"
#include "writer/row_writer.h"

namespace mq {
namespace {

using fixture::TableFixture;

struct LongerCase {
  const char* what;
  bool sql2005Plus;
  uint8_t type;     // of the column [s], NOT NULL
  uint16_t length;  // its row's length in bytes
  bool userType;    // declared by the user type [Code]
  bool nullFirst;   // row 2 holds NULL in [s], which makes it nullable first
  // The statements after the CREATE: "insert N" for row N's INSERT.
  std::vector<std::string> sent;
};

const LongerCase kCases[] = {
    {"2000: varchar made longer twice, NOT NULL kept", false, 167, 3, false, false,
     {"insert 1", "ALTER TABLE [T] ALTER COLUMN [s] varchar(5) NOT NULL", "insert 2", "insert 3",
      "ALTER TABLE [T] ALTER COLUMN [s] varchar(7) NOT NULL", "insert 4"}},
    {"2005: nvarchar keeps its collation; an odd length holds whole characters", true, 231, 6, false, false,
     {"insert 1", "ALTER TABLE [dbo].[T] ALTER COLUMN [s] nvarchar(5) collate SQL_Latin1_General_CP1_CI_AS NOT NULL",
      "insert 2", "insert 3",
      "ALTER TABLE [dbo].[T] ALTER COLUMN [s] nvarchar(7) collate SQL_Latin1_General_CP1_CI_AS NOT NULL",
      "insert 4"}},
    {"2000: a user type's column is declared by its base type", false, 167, 3, true, false,
     {"insert 1", "ALTER TABLE [T] ALTER COLUMN [s] varchar(5) NOT NULL", "insert 2", "insert 3",
      "ALTER TABLE [T] ALTER COLUMN [s] varchar(7) NOT NULL", "insert 4"}},
    {"2000: a column made nullable stays nullable when made longer", false, 167, 3, false, true,
     {"insert 1", "ALTER TABLE [T] ALTER COLUMN [s] varchar(3) NULL", "insert 2",
      "ALTER TABLE [T] ALTER COLUMN [s] varchar(4) NULL", "insert 3", "ALTER TABLE [T] ALTER COLUMN [s] varchar(7) NULL",
      "insert 4"}},
};

// The values of [s] by row: "ab", 5 characters (NULL with nullFirst), 4, 7. An nvarchar
// holds them in two bytes a character, the 5 as 9 bytes (a half character at its end).
std::string Value(const LongerCase& c, int32_t n) {
  static const char* const kText[] = {"ab", "abcde", "abcd", "abcdefg"};
  std::string text = kText[n - 1];
  if (c.type != 231) return text;
  std::string units;
  for (char ch : text) units += std::string{ch, '\0'};
  if (n == 2) units.pop_back();
  return units;
}

void Build(TableFixture& f, const LongerCase& c) {
  f.Column("n", 56, 4, 4, true);
  StructColumn& s = f.Column("s", c.type, c.length, 1, true);
  if (c.userType) {
    s.m_nUserTypeId = 200;
    s.m_nUserTypeKey = 300u << 16 | 200u;
  }
  for (int32_t n = 1; n <= 4; ++n) {
    const bool null = c.nullFirst && n == 2;
    fixture::FixedVarRow r;
    r.fixed = fixture::Bytes().U32(uint32_t(n)).str();
    r.columnCount = 2;
    r.nulls = {false, null};
    r.variable = {null ? std::string() : Value(c, n)};
    f.Row(r.Build());
  }
}

TEST(RowWriterLongerTest, AColumnShorterThanItsRecordsValueIsMadeAsLongAsItBeforeTheRow) {
  for (const LongerCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TableFixture f(c.sql2005Plus);
    Build(f, c);
    f.Open();
    if (c.userType) {
      StructUserType code;
      code.m_strTypeName = "Code";
      code.m_nTypeKey = 300u << 16 | 200u;
      code.m_nBaseTypeId = c.type;
      f.engine->catalog().m_listUserTypes.push_back(code);
    }
    RecordingConnection* rec = f.Connect();
    f.Save();
    std::vector<std::string> sent;
    const std::vector<std::string> inserts = fixture::InsertTexts(*rec);
    size_t row = 0;
    for (const std::string& s : fixture::SentTexts(*rec)) {
      if (s.rfind("insert into ", 0) == 0) sent.push_back("insert " + std::to_string(++row));
      else if (s.find("ALTER COLUMN") != std::string::npos) sent.push_back(s);
    }
    EXPECT_EQ(sent, c.sent);
    // Each value whole: the longest row's too.
    ASSERT_EQ(inserts.size(), 4u);
    const RecordingConnection::Statement& last = rec->statements.back();
    ASSERT_EQ(last.params.size(), 1u);
    EXPECT_EQ(last.params[0].bytes, Value({"", true, 231}, 4));  // text goes as UTF-16
    EXPECT_EQ(f.last.rows, 4);
    EXPECT_EQ(f.last.lost.columnsContradicted, 1);
    EXPECT_TRUE(f.rep.LogContains("T.s: page 1:"));
    EXPECT_TRUE(f.rep.LogContains("longer than the " + std::to_string(c.length) +
                                  " its column row gives; the values are kept whole"));
    EXPECT_TRUE(f.rep.LogContains("is made longer: its records hold a value of"));
    EXPECT_EQ(f.target.tally.statementsRefused, 0);
  }
}

// A server that refuses the ALTER has its refusal logged and counted.
TEST(RowWriterLongerTest, ARefusedAlterIsLoggedAndCounted) {
  TableFixture f;
  Build(f, kCases[1]);
  f.Open();
  RecordingConnection* c = f.Connect();
  c->failWhenContains = {"ALTER COLUMN"};
  f.Save();
  EXPECT_EQ(fixture::InsertTexts(*c).size(), 4u);
  EXPECT_EQ(f.target.tally.statementsRefused, 2);
  EXPECT_TRUE(f.rep.LogContains("Not saved : column [s] of table [dbo].[T] made longer"));
}

}  // namespace
}  // namespace mq
