/*
 * Runs the CHECK pass against a recording connection over three tables, two of them marked as
 * created, and compares the statements that were sent.
 */
#include "writer/check_statements.h"

#include <gtest/gtest.h>

#include "writer/statement_runner.h"
#include "tests/support/recording_engine.h"

namespace mq {
namespace {

TEST(CheckStatementsTest, SentForCreatedTablesInOrderPastRefusals) {
  fixture::RecordingEngine r;
  DatabaseFiles& engine = r.engine;
  StructTable& a = engine.catalog().AddTable();
  a.m_nTableId = 1;
  a.m_strTableName = "A";
  // The empty entry must not reach the connection, and "check 3" must still go out after the
  // refusal before it.
  a.m_arrCheckStatements = {"check 1", "", "check 2 refused", "check 3"};
  StructTable& b = engine.catalog().AddTable();
  b.m_nTableId = 2;
  b.m_strTableName = "B";
  b.m_arrCheckStatements = {"check of an unchecked table"};
  StructTable& c = engine.catalog().AddTable();
  c.m_nTableId = 3;
  c.m_strTableName = "C";
  c.m_arrCheckStatements = {"check 4"};
  r.target.tally.TableCreated(1);
  r.target.tally.TableCreated(3);
  r.conn->failWhenContains = {"refused"};
  r.app.m_bStopRequested = 1;  // not looked at
  ExecuteCheckConstraints(engine, r.target);
  EXPECT_EQ(r.Sent(), (std::vector<std::string>{"check 1", "check 2 refused", "check 3", "check 4"}));
  EXPECT_TRUE(r.rep.LogContains("CHECK constraint of table [A]"));
  // Kept for the next save.
  EXPECT_EQ(a.m_arrCheckStatements.size(), 4u);
  // The second pass sends the same four statements again, the refused one included, which makes
  // eight.
  ExecuteCheckConstraints(engine, r.target);
  EXPECT_EQ(r.conn->statements.size(), 8u);
}

}  // namespace
}  // namespace mq
