// A SQL Server Browser on a loopback UDP port: each request it receives is kept, and
// answered with a fixed datagram, or not at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mq::fixture {

// An SVR_RESP datagram carrying text.
std::string BrowserAnswer(const std::string& text);

// A loopback UDP port with nothing bound to it a moment ago: a datagram sent there gets
// an ICMP port unreachable.
uint16_t FreeUdpPort();

class BrowserResponder {
 public:
  // answer empty: the responder keeps silent.
  explicit BrowserResponder(std::string answer);
  ~BrowserResponder();
  BrowserResponder(const BrowserResponder&) = delete;
  BrowserResponder& operator=(const BrowserResponder&) = delete;

  bool Start();
  uint16_t port() const { return port_; }
  std::vector<std::string> requests() const;

 private:
  void Serve();
  std::string answer_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace mq::fixture
