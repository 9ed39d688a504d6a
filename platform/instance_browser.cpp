/*
 * Asks a host's SQL Server Browser over UDP which TCP port a named instance uses. AskInstancePort
 * sends the request to the host's addresses through the sockets SocketsTo opens, polls them until
 * a deadline, and repeats with longer waits. The first datagram that starts as an answer goes to
 * BrowserAnswerPort, which picks out the instance's port. What was learned by then (a port, an
 * answer, refusals, the instance listed) decides the status returned. AskInstancePort owns the
 * sockets and closes them before it returns.
 */
#include "platform/instance_browser.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace mq {
namespace {

constexpr unsigned char kRequest = 0x04;  // CLNT_UCAST_INST
constexpr unsigned char kAnswer = 0x05;   // SVR_RESP
// The wait after each try; a browser answers at once, so the later tries cover lost datagrams.
constexpr int kWaitsMs[] = {500, 1000, 1500};
// Goes into the error text, so it has to be kept equal to the sum of kWaitsMs: 500 + 1000 + 1500
// ms.
constexpr const char* kAllWaits = "3 s";
constexpr size_t kMaxAddresses = 8;

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, whatever the locale; other bytes must be equal.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A port as the browser writes it: decimal digits, 1 to 65535.
bool IsPort(std::string_view s) {
  // At most five digits keeps n at 99999 or below, so the sum cannot overflow before the range is
  // checked.
  if (s.empty() || s.size() > 5) return false;
  unsigned long n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  return n >= 1 && n <= 65535;
}

Status BrowserError(const std::string& text) { return Status::ServerError({{"08001", 0, text}}); }

// Each address of the host, a UDP socket connected to it: a connected socket is told of
// an ICMP port unreachable (ECONNREFUSED), which ends the wait for that address.
std::vector<int> SocketsTo(const std::string& host, uint16_t port, bool* resolved) {
  std::vector<int> out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // With a socket type given, getaddrinfo does not repeat an address for each type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  *resolved = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0;
  if (!*resolved) return out;
  for (addrinfo* a = found; a != nullptr && out.size() < kMaxAddresses; a = a->ai_next) {
    // Non-blocking, so that a recv with nothing to read returns at once instead of outlasting the
    // deadline.
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      ::close(fd);
      continue;
    }
    out.push_back(fd);
  }
  ::freeaddrinfo(found);
  return out;
}

}  // namespace

// Reads key and value in turn and judges an instance only when its pairs end, so the name and the
// port may come in either order.
std::string BrowserAnswerPort(std::string_view answer, std::string_view instance, bool* listed) {
  *listed = false;
  if (answer.size() < 3 || static_cast<unsigned char>(answer[0]) != kAnswer) return "";
  // Little-endian: bytes 0x2C 0x01 give 300. The casts keep a high byte from being sign-extended,
  // and substr stops at the datagram's end if the length claims more.
  size_t length = static_cast<unsigned char>(answer[1]) | static_cast<size_t>(static_cast<unsigned char>(answer[2])) << 8;
  std::string_view data = answer.substr(3, length);
  // The pairs of one instance, up to an empty key.
  bool named = false;
  std::string_view tcp;
  size_t pos = 0;
  auto next = [&]() {
    size_t end = data.find(';', pos);
    std::string_view token = data.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Going one past the end tells "no more tokens" from a last empty one: after "a;b" pos is 4,
    // beyond the size of 3, while after "a;b;" it is 4, the size itself, and one empty key is
    // still read.
    pos = end == std::string_view::npos ? data.size() + 1 : end + 1;
    return token;
  };
  while (pos <= data.size()) {
    std::string_view key = next();
    if (!key.empty() && pos <= data.size()) {
      std::string_view value = next();
      if (SameName(key, "InstanceName")) named = SameName(value, instance);
      if (SameName(key, "tcp")) tcp = value;
      // A value that ends the text falls through to the check below, so a last instance without
      // its closing ";;" still counts.
      if (pos <= data.size()) continue;
    }
    if (named) {
      *listed = true;
      return IsPort(tcp) ? std::string(tcp) : std::string();
    }
    // Forgets this instance's pairs, or its port could be given for the next one.
    named = false;
    tcp = {};
  }
  return "";
}

Status AskInstancePort(const std::string& host, const std::string& instance, uint16_t browserPort, std::string* port) {
  // An empty *port carries meaning for the caller, and the end of this function tests it, so an
  // old value must not survive.
  port->clear();
  bool resolved = false;
  std::vector<int> sockets = SocketsTo(host, browserPort, &resolved);
  if (sockets.empty()) return Status::Ok();  // the driver says why in its own words
  std::string request(1, static_cast<char>(kRequest));
  request += instance;
  request.push_back('\0');
  const std::string where = host + " (UDP port " + std::to_string(browserPort) + ")";
  const std::string giveThePort = "give the instance's TCP port as " + host + ",PORT.";

  bool answered = false, listed = false;
  size_t refused = 0;
  // Takes the entry in sockets by reference: the -1 makes later sends, polls and the final close
  // skip it, and so each socket is counted in refused once.
  auto refuse = [&](int& fd) {
    ::close(fd);
    fd = -1;
    ++refused;
  };
  // The 3-byte header and the longest text a 2-byte length can state.
  std::vector<char> buffer(3 + 65535);
  for (int waitMs : kWaitsMs) {
    for (int& fd : sockets)
      if (fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0 && errno == ECONNREFUSED) refuse(fd);
    // One fixed deadline per try, so stray datagrams or interrupted polls do not lengthen the
    // wait; the steady clock ignores changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!answered && refused < sockets.size()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      std::vector<pollfd> polled;
      for (int fd : sockets)
        if (fd >= 0) polled.push_back({fd, POLLIN, 0});
      // After a signal the revents are still 0, so the loop below passes over them and polling
      // resumes with the time left.
      if (::poll(polled.data(), polled.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
      for (const pollfd& p : polled) {
        if (p.revents == 0) continue;
        // Finds the socket's own entry again, since refuse has to mark it in sockets and not in
        // the polled copy.
        for (int& fd : sockets) {
          if (fd != p.fd) continue;
          ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
          if (n < 0) {
            // A refusal of the datagram sent earlier is reported here; other errors leave the
            // socket in use.
            if (errno == ECONNREFUSED) refuse(fd);
            continue;
          }
          std::string_view answer(buffer.data(), static_cast<size_t>(n));
          if (answer.empty() || static_cast<unsigned char>(answer[0]) != kAnswer) continue;  // not a browser's
          *port = BrowserAnswerPort(answer, instance, &listed);
          // The first answer settles it, even one that does not list the instance; other addresses
          // are not waited for.
          answered = true;
          break;
        }
        if (answered) break;
      }
    }
    if (answered || refused == sockets.size()) break;
  }
  for (int fd : sockets)
    if (fd >= 0) ::close(fd);

  if (!port->empty()) return Status::Ok();
  // From here the cases go from the least learned to the most; listed means something only once
  // there was an answer.
  if (!answered && refused == sockets.size())
    return BrowserError("No SQL Server Browser answered at " + where + ": nothing listens there to give the port of " +
                        "the instance " + instance + ". Start the SQL Server Browser service on " + host + ", or " +
                        giveThePort);
  if (!answered)
    return BrowserError("No SQL Server Browser answered at " + where + " within " + kAllWaits +
                        " to give the port of the instance " + instance + ". Start the SQL Server Browser service on " +
                        host + " (or let UDP port " + std::to_string(browserPort) + " through), check the instance's " +
                        "name, or " + giveThePort);
  if (!listed)
    return BrowserError("The SQL Server Browser at " + host + " does not list the instance " + instance +
                        ". Check the instance's name, or " + giveThePort);
  return BrowserError("The SQL Server Browser at " + host + " lists the instance " + instance +
                      " without a TCP port. Enable TCP/IP for the instance, or " + giveThePort);
}

}  // namespace mq
