/*
 * Checks the statement builders and the two save passes for schemas and application roles, from
 * plain strings up to principals read out of catalog rows. The builders are compared with literal
 * texts. The passes run against a recording engine: its catalog lists are filled first, and its
 * connection and reporter then show what was sent, logged and counted. The last test fills the
 * principal list through the catalog reader instead of by hand.
 */
#include "writer/schemas_roles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <tuple>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/recording_engine.h"

namespace mq {
namespace {

// Built-in names match in whole and in either case: GUEST and db_DataReader take the form with a
// bare dbo, while sysx, which only starts like sys, gets the ordinary one. In the name a]b.c 'd'
// only the ] is doubled, as dots and quotes need no escape inside brackets.
TEST(SchemasRolesTest, SchemaStatements) {
  const std::pair<std::string, std::string> cases[] = {
      {"Sales", "Create Schema [Sales] Authorization [dbo]"},
      {"GUEST", "Create schema [GUEST] Authorization dbo "},
      {"db_DataReader", "Create schema [db_DataReader] Authorization dbo "},
      {"PRIMARY", "Create schema [PRIMARY] Authorization dbo "},
      {"", "Create schema [] Authorization dbo "},
      {"a]b.c 'd'", "Create Schema [a]]b.c 'd'] Authorization [dbo]"},
      {"sysx", "Create Schema [sysx] Authorization [dbo]"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(SchemaStatement(name), text) << name;
}

TEST(SchemasRolesTest, ApplicationRoleStatementAndPassword) {
  EXPECT_EQ(ApplicationRoleStatement("Report]ing", "pa'ss"),
            "create application role [Report]]ing] with Password = 'pa''ss',default_schema = [Report]]ing]");
  std::string a = NewRolePassword(), b = NewRolePassword();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 24u);
  bool upper = false, lower = false, digit = false, sign = false;
  // The casts keep a char with its high bit set from reaching the ctype functions as a negative
  // value, which they do not accept.
  for (char c : a) {
    upper |= std::isupper(static_cast<unsigned char>(c)) != 0;
    lower |= std::islower(static_cast<unsigned char>(c)) != 0;
    digit |= std::isdigit(static_cast<unsigned char>(c)) != 0;
    sign |= std::ispunct(static_cast<unsigned char>(c)) != 0;
    // A quote would be doubled in the statement, and the pass test below, which cuts 24 characters
    // after the first quote, would then compare the wrong text.
    EXPECT_NE(c, '\'');
  }
  EXPECT_TRUE(upper && lower && digit && sign) << a;
}

TEST(SchemasRolesTest, PrincipalActions) {
  struct Case {
    StructIdName p;
    PrincipalAction action;
  };
  // Name and type both count: public is a role and dbo a user, yet their names make them kNothing,
  // and so does DB_OWNER in upper case. An application role with an empty name is passed over too.
  const Case cases[] = {
      {{5, "Reporting", 'A'}, PrincipalAction::kCreateRole},
      {{6, "Auditors", 'R'}, PrincipalAction::kLogOnly},
      {{7, "NT\\alice", 'U'}, PrincipalAction::kLogOnly},
      {{8, "NT\\staff", 'G'}, PrincipalAction::kLogOnly},
      {{9, "signer", 'C'}, PrincipalAction::kLogOnly},
      {{10, "keyed", 'K'}, PrincipalAction::kLogOnly},
      {{0, "public", 'R'}, PrincipalAction::kNothing},
      {{1, "dbo", 'U'}, PrincipalAction::kNothing},  // the owner, stored as a Windows user
      {{16384, "DB_OWNER", 'R'}, PrincipalAction::kNothing},
      {{11, "", 'A'}, PrincipalAction::kNothing},
  };
  for (const Case& k : cases) EXPECT_EQ(ActionFor(k.p), k.action) << k.p.m_strName;
  EXPECT_EQ(PrincipalNotCreatedLine({7, "NT\\alice", 'U'}),
            "Not created : Windows user [NT\\alice] (create it on the target server if it is needed)");
}

using Engine = fixture::RecordingEngine;

TEST(SchemasRolesTest, RolesOnlyForApplicationRolesOthersLogged) {
  Engine e;
  e.files.catalog().m_listPrincipalNames = {{0, "public", 'R'},    {5, "Reporting", 'A'}, {6, "Auditors", 'R'},
                                   {7, "NT\\alice", 'U'}, {8, "NT\\staff", 'G'}, {9, "signer", 'C'}};
  EXPECT_TRUE(CreateApplicationRoles(OpenedDatabase(e.files), e.target));
  ASSERT_EQ(e.conn->statements.size(), 1u);
  const std::string& sql = e.conn->statements[0].sql;
  EXPECT_EQ(sql.rfind("create application role [Reporting] with Password = '", 0), 0u);
  EXPECT_EQ(sql.find("plomtar"), std::string::npos);
  // The role's name holds no quote, so the first quote in the statement opens the password.
  const std::string password = sql.substr(sql.find('\'') + 1, 24);
  // All six principals count as progress, whether created, logged or passed over.
  EXPECT_EQ(e.rep.lastRecordCount, 6);
  auto log = e.rep.LogText();
  int notCreated = 0;
  for (const auto& line : log) {
    EXPECT_EQ(line.find(password), std::string::npos) << "password logged: " << line;
    if (line.rfind("Not created : ", 0) == 0) ++notCreated;
  }
  // Auditors, alice, staff and signer; public and the created role get no such line.
  EXPECT_EQ(notCreated, 4);
  EXPECT_TRUE(e.rep.LogContains("ALTER APPLICATION ROLE"));
  EXPECT_TRUE(e.rep.LogContains("[Reporting]"));
}

TEST(SchemasRolesTest, BuiltInSchemaRefusalIsNotReported) {
  Engine e;
  e.files.catalog().m_listSchemaNames = {{1, "dbo", 0}, {2, "guest", 0}, {5, "Sales", 0}, {6, "Refused", 0}};
  // The first pattern, with its bare dbo and trailing blank, hits just the two built-in
  // statements; the one for Sales ends in [dbo] and goes through.
  e.conn->failWhenContains = {"Authorization dbo ", "[Refused]"};
  EXPECT_TRUE(CreateSchemas(OpenedDatabase(e.files), e.target));
  EXPECT_EQ(e.Sent(), (std::vector<std::string>{"Create schema [dbo] Authorization dbo ",
                                            "Create schema [guest] Authorization dbo ",
                                            "Create Schema [Sales] Authorization [dbo]",
                                            "Create Schema [Refused] Authorization [dbo]"}));
  // The statement for Refused names [dbo] as the owner, so this also holds its report to the
  // schema's name, without the statement's text.
  EXPECT_FALSE(e.rep.LogContains("[dbo]"));
  EXPECT_FALSE(e.rep.LogContains("[guest]"));
  EXPECT_TRUE(e.rep.LogContains("schema [Refused]"));
  EXPECT_EQ(e.rep.lastRecordCount, 4);
}

TEST(SchemasRolesTest, StopEndsBothPasses) {
  Engine e;
  e.files.catalog().m_listSchemaNames = {{5, "A", 0}, {6, "B", 0}};
  e.files.catalog().m_listPrincipalNames = {{5, "R1", 'A'}, {6, "R2", 'A'}};
  // The request stands before either pass starts, yet each still sends its first item: the stop
  // takes effect after a statement, not before it.
  e.app.m_bStopRequested = 1;
  EXPECT_FALSE(CreateApplicationRoles(OpenedDatabase(e.files), e.target));
  EXPECT_FALSE(CreateSchemas(OpenedDatabase(e.files), e.target));
  EXPECT_EQ(e.conn->statements.size(), 2u);  // one of each, then the stop
}

TEST(SchemasRolesTest, PrincipalRowsOfEveryTypeThroughTheReader) {
  fixture::CatalogFixture2005 f;
  for (auto [id, type, name] : std::vector<std::tuple<uint16_t, char, std::string>>{
           {0, 'R', "public"}, {1, 'S', "dbo"}, {5, 'A', "Reporting"}, {6, 'R', "Auditors"},
           {7, 'U', "NT\\alice"}, {8, 'G', "NT\\staff"}, {9, 'S', "sqluser"}})
    f.Add(&SystemTablePages::principals, fixture::PrincipalRow(id, type, name));
  CatalogRead& e = f.Open();
  // Fills the principal list from the rows; the pass below works from that list.
  e.ReadCatalogObjects2005();
  SaveTarget target(f.rep, "Recovered_x");
  RecordingConnection* c = fixture::ConnectRecording(target);
  ASSERT_TRUE(CreateApplicationRoles(e.opened(), target));
  ASSERT_EQ(c->statements.size(), 1u);
  EXPECT_EQ(c->statements[0].sql.rfind("create application role [Reporting] with Password = '", 0), 0u);
  std::vector<std::string> logged;
  // The prefix is 14 characters long, so the cut runs from the kind of principal to just before
  // the hint in parentheses.
  for (const auto& line : f.rep.LogText())
    if (line.rfind("Not created : ", 0) == 0) logged.push_back(line.substr(14, line.find(" (") - 14));
  // The lines follow the order of the rows. The two rows of type S, dbo and sqluser, are expected
  // to give none.
  EXPECT_EQ(logged, (std::vector<std::string>{"database role [Auditors]", "Windows user [NT\\alice]",
                                              "Windows group [NT\\staff]"}));
}

}  // namespace
}  // namespace mq
