// Finding the socket a connect opened among the process's own, a server in the same
// process included.
#include "platform/process_sockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace mq {
namespace {

TEST(OpenedSocketTest, IsTheNewConnectedSocketThatThisProcessDidNotAccept) {
  // Sockets: {fd, inode, local port, peer port, listening}.
  const ProcessSocket listener{3, 100, 1433, -1, true};
  const ProcessSocket older{4, 101, 40000, 5000, false};
  struct Case {
    const char* name;
    std::vector<ProcessSocket> before, after;
    int port;
    int opened;
  };
  const Case cases[] = {
      {"the only new one", {older}, {older, {5, 200, 40001, 1433, false}}, 1433, 5},
      {"the port not known", {older}, {older, {5, 200, 40001, 1433, false}}, 0, 5},
      // A server in this process accepted the other end of the same connection.
      {"beside the end this process accepted",
       {listener},
       {listener, {5, 200, 40001, 1433, false}, {6, 201, 1433, 40001, false}},
       0,
       5},
      {"its number closed and given again", {listener, older}, {listener, {4, 200, 40001, 1433, false}}, 1433, 4},
      {"the accepted end alone is new",
       {listener, {5, 200, 40001, 1433, false}},
       {listener, {5, 200, 40001, 1433, false}, {6, 201, 1433, 40001, false}},
       1433,
       -1},
      {"two new ones, told by the port asked for",
       {},
       {{5, 200, 40001, 1433, false}, {6, 201, 40002, 5000, false}},
       1433,
       5},
      {"two new ones, the port not known", {}, {{5, 200, 40001, 1433, false}, {6, 201, 40002, 5000, false}}, 0, -1},
      {"an unconnected one is not", {}, {{5, 200, 40001, -1, false}}, 0, -1},
      {"nothing new", {older}, {older}, 5000, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenedSocket(c.before, c.after, c.port), c.opened);
  }
}

// A connection to a listener of this process: both of its ends are new, and the
// connecting one is found, with the port asked for or without.
TEST(OpenedSocketTest, FindsTheConnectingEndOfALoopbackConnectionToThisProcess) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
  const std::vector<ProcessSocket> before = ProcessSockets();
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(client, 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const int accepted = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  const std::vector<ProcessSocket> after = ProcessSockets();
  EXPECT_EQ(OpenedSocket(before, after, ntohs(a.sin_port)), client);
  EXPECT_EQ(OpenedSocket(before, after, 0), client);
  EXPECT_NE(SocketInode(client), 0u);
  EXPECT_NE(SocketInode(client), SocketInode(accepted));
  EXPECT_EQ(SocketInode(-1), 0u);
  auto seen = std::find_if(after.begin(), after.end(), [&](const ProcessSocket& s) { return s.fd == listener; });
  ASSERT_NE(seen, after.end());
  EXPECT_TRUE(seen->listening);
  EXPECT_EQ(seen->peerPort, -1);
  for (int fd : {accepted, client, listener}) ::close(fd);
}

}  // namespace
}  // namespace mq
