/*
 * Snapshots the process's internet sockets and compares two snapshots to pick out the one a
 * connect added. A caller takes ProcessSockets() before and after the connect and hands both lists
 * to OpenedSocket(), which makes no system calls itself. Inodes tie the two lists together, and 0
 * stands for no inode throughout.
 */
#include "platform/process_sockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace mq {

namespace {

// The port of an IPv4 or IPv6 address, -1 for any other.
int PortOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&a)->sin6_port);
  return -1;
}

}  // namespace

unsigned long SocketInode(int fd) {
  struct stat st {};
  // A failing fstat, as on a closed descriptor, gives 0 just as a file or pipe does.
  return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) ? static_cast<unsigned long>(st.st_ino) : 0;
}

std::vector<ProcessSocket> ProcessSockets() {
  std::vector<ProcessSocket> out;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return out;
  while (const dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    const long number = std::strtol(e->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor opendir itself holds for this
    // listing.
    if (end == e->d_name || *end != '\0' || number == ::dirfd(dir)) continue;
    ProcessSocket s;
    s.fd = static_cast<int>(number);
    s.inode = SocketInode(s.fd);
    if (s.inode == 0) continue;
    sockaddr_storage local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    if (::getsockname(s.fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
    s.localPort = PortOf(local);
    // Drops sockets of other families, such as Unix domain ones.
    if (s.localPort < 0) continue;
    // Fails on an unconnected socket, so peerPort keeps its -1.
    if (::getpeername(s.fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) s.peerPort = PortOf(peer);
    int accepting = 0;
    socklen_t flagLength = sizeof accepting;
    s.listening = ::getsockopt(s.fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &flagLength) == 0 && accepting != 0;
    out.push_back(s);
  }
  ::closedir(dir);
  // readdir promises no order.
  std::sort(out.begin(), out.end(), [](const ProcessSocket& a, const ProcessSocket& b) { return a.fd < b.fd; });
  return out;
}

int OpenedSocket(const std::vector<ProcessSocket>& before, const std::vector<ProcessSocket>& after, int port) {
  std::set<unsigned long> known;
  for (const ProcessSocket& s : before) known.insert(s.inode);
  // Gathered in full first, since an accepted socket may have a lower number than its listener.
  std::set<int> listened;
  for (const ProcessSocket& s : after)
    if (s.listening) listened.insert(s.localPort);
  std::vector<const ProcessSocket*> opened;
  // With a listener on 1433, new sockets 5 (40001 to 1433) and 6 (1433 to 40001) leave only 5.
  for (const ProcessSocket& s : after)
    if (s.peerPort >= 0 && !s.listening && !known.count(s.inode) && !listened.count(s.localPort))
      opened.push_back(&s);
  // A sole candidate is kept whatever its peer port; port only breaks ties.
  if (opened.size() > 1 && port > 0)
    std::erase_if(opened, [&](const ProcessSocket* s) { return s->peerPort != port; });
  return opened.size() == 1 ? opened[0]->fd : -1;
}

}  // namespace mq
