/*
 * Saves small catalogs to a recording connection and checks the statements sent, the tally, the
 * log and the progress calls. The fixture's constructor fixes the catalog kind, its Table helper
 * adds tables, and SaveTablesToServer then runs over a list of ids; refusals and a stop request
 * have to be set before that call. The checks go by position: a table with the helper's one index
 * sends its CREATE TABLE, which holds the primary key, and then the index.
 */
#include "writer/table_save.h"

#include <gtest/gtest.h>

#include "writer/statement_runner.h"
#include "tests/support/recording_engine.h"

namespace mq {
namespace {

struct Save : fixture::RecordingEngine {
  explicit Save(bool sql2005Plus = true) { app.m_version.sql2005Plus = sql2005Plus; }
  // The version flag must be set before this runs, because it decides whether the name carries a
  // schema. Tests change the returned record to add what one case needs.
  StructTable& Table(int32_t id, const std::string& name, bool keyed = true) {
    StructTable& t = files.catalog().AddTable();
    t.m_nTableId = id;
    t.m_strSchemaName = app.m_version.sql2005Plus ? "dbo" : "";
    t.m_strTableName = app.m_version.sql2005Plus ? "dbo." + name : name;
    StructColumn& c = t.InsertColumnById(1);
    c.m_strColumnName = "id";
    c.m_nSystemTypeId = c.m_nUserTypeId = 56;
    c.m_nLeafOffset = 4;
    c.m_nColumnStatus = 1;
    if (keyed) {
      // Both key lists are filled so one helper serves both catalog kinds. Only the 2005 name is
      // set, so a 7.0/2000 table gets a generated key name unless the test gives it one.
      t.m_arrPrimaryKey2005 = t.m_arrPrimaryKey2000 = {{1, 0}};
      t.m_bClusteredPrimaryKey = 1;
      t.m_strPrimaryKeyName2005 = "PK_" + name;
    }
    structIndex x;
    x.m_strIndexName = "IX_" + name;
    x.m_arrIndexColumns = {{1, 1, 0}};
    t.m_listIndexes.push_back(x);
    return t;
  }
};

TEST(TableSaveTest, RolesSchemasThenTablesWithTheirParts) {
  Save s;
  s.files.catalog().m_listPrincipalNames = {{5, "App", 'A'}};
  s.files.catalog().m_listSchemaNames = {{5, "Sales", 0}};
  StructTable& t = s.Table(10, "Docs");
  StructColumn& body = t.InsertColumnById(2);
  body.m_strColumnName = "Body";
  body.m_nSystemTypeId = body.m_nUserTypeId = 241;
  t.m_arrXmlKeys = {{2, "PX", 0}};
  structUniqueKey u;
  u.m_strConstraintName = "UQ";
  u.m_arrKeyColumns = {{1, 0, 0}};
  t.m_listUniqueKeys = {u};
  EXPECT_EQ(SaveTablesToServer(OpenedDatabase(s.files), s.target, {10}), 1);
  auto sent = s.Sent();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0].rfind("create application role [App]", 0), 0u);
  EXPECT_EQ(sent[1], "Create Schema [Sales] Authorization [dbo]");
  EXPECT_EQ(sent[2],
            "create table [dbo].[Docs]([id] int NOT NULL,[Body] xml NULL,CONSTRAINT [PK_Docs] PRIMARY KEY CLUSTERED ( "
            "[id] ))");
  EXPECT_EQ(sent[3], "Create Primary xml index [PX] on [dbo].[Docs]([Body])");
  EXPECT_EQ(sent[4], "create index [IX_Docs] on [dbo].[Docs] ([id] DESC)");
  EXPECT_EQ(sent[5], "ALTER TABLE [dbo].[Docs] ADD CONSTRAINT [UQ] UNIQUE  nonclustered ([id]) ");
  EXPECT_TRUE(s.target.tally.IsTableCreated(10));
}

TEST(TableSaveTest, RefusedTableIsLoggedAndGetsNothingMore) {
  for (bool sql2005Plus : {true, false}) {
    Save s(sql2005Plus);
    s.Table(10, "Bad");
    s.Table(11, "Good");
    // The name has a schema on 2005 and none on 7.0/2000, so one list refuses the same table in
    // both rounds.
    s.conn->failWhenContains = {"create table [dbo].[Bad]", "create table [Bad]"};
    EXPECT_EQ(SaveTablesToServer(OpenedDatabase(s.files), s.target, {10, 11}), 1);
    auto sent = s.Sent();
    // The refused CREATE TABLE is recorded too: Bad gives one statement and Good two. A fourth
    // would mean that Bad's index was sent.
    ASSERT_EQ(sent.size(), 3u) << sql2005Plus;
    EXPECT_NE(sent[1].find("Good"), std::string::npos);
    EXPECT_NE(sent[2].find("IX_Good"), std::string::npos);
    EXPECT_FALSE(s.target.tally.IsTableCreated(10));
    EXPECT_TRUE(s.target.tally.IsTableCreated(11));
    EXPECT_TRUE(s.rep.LogContains("Not saved : table"));
    EXPECT_TRUE(s.rep.LogContains("was not created"));
    // 2005: accepted tables are counted; 7.0/2000: every matched table.
    EXPECT_EQ(s.rep.lastRecordCount, sql2005Plus ? 1 : 2);
  }
}

// Only the last try counts: a table the server takes without compression is no
// refusal; one it refuses both ways is one refusal, logged once.
TEST(TableSaveTest, RefusedCompressionIsSentAgainWithout) {
  struct Case {
    const char* what;
    std::vector<std::string> refused;
    bool created;
    int64_t statementsRefused;
  };
  // DATA_COMPRESSION stands only in the first try, so the second passes; the table's name stands
  // in both tries, so both are refused.
  const std::vector<Case> cases = {
      {"taken without compression", {"DATA_COMPRESSION"}, true, 0},
      {"refused both ways", {"create table [dbo].[Packed]"}, false, 1},
  };
  for (const Case& c : cases) {
    Save s;
    s.Table(10, "Packed").m_nCompressionLevel = 2;
    s.conn->failWhenContains = c.refused;
    EXPECT_EQ(SaveTablesToServer(OpenedDatabase(s.files), s.target, {10}), 1);
    auto sent = s.Sent();
    // Taken: two tries and the index. Refused: two tries and nothing after them.
    ASSERT_EQ(sent.size(), c.created ? 3u : 2u) << c.what;
    EXPECT_NE(sent[0].find("WITH (DATA_COMPRESSION=PAGE))"), std::string::npos);
    EXPECT_EQ(sent[1],
              "create table [dbo].[Packed]([id] int NOT NULL,CONSTRAINT [PK_Packed] PRIMARY KEY CLUSTERED ( [id] ))");
    const SaveTally& tally = s.target.tally;
    EXPECT_EQ(tally.IsTableCreated(10), c.created) << c.what;
    EXPECT_EQ(tally.statementsRefused, c.statementsRefused) << c.what;
    EXPECT_EQ(tally.createTablesRefused, c.statementsRefused) << c.what;
    int refusals = 0;
    for (const std::string& line : s.rep.LogText()) refusals += line.starts_with("Not saved : table [dbo].[Packed]");
    EXPECT_EQ(refusals, c.statementsRefused) << c.what;
    EXPECT_EQ(s.rep.LogContains("Table [dbo].[Packed] was created without DATA_COMPRESSION"), c.created) << c.what;
  }
}

TEST(TableSaveTest, TablesByIdEachOnceNamesDifferingInCaseBoth) {
  Save s;
  s.Table(10, "Orders");
  s.Table(11, "ORDERS");
  // The second 11 is passed over as done and 99 is not in the catalog, which leaves two tables in
  // list order, 11 first.
  EXPECT_EQ(SaveTablesToServer(OpenedDatabase(s.files), s.target, {11, 10, 11, 99}), 1);
  auto sent = s.Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_NE(sent[0].find("[dbo].[ORDERS]("), std::string::npos);
  EXPECT_NE(sent[2].find("[dbo].[Orders]("), std::string::npos);
  // Progress of the tables: four steps announced, two taken.
  int steps = 0;
  int64_t announced = -1;
  for (const auto& p : s.rep.progress) {
    if (p.first == ProgressAction::kStart) announced = p.second, steps = 0;
    steps += p.first == ProgressAction::kStep;
  }
  // The pass announces the length of the id list, repeats and unknown ids included; the 2005 loop
  // steps only for ids it matched.
  EXPECT_EQ(announced, 4);
  EXPECT_EQ(steps, 2);
}

TEST(TableSaveTest, StopBetweenTables) {
  for (bool sql2005Plus : {true, false}) {
    Save s(sql2005Plus);
    s.Table(10, "A");
    s.Table(11, "B");
    // The flag is up from the start, but the loop tests it only after a table's statements are
    // through, so A is finished and B is never begun.
    s.app.m_bStopRequested = 1;
    EXPECT_EQ(SaveTablesToServer(OpenedDatabase(s.files), s.target, {10, 11}), 0) << sql2005Plus;
    // The first table is finished with its index, then the stop ends the save.
    EXPECT_EQ(s.Sent().size(), 2u) << sql2005Plus;
    EXPECT_NE(s.rep.progress.back().first, ProgressAction::kFinish);
  }
}

TEST(TableSaveTest, GeneratedKeyNamesNumberTheKeyClauses) {
  Save s(false);
  s.Table(1, "Named").m_strPrimaryKeyName = "PK_Named";
  s.Table(2, "First");
  s.Table(3, "NoKey", false);
  s.Table(4, "Second");
  EXPECT_EQ(SaveTablesToServer(OpenedDatabase(s.files), s.target, {1, 2, 3, 4}), 1);
  // The counter starts at 0. Named uses up 0 without showing it, First gets 1, NoKey takes no
  // number and Second gets 2. Each table's index follows it, so the CREATE TABLE texts are at 0,
  // 2, 4 and 6.
  auto sent = s.Sent();
  ASSERT_EQ(sent.size(), 8u);
  EXPECT_NE(sent[0].find(",CONSTRAINT  [PK_Named] PRIMARY KEY"), std::string::npos);
  EXPECT_NE(sent[2].find(",CONSTRAINT [MYCONSTRAINT1] PRIMARY KEY CLUSTERED ([id] ));"), std::string::npos);
  EXPECT_EQ(sent[4], "create table [NoKey]([id] int NOT NULL)");
  EXPECT_NE(sent[6].find("[MYCONSTRAINT2]"), std::string::npos);
}

}  // namespace
}  // namespace mq
