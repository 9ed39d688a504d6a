#include "tests/support/tds_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/tds_session.h"

namespace mq::fixture {

TdsResponder::TdsResponder() = default;
TdsResponder::~TdsResponder() { Stop(); }

bool TdsResponder::Start(uint16_t port) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listenFd_ < 0) return false;
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  socklen_t len = sizeof a;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 8) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  port_ = ntohs(a.sin_port);
  running_ = true;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void TdsResponder::Stop() {
  if (!running_.exchange(false) && !acceptThread_.joinable()) return;
  if (acceptThread_.joinable()) acceptThread_.join();
  for (std::thread& t : sessionThreads_)
    if (t.joinable()) t.join();
  sessionThreads_.clear();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
}

void TdsResponder::AcceptLoop() {
  auto quietSince = std::chrono::steady_clock::now();
  while (running_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) {
      if (sessions_.load() != 0) quietSince = std::chrono::steady_clock::now();
      if (idleLimit_.count() > 0 && std::chrono::steady_clock::now() - quietSince > idleLimit_) running_ = false;
      continue;
    }
    int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    quietSince = std::chrono::steady_clock::now();
    ++sessions_;
    sessionThreads_.emplace_back([this, fd] {
      Serve(fd);
      --sessions_;
    });
  }
}

void TdsResponder::Serve(int fd) {
  TdsSession session{*this, fd};
  session.Run();
  ::close(fd);
  std::lock_guard<std::mutex> lock(mutex_);
  const TdsCounts& c = session.counts;
  counts_.requests += c.requests;
  counts_.batches += c.batches;
  counts_.executeSql += c.executeSql;
  counts_.prepExec += c.prepExec;
  counts_.execute += c.execute;
  counts_.unprepare += c.unprepare;
  counts_.otherRpcs += c.otherRpcs;
  counts_.rows += c.rows;
  counts_.bytes += c.bytes;
}

std::vector<std::string> TdsResponder::inserted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inserted_;
}

std::vector<TdsStoredRow> TdsResponder::stored() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stored_;
}

const char* ShapeName(TdsReplyShape shape) {
  switch (shape) {
    case TdsReplyShape::kCountError:
      return "count-error";
    case TdsReplyShape::kCountNoError:
      return "count-no-error";
    case TdsReplyShape::kNoCountError:
      return "no-count-error";
    case TdsReplyShape::kNoCountNoError:
      return "no-count-no-error";
    case TdsReplyShape::kNocountOn:
      return "nocount-on";
  }
  return "";
}

TdsCounts TdsResponder::counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_;
}

void TdsResponder::AddRule(TdsRule rule) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back(std::move(rule));
}

void TdsResponder::RefuseLogins(int32_t number, std::string message) {
  std::lock_guard<std::mutex> lock(mutex_);
  loginRefusal_ = std::make_pair(number, std::move(message));
}

std::vector<TdsLogin> TdsResponder::logins() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logins_;
}

std::vector<TdsRequest> TdsResponder::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int TdsResponder::attentions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return attentions_;
}

bool TdsResponder::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

ServerLogin LoopbackLogin(uint16_t port, const std::string& password) {
  ServerLogin l;
  l.server = "127.0.0.1," + std::to_string(port);
  l.integrated = false;
  l.user = "sa";
  l.password = password;
  l.loginTimeoutSeconds = 5;
  return l;
}

}  // namespace mq::fixture
