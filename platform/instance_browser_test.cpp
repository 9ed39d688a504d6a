// The instance's port from a SQL Server Browser on a loopback UDP port.
#include "platform/instance_browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "platform/odbc_connection.h"
#include "tests/support/browser_responder.h"
#include "tests/support/tds_responder.h"

namespace mq {
namespace {

using fixture::BrowserAnswer;
using fixture::BrowserResponder;

std::string Messages(const Status& s) {
  std::string out = s.message();
  for (const Diagnostic& d : s.diagnostics()) out += "\n" + d.message;
  return out;
}

TEST(BrowserAnswerPortTest, FindsTheInstancesTcpPort) {
  struct Case {
    std::string answer;
    const char* port;
    bool listed;
  };
  const std::string one = "ServerName;DB1;InstanceName;SQLEXPRESS;IsClustered;No;Version;15.0.2000.5;tcp;50123;;";
  const Case cases[] = {
      {BrowserAnswer(one), "50123", true},
      // Names are compared without case; the pairs end without ";;" as well.
      {BrowserAnswer("ServerName;DB1;InstanceName;sqlexpress;tcp;1500"), "1500", true},
      // Another instance's port is not this one's, whichever comes first.
      {BrowserAnswer("ServerName;DB1;InstanceName;OTHER;tcp;1600;;" + one), "50123", true},
      {BrowserAnswer(one + "ServerName;DB1;InstanceName;OTHER;tcp;1600;;"), "50123", true},
      {BrowserAnswer("ServerName;DB1;InstanceName;OTHER;tcp;1600;;"), "", false},
      {BrowserAnswer(""), "", false},
      // Listed, but no TCP port, or none a port can be.
      {BrowserAnswer("ServerName;DB1;InstanceName;SQLEXPRESS;np;\\\\DB1\\pipe\\sql\\query;;"), "", true},
      {BrowserAnswer("ServerName;DB1;InstanceName;SQLEXPRESS;tcp;0;;"), "", true},
      {BrowserAnswer("ServerName;DB1;InstanceName;SQLEXPRESS;tcp;65536;;"), "", true},
      {BrowserAnswer("ServerName;DB1;InstanceName;SQLEXPRESS;tcp;14x;;"), "", true},
      // The length bounds the text: a port past it is not read.
      {BrowserAnswer("InstanceName;SQLEXPRESS;;").substr(0, 3) + "InstanceName;SQLEXPRESS;;tcp;1;;", "", true},
      // Not an SVR_RESP, or too short to be one.
      {"\x04" + one, "", false},
      {"\x05\x01", "", false},
  };
  for (const Case& c : cases) {
    bool listed = true;
    EXPECT_EQ(BrowserAnswerPort(c.answer, "SQLEXPRESS", &listed), c.port) << c.answer;
    EXPECT_EQ(listed, c.listed) << c.answer;
  }
}

TEST(AskInstancePortTest, EndsInBoundedTimeWithWhatToDo) {
  struct Case {
    const char* name;
    std::optional<std::string> answer;  // nullopt: nothing listens on the port
    const char* port;
    const char* says;
    double atMostSeconds;
  };
  const Case cases[] = {
      {"answers", BrowserAnswer("ServerName;DB1;InstanceName;SQLEXPRESS;tcp;50123;;"), "50123", "", 1},
      {"does not list it", BrowserAnswer("ServerName;DB1;InstanceName;OTHER;tcp;1600;;"), "",
       "The SQL Server Browser at 127.0.0.1 does not list the instance SQLEXPRESS. Check the instance's name, or give "
       "the instance's TCP port as 127.0.0.1,PORT.",
       1},
      {"lists it without TCP", BrowserAnswer("ServerName;DB1;InstanceName;SQLEXPRESS;np;\\\\DB1\\pipe;;"), "",
       "lists the instance SQLEXPRESS without a TCP port. Enable TCP/IP for the instance, or give the instance's TCP "
       "port as 127.0.0.1,PORT.",
       1},
      {"silent", std::string(), "", "No SQL Server Browser answered at 127.0.0.1 (UDP port ", 5},
      {"nothing listening", std::nullopt, "", "nothing listens there to give the port of the instance SQLEXPRESS", 1},
  };
  for (const Case& c : cases) {
    std::optional<BrowserResponder> browser;
    uint16_t browserPort = fixture::FreeUdpPort();
    if (c.answer) {
      browser.emplace(*c.answer);
      ASSERT_TRUE(browser->Start());
      browserPort = browser->port();
    }
    const auto start = std::chrono::steady_clock::now();
    std::string port = "stale";
    Status s = AskInstancePort("127.0.0.1", "SQLEXPRESS", browserPort, &port);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(port, c.port) << c.name;
    EXPECT_LE(took.count(), c.atMostSeconds) << c.name;
    if (*c.says == '\0') {
      EXPECT_TRUE(s.ok()) << c.name << ": " << Messages(s);
    } else {
      ASSERT_EQ(s.diagnostics().size(), 1u) << c.name;
      EXPECT_NE(s.diagnostics()[0].message.find(c.says), std::string::npos) << c.name << ": " << Messages(s);
      EXPECT_NE(s.diagnostics()[0].message.find("127.0.0.1,PORT"), std::string::npos) << c.name;
    }
    if (browser) {
      ASSERT_FALSE(browser->requests().empty()) << c.name;
      EXPECT_EQ(browser->requests().front(), std::string("\x04SQLEXPRESS\0", 12)) << c.name;
    }
  }
}

// The driver is given the port the browser named, and never waits for a browser itself.
TEST(AskInstancePortTest, TheConnectionGoesToThePortTheBrowserGives) {
  fixture::TdsResponder server;
  ASSERT_TRUE(server.Start());
  BrowserResponder browser(BrowserAnswer("ServerName;DB1;InstanceName;SQLEXPRESS;IsClustered;No;tcp;" +
                                         std::to_string(server.port()) + ";;"));
  ASSERT_TRUE(browser.Start());
  ServerLogin login = fixture::LoopbackLogin(server.port());
  login.server = "127.0.0.1\\SQLEXPRESS";
  login.browserPort = browser.port();
  std::unique_ptr<OdbcConnection> c;
  Status s = OdbcConnection::Open(login, "master", &c);
  ASSERT_TRUE(s.ok()) << Messages(s);
  EXPECT_TRUE(c && c->IsOpen());
  EXPECT_EQ(server.logins().size(), 1u);

  // No browser: the driver is not run, and the status says what to do.
  c.reset();
  login.browserPort = fixture::FreeUdpPort();
  s = OdbcConnection::Open(login, "master", &c);
  EXPECT_FALSE(c);
  ASSERT_EQ(s.diagnostics().size(), 1u) << Messages(s);
  EXPECT_NE(s.diagnostics()[0].message.find("No SQL Server Browser answered at 127.0.0.1"), std::string::npos);
  EXPECT_EQ(server.logins().size(), 1u);
}

}  // namespace
}  // namespace mq
