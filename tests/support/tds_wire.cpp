/*
 * Encodes and decodes the TDS structures that the sessions exchange with a client. The Put
 * functions append to a reply string, so a reply is the tokens in the order of the calls; tokens
 * with a length prefix are built in a separate body first, as their size must be written ahead of
 * them. Decoding relies on Reader, whose failures stick and yield zeros, so ReadParam can check ok
 * once at the end of a value. ReadLogin instead works by offsets and checks each against the
 * record's size.
 */
#include "tests/support/tds_wire.h"

#include "tests/support/server_text.h"

namespace mq::fixture::tds {

std::string Utf16ToUtf8(std::string_view b) { return WideToText(b); }
std::string Utf8ToUtf16(std::string_view s) { return TextToWide(s); }

// Low byte first: 4096 in 2 bytes is 00 10. n may be at most 8, the width of v.
void PutLe(std::string& o, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) o.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The prefix counts UTF-16 units, not bytes: "responder" gives 9 and then 18 bytes. One byte holds
// the count, so the text may have at most 255 units.
void PutBVarChar(std::string& o, std::string_view utf8) {
  std::string u = Utf8ToUtf16(utf8);
  o.push_back(static_cast<char>(u.size() / 2));
  o += u;
}
void PutUsVarChar(std::string& o, std::string_view utf8) {
  std::string u = Utf8ToUtf16(utf8);
  PutLe(o, u.size() / 2, 2);
  o += u;
}
// Writes 13 bytes: token, status, current command and an 8-byte row count. TdsSession::Reply finds
// the status by this size, so the two must change together.
void PutDone(std::string& o, uint8_t token, uint16_t status, uint64_t rows) {
  o.push_back(static_cast<char>(token));
  PutLe(o, status, 2);
  PutLe(o, 0, 2);
  PutLe(o, rows, 8);
}
void PutError(std::string& o, int32_t number, std::string_view message, uint32_t line, uint8_t severity) {
  std::string body;
  PutLe(body, static_cast<uint32_t>(number), 4);
  body.push_back(1);  // state
  body.push_back(static_cast<char>(severity));
  PutUsVarChar(body, message);
  PutBVarChar(body, "responder");
  PutBVarChar(body, "");
  PutLe(body, line, 4);
  o.push_back(static_cast<char>(0xAA));
  // The length leaves out the token byte and the length field itself.
  PutLe(o, body.size(), 2);
  o += body;
}
void PutEnvChange(std::string& o, uint8_t type, std::string_view newValue, std::string_view oldValue) {
  std::string body(1, static_cast<char>(type));
  PutBVarChar(body, newValue);
  PutBVarChar(body, oldValue);
  o.push_back(static_cast<char>(0xE3));
  PutLe(o, body.size(), 2);
  o += body;
}

std::string Done(uint8_t token, uint16_t status) {
  std::string o;
  PutDone(o, token, status);
  return o;
}

// The handle travels as a RETURNVALUE token (0xAC) of type INTN: handle 7 ends it with 26 04 04 07
// 00 00 00, which is type, maximum length, actual length and value.
std::string PrepExecReply(int32_t handle, std::string_view name) {
  std::string o;
  PutDone(o, 0xFF, 0x11, 1);  // DONEINPROC of the statement, more to come
  o.push_back(static_cast<char>(0x79));
  PutLe(o, 0, 4);
  o.push_back(static_cast<char>(0xAC));
  PutLe(o, 0, 2);
  PutBVarChar(o, name);
  o.push_back(0x01);
  PutLe(o, 0, 4);
  PutLe(o, 0, 2);
  o.push_back(0x26);
  o.push_back(4);
  o.push_back(4);
  PutLe(o, static_cast<uint32_t>(handle), 4);
  PutDone(o, 0xFE, 0);
  return o;
}

const std::string& RpcDone() {
  // Built once, on the first call, and then shared by reference.
  static const std::string o = [] {
    std::string d;
    PutDone(d, 0xFF, 0x11, 1);
    d.push_back(static_cast<char>(0x79));
    PutLe(d, 0, 4);
    PutDone(d, 0xFE, 0);
    return d;
  }();
  return o;
}

// Reads name, status and type, then the value in the layout of its type family. False means an
// unknown type or too few bytes; p then holds only what was read up to there.
bool ReadParam(Reader& r, TdsParam* p) {
  p->name = r.BVarChar();
  p->status = static_cast<uint8_t>(r.Le(1));
  p->type = static_cast<uint8_t>(r.Le(1));
  switch (p->type) {
    case 0x30:
    case 0x32:
    case 0x34:
    case 0x38:
    case 0x3A:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x7A:
    case 0x7F: {  // fixed-length types
      static const std::pair<uint8_t, size_t> sizes[] = {{0x30, 1}, {0x32, 1}, {0x34, 2}, {0x38, 4},
                                                         {0x3A, 4}, {0x3B, 4}, {0x3C, 8}, {0x3D, 8},
                                                         {0x3E, 8}, {0x7A, 4}, {0x7F, 8}};
      // Fixed-length types carry no length on the wire, so the size comes from the table: 0x38
      // takes 4 bytes.
      for (auto [t, n] : sizes)
        if (t == p->type) p->bytes = std::string(r.Take(n));
      return r.ok();
    }
    case 0x26:
    case 0x68:
    case 0x6D:
    case 0x6E:
    case 0x6F:
    case 0x24:
      p->maxLength = static_cast<uint32_t>(r.Le(1));
      break;
    case 0x28:
      break;
    case 0x29:
    case 0x2A:
    case 0x2B:
      r.Le(1);  // scale
      break;
    case 0x6A:
    case 0x6C:
      p->maxLength = static_cast<uint32_t>(r.Le(1));
      r.Le(2);  // precision, scale
      break;
    case 0xA5:
    case 0xAD:
    case 0xA7:
    case 0xAF:
    case 0xE7:
    case 0xEF: {
      p->maxLength = static_cast<uint32_t>(r.Le(2));
      // The two binary types have no collation; reading one would shift everything after it by 5
      // bytes.
      if (p->type != 0xA5 && p->type != 0xAD) p->collation = std::string(r.Take(5));
      if (p->maxLength == 0xFFFF) {  // PLP
        uint64_t total = r.Le(8);
        if (total == ~0ULL) {
          p->isNull = true;
          return r.ok();
        }
        // The chunks, not the total, decide where the value ends: 6 bytes may come as 06 00 00 00,
        // the bytes, then 00 00 00 00. A truncated request also ends the loop, since a failed read
        // yields 0.
        for (;;) {
          uint32_t chunk = static_cast<uint32_t>(r.Le(4));
          if (chunk == 0 || !r.ok()) break;
          p->bytes += r.Take(chunk);
        }
        return r.ok();
      }
      uint64_t n = r.Le(2);
      // Only 0xFFFF is NULL here; a length of 0 is an empty value.
      if (n == 0xFFFF)
        p->isNull = true;
      else
        p->bytes = std::string(r.Take(n));
      return r.ok();
    }
    case 0x23:
    case 0x63:
    case 0x22: {
      p->maxLength = static_cast<uint32_t>(r.Le(4));
      if (p->type != 0x22) p->collation = std::string(r.Take(5));
      uint64_t n = r.Le(4);
      if (n == 0xFFFFFFFF)
        p->isNull = true;
      else
        p->bytes = std::string(r.Take(n));
      return r.ok();
    }
    default:
      return false;  // a type this stand-in does not know: the request is recorded as far as read
  }
  // Types whose value is a length byte and the bytes.
  uint64_t n = r.Le(1);
  // In this family a length of 0 means NULL, unlike in the families above.
  if (n == 0)
    p->isNull = true;
  else
    p->bytes = std::string(r.Take(n));
  return r.ok();
}

TdsLogin ReadLogin(std::string_view b) {
  TdsLogin l;
  Reader r(b);
  r.Le(4);
  l.tdsVersion = static_cast<uint32_t>(r.Le(4));
  // Each entry is a 2-byte offset from the start of the record and a 2-byte length in characters,
  // doubled to get bytes: offset 94 and length 5 cover bytes 94 to 103. An entry or text reaching
  // past the end gives an empty string.
  auto field = [&](size_t at, bool password) {
    if (at + 4 > b.size()) return std::string();
    size_t off = static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
    size_t len = (static_cast<uint8_t>(b[at + 2]) | (static_cast<uint8_t>(b[at + 3]) << 8)) * 2;
    if (off + len > b.size()) return std::string();
    std::string raw(b.substr(off, len));
    if (password)
      for (char& c : raw) {
        // Undoes the login record's password encoding: XOR with 0xA5, then swap the half-bytes.
        // 0xB3 becomes 0x16 and then 0x61, the letter a.
        uint8_t x = static_cast<uint8_t>(c) ^ 0xA5;
        c = static_cast<char>(((x << 4) | (x >> 4)) & 0xFF);
      }
    return Utf16ToUtf8(raw);
  };
  if (b.size() > 25) l.integrated = (static_cast<uint8_t>(b[25]) & 0x80) != 0;
  l.host = field(36, false);
  l.user = field(40, false);
  l.password = field(44, true);
  l.application = field(48, false);
  l.server = field(52, false);
  l.library = field(60, false);
  l.language = field(64, false);
  l.database = field(68, false);
  // Keeps only the length of the SSPI data, not the data.
  if (b.size() >= 82) l.sspiBytes = static_cast<uint8_t>(b[80]) | (static_cast<uint8_t>(b[81]) << 8);
  return l;
}

}  // namespace mq::fixture::tds
