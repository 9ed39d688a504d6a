/*
 * Answers UDP requests on loopback for tests. Start binds a free port and runs Serve on a thread,
 * which stores each datagram and sends the fixed answer to its sender. The request list is shared
 * with callers under a mutex, and the stop flag is atomic. The destructor raises the flag, joins
 * the thread and only then closes the socket, so Serve never polls a closed descriptor.
 */
#include "tests/support/browser_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mq::fixture {
namespace {

// A UDP socket bound to a free loopback port; -1 when none could be made.
int BoundLoopbackSocket(uint16_t* port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The address asks for port 0, so the system picks a free one and getsockname tells which.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

std::string BrowserAnswer(const std::string& text) {
  std::string out(1, '\x05');
  // The length goes low byte first: 300 characters give 2C 01.
  out.push_back(static_cast<char>(text.size() & 0xFF));
  out.push_back(static_cast<char>(text.size() >> 8));
  return out + text;
}

uint16_t FreeUdpPort() {
  uint16_t port = 0;
  int fd = BoundLoopbackSocket(&port);
  if (fd >= 0) ::close(fd);
  return port;
}

BrowserResponder::BrowserResponder(std::string answer) : answer_(std::move(answer)) {}

BrowserResponder::~BrowserResponder() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

bool BrowserResponder::Start() {
  fd_ = BoundLoopbackSocket(&port_);
  if (fd_ < 0) return false;
  thread_ = std::thread([this] { Serve(); });
  return true;
}

std::vector<std::string> BrowserResponder::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void BrowserResponder::Serve() {
  char buffer[2048];
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    // The 50 ms timeout bounds how long the destructor waits for the loop to notice the stop flag.
    if (::poll(&p, 1, 50) <= 0) continue;
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.emplace_back(buffer, static_cast<size_t>(n));
    }
    if (!answer_.empty())
      ::sendto(fd_, answer_.data(), answer_.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  }
}

}  // namespace mq::fixture
