/*
 * Checks against a recording connection which CHECK statements are sent, in what order, and that
 * neither a refusal nor a stop request ends the pass.
 */
#include "target/check_statements.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "target/connection.h"
#include "target/ddl_send.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

TEST(CheckStatementsTest, SentForCreatedTablesInOrderPastRefusals) {
  AppState app;
  fixture::RecordingReporter rep;
  CDivOvurizedTool engine(app, rep);
  auto owned = std::make_unique<RecordingConnection>();
  RecordingConnection* conn = owned.get();
  engine.m_pConnection = std::move(owned);
  StructTable& a = engine.AddTable();
  a.m_nTableId = 1;
  a.m_strTableName = "A";
  // The empty text must not reach the connection, and the refused one must not keep "check 3" from
  // being sent.
  a.m_arrCheckStatements = {"check 1", "", "check 2 refused", "check 3"};
  StructTable& b = engine.AddTable();
  b.m_nTableId = 2;
  b.m_strTableName = "B";
  b.m_arrCheckStatements = {"check of an unchecked table"};
  StructTable& c = engine.AddTable();
  c.m_nTableId = 3;
  c.m_strTableName = "C";
  c.m_arrCheckStatements = {"check 4"};
  // Only ids 1 and 3 are noted as created, so the statement of table B must be missing from what
  // was sent.
  NoteTableCreated(engine, 1);
  NoteTableCreated(engine, 3);
  conn->failWhenContains = {"refused"};
  app.m_bStopRequested = 1;  // not looked at
  ExecuteCheckConstraints(engine);
  std::vector<std::string> sent;
  for (const auto& s : conn->statements) sent.push_back(s.sql);
  EXPECT_EQ(sent, (std::vector<std::string>{"check 1", "check 2 refused", "check 3", "check 4"}));
  EXPECT_TRUE(rep.LogContains("CHECK constraint of table [A]"));
  // Kept for the next save.
  EXPECT_EQ(a.m_arrCheckStatements.size(), 4u);
  ExecuteCheckConstraints(engine);
  // Each pass records four statements, the refused one included, so two passes give 8.
  EXPECT_EQ(conn->statements.size(), 8u);
}

}  // namespace
}  // namespace mq
