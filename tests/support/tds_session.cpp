/*
 * Serves one TDS client connection: it joins packets into messages, answers prelogin and login
 * itself, and turns batches and RPCs into TdsRequest values for Answer, or only counts them in
 * counting mode. Run drives this, polling briefly between messages so that it notices running_
 * going false. Message reads go through pending and pendingAt, so code that polls the socket must
 * look at PendingBytes first. What the sessions share lives in owner, with its lists and the
 * handle counter under mutex_. Once closed is set, Run returns and answers no further request.
 */
#include "tests/support/tds_session.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace mq::fixture {

using namespace tds;

namespace {
constexpr std::string_view kNestedCall = "exec sp_executesql @P1";
}  // namespace

// Appends packet payloads to body until a header has the end-of-message bit 0x01. timeoutMs bounds
// each wait for a header; once a header is in, its payload gets 30 seconds per wait. On false,
// body may hold the packets read so far.
bool TdsSession::ReadMessage(uint8_t* type, std::string* body, int timeoutMs) {
  body->clear();
  messageBytes = 0;
  for (;;) {
    std::string header;
    if (!ReadExact(8, &header, timeoutMs)) return false;
    *type = static_cast<uint8_t>(header[0]);
    // The length is big-endian and counts the 8 header bytes: 0x10 0x00 is 4096, which leaves 4088
    // bytes of payload. A value below 8 would wrap around in the subtraction below.
    size_t length = (static_cast<uint8_t>(header[2]) << 8) | static_cast<uint8_t>(header[3]);
    if (length < 8) return false;
    std::string data;
    if (!ReadExact(length - 8, &data, 30000)) return false;
    messageBytes += length;
    *body += data;
    if (static_cast<uint8_t>(header[1]) & 0x01) return true;
  }
}

// Takes from pending first and goes to the socket only when that is used up. The timeout applies
// to each wait, not to the whole read.
bool TdsSession::ReadExact(size_t n, std::string* out, int timeoutMs) {
  out->clear();
  while (out->size() < n) {
    if (PendingBytes() > 0) {
      size_t take = std::min(n - out->size(), PendingBytes());
      out->append(pending, pendingAt, take);
      pendingAt += take;
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, timeoutMs);
    if (ready <= 0 || !owner.running_.load()) return false;
    // Whatever has arrived, in one call: a client that sends its next request at once
    // costs no further system call.
    char buf[65536];
    ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got <= 0) return false;
    // Replacing the buffer loses nothing, since this point is reached only with no pending bytes
    // left.
    pending.assign(buf, static_cast<size_t>(got));
    pendingAt = 0;
  }
  return true;
}

// Splits the payload into packets of at most 4096 bytes, header included. A payload of 5000 bytes
// goes as 4088 and 912, the second with length 920 (0x03 0x98). The loop tests at its end, so an
// empty payload still sends one bare header.
void TdsSession::Send(uint8_t type, const std::string& payload, bool endOfMessage) {
  size_t pos = 0;
  do {
    size_t n = std::min(payload.size() - pos, kPacketSize - 8);
    bool last = endOfMessage && pos + n == payload.size();
    std::string packet;
    packet.push_back(static_cast<char>(type));
    packet.push_back(last ? 1 : 0);
    packet.push_back(static_cast<char>(((n + 8) >> 8) & 0xFF));
    packet.push_back(static_cast<char>((n + 8) & 0xFF));
    // SPID, packet number and window; the explicit length keeps the zero bytes in the string.
    packet += std::string("\x00\x33\x01\x00", 4);
    packet += payload.substr(pos, n);
    // send may take only part of the packet. MSG_NOSIGNAL turns a vanished client into an error
    // return instead of a SIGPIPE that would end the process.
    for (size_t sent = 0; sent < packet.size();) {
      ssize_t k = ::send(fd, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
      if (k <= 0) return;
      sent += static_cast<size_t>(k);
    }
    pos += n;
  } while (pos < payload.size());
}

std::string TdsSession::PreloginReply() {
  // VERSION at 16 (6 bytes), ENCRYPTION at 22 (1), INSTOPT at 23 (1), THREADID at 24 (0), MARS at 24 (1).
  std::string o;
  auto option = [&](uint8_t token, uint16_t offset, uint16_t length) {
    o.push_back(static_cast<char>(token));
    o.push_back(static_cast<char>(offset >> 8));
    o.push_back(static_cast<char>(offset & 0xFF));
    o.push_back(static_cast<char>(length >> 8));
    o.push_back(static_cast<char>(length & 0xFF));
  };
  // Offsets count from the start of the payload: four entries of 5 bytes and the 0xFF terminator
  // make 21, so the version fills 21 to 26 and the single bytes follow at 27, 28 and 29. Adding an
  // option moves them all by 5.
  option(0x00, 21, 6);
  option(0x01, 27, 1);
  option(0x02, 28, 1);
  option(0x04, 29, 1);
  o.push_back(static_cast<char>(0xFF));
  o.push_back(static_cast<char>(owner.serverMajor_.load()));  // 15.0.2000 unless set
  o += std::string("\x00\x07\xD0\x00\x00", 5);
  o.push_back(0x02);                                // encryption not supported
  o.push_back(0x00);
  o.push_back(0x00);
  return o;
}

std::string TdsSession::LoginReply(const TdsLogin& login) {
  std::string o;
  std::optional<std::pair<int32_t, std::string>> refusal;
  {
    // Copied under the lock, so the reply is built without holding it.
    std::lock_guard<std::mutex> lock(owner.mutex_);
    refusal = owner.loginRefusal_;
  }
  if (refusal) {
    PutError(o, refusal->first, refusal->second);
    PutDone(o, 0xFD, 0x02);
    return o;
  }
  PutEnvChange(o, 1, login.database.empty() ? "master" : login.database, "master");
  // The collation change is laid out by hand because its value is raw bytes, while PutEnvChange
  // writes UTF-16 text: type 7, length 5, the collation, and an old value of length 0.
  std::string coll(1, 7);
  coll.push_back(5);
  coll += kCollation;
  coll.push_back(0);
  o.push_back(static_cast<char>(0xE3));
  PutLe(o, coll.size(), 2);
  o += coll;
  PutEnvChange(o, 4, std::to_string(kPacketSize), std::to_string(kPacketSize));
  std::string ack;
  ack.push_back(1);
  ack += std::string("\x74\x00\x00\x04", 4);
  PutBVarChar(ack, "Microsoft SQL Server");
  ack.push_back(static_cast<char>(owner.serverMajor_.load()));
  ack += std::string("\x00\x07\xD0", 3);
  o.push_back(static_cast<char>(0xAD));
  PutLe(o, ack.size(), 2);
  o += ack;
  PutDone(o, 0xFD, 0);
  return o;
}

std::vector<TdsRequest> TdsSession::ParseRequests(uint8_t type, std::string_view body) {
  std::vector<TdsRequest> out;
  Reader r(body);
  uint64_t headers = r.Le(4);
  // The headers' total length includes its own 4 bytes: a total of 22 leaves 18 to skip.
  if (headers >= 4) r.Take(headers - 4);
  if (type == kBatch) {
    TdsRequest q;
    q.kind = TdsRequest::Kind::kBatch;
    q.bytes = messageBytes;
    q.text = Utf16ToUtf8(r.Take(r.left()));
    q.calls = ExecCalls(q.text);
    if (q.calls.empty()) {
      // Tried only when the text has no EXEC calls of its own. It sees the procedures kept from
      // earlier batches, because this batch's text is handed to KeepRowProcedure afterwards.
      q.calls = GroupCalls(q.text, procedures);
      q.eachInTry = !q.calls.empty();
    }
    KeepRowProcedure(q.text, &procedures);
    out.push_back(std::move(q));
    return out;
  }
  do {
    TdsRequest q;
    q.kind = TdsRequest::Kind::kRpc;
    uint64_t nameLength = r.Le(2);
    // A name length of 0xFFFF says that a numeric procedure id stands in place of the name.
    if (nameLength == 0xFFFF)
      q.procId = static_cast<uint16_t>(r.Le(2));
    else
      q.procName = Utf16ToUtf8(r.Take(nameLength * 2));
    r.Le(2);  // option flags
    while (r.ok() && r.left() > 0) {
      uint8_t next = static_cast<uint8_t>(body[r.pos()]);
      // A parameter starts with its name's length byte, so these two values are taken as
      // separators before ReadParam could read them as a length.
      if (next == 0xFF || next == 0xFE) {
        r.Take(1);  // the next RPC follows
        break;
      }
      TdsParam p;
      if (!ReadParam(r, &p)) break;
      q.params.push_back(std::move(p));
    }
    // The statement text: @stmt of sp_executesql / sp_prepexec (the first character
    // parameter that is not the parameter list).
    bool executeSql = q.procId == 10 || q.procName == "sp_executesql";
    // sp_prepexec (13) has the handle and the declarations before its statement, hence index 2.
    // For other procedures the index is past the end and text stays empty.
    size_t textIndex = q.procId == 13 ? 2 : executeSql ? 0 : q.params.size();
    if (textIndex < q.params.size()) q.text = Utf16ToUtf8(q.params[textIndex].bytes);
    // "exec sp_executesql @P1, ...": the statements are @P1's value.
    if (executeSql && q.text.rfind(kNestedCall, 0) == 0)
      for (const TdsParam& p : q.params)
        if (p.name == "@P1") q.text = Utf16ToUtf8(p.bytes);
    out.push_back(std::move(q));
  } while (r.ok() && r.left() > 0);
  return out;
}

// False covers the time running out, a failed read and the responder stopping. Messages other than
// an attention that arrive meanwhile are read and dropped.
bool TdsSession::WaitOrAttention(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (owner.running_.load()) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // Buffered bytes are checked first, since poll cannot see them. Waiting at most 100 ms at a
    // time lets the loop notice a stop.
    if (PendingBytes() > 0 || ::poll(&p, 1, std::min(left, 100)) > 0) {
      uint8_t type = 0;
      std::string body;
      if (!ReadMessage(&type, &body, 1000)) return false;
      if (type == kAttention) return true;
    }
  }
  return false;
}

void TdsSession::Run() {
  for (;;) {
    if (!owner.running_.load() || closed) return;
    if (PendingBytes() == 0) {
      pollfd p{fd, POLLIN, 0};
      int ready = ::poll(&p, 1, 200);
      if (ready < 0) return;
      if (ready == 0) continue;
    }
    uint8_t type = 0;
    std::string body;
    if (!ReadMessage(&type, &body, 30000)) return;
    if (type == kPrelogin) {
      Send(kReply, PreloginReply());
    } else if (type == kLogin7) {
      TdsLogin login = ReadLogin(body);
      {
        std::lock_guard<std::mutex> lock(owner.mutex_);
        // Stored before the reply is sent, so a client that has its login answer can already be
        // found in logins_.
        owner.logins_.push_back(login);
      }
      owner.changed_.notify_all();
      Send(kReply, LoginReply(login));
    } else if (type == kAttention) {
      Record({TdsRequest::Kind::kAttention, {}, 0, {}, {}});
      Send(kReply, Done(0xFD, 0x20));
    } else if ((type == kBatch || type == kRpc) && owner.countOnly_) {
      CountCompiled(type, body);
      Count(type, body);
    } else if (type == kBatch || type == kRpc) {
      CountCompiled(type, body);
      std::vector<TdsRequest> qs = ParseRequests(type, body);
      // When Answer returns false, the remaining RPCs of the message are dropped.
      for (size_t i = 0; i < qs.size() && !closed; ++i)
        if (!Answer(qs[i], type == kRpc, i + 1 == qs.size())) break;
    }
  }
}

// Notifies after the lock is released, so a woken waiter can take the mutex at once.
void TdsSession::Record(TdsRequest q) {
  {
    std::lock_guard<std::mutex> lock(owner.mutex_);
    if (q.kind == TdsRequest::Kind::kAttention) ++owner.attentions_;
    owner.requests_.push_back(std::move(q));
  }
  owner.changed_.notify_all();
}

void TdsSession::Reply(std::string& o, bool last) {
  // A DONE token is 13 bytes, so the low byte of its status is 12 from the end; bit 0x01 means
  // more follows, turning 0x10 into 0x11. This needs o to end with a DONE token.
  if (!last && o.size() >= 13) o[o.size() - 12] = static_cast<char>(o[o.size() - 12] | 0x01);
  Send(kReply, o, last);
}

// The packets carry no end-of-message bit, so the client sees the reply break off in the middle.
void TdsSession::CloseAfter(const std::string& o) {
  if (!o.empty()) Send(kReply, o, false);
  ::shutdown(fd, SHUT_RDWR);
  closed = true;
}

// Clearing o after sending lets the caller append the rest of the reply without repeating the
// first part. On true, the acknowledging DONE (0x20) has also ended the message, so nothing more
// may be sent for this request.
bool TdsSession::DelayAfter(std::string& o, int ms) {
  if (!o.empty()) Send(kReply, o, false);
  o.clear();
  if (!WaitOrAttention(ms)) return false;
  Record({TdsRequest::Kind::kAttention, {}, 0, {}, {}});
  Send(kReply, Done(0xFD, 0x20));
  return true;
}

// The rule must have an errorNumber, as it is dereferenced unchecked. Unlike CloseAfter, this
// completes the message before the shutdown.
void TdsSession::EndSession(std::string& o, const TdsRule& rule, uint32_t line) {
  PutError(o, *rule.errorNumber, rule.errorMessage, line, rule.severity);
  PutDone(o, 0xFD, 0x02);
  Send(kReply, o);
  ::shutdown(fd, SHUT_RDWR);
  closed = true;
}

void TdsSession::Hold() {
  while (owner.running_.load()) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    // Input is discarded without passing through pending; a result of 0 or less means the client
    // is gone.
    if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
  }
  closed = true;
}

// The counter belongs to the responder, so sessions served at the same time get different handles.
int32_t TdsSession::NextHandle() {
  std::lock_guard<std::mutex> lock(owner.mutex_);
  return owner.nextHandle_++;
}

}  // namespace mq::fixture
