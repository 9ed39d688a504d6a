/*
 * Runs ExecuteCheckConstraints twice against a recording connection and compares what was sent:
 * just the non-empty statements of tables noted as created, in table order, with a refusal logged
 * but not ending the run.
 */
#include <gtest/gtest.h>

#include "definitions/stored_text_writers.h"
#include "tests/support/recording_engine.h"
#include "engine/catalog.h"

namespace mq {
namespace {

TEST(CheckStatementsTest, SentForCreatedTablesInOrderPastRefusals) {
  fixture::RecordingEngine r;
  DatabaseFiles& files = r.files;
  for (int32_t id : {1, 2, 3}) {
    StructTable& t = files.catalog().AddTable();
    t.m_nTableId = id;
    t.m_strTableName = std::string(1, char('A' + id - 1));
  }
  ScanStatements composed;
  composed.checks[1].statements = {"check 1", "", "check 2 refused", "check 3"};
  composed.checks[2].statements = {"check of an unchecked table"};
  composed.checks[3].statements = {"check 4"};
  // Table 2 is left unmarked, so its composed statement must not appear among those sent.
  r.target.tally.TableCreated(1);
  r.target.tally.TableCreated(3);
  r.conn->failWhenContains = {"refused"};
  r.app.m_bStopRequested = 1;  // not looked at
  ExecuteCheckConstraints(OpenedDatabase(files), composed, r.target);
  EXPECT_EQ(r.Sent(), (std::vector<std::string>{"check 1", "check 2 refused", "check 3", "check 4"}));
  EXPECT_TRUE(r.rep.LogContains("CHECK constraint of table [A]"));
  // Kept for the next save.
  EXPECT_EQ(composed.checks[1].statements.size(), 4u);
  ExecuteCheckConstraints(OpenedDatabase(files), composed, r.target);
  // Each run sends four statements, the refused one included, so the second brings the total to 8.
  EXPECT_EQ(r.conn->statements.size(), 8u);
}

}  // namespace
}  // namespace mq
