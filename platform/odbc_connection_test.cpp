// OdbcConnection through the real FreeTDS driver against the loopback responder.
#include "platform/odbc_connection.h"
#include "platform/utf16_text.h"
#include "platform/odbc_calls.h"
#include "platform/kerberos_ticket.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/support/tds_responder.h"

namespace mq {
namespace {

using fixture::TdsParam;
using fixture::TdsRequest;
using fixture::TdsResponder;

std::string Utf16(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// A loopback socket bound to a port of the system's choice (listening when asked), its
// port in *port; -1 when it cannot be made.
int LoopbackSocket(bool listening, uint16_t* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (listening && ::listen(fd, 4) != 0) ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

// A port that was free a moment ago and has no listener now; 0 when none was found.
uint16_t FreedPort() {
  uint16_t port = 0;
  const int fd = LoopbackSocket(false, &port);
  if (fd < 0) return 0;
  ::close(fd);
  return port;
}

ServerLogin LoginTo(uint16_t port) { return fixture::LoopbackLogin(port, "p@ss;w}rd=é"); }

// Every diagnostic record's text of a status, one a line.
std::string Messages(const Status& s) {
  std::string out = s.message();
  for (const Diagnostic& d : s.diagnostics()) out += "\n" + d.message;
  return out;
}

// The requests the client sent itself (batches and RPCs), without the driver's own.
std::vector<TdsRequest> Sent(const TdsResponder& r, const std::string& marker) {
  std::vector<TdsRequest> out;
  for (const TdsRequest& q : r.requests())
    if (q.kind != TdsRequest::Kind::kBatch || q.text.find(marker) != std::string::npos) out.push_back(q);
  return out;
}

struct OdbcTest : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  std::unique_ptr<OdbcConnection> Connect(const std::string& database = "master") {
    std::unique_ptr<OdbcConnection> c;
    Status s = OdbcConnection::Open(LoginTo(server.port()), database, &c);
    EXPECT_TRUE(s.ok()) << Messages(s);
    return c;
  }
  TdsResponder server;
};

TEST(OdbcConnectionStringTest, EachServerFormGivesItsHostAndPort) {
  struct Case {
    const char* server;
    const char* start;  // the string up to DATABASE
  };
  const Case cases[] = {
      // A name alone is the default instance, which listens on 1433.
      {"host", "DRIVER={FreeTDS};SERVER={host};PORT={1433};"},
      {"127.0.0.1", "DRIVER={FreeTDS};SERVER={127.0.0.1};PORT={1433};"},
      {"db.example.com", "DRIVER={FreeTDS};SERVER={db.example.com};PORT={1433};"},
      // A named instance's port comes from the host.
      {"host\\SQLEXPRESS", "DRIVER={FreeTDS};SERVER={host\\SQLEXPRESS};"},
      {"host,1444", "DRIVER={FreeTDS};SERVER={host};PORT={1444};"},
      {"127.0.0.1,1433", "DRIVER={FreeTDS};SERVER={127.0.0.1};PORT={1433};"},
  };
  ServerLogin l;
  l.integrated = false;
  l.user = "u";
  l.password = "p";
  for (const Case& c : cases) {
    l.server = c.server;
    std::string text;
    ASSERT_TRUE(OdbcConnectionString(l, "master", &text).ok()) << c.server;
    EXPECT_EQ(text, std::string(c.start) + "DATABASE={master};TDS_Version={7.4};ClientCharset={UTF-8};UID={u};PWD={p};")
        << c.server;
  }
}

TEST(OdbcConnectionStringTest, EveryValueIsBracedAndEnded) {
  ServerLogin l;
  l.server = "db.example;x=1";
  l.integrated = true;
  std::string text;
  ASSERT_TRUE(OdbcConnectionString(l, "Recovered_a;b}c", &text).ok());
  EXPECT_EQ(text,
            "DRIVER={FreeTDS};SERVER={db.example;x=1};PORT={1433};DATABASE={Recovered_a;b}c};TDS_Version={7.4};"
            "ClientCharset={UTF-8};Trusted_Connection={Yes};");
  l.server = "host\\SQLEXPRESS";
  l.integrated = false;
  l.user = "u}";
  l.password = "{p}";
  ASSERT_TRUE(OdbcConnectionString(l, "master", &text).ok());
  EXPECT_EQ(text,
            "DRIVER={FreeTDS};SERVER={host\\SQLEXPRESS};DATABASE={master};TDS_Version={7.4};"
            "ClientCharset={UTF-8};UID={u}};PWD={{p}};");
  // The one sequence the driver cannot take inside braces.
  Status s = OdbcConnectionString(l, "a};DATABASE={x", &text);
  EXPECT_FALSE(s.ok());
  EXPECT_TRUE(text.empty());
  EXPECT_NE(s.message().find("DATABASE"), std::string::npos);
}

// Names and literals are quoted on their UTF-8 bytes; a malformed sequence that the
// conversion read as "]" or "'" would undo that quoting on the wire.
TEST(OdbcTextTest, OnlyWellFormedUtf8StandsForItsCharacter) {
  struct Case {
    const char* utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"a]b'c", u"a]b'c"},
      {"\xC3\xBC\xD0\x96\xE4\xB8\xAD", u"\u00FC\u0416\u4E2D"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xC1\x9D", u"\uFFFD\uFFFD"},              // overlong "]"
      {"\xC0\xA7", u"\uFFFD\uFFFD"},              // overlong "'"
      {"\xE0\x80\x9D", u"\uFFFD\uFFFD\uFFFD"},    // overlong "]" in three bytes
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},    // a surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\x80x", u"\uFFFDx"},                      // a continuation byte alone
      {"\xC3x", u"\uFFFDx"},                      // a lead byte without its continuation
      {"x\xE2\x82", u"x\uFFFD\uFFFD"},            // cut by the end of the text
      {"\xFF\xFE", u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16Of(c.utf8), c.utf16) << c.utf8;
}

TEST(OdbcEscapeTest, FindsEscapesOutsideLiteralsNamesAndComments) {
  struct Case {
    const char* sql;
    bool escape;
  };
  const Case cases[] = {
      {"insert into t values ({d '2020-01-01'})", true},
      {"select {fn ucase('a')}", true},
      {"insert into t values ('{d ''2020''}')", false},
      {"insert into [a{b] values (1)", false},
      {"insert into \"a{b\" values (1)", false},
      {"select 1 -- {d 'x'}\nselect 2", false},
      {"select 1 /* {d 'x'} */", false},
      {"select 'it''s' + {fn ucase('a')}", true},
      {"select 1 -- unterminated comment {", false},
      {"select '{", false},
      // "]]" is a bracket of the name: what follows it is still the name.
      {"insert into [a]]{b] values (1)", false},
      {"insert into [a]]] values ({d '2020-01-01'})", true},
      {"insert into [a]]'b] values ({d '2020-01-01'})", true},
      {"insert into [a]]--b] values ({d '2020-01-01'})", true},
      {"insert into [a]]/*b] values ({d '2020-01-01'})", true},
      {"insert into [a]]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasEscapeSequence(c.sql), c.escape) << c.sql;
}

TEST_F(OdbcTest, LoginCarriesUserDecodedPasswordAndTheDatabaseLiterally) {
  auto c = Connect("Recovered_a;b}c");
  ASSERT_TRUE(c && c->IsOpen());
  std::vector<fixture::TdsLogin> logins = server.logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].user, "sa");
  EXPECT_EQ(logins[0].password, "p@ss;w}rd=é");
  EXPECT_EQ(logins[0].database, "Recovered_a;b}c");
  EXPECT_FALSE(logins[0].integrated);
  EXPECT_EQ(logins[0].tdsVersion, 0x74000004u);
}

TEST_F(OdbcTest, IntegratedLoginWithoutATicketSaysSoAfterTheDriversMessage) {
  const char* saved = std::getenv("KRB5CCNAME");
  const std::optional<std::string> savedCache = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("KRB5CCNAME", "FILE:/nonexistent/kerberos-cache", 1);
  if (FindKerberosTicket() == KerberosTicket::kUnknown) {
    if (savedCache) ::setenv("KRB5CCNAME", savedCache->c_str(), 1);
    GTEST_SKIP() << "no GSS-API library (libgssapi_krb5.so.2) on this machine";
  }
  ServerLogin l = LoginTo(server.port());
  l.integrated = true;
  std::unique_ptr<OdbcConnection> c;
  Status s = OdbcConnection::Open(l, "master", &c);
  if (savedCache)
    ::setenv("KRB5CCNAME", savedCache->c_str(), 1);
  else
    ::unsetenv("KRB5CCNAME");
  // The driver refuses before or at the login, and says only that it failed.
  ASSERT_FALSE(s.ok());
  EXPECT_FALSE(c);
  ASSERT_GE(s.diagnostics().size(), 2u) << Messages(s);
  EXPECT_NE(s.diagnostics().front().message.find("[FreeTDS]"), std::string::npos) << s.message();
  EXPECT_EQ(s.diagnostics().back().message, kNoKerberosTicket);
  EXPECT_TRUE(LacksKerberosTicket(s));
  for (const fixture::TdsLogin& login : server.logins()) {
    EXPECT_TRUE(login.integrated);
    EXPECT_TRUE(login.password.empty());
  }
}

TEST_F(OdbcTest, RefusedLoginGivesTheServersText) {
  server.RefuseLogins(18456, "Login failed for user 'sa'.");
  std::unique_ptr<OdbcConnection> c;
  Status s = OdbcConnection::Open(LoginTo(server.port()), "master", &c);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(Messages(s).find("Login failed for user 'sa'."), std::string::npos) << Messages(s);
}

TEST(OdbcClosedPortTest, GivesTheDriversMessage) {
  // A port that was free a moment ago and has no listener now.
  const uint16_t port = FreedPort();
  ASSERT_NE(port, 0);
  std::unique_ptr<OdbcConnection> c;
  Status s = OdbcConnection::Open(LoginTo(port), "master", &c);
  ASSERT_FALSE(s.ok());
  ASSERT_FALSE(s.diagnostics().empty());
  // FreeTDS 1.3 says 08S01 with its own text.
  EXPECT_FALSE(s.diagnostics().front().sqlState.empty());
  EXPECT_EQ(s.diagnostics().front().message.rfind("[FreeTDS]", 0), 0u) << Messages(s);
}

// Where no server answered (nothing listens at the port, a host with no address), the
// integrated login is not told about a Kerberos ticket: the ticket did not stop it.
TEST_F(OdbcTest, IntegratedLoginWhereNoServerAnswersGetsNoTicketHint) {
  const uint16_t freed = FreedPort();
  ASSERT_NE(freed, 0);
  const std::string closedPort = std::to_string(freed);
  for (const std::string& address : {"127.0.0.1," + closedPort, std::string("no-such-host.invalid,1433")}) {
    SCOPED_TRACE(address);
    ServerLogin l = LoginTo(server.port());
    l.server = address;
    l.integrated = true;
    std::unique_ptr<OdbcConnection> c;
    Status s = OdbcConnection::Open(l, "master", &c);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(NoServerAnswered(s)) << Messages(s);
    EXPECT_FALSE(LacksKerberosTicket(s)) << Messages(s);
    for (const Diagnostic& d : s.diagnostics()) EXPECT_NE(d.message, kNoKerberosTicket);
  }
}

// A login waiting for a server that took the connection and says nothing (its login
// timeout 15 s) is abandoned within a moment of the stop.
TEST_F(OdbcTest, AStopAbandonsALoginThatWaitsForTheServer) {
  uint16_t port = 0;
  const int fd = LoopbackSocket(true, &port);  // connections wait in the backlog, unanswered
  ASSERT_GE(fd, 0);
  ServerLogin l = LoginTo(port);
  const auto start = std::chrono::steady_clock::now();
  l.abandon = [start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(300); };
  std::unique_ptr<OdbcConnection> c;
  Status s = OdbcConnection::Open(l, "master", &c);
  const auto waited = std::chrono::steady_clock::now() - start;
  ::close(fd);
  EXPECT_FALSE(c);
  EXPECT_TRUE(LoginAbandoned(s)) << Messages(s);
  EXPECT_LT(waited, std::chrono::seconds(2));
}

TEST_F(OdbcTest, ParametersArriveAsUnicodeAndWhole) {
  auto c = Connect();
  ASSERT_TRUE(c);
  std::string longText = Utf16(std::u16string(5000, u'x'));
  std::string image(9000, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7);
  std::vector<SqlParam> params = {
      {"a", SqlParamType::kLongVarWChar, Utf16(u"héllo"), false},
      {"b", SqlParamType::kLongVarChar, Utf16(u"Привет"), false},  // a code page 1251 column
      {"c", SqlParamType::kLongVarWChar, longText, false},
      {"d", SqlParamType::kLongVarBinary, image, false},
      {"e", SqlParamType::kLongVarWChar, "", true},
      {"f", SqlParamType::kVarBinary, "", true},
      {"g", SqlParamType::kVarBinary, std::string("\x00\x01\xFF", 3), false},
  };
  const std::string sql = "insert into [dbo].[T] values (?,?,?,?,?,?,?)";
  for (int run = 0; run < 3; ++run) ASSERT_TRUE(c->ExecutePrepared(sql, params).ok());
  std::vector<TdsRequest> sent = Sent(server, "insert");
  ASSERT_EQ(sent.size(), 3u);
  // Sent with its text, then prepared as it repeats, then executed again by its handle.
  EXPECT_EQ(sent[0].procId, 10);
  EXPECT_EQ(sent[1].procId, 13);
  EXPECT_EQ(sent[2].procName, "sp_execute");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(sent[i].text, "insert into [dbo].[T] values (@P1,@P2,@P3,@P4,@P5,@P6,@P7)");
  for (const TdsRequest& q : sent) {
    ASSERT_GE(q.params.size(), 7u);
    std::vector<TdsParam> v(q.params.end() - 7, q.params.end());
    EXPECT_EQ(v[0].type, 0xE7);
    EXPECT_EQ(v[0].bytes, Utf16(u"héllo"));
    EXPECT_EQ(v[0].collation.size(), 5u);
    EXPECT_EQ(v[1].type, 0xE7);  // sent as Unicode, never as the connection's code page
    EXPECT_EQ(v[1].bytes, Utf16(u"Привет"));
    EXPECT_EQ(v[2].bytes.size(), 10000u);
    EXPECT_EQ(v[2].bytes, longText);
    EXPECT_EQ(v[3].bytes, image);
    EXPECT_TRUE(v[4].isNull);
    EXPECT_TRUE(v[5].isNull);
    EXPECT_EQ(v[6].bytes, std::string("\x00\x01\xFF", 3));
    EXPECT_EQ(v[6].type, 0xA5);
  }
  EXPECT_EQ(sent[2].params.front().bytes, std::string("\x01\x00\x00\x00", 4));  // the handle given back
}

// A value with NULs inside reaches the server whole, as a parameter, and as a literal
// in the form the value conversions write it (the driver ends a text at a raw NUL).
TEST_F(OdbcTest, ValuesWithNulsArriveWhole) {
  auto c = Connect();
  ASSERT_TRUE(c);
  const std::string value = "CONVERT(nvarchar(max),N'ab')+NCHAR(0)+N'" + std::string(5000, 'x') + "'";
  ASSERT_TRUE(c->Execute("insert into [dbo].[Lit] values (" + value + ")").ok());
  ASSERT_TRUE(c->ExecutePrepared("insert into [dbo].[Par] values (?)",
                                 {{"v", SqlParamType::kLongVarWChar, Utf16(std::u16string(u"ab\0cd", 5)), false}})
                  .ok());
  std::vector<TdsRequest> literal, bound;
  for (const TdsRequest& q : server.requests()) {
    if (q.text.find("[Lit]") != std::string::npos) literal.push_back(q);
    if (q.text.find("[Par]") != std::string::npos) bound.push_back(q);
  }
  ASSERT_EQ(literal.size(), 1u);
  EXPECT_EQ(literal[0].text, "insert into [dbo].[Lit] values (" + value + ")");
  ASSERT_EQ(bound.size(), 1u);
  ASSERT_FALSE(bound[0].params.empty());
  EXPECT_EQ(bound[0].params.back().bytes, Utf16(std::u16string(u"ab\0cd", 5)));
}

// What each request was, in a word: "direct" (sp_executesql), "prepexec", "execute",
// "unprepare", "batch".
std::string RequestWord(const TdsRequest& q) {
  if (q.kind == TdsRequest::Kind::kBatch) return "batch";
  if (q.kind == TdsRequest::Kind::kAttention) return "attention";
  if (q.procId == 10 || q.procName == "sp_executesql") return "direct";
  if (q.procId == 13 || q.procName == "sp_prepexec") return "prepexec";
  if (q.procId == 12 || q.procName == "sp_execute") return "execute";
  if (q.procId == 15 || q.procName == "sp_unprepare") return "unprepare";
  return "rpc " + std::to_string(q.procId) + q.procName;
}

TEST_F(OdbcTest, ValuesAtTheShortTypesLimitsArriveWhole) {
  // The driver cuts a short type's value at 4,000 characters or 8,000 bytes: one past
  // goes as a long type. Each value goes directly, then prepared, then executed.
  auto c = Connect();
  ASSERT_TRUE(c);
  std::vector<SqlParam> params = {
      {"a", SqlParamType::kLongVarWChar, Utf16(std::u16string(4000, u'a')), false},
      {"b", SqlParamType::kLongVarWChar, Utf16(std::u16string(4001, u'b')), false},
      {"c", SqlParamType::kLongVarBinary, std::string(8000, 'c'), false},
      {"d", SqlParamType::kLongVarBinary, std::string(8001, 'd'), false},
  };
  for (int run = 0; run < 3; ++run) ASSERT_TRUE(c->ExecutePrepared("insert into [t] values (?,?,?,?)", params).ok());
  std::vector<TdsRequest> sent = Sent(server, "insert");
  ASSERT_EQ(sent.size(), 3u);
  for (const TdsRequest& q : sent) {
    ASSERT_GE(q.params.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(q.params[q.params.size() - 4 + i].bytes, params[i].bytes) << i;
  }
}

TEST(OdbcRequestsTest, OnlyATextThatRepeatsIsPrepared) {
  // Each letter a statement with a parameter, its text differing by the letter; "+" a
  // statement without parameters in between (as IDENTITY_INSERT ON/OFF go).
  struct Case {
    const char* statements;
    std::vector<std::string> requests;
  };
  const Case cases[] = {
      {"abcd", {"direct", "direct", "direct", "direct"}},
      {"aaa", {"direct", "prepexec", "execute"}},
      {"a+a+a+", {"direct", "batch", "prepexec", "batch", "execute", "batch"}},
      {"aabaa", {"direct", "prepexec", "direct", "execute", "execute"}},
      // Another text that repeats takes the prepared handle's place.
      {"aabbb", {"direct", "prepexec", "direct", "unprepare", "prepexec", "execute"}},
  };
  for (const Case& k : cases) {
    TdsResponder r;
    ASSERT_TRUE(r.Start());
    std::unique_ptr<OdbcConnection> c;
    ASSERT_TRUE(OdbcConnection::Open(LoginTo(r.port()), "master", &c).ok());
    for (const char* s = k.statements; *s != '\0'; ++s) {
      if (*s == '+') {
        ASSERT_TRUE(c->Execute("set identity_insert [t] on").ok());
        continue;
      }
      std::vector<SqlParam> params = {{"v", SqlParamType::kLongVarWChar, Utf16(u"v"), false}};
      ASSERT_TRUE(c->ExecutePrepared(std::string("insert into [t] values ('") + *s + "', ?)", params).ok());
    }
    std::vector<std::string> got;
    for (const TdsRequest& q : Sent(r, "identity_insert")) got.push_back(RequestWord(q));
    EXPECT_EQ(got, k.requests) << k.statements;
    // Every row's text and value reached the server in its one request.
    for (const TdsRequest& q : Sent(r, "identity_insert")) {
      if (RequestWord(q) == "batch" || RequestWord(q) == "unprepare") continue;
      ASSERT_FALSE(q.params.empty());
      EXPECT_EQ(q.params.back().bytes, Utf16(u"v"));
    }
  }
}

TEST(TdsCountingTest, CountsRequestsAndRowsWithoutKeepingThem) {
  TdsResponder server;
  server.SetCountOnly(true);
  ASSERT_TRUE(server.Start());
  std::unique_ptr<OdbcConnection> c;
  ASSERT_TRUE(OdbcConnection::Open(LoginTo(server.port()), "master", &c).ok());
  std::vector<SqlParam> params = {{"v", SqlParamType::kLongVarWChar, Utf16(u"v"), false}};
  // direct, direct, prepexec, execute, execute, direct, unprepare + prepexec: 8 requests, 7 rows;
  // closing unprepares the last handle.
  for (const char* t : {"1", "2", "2", "2", "2", "3", "3"})
    ASSERT_TRUE(c->ExecutePrepared(std::string("insert into [t] values (") + t + ", ?)", params).ok());
  ASSERT_TRUE(c->Execute("set identity_insert [t] on").ok());
  ASSERT_TRUE(c->Execute("insert into [t] values (4, 'a');insert into [t] values (5, 'b')").ok());
  std::string value;
  bool isNull = false;
  ASSERT_TRUE(c->QueryText("select 1", &value, &isNull).ok());
  EXPECT_TRUE(isNull);  // no rule answers in this mode
  c->Close();
  server.Stop();
  fixture::TdsCounts n = server.counts();
  EXPECT_EQ(n.rows, 9u);
  EXPECT_EQ(n.executeSql, 3u);
  EXPECT_EQ(n.prepExec, 2u);
  EXPECT_EQ(n.execute, 2u);
  EXPECT_EQ(n.unprepare, 2u);
  EXPECT_EQ(n.batches, 3u);  // two statements and a query
  EXPECT_EQ(n.requests, 12u);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(OdbcTest, EscapeSequencesReachTheServerVerbatim) {
  auto c = Connect();
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->Execute("insert into t values ({d '2020-01-01'}, N'é')").ok());
  std::vector<TdsRequest> sent = Sent(server, "insert");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, "insert into t values ({d '2020-01-01'}, N'é')");
  // A statement without an escape stays a plain batch.
  ASSERT_TRUE(c->Execute("insert into t values ('{d ''x''}')").ok());
  sent = Sent(server, "insert");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].kind, TdsRequest::Kind::kBatch);
  EXPECT_EQ(sent[1].text, "insert into t values ('{d ''x''}')");
  // Nor does one whose brace is inside a bracketed name holding "]]".
  ASSERT_TRUE(c->Execute("create table [a]]{b] (x int)").ok());
  sent = Sent(server, "create table");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].kind, TdsRequest::Kind::kBatch);
  EXPECT_EQ(sent[1].text, "create table [a]]{b] (x int)");
}

TEST_F(OdbcTest, QueryTextReadsOneValueOrNull) {
  server.AddRule({"InstanceDefaultDataPath", 0, {}, {}, true, std::string("/var/opt/mssql/data/")});
  server.AddRule({"nothing", 0, {}, {}, true, std::nullopt});
  const std::string longValue = std::string(2500, 'a') + "é" + std::string(1000, 'b');  // read in several pieces
  server.AddRule({"long", 0, {}, {}, true, longValue});
  auto c = Connect();
  ASSERT_TRUE(c);
  std::string value;
  bool isNull = true;
  ASSERT_TRUE(c->QueryText("select SERVERPROPERTY('InstanceDefaultDataPath')", &value, &isNull).ok());
  EXPECT_FALSE(isNull);
  EXPECT_EQ(value, "/var/opt/mssql/data/");
  ASSERT_TRUE(c->QueryText("select nothing", &value, &isNull).ok());
  EXPECT_TRUE(isNull);
  ASSERT_TRUE(c->QueryText("select long", &value, &isNull).ok());
  EXPECT_FALSE(isNull);
  EXPECT_EQ(value, longValue);
  // The connection is ready for the next statement.
  EXPECT_TRUE(c->Execute("select 1").ok());
}

// Statement texts, values read back and the server's messages keep every character,
// whatever the process's locale: Latin-1 letters, Cyrillic, CJK and one outside the BMP.
class OdbcLocaleTest : public OdbcTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    for (const char* name : {"LANG", "LC_ALL", "LC_CTYPE"}) {
      const char* v = std::getenv(name);
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // Both the environment (read by the driver and the driver manager) and the C locale.
    ::setenv("LANG", GetParam(), 1);
    ::setenv("LC_ALL", GetParam(), 1);
    ::setenv("LC_CTYPE", GetParam(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "locale " << GetParam() << " is not installed";
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), GetParam());
    OdbcTest::SetUp();
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    std::setlocale(LC_ALL, "C");
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_P(OdbcLocaleTest, EveryCharacterOfAStatementReachesTheServer) {
  const std::string database = "Récupéré_База_数据_\U0001F600";
  const std::string table = "[dbo].[Shüppers_Таблица_表_\U0001F600]";
  const std::string column = "[Nämé_Имя_名_\U0001F600]";
  const std::string literal = "N'München_Москва_東京_\U0001F600'";
  server.AddRule({"select N'probe'", 0, {}, {}, true, std::string("Zürich_Жж_値_\U0001F600")});
  server.AddRule({"drop table", 0, 2714, "Objet « Shüppers_Ж_表_\U0001F600 » introuvable.", false, {}});
  auto c = Connect(database);
  ASSERT_TRUE(c);
  ASSERT_EQ(server.logins().size(), 1u);
  EXPECT_EQ(server.logins()[0].database, database);

  const std::vector<std::string> direct = {
      "create database [" + database + "]",
      "create table " + table + " (" + column + " nvarchar(40), [n] int)",
      "create view [dbo].[Вид_\U0001F600] as select " + literal + " as " + column + " -- ç\n",
  };
  for (const std::string& sql : direct) ASSERT_TRUE(c->Execute(sql).ok()) << sql;
  const std::string insert = "insert into " + table + " (" + column + ", [n]) values (" + literal + ", ?)";
  const std::vector<SqlParam> params = {{"n", SqlParamType::kLongVarWChar, Utf16(u"Ωmega"), false}};
  ASSERT_TRUE(c->ExecutePrepared(insert, params).ok());

  std::vector<std::string> texts;
  for (const TdsRequest& q : server.requests())
    if (!q.text.empty()) texts.push_back(q.text);
  for (const std::string& sql : direct) EXPECT_THAT(texts, ::testing::Contains(sql));
  EXPECT_THAT(texts,
              ::testing::Contains("insert into " + table + " (" + column + ", [n]) values (" + literal + ", @P1)"));

  std::string value;
  bool isNull = true;
  ASSERT_TRUE(c->QueryText("select N'probe'", &value, &isNull).ok());
  EXPECT_FALSE(isNull);
  EXPECT_EQ(value, "Zürich_Жж_値_\U0001F600");

  Status refused = c->Execute("drop table " + table);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.diagnostics().front().message.find("Objet « Shüppers_Ж_表_\U0001F600 » introuvable."),
            std::string::npos)
      << refused.diagnostics().front().message;
}

INSTANTIATE_TEST_SUITE_P(Locales, OdbcLocaleTest, ::testing::Values("C", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char*>& locale) {
                           return std::string(locale.param) == "C" ? std::string("PosixC") : std::string("CUtf8");
                         });

TEST(OdbcCancelTest, SendsAttentionAndEndsTheStatement) {
  // A direct statement, and one prepared because its text came again.
  for (bool prepared : {false, true}) {
    TdsResponder server;
    ASSERT_TRUE(server.Start());
    std::unique_ptr<OdbcConnection> c;
    ASSERT_TRUE(OdbcConnection::Open(LoginTo(server.port()), "master", &c).ok());
    const std::string sql = "waitfor delay '00:00:20'";
    const std::vector<SqlParam> params = {{"v", SqlParamType::kLongVarWChar, Utf16(u"v"), false}};
    if (prepared) {
      ASSERT_TRUE(c->ExecutePrepared(sql, params).ok());
    }
    size_t before = server.requests().size();
    server.AddRule({"waitfor", 20000, {}, {}, false, {}});
    auto start = std::chrono::steady_clock::now();
    std::thread stopper([&] {
      server.WaitForRequests(before + 1, std::chrono::seconds(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      c->Cancel();
    });
    Status s = prepared ? c->ExecutePrepared(sql, params) : c->Execute(sql);
    stopper.join();
    EXPECT_FALSE(s.ok()) << prepared;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << prepared;
    EXPECT_GE(server.attentions(), 1) << prepared;
    // The connection stays usable.
    EXPECT_TRUE(c->Execute("select 2").ok()) << prepared;
  }
}

}  // namespace
}  // namespace mq
