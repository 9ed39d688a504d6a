// The process's own internet sockets, as /proc/self/fd lists them: how the connection
// finds the socket its driver opened (the driver does not give it away), so that a
// stopped save can cut it when the server no longer answers.
//
// A socket is known by its inode as well as its number: a number closed meanwhile may
// be given to the next socket opened. A socket this process accepted (a server running
// in the same process, as the tests' loopback server does) is never the driver's: its
// local port is one the process listens on, and the system never picks a port bound
// by a listener as a connecting socket's own.
#pragma once

#include <vector>

namespace mq {

struct ProcessSocket {
  int fd = -1;
  unsigned long inode = 0;
  int localPort = -1;
  int peerPort = -1;  // -1: not connected
  bool listening = false;
};

// The process's IPv4 and IPv6 sockets (TCP and UDP), in the order of their numbers.
std::vector<ProcessSocket> ProcessSockets();

// The socket a connect opened, from the process's sockets before and after it: a
// connected one not there before and not accepted by this process; when more than one
// remain, the one whose peer is port (0: not known). -1 when not exactly one is left.
int OpenedSocket(const std::vector<ProcessSocket>& before, const std::vector<ProcessSocket>& after, int port);

// The inode of socket fd, 0 when fd is not a socket.
unsigned long SocketInode(int fd);

}  // namespace mq
