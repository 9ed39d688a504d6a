// A record that holds NULL in a column whose row says NOT NULL: the table as created
// would refuse it, so the save makes the column nullable first (ALTER COLUMN, its type as
// the CREATE declares it), once per column, after the rows read before it were sent,
// and the NULL itself is saved as NULL.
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

using fixture::IntsRow;
using fixture::TableFixture;

// Records every statement, and sends rows in groups: a group stands in the record as
// "group of N".
struct GroupingRecorder : RecordingConnection {
  bool CanGroupRow(const std::vector<SqlParam>&) const override { return grouping; }
  void SendRowGroup(const std::vector<GroupedRow>& rows, std::vector<GroupedRowOutcome>* outcomes) override {
    statements.push_back({"group of " + std::to_string(rows.size()), {}, false});
    GroupedRowOutcome saved;
    saved.kind = GroupedRowOutcome::Kind::kSaved;
    outcomes->assign(rows.size(), saved);
  }
  bool grouping = true;
};

struct NullableCase {
  const char* what;
  bool sql2005Plus;
  uint8_t type;     // of the column [s]
  uint16_t length;
  bool userType;    // declared by the user type [Code]
  const char* alter;
};

const NullableCase kCases[] = {
    {"2005: a character column keeps its collation", true, 231, 20, false,
     "ALTER TABLE [dbo].[T] ALTER COLUMN [s] nvarchar(10) collate SQL_Latin1_General_CP1_CI_AS NULL"},
    {"2005: a user type's column keeps its type", true, 231, 20, true,
     "ALTER TABLE [dbo].[T] ALTER COLUMN [s] [Code] NULL"},
    {"2000: char declares its collation", false, 175, 10, false,
     "ALTER TABLE [T] ALTER COLUMN [s] char(10) collate SQL_Latin1_General_CP1_CI_AS NULL"},
    {"2000: varchar declares none", false, 167, 10, false, "ALTER TABLE [T] ALTER COLUMN [s] varchar(10) NULL"},
    {"2000: a user type's column keeps its type", false, 167, 10, true, "ALTER TABLE [T] ALTER COLUMN [s] [Code] NULL"},
};

// Rows 1 to 5 of [n] int NOT NULL, [s] NOT NULL; rows 3 and 5 hold NULL in [s]. Rows
// per page 2: the NULL comes on the second page.
void Build(TableFixture& f, const NullableCase& c) {
  f.Column("n", 56, 4, 4, true);
  StructColumn& s = f.Column("s", c.type, c.length, c.type == 175 ? 8 : 1, true);
  if (c.userType) {
    s.m_nUserTypeId = 200;
    s.m_nUserTypeId2005 = 300;
    s.m_nUserTypeKey = 300u << 16 | 200u;
  }
  for (int32_t n = 1; n <= 5; ++n) {
    const bool null = n == 3 || n == 5;
    fixture::FixedVarRow r;
    r.fixed = fixture::Bytes().U32(uint32_t(n)).str();
    r.columnCount = 2;
    r.nulls = {false, null};
    if (c.type == 175) r.fixed += "abcdefghij";
    else r.variable = {null ? std::string() : c.type == 231 ? std::string("v\0", 2) : std::string("v")};
    f.Row(r.Build());
  }
  f.RowsPerPage(2);
}

TEST(RowWriterNullableTest, AColumnTheRecordsHoldNullInIsMadeNullableOnceBeforeTheirRows) {
  for (const NullableCase& c : kCases) {
    for (bool grouping : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (grouping ? ", grouped" : ", alone"));
      TableFixture f(c.sql2005Plus);
      Build(f, c);
      f.Open();
      if (c.userType) {
        StructUserType code;
        code.m_strTypeName = "Code";
        code.m_nTypeKey = c.sql2005Plus ? 300 : 300u << 16 | 200u;
        code.m_nBaseTypeId = c.type;
        f.engine->catalog().m_listUserTypes.push_back(code);
      }
      auto conn = std::make_unique<GroupingRecorder>();
      GroupingRecorder* rec = conn.get();
      rec->grouping = grouping;
      f.target.connection = std::move(conn);
      f.Save();
      std::vector<std::string> sent = fixture::SentTexts(*rec);
      // The rows before the first NULL reach the table as it was created; the ALTER
      // goes once, before the row that needs it.
      const std::string table = c.sql2005Plus ? "[dbo].[T]" : "[T]";
      std::vector<std::string> expected;
      if (grouping) {
        expected = {"group of 2", c.alter, "group of 3"};
      } else {
        for (int n = 1; n <= 5; ++n) {
          if (n == 3) expected.push_back(c.alter);
          expected.push_back("insert into " + table);
        }
        for (std::string& s : sent)
          if (s.rfind("insert into ", 0) == 0) s = s.substr(0, 12 + table.size());
      }
      EXPECT_EQ(sent, expected);
      EXPECT_EQ(f.last.rows, 5);
      EXPECT_TRUE(f.rep.LogContains("Column [s] of " + table +
                                    " is made nullable: its records hold NULL, though its column row says NOT NULL"));
      EXPECT_EQ(f.last.lost.columnsContradicted, 1);
      EXPECT_EQ(f.target.tally.statementsRefused, 0);
    }
  }
}

// The NULL goes into the INSERT as NULL (not a NOT NULL column's filler), and a server
// that refuses the ALTER (a key column) has its refusal logged and counted; the ALTER is
// not tried again for the later rows.
TEST(RowWriterNullableTest, TheNullIsSavedAsNullAndARefusedAlterIsLoggedOnce) {
  TableFixture f;
  Build(f, kCases[0]);
  f.Open();
  RecordingConnection* c = f.Connect();
  c->failWhenContains = {"ALTER COLUMN"};
  f.Save();
  const std::vector<std::string> inserts = fixture::InsertTexts(*c);
  ASSERT_EQ(inserts.size(), 5u);
  EXPECT_EQ(inserts[2], "insert into [dbo].[T] ([n],[s]) values (3,NULL);");
  size_t alters = 0;
  for (const std::string& s : fixture::SentTexts(*c)) alters += s.find("ALTER COLUMN") != std::string::npos;
  EXPECT_EQ(alters, 1u);
  EXPECT_EQ(f.target.tally.statementsRefused, 1);
  EXPECT_TRUE(f.rep.LogContains("Not saved : column [s] of table [dbo].[T] made nullable"));
}

// A server refuses the ALTER while an index or UNIQUE constraint depends on the column:
// that one is dropped, the ALTER sent again, the rows sent, and it is made again after
// them by the same statement. A primary key is never dropped: its rows holding NULL stay
// refused, the reason named once.
TEST(RowWriterNullableTest, AnIndexOnTheColumnIsDroppedForTheAlterAndMadeAgainAfterTheRows) {
  const std::string alter = kCases[0].alter;
  const std::string made = "create index [ix] on [dbo].[T] ([s])";
  const std::string unique = "ALTER TABLE [dbo].[T] ADD CONSTRAINT [uq] UNIQUE  nonclustered ([s]) ";
  struct Case {
    const char* what;
    bool index, uniqueKey, primaryKey;
    std::vector<std::string> expected;  // after the table's CREATE statements
    int64_t rows, refused;  // rows the recorder took (it refuses no INSERT), statements refused
    const char* line;
  };
  const Case cases[] = {
      {"an index", true, false, false,
       {"insert", "insert", alter, "DROP INDEX [ix] ON [dbo].[T]", alter, "insert", "insert", "insert", made.c_str()},
       5, 0, "Index [ix] of [dbo].[T] is dropped: it depends on column [s], which is made nullable; it is made again after the table's records"},
      {"a UNIQUE constraint", false, true, false,
       {"insert", "insert", alter, "ALTER TABLE [dbo].[T] DROP CONSTRAINT [uq]", alter, "insert", "insert", "insert", unique},
       5, 0, "Unique constraint [uq] of [dbo].[T] is made again after the table's records"},
      {"a primary key, and an index on its column", true, false, true,
       {"insert", "insert", alter, "insert", "insert", "insert"},
       5, 1, "Column [s] of [dbo].[T] is in its primary key, which cannot hold NULL: its records holding NULL there are refused"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    TableFixture f;
    Build(f, kCases[0]);
    f.Open();
    if (k.index) {
      structIndex x;
      x.m_strIndexName = "ix";
      x.m_arrIndexColumns = {{2, 0, 0}};
      f.table->m_listIndexes.push_back(x);
    }
    if (k.uniqueKey) {
      structUniqueKey u;
      u.m_strConstraintName = "uq";
      u.m_arrKeyColumns = {{2, 0, 0}};
      f.table->m_listUniqueKeys.push_back(u);
    }
    if (k.primaryKey) f.table->m_arrPrimaryKey2005 = {{2, 0}};
    RecordingConnection* c = f.Connect();
    c->refuseAlterOfKeyColumns = true;
    // The table as its save made it, before its rows.
    if (k.index) c->Execute(made);
    if (k.uniqueKey) c->Execute(unique);
    if (k.primaryKey) c->Execute("create table [dbo].[T]([n] int NOT NULL,[s] nvarchar(10) NOT NULL,CONSTRAINT [pk] PRIMARY KEY CLUSTERED ([s] ));");
    c->statements.clear();
    f.Save();
    std::vector<std::string> sent = fixture::SentTexts(*c);
    for (std::string& s : sent)
      if (s.rfind("insert into ", 0) == 0) s = "insert";
    EXPECT_EQ(sent, k.expected);
    EXPECT_EQ(f.last.rows, k.rows);
    EXPECT_EQ(f.target.tally.statementsRefused, k.refused);
    EXPECT_TRUE(f.rep.LogContains(k.line));
  }
}

// A connection lost at the ALTER leaves it unknown, not refused, and nothing after it is sent.
TEST(RowWriterNullableTest, AConnectionLostAtTheAlterLeavesItUnknown) {
  struct LosingRecorder : RecordingConnection {
    Status Execute(const std::string& sql) override {
      RecordingConnection::Execute(sql);
      if (sql.find("ALTER COLUMN") == std::string::npos) return Status::Ok();
      Close();
      return Status::ServerError({{"08S01", 0, "[FreeTDS][SQL Server]Write to the server failed"}});
    }
  };
  TableFixture f;
  Build(f, kCases[0]);
  f.Open();
  f.target.connection = std::make_unique<LosingRecorder>();
  f.Save();
  EXPECT_EQ(f.last.rows, 2);
  EXPECT_EQ(f.target.tally.statementsRefused, 0);
  EXPECT_EQ(f.target.tally.lost.statementsUnknown, 1);
  EXPECT_TRUE(f.target.tally.connectionLost);
  EXPECT_TRUE(f.rep.LogContains("Not known whether saved : column [s] of table [dbo].[T] made nullable"));
}

// A 7.0/2000 NOT NULL column whose place no record holds, while the records hold two
// places no column row gives: neither is read as its values, so every row saves NULL
// there, and the column is made nullable before the first row, named and counted once.
TEST(RowWriterNullableTest, AColumnWhosePlaceIsNotKnownIsMadeNullableBeforeItsNulls) {
  TableFixture f(false);
  f.Column("n", 56, 4, 4, true);
  f.Column("s", 231, 20, 3, true);
  for (uint32_t n = 1; n <= 3; ++n) {
    fixture::FixedVarRow r;
    r.fixed = fixture::Bytes().U32(n).str();
    r.columnCount = 2;
    r.variable = {std::string("v\0", 2), std::string("w\0", 2)};
    f.Row(r.Build());
  }
  f.Open();
  RecordingConnection* c = f.Connect();
  f.Save();
  EXPECT_EQ(fixture::SentTexts(*c),
            (std::vector<std::string>{"ALTER TABLE [T] ALTER COLUMN [s] nvarchar(10) NULL",
                                      "insert into [T] ([n],[s]) values (1,NULL);",
                                      "insert into [T] ([n],[s]) values (2,NULL);",
                                      "insert into [T] ([n],[s]) values (3,NULL);"}));
  EXPECT_EQ(f.last.rows, 3);
  EXPECT_TRUE(f.rep.LogContains("Column [s] of [T] is made nullable: which of its records' places holds its values "
                                "is not known; its values are saved as NULL"));
  EXPECT_EQ(f.last.lost.columnsContradicted, 1);
  EXPECT_EQ(f.target.tally.statementsRefused, 0);
}

// Undamaged rows send no ALTER, and a NULL in a nullable column needs none.
TEST(RowWriterNullableTest, NullsOfNullableColumnsSendNoAlter) {
  TableFixture f;
  f.Column("n", 56, 4, 4, true);
  f.Column("s", 231, 20, 1);
  f.Row(IntsRow({1}, 2, {false, true}));
  f.Row(IntsRow({2}, 2, {}, {std::string("v\0", 2)}));
  f.Open();
  RecordingConnection* c = f.Connect();
  f.Save();
  EXPECT_EQ(fixture::SentTexts(*c), fixture::InsertTexts(*c));
  EXPECT_EQ(f.last.rows, 2);
}

}  // namespace
}  // namespace mq
