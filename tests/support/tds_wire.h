// The TDS bytes the loopback responder reads and writes (the layouts are told in
// tds_responder.h): packet types, a checked reader of a request, the tokens of a reply,
// an RPC's parameters and the LOGIN7 record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/tds_responder.h"

namespace mq::fixture::tds {

inline constexpr uint8_t kBatch = 0x01, kRpc = 0x03, kReply = 0x04, kAttention = 0x06, kLogin7 = 0x10,
                         kPrelogin = 0x12;
inline constexpr size_t kPacketSize = 4096;
// SQL_Latin1_General_CP1_CI_AS.
inline const std::string kCollation("\x09\x04\xD0\x00\x34", 5);

// Texts keep every unit, a lone surrogate included (server_text.h).
std::string Utf16ToUtf8(std::string_view b);
std::string Utf8ToUtf16(std::string_view s);

// A checked reader over one request: a failed read stays failed and yields zeros.
class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  size_t left() const { return b_.size() - pos_; }
  std::string_view Take(size_t n) {
    if (!ok_ || n > left()) {
      ok_ = false;
      return {};
    }
    std::string_view v = b_.substr(pos_, n);
    pos_ += n;
    return v;
  }
  uint64_t Le(size_t n) {
    std::string_view v = Take(n);
    uint64_t x = 0;
    for (size_t i = v.size(); i-- > 0;) x = (x << 8) | static_cast<uint8_t>(v[i]);
    return x;
  }
  std::string BVarChar() { return Utf16ToUtf8(Take(Le(1) * 2)); }

 private:
  std::string_view b_;
  size_t pos_ = 0;
  bool ok_ = true;
};

void PutLe(std::string& o, uint64_t v, size_t n);
void PutBVarChar(std::string& o, std::string_view utf8);
void PutUsVarChar(std::string& o, std::string_view utf8);
void PutDone(std::string& o, uint8_t token, uint16_t status, uint64_t rows = 0);
void PutError(std::string& o, int32_t number, std::string_view message, uint32_t line = 1, uint8_t severity = 16);
void PutEnvChange(std::string& o, uint8_t type, std::string_view newValue, std::string_view oldValue);
// A reply of one DONE token.
std::string Done(uint8_t token, uint16_t status);
// sp_prepexec's reply: the statement's DONEINPROC, RETURNSTATUS, the handle as output
// parameter `name`, DONEPROC.
std::string PrepExecReply(int32_t handle, std::string_view name);
// A procedure's reply: DONEINPROC with a count of 1, RETURNSTATUS, DONEPROC.
const std::string& RpcDone();

// One parameter of an RPC: TYPE_INFO and value, as described in tds_responder.h.
bool ReadParam(Reader& r, TdsParam* p);
TdsLogin ReadLogin(std::string_view b);

}  // namespace mq::fixture::tds
