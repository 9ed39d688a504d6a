#include "tests/support/tds_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "tests/support/server_text.h"

namespace mq::fixture {
namespace {

constexpr uint8_t kBatch = 0x01, kRpc = 0x03, kReply = 0x04, kAttention = 0x06, kLogin7 = 0x10, kPrelogin = 0x12;
constexpr size_t kPacketSize = 4096;
constexpr std::string_view kNestedCall = "exec sp_executesql @P1";
// SQL_Latin1_General_CP1_CI_AS.
const std::string kCollation("\x09\x04\xD0\x00\x34", 5);

// Texts keep every unit, a lone surrogate included (server_text.h).
std::string Utf16ToUtf8(std::string_view b) { return WideToText(b); }
std::string Utf8ToUtf16(std::string_view s) { return TextToWide(s); }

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

void PutLe(std::string& o, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) o.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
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
void PutDone(std::string& o, uint8_t token, uint16_t status, uint64_t rows = 0) {
  o.push_back(static_cast<char>(token));
  PutLe(o, status, 2);
  PutLe(o, 0, 2);
  PutLe(o, rows, 8);
}
void PutError(std::string& o, int32_t number, std::string_view message, uint32_t line = 1, uint8_t severity = 16) {
  std::string body;
  PutLe(body, static_cast<uint32_t>(number), 4);
  body.push_back(1);  // state
  body.push_back(static_cast<char>(severity));
  PutUsVarChar(body, message);
  PutBVarChar(body, "responder");
  PutBVarChar(body, "");
  PutLe(body, line, 4);
  o.push_back(static_cast<char>(0xAA));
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

// The statements of a text, one a line: lines split outside quotes, brackets and
// comments, each with the line (from 1) it starts on; empty lines are left out.
std::vector<std::pair<std::string, uint32_t>> StatementLines(const std::string& text) {
  std::vector<std::pair<std::string, uint32_t>> out;
  uint32_t line = 1, startLine = 1;
  size_t start = 0;
  auto end = [&](size_t at) {
    std::string s = text.substr(start, at - start);
    if (!s.empty() && s.back() == '\r') s.pop_back();
    if (s.find_first_not_of(" \t\r") != std::string::npos) out.emplace_back(s, startLine);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    auto skipTo = [&](std::string_view close) {
      size_t at = text.find(close, i + 1);
      size_t stop = at == std::string::npos ? text.size() : at + close.size() - 1;
      for (size_t k = i + 1; k <= stop && k < text.size(); ++k) line += text[k] == '\n';
      i = stop;
    };
    if (c == '\'' || c == '"') {
      skipTo(std::string_view(&text[i], 1));
    } else if (c == '[') {
      skipTo("]");
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      skipTo("*/");
    } else if (c == '\n') {
      end(i);
      start = i + 1;
      startLine = ++line;
    }
  }
  end(text.size());
  return out;
}

// A value 0x... (type 0xA5) or NULL at text[*at] into *p; false when there is neither.
bool ReadBinaryOrNull(std::string_view text, size_t* at, TdsParam* p) {
  size_t& i = *at;
  if (text.substr(i, 4) == "NULL") {
    i += 4;
    p->isNull = true;
    return true;
  }
  if (text.substr(i, 2) != "0x") return false;
  p->type = 0xA5;
  for (i += 2; i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); i += 2)
    p->bytes.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return true;
}

// The offset of the quote that closes the constant opened by the quote at text[open]
// ("''" inside stands for a quote); npos when none does.
size_t ClosingQuote(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] != '\'') continue;
    if (i + 1 < text.size() && text[i + 1] == '\'') {
      ++i;
      continue;
    }
    return i;
  }
  return std::string_view::npos;
}

// One "exec sp_executesql N'...',N'...',value ..." call at text[*i] (values N'...',
// 0x... or NULL), read into *call; false when there is none.
bool ParseExecCall(std::string_view text, size_t* at, TdsRequest* call) {
  constexpr std::string_view kExec = "exec sp_executesql ";
  size_t& i = *at;
  auto skipBlanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t')) ++i;
  };
  skipBlanks();
  if (text.substr(i, kExec.size()) != kExec) return false;
  i += kExec.size();
  call->kind = TdsRequest::Kind::kRpc;
  call->procName = "sp_executesql";
  for (size_t arg = 0;; ++arg) {
    skipBlanks();
    TdsParam p;
    if (text.substr(i, 2) == "N'") {
      const size_t start = i + 2, close = ClosingQuote(text, i + 1);
      if (close == std::string_view::npos) return false;
      std::string value = ReadConstantBody(text.substr(start, close - start));
      i = close + 1;
      p.type = 0xE7;
      p.bytes = Utf8ToUtf16(value);
      if (arg == 0) call->text = value;
    } else if (!ReadBinaryOrNull(text, &i, &p)) {
      return false;
    }
    if (arg >= 2) {
      p.name = "@P" + std::to_string(arg - 1);
      call->params.push_back(std::move(p));
    }
    skipBlanks();
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    return true;
  }
}

// The calls of a batch written as "exec sp_executesql ..." calls; empty when the batch
// is not one.
std::vector<TdsRequest> ExecCalls(std::string_view text) {
  std::vector<TdsRequest> calls;
  size_t i = 0;
  while (text.find_first_not_of(" \r\n\t", i) != std::string_view::npos) {
    TdsRequest call;
    if (!ParseExecCall(text, &i, &call)) return {};
    calls.push_back(std::move(call));
  }
  return calls;
}

// A constant N'...' at text[*at], its body as the server reads it; false when there is none.
bool ReadNationalConstant(std::string_view text, size_t* at, std::string* value) {
  if (text.substr(*at, 2) != "N'") return false;
  const size_t close = ClosingQuote(text, *at + 1);
  if (close == std::string_view::npos) return false;
  *value = ReadConstantBody(text.substr(*at + 2, close - *at - 2));
  *at = close + 1;
  return true;
}

// The constants of a value list (N'...' as UTF-16LE of type 0xE7, 0x... of type 0xA5)
// in order, named @P1...: the values a row alone binds. NULL, numbers and other texts
// are left out: a row alone writes them into its statement.
std::vector<TdsParam> ValueConstants(std::string_view list) {
  std::vector<TdsParam> out;
  for (size_t i = 0; i < list.size();) {
    TdsParam p;
    std::string value;
    if (ReadNationalConstant(list, &i, &value)) {
      p.type = 0xE7;
      p.bytes = TextToWide(value);
    } else if (!ReadBinaryOrNull(list, &i, &p)) {
      // Another item: to the next comma outside quotes and parentheses.
      int depth = 0;
      for (; i < list.size() && !(depth == 0 && list[i] == ','); ++i) {
        if (list[i] == '\'') i = std::min(list.find('\'', i + 1), list.size() - 1);
        depth += list[i] == '(' ? 1 : list[i] == ')' ? -1 : 0;
      }
      ++i;
      continue;
    }
    if (!p.isNull) {
      p.name = "@P" + std::to_string(out.size() + 1);
      out.push_back(std::move(p));
    }
    while (i < list.size() && list[i] != ',') ++i;
    ++i;
  }
  return out;
}

// The grouped rows' requests (see the header): the session's refused rows' table, a row
// shape's procedures, and the batch of rows.
constexpr std::string_view kRefusedTableText = "create table #mq_refused(r int,n int,s int,t int,m nvarchar(4000))";
constexpr std::string_view kProcedureHead = "create procedure #mq_row";
constexpr std::string_view kGroupHead = "set nocount on;delete #mq_refused\n";
constexpr std::string_view kGroupTail = "select r,n,s,t,m from #mq_refused order by r";

// What the session knows of a row shape's procedure: the statements it runs and the
// names of their parameters, in the order the procedure is called with their values.
struct RowProcedure {
  std::string statements;
  std::vector<std::string> names;
};
using RowProcedures = std::map<std::string, RowProcedure>;

// The items of a list split at its commas outside quotes and parentheses.
std::vector<std::string_view> SplitOutside(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      size_t close = text.find('\'', i + 1);
      i = close == std::string_view::npos ? text.size() : close;
    } else if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      --depth;
    } else if (text[i] == ',' && depth == 0) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(text.substr(start));
  return out;
}

// Keeps a row shape's procedure made by text; false when text is not one.
bool KeepRowProcedure(std::string_view text, RowProcedures* procedures) {
  constexpr std::string_view kRun = " as\nbegin try exec sp_executesql ";
  const size_t space = text.find(' ', kProcedureHead.size()), as = text.find(kRun);
  if (text.substr(0, kProcedureHead.size()) != kProcedureHead || as == std::string_view::npos || space > as)
    return false;
  RowProcedure procedure;
  size_t at = as + kRun.size();
  if (!ReadNationalConstant(text, &at, &procedure.statements)) return false;
  for (std::string_view declared : SplitOutside(text.substr(space + 1, as - space - 1)))
    if (declared.substr(0, 3) != "@k ") procedure.names.emplace_back(declared.substr(0, declared.find(' ')));
  (*procedures)[std::string(text.substr(17, space - 17))] = std::move(procedure);  // "#mq_row<N>"
  return true;
}

// One constant of a call at text[*at] (N'...', '...', 0x..., NULL or a number) as
// written; false when there is none.
bool ReadCallConstant(std::string_view text, size_t* at, std::string* constant) {
  size_t i = *at;
  if (text.substr(i, 2) == "N'") ++i;
  if (i < text.size() && text[i] == '\'') {
    const size_t close = ClosingQuote(text, i);
    if (close == std::string_view::npos) return false;
    i = close + 1;
  } else {
    while (i < text.size() && text[i] != ',' && text[i] != '\n') ++i;
  }
  *constant = std::string(text.substr(*at, i - *at));
  *at = i;
  return !constant->empty();
}

// statements with each parameter named in values written as its constant (outside
// quotes and brackets).
std::string WithConstants(std::string_view statements, const std::map<std::string, std::string>& values) {
  std::string out;
  for (size_t i = 0; i < statements.size(); ++i) {
    char c = statements[i];
    if (c == '\'' || c == '[') {
      // To the closing quote or bracket; a doubled one stands for itself and goes on.
      const char end = c == '[' ? ']' : '\'';
      size_t close = i;
      do {
        close = statements.find(end, close + 1);
        if (close == std::string_view::npos) close = statements.size() - 1;
      } while (close + 1 < statements.size() && statements[close + 1] == end && ++close);
      out.append(statements.substr(i, close - i + 1));
      i = close;
      continue;
    }
    if (c == '@') {
      size_t end = i + 1;
      while (end < statements.size() && std::isalnum(static_cast<unsigned char>(statements[end]))) ++end;
      auto value = values.find(std::string(statements.substr(i, end - i)));
      if (value != values.end()) {
        out += value->second;
        i = end - 1;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

// The rows of a group batch, each as the statements its procedure runs with its values
// written in, with the constants of its value list as params; empty when the batch is
// not one.
std::vector<TdsRequest> GroupCalls(std::string_view text, const RowProcedures& procedures) {
  if (text.substr(0, kGroupHead.size()) != kGroupHead) return {};
  std::vector<TdsRequest> calls;
  size_t i = kGroupHead.size();
  while (text.substr(i, 5) == "exec ") {
    size_t space = text.find(' ', i + 5), comma = text.find_first_of(",\n", i + 5);
    if (space == std::string_view::npos || comma == std::string_view::npos) return {};
    auto procedure = procedures.find(std::string(text.substr(i + 5, space - i - 5)));
    if (procedure == procedures.end()) return {};
    const int64_t place = std::atoll(std::string(text.substr(space + 1, comma - space - 1)).c_str());
    i = comma;
    std::map<std::string, std::string> values;
    std::string list;
    for (const std::string& name : procedure->second.names) {
      std::string constant;
      if (text.substr(i, 1) != ",") return {};
      ++i;
      if (!ReadCallConstant(text, &i, &constant)) return {};
      list += (list.empty() ? "" : ",") + constant;
      values[name] = std::move(constant);
    }
    if (text.substr(i, 1) != "\n") return {};
    ++i;
    TdsRequest row;
    row.kind = TdsRequest::Kind::kRpc;
    row.text = WithConstants(procedure->second.statements, values);
    row.params = ValueConstants(list);
    row.place = place;
    calls.push_back(std::move(row));
  }
  if (text.substr(i) != kGroupTail) return {};
  return calls;
}

bool IsInsert(std::string_view statement) {
  size_t at = statement.find_first_not_of(" \t");
  if (at == std::string_view::npos || statement.size() - at < 6) return false;
  std::string head(statement.substr(at, 6));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "insert";
}

// One parameter of an RPC: TYPE_INFO and value, as described in the header.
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
      if (p->type != 0xA5 && p->type != 0xAD) p->collation = std::string(r.Take(5));
      if (p->maxLength == 0xFFFF) {  // PLP
        uint64_t total = r.Le(8);
        if (total == ~0ULL) {
          p->isNull = true;
          return r.ok();
        }
        for (;;) {
          uint32_t chunk = static_cast<uint32_t>(r.Le(4));
          if (chunk == 0 || !r.ok()) break;
          p->bytes += r.Take(chunk);
        }
        return r.ok();
      }
      uint64_t n = r.Le(2);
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
  auto field = [&](size_t at, bool password) {
    if (at + 4 > b.size()) return std::string();
    size_t off = static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
    size_t len = (static_cast<uint8_t>(b[at + 2]) | (static_cast<uint8_t>(b[at + 3]) << 8)) * 2;
    if (off + len > b.size()) return std::string();
    std::string raw(b.substr(off, len));
    if (password)
      for (char& c : raw) {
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
  if (b.size() >= 82) l.sspiBytes = static_cast<uint8_t>(b[80]) | (static_cast<uint8_t>(b[81]) << 8);
  return l;
}

}  // namespace

// One client connection.
struct TdsSession {
  TdsResponder& owner;
  int fd;
  std::string pending;  // bytes read past the current message, from pendingAt
  size_t pendingAt = 0;
  TdsCounts counts;                                  // counting mode
  std::unordered_map<int32_t, uint64_t> handleRows;  // rows of each prepared handle
  std::unordered_map<int32_t, std::string> handleTexts;  // the statement of each prepared handle
  bool closed = false;                               // a rule closed the connection
  size_t messageBytes = 0;                           // of the last message, with its packet headers
  // The row shapes' procedures the session made.
  RowProcedures procedures;
  // The session's table of refused rows: what the CATCH of each row put in it since the
  // last group batch emptied it.
  struct Refusal {
    int64_t row;
    int32_t number;
    uint8_t severity;
    std::string message;
  };
  std::vector<Refusal> refusedRows;

  // Reads one whole message (all packets up to end-of-message); false at the end.
  bool ReadMessage(uint8_t* type, std::string* body, int timeoutMs) {
    body->clear();
    messageBytes = 0;
    for (;;) {
      std::string header;
      if (!ReadExact(8, &header, timeoutMs)) return false;
      *type = static_cast<uint8_t>(header[0]);
      size_t length = (static_cast<uint8_t>(header[2]) << 8) | static_cast<uint8_t>(header[3]);
      if (length < 8) return false;
      std::string data;
      if (!ReadExact(length - 8, &data, 30000)) return false;
      messageBytes += length;
      *body += data;
      if (static_cast<uint8_t>(header[1]) & 0x01) return true;
    }
  }
  bool ReadExact(size_t n, std::string* out, int timeoutMs) {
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
      pending.assign(buf, static_cast<size_t>(got));
      pendingAt = 0;
    }
    return true;
  }
  size_t PendingBytes() const { return pending.size() - pendingAt; }
  // endOfMessage false: the reply goes on in later packets.
  void Send(uint8_t type, const std::string& payload, bool endOfMessage = true) {
    size_t pos = 0;
    do {
      size_t n = std::min(payload.size() - pos, kPacketSize - 8);
      bool last = endOfMessage && pos + n == payload.size();
      std::string packet;
      packet.push_back(static_cast<char>(type));
      packet.push_back(last ? 1 : 0);
      packet.push_back(static_cast<char>(((n + 8) >> 8) & 0xFF));
      packet.push_back(static_cast<char>((n + 8) & 0xFF));
      packet += std::string("\x00\x33\x01\x00", 4);
      packet += payload.substr(pos, n);
      for (size_t sent = 0; sent < packet.size();) {
        ssize_t k = ::send(fd, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
        if (k <= 0) return;
        sent += static_cast<size_t>(k);
      }
      pos += n;
    } while (pos < payload.size());
  }

  std::string PreloginReply() {
    // VERSION at 16 (6 bytes), ENCRYPTION at 22 (1), INSTOPT at 23 (1), THREADID at 24 (0), MARS at 24 (1).
    std::string o;
    auto option = [&](uint8_t token, uint16_t offset, uint16_t length) {
      o.push_back(static_cast<char>(token));
      o.push_back(static_cast<char>(offset >> 8));
      o.push_back(static_cast<char>(offset & 0xFF));
      o.push_back(static_cast<char>(length >> 8));
      o.push_back(static_cast<char>(length & 0xFF));
    };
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

  std::string LoginReply(const TdsLogin& login) {
    std::string o;
    std::optional<std::pair<int32_t, std::string>> refusal;
    {
      std::lock_guard<std::mutex> lock(owner.mutex_);
      refusal = owner.loginRefusal_;
    }
    if (refusal) {
      PutError(o, refusal->first, refusal->second);
      PutDone(o, 0xFD, 0x02);
      return o;
    }
    PutEnvChange(o, 1, login.database.empty() ? "master" : login.database, "master");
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

  // A batch, or the RPCs of one request (each ended by the batch flag 0xFF or 0xFE
  // but the last).
  std::vector<TdsRequest> ParseRequests(uint8_t type, std::string_view body) {
    std::vector<TdsRequest> out;
    Reader r(body);
    uint64_t headers = r.Le(4);
    if (headers >= 4) r.Take(headers - 4);
    if (type == kBatch) {
      TdsRequest q;
      q.kind = TdsRequest::Kind::kBatch;
      q.bytes = messageBytes;
      q.text = Utf16ToUtf8(r.Take(r.left()));
      q.calls = ExecCalls(q.text);
      if (q.calls.empty()) {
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
      if (nameLength == 0xFFFF)
        q.procId = static_cast<uint16_t>(r.Le(2));
      else
        q.procName = Utf16ToUtf8(r.Take(nameLength * 2));
      r.Le(2);  // option flags
      while (r.ok() && r.left() > 0) {
        uint8_t next = static_cast<uint8_t>(body[r.pos()]);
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

  std::optional<TdsRule> RuleFor(const TdsRequest& q) {
    std::lock_guard<std::mutex> lock(owner.mutex_);
    for (const TdsRule& rule : owner.rules_)
      if (!rule.contains.empty() && q.text.find(rule.contains) != std::string::npos) return rule;
    return std::nullopt;
  }

  // Waits up to ms; true when an attention arrived meanwhile (it is consumed).
  bool WaitOrAttention(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (owner.running_.load()) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (PendingBytes() > 0 || ::poll(&p, 1, std::min(left, 100)) > 0) {
        uint8_t type = 0;
        std::string body;
        if (!ReadMessage(&type, &body, 1000)) return false;
        if (type == kAttention) return true;
      }
    }
    return false;
  }

  void Run() {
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
        for (size_t i = 0; i < qs.size() && !closed; ++i)
          if (!Answer(qs[i], type == kRpc, i + 1 == qs.size())) break;
      }
    }
  }

  static std::string Done(uint8_t token, uint16_t status) {
    std::string o;
    PutDone(o, token, status);
    return o;
  }

  void Record(TdsRequest q) {
    {
      std::lock_guard<std::mutex> lock(owner.mutex_);
      if (q.kind == TdsRequest::Kind::kAttention) ++owner.attentions_;
      owner.requests_.push_back(std::move(q));
    }
    owner.changed_.notify_all();
  }

  std::optional<TdsRule> RuleForStatement(const std::string& statement) {
    TdsRequest one;
    one.text = statement;
    return RuleFor(one);
  }

  // Sends the answer of one RPC or batch; when more RPCs of the request follow, its
  // last DONE says so and the message goes on.
  void Reply(std::string& o, bool last) {
    if (!last && o.size() >= 13) o[o.size() - 12] = static_cast<char>(o[o.size() - 12] | 0x01);
    Send(kReply, o, last);
  }

  // Sends what is ready and closes the connection.
  void CloseAfter(const std::string& o) {
    if (!o.empty()) Send(kReply, o, false);
    ::shutdown(fd, SHUT_RDWR);
    closed = true;
  }

  // Sends what is ready and waits; true when the client's ATTENTION ended the wait
  // (answered: the request is over).
  bool DelayAfter(std::string& o, int ms) {
    if (!o.empty()) Send(kReply, o, false);
    o.clear();
    if (!WaitOrAttention(ms)) return false;
    Record({TdsRequest::Kind::kAttention, {}, 0, {}, {}});
    Send(kReply, Done(0xFD, 0x20));
    return true;
  }

  TdsReplyShape Shape() const { return owner.shape_.load(); }

  // A statement's end: DONEINPROC in a procedure (none under NOCOUNT), DONE in a batch
  // (without its count under NOCOUNT).
  void PutStatementEnd(std::string& o, bool inProc, uint16_t status, uint64_t rows) {
    if (Shape() == TdsReplyShape::kNocountOn) {
      if (inProc) return;
      status &= static_cast<uint16_t>(~0x10);
      rows = 0;
    }
    PutDone(o, inProc ? 0xFF : 0xFD, status, rows);
  }

  // A procedure's end: RETURNSTATUS and DONEPROC as the shape has it; refused: one of its
  // statements was, aborted: it ended at an error.
  void PutProcEnd(std::string& o, bool refused, bool aborted, uint64_t rows, uint16_t more = 0) {
    o.push_back(static_cast<char>(0x79));
    PutLe(o, 0, 4);
    uint16_t status = 0;
    switch (Shape()) {
      case TdsReplyShape::kCountError:
        status = aborted ? 0x02 : 0x10;
        break;
      case TdsReplyShape::kCountNoError:
        status = 0x10;
        break;
      case TdsReplyShape::kNoCountError:
      case TdsReplyShape::kNocountOn:
        status = refused || aborted ? 0x02 : 0x00;
        break;
      case TdsReplyShape::kNoCountNoError:
        break;
    }
    PutDone(o, 0xFE, static_cast<uint16_t>(status | more), status & 0x10 ? rows : 0);
  }

  // An INSERT that ran: its text, and the values of its markers: q's parameters from
  // `first` on (those before are the procedure's own: handle, statement, declarations).
  void Keep(const std::string& statement, const TdsRequest& q, size_t first) {
    TdsStoredRow row{statement, {}};
    if (first < q.params.size()) row.values.assign(q.params.begin() + static_cast<std::ptrdiff_t>(first), q.params.end());
    std::lock_guard<std::mutex> lock(owner.mutex_);
    owner.inserted_.push_back(statement);
    owner.stored_.push_back(std::move(row));
  }

  // Sends a class-20 error and the reply's final DONE, then closes the connection, as a
  // server ends the session.
  void EndSession(std::string& o, const TdsRule& rule, uint32_t line) {
    PutError(o, *rule.errorNumber, rule.errorMessage, line, rule.severity);
    PutDone(o, 0xFD, 0x02);
    Send(kReply, o);
    ::shutdown(fd, SHUT_RDWR);
    closed = true;
  }

  // Answers nothing, an attention included, until the client goes or the responder stops.
  void Hold() {
    while (owner.running_.load()) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[4096];
      if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    closed = true;
  }

  // What a rule does before its statement runs: closes the connection, waits (an
  // attention ends the request), or ends the session at a class-20 error. True when
  // the request ends here.
  bool EndsBefore(const std::optional<TdsRule>& rule, std::string& o, uint32_t line) {
    if (!rule) return false;
    if (rule->holdsReply) {
      Hold();
      return true;
    }
    if (rule->closeConnection) {
      CloseAfter(o);
      return true;
    }
    if (rule->delayMs > 0 && DelayAfter(o, rule->delayMs)) return true;
    if (rule->errorNumber && rule->severity >= 20) {
      EndSession(o, *rule, line);
      return true;
    }
    return false;
  }

  // Each line of the text as a statement of its own, as described in the header.
  // False when the request ends here (an aborting error, an attention, a close).
  bool AnswerStatements(const TdsRequest& q, bool rpc, bool last) {
    std::vector<std::pair<std::string, uint32_t>> lines = StatementLines(q.text);
    std::string o;
    bool aborted = false, refused = false;
    uint64_t inserted = 0;
    for (size_t i = 0; i < lines.size() && !aborted; ++i) {
      const auto& [statement, line] = lines[i];
      // After the last statement of a batch no DONE follows.
      const uint16_t more = rpc || i + 1 < lines.size() ? 0x01 : 0x00;
      std::optional<TdsRule> rule = RuleForStatement(statement);
      if (EndsBefore(rule, o, line)) return false;
      if (rule && rule->errorNumber) {
        PutError(o, *rule->errorNumber, rule->errorMessage, line, rule->severity);
        aborted = rule->abortsBatch;
        refused = true;
        PutStatementEnd(o, rpc, static_cast<uint16_t>(0x02 | (aborted && !rpc ? 0 : more)), 0);
      } else if (IsInsert(statement)) {
        Keep(statement, q, q.procId == 10 ? 2 : 0);  // sp_executesql: statement, declarations
        PutStatementEnd(o, rpc, static_cast<uint16_t>(0x10 | more), 1);
        inserted = 1;
      } else {
        PutStatementEnd(o, rpc, more, 0);
      }
    }
    if (rpc) {
      // The procedure's end carries the count of its last counted statement.
      PutProcEnd(o, refused, aborted, inserted);
    } else if (lines.empty() || (o.empty() && !aborted)) {
      PutDone(o, 0xFD, 0);
    }
    Reply(o, last || aborted);
    return !aborted;
  }

  // The grouped rows' batch (see the header): each row's statements in their TRY, then
  // the refused rows as one result set. False when the request ends here.
  bool AnswerTryBatch(const TdsRequest& q) {
    std::string o;
    // The first line empties the session's table, unless a rule refuses its delete (the
    // batch goes on); with leadingCount that error is not the reply's first result.
    std::optional<TdsRule> empty = RuleForStatement(std::string(kGroupHead.substr(0, kGroupHead.size() - 1)));
    if (EndsBefore(empty, o, 1)) return false;
    if (empty && empty->errorNumber) {
      if (empty->leadingCount) PutDone(o, 0xFD, 0x11, 0);
      PutError(o, *empty->errorNumber, empty->errorMessage, 1, empty->severity);
      PutDone(o, 0xFD, 0x03);
    } else {
      refusedRows.clear();
    }
    for (size_t k = 0; k < q.calls.size(); ++k) {
      uint64_t inserted = 0;
      bool caught = false, escaped = false;
      for (const auto& [statement, line] : StatementLines(q.calls[k].text)) {
        std::optional<TdsRule> rule = RuleForStatement(statement);
        if (EndsBefore(rule, o, line)) return false;
        if (rule && rule->errorNumber && rule->escapesCatch) {
          // Past the CATCH: the client gets the error; the row's statements end here.
          PutError(o, *rule->errorNumber, rule->errorMessage, line, rule->severity);
          if (rule->abortsBatch) {
            PutDone(o, 0xFD, 0x02);
            Send(kReply, o);
            return false;
          }
          escaped = true;
          break;
        }
        if (rule && rule->errorNumber) {
          // The CATCH takes it: the rest of the row's statements do not run.
          refusedRows.push_back({q.calls[k].place, *rule->errorNumber, rule->severity, rule->errorMessage});
          caught = true;
          break;
        }
        if (IsInsert(statement)) {
          Keep(statement, q.calls[k], 0);
          inserted = 1;
          PutStatementEnd(o, true, 0x11, 1);
        } else {
          PutStatementEnd(o, true, 0x01, 0);
        }
      }
      if (caught)
        PutStatementEnd(o, false, 0x11, 1);  // the CATCH's insert
      else if (escaped)
        PutProcEnd(o, true, true, 0, 0x01);
      else
        PutProcEnd(o, false, false, inserted, 0x01);
    }
    PutRefusedTable(o);
    Send(kReply, o);
    return true;
  }

  // The session's table of refused rows as the group batch's last line selects it.
  void PutRefusedTable(std::string& o) {
    std::stable_sort(refusedRows.begin(), refusedRows.end(),
                     [](const Refusal& a, const Refusal& b) { return a.row < b.row; });
    PutRefusedRows(o, refusedRows.size(), [&](std::string& row, size_t i) {
      const Refusal& r = refusedRows[i];
      for (int32_t v : {int32_t(r.row), r.number, int32_t(r.severity), 1}) {
        row.push_back(4);
        PutLe(row, static_cast<uint32_t>(v), 4);
      }
      std::string u = Utf8ToUtf16(r.message);
      PutLe(row, u.size(), 2);
      row += u;
    });
  }



  // The result set of refused rows: COLMETADATA of r, n, s, t (INTN 4) and m (NVARCHAR),
  // n ROWs written by putRow, and the batch's last DONE.
  template <typename PutRow>
  void PutRefusedRows(std::string& o, size_t n, PutRow&& putRow) {
    o.push_back(static_cast<char>(0x81));
    PutLe(o, 5, 2);
    for (const char* name : {"r", "n", "s", "t"}) {
      PutLe(o, 0, 4);
      PutLe(o, 0x0001, 2);
      o.push_back(0x26);
      o.push_back(4);
      PutBVarChar(o, name);
    }
    PutLe(o, 0, 4);
    PutLe(o, 0x0001, 2);
    o.push_back(static_cast<char>(0xE7));
    PutLe(o, 8000, 2);
    o += kCollation;
    PutBVarChar(o, "m");
    for (size_t i = 0; i < n; ++i) {
      o.push_back(static_cast<char>(0xD1));
      putRow(o, i);
    }
    const bool count = Shape() != TdsReplyShape::kNocountOn;
    PutDone(o, 0xFD, count ? 0x10 : 0x00, count ? n : 0);
  }

  // Answers one batch or RPC; last: no RPC of the request follows. False when the
  // request ends here.
  bool Answer(const TdsRequest& q, bool rpc, bool last) {
    Record(q);
    if (q.eachInTry) return AnswerTryBatch(q);
    if (!rpc && q.text == kGroupTail) {
      // The refused rows read again, by a request of their own.
      std::optional<TdsRule> rule = RuleFor(q);
      std::string o;
      if (EndsBefore(rule, o, 1)) return false;
      if (rule && rule->errorNumber) {
        PutError(o, *rule->errorNumber, rule->errorMessage, 1, rule->severity);
        PutDone(o, 0xFD, 0x02);
      } else {
        PutRefusedTable(o);
      }
      Reply(o, last);
      return true;
    }
    if (!rpc && (q.text == kRefusedTableText || q.text.rfind(kProcedureHead, 0) == 0)) {
      // Only the first line: the INSERT in a procedure's body runs no row.
      std::optional<TdsRule> rule = RuleForStatement(q.text.substr(0, q.text.find('\n')));
      std::string o;
      if (EndsBefore(rule, o, 1)) return false;
      if (rule && rule->errorNumber) {
        PutError(o, *rule->errorNumber, rule->errorMessage, 1, rule->severity);
        PutDone(o, 0xFD, 0x02);
      } else {
        o = Done(0xFD, 0);
      }
      Reply(o, last);
      return true;
    }
    for (size_t i = 0; i < q.calls.size(); ++i)
      if (!AnswerStatements(q.calls[i], true, last && i + 1 == q.calls.size())) return false;
    if (!q.calls.empty()) return true;
    if (owner.eachStatement_.load() && (!rpc || q.procId == 10 || q.procName == "sp_executesql"))
      return AnswerStatements(q, rpc, last);
    std::optional<TdsRule> rule = RuleFor(q);
    uint16_t procId = q.procId;
    std::string o;
    if (EndsBefore(rule, o, 1)) return false;
    uint8_t doneToken = rpc ? 0xFE : 0xFD;
    if (rule && rule->errorNumber) {
      PutError(o, *rule->errorNumber, rule->errorMessage, 1, rule->severity);
      PutDone(o, doneToken, 0x02);
      Reply(o, last || rule->abortsBatch);
      return !rule->abortsBatch;
    }
    if (rule && rule->resultValue) {
      o.push_back(static_cast<char>(0x81));
      PutLe(o, 1, 2);
      PutLe(o, 0, 4);
      PutLe(o, 0x0001, 2);  // nullable
      o.push_back(static_cast<char>(0xE7));
      PutLe(o, 8000, 2);
      o += kCollation;
      PutBVarChar(o, "");
      o.push_back(static_cast<char>(0xD1));
      if (rule->value) {
        std::string u = Utf8ToUtf16(*rule->value);
        PutLe(o, u.size(), 2);
        o += u;
      } else {
        PutLe(o, 0xFFFF, 2);
      }
      PutDone(o, 0xFD, 0x10, 1);
      Reply(o, last);
      return true;
    }
    if (rpc && procId == 13) {  // sp_prepexec: the handle as output parameter 1
      const int32_t handle = NextHandle();
      handleTexts[handle] = q.text;
      if (IsInsert(q.text)) Keep(q.text, q, 3);
      std::string reply = PrepExecReply(handle, q.params.empty() ? "@handle" : q.params[0].name);
      Reply(reply, last);
      return true;
    }
    if (rpc && (procId == 12 || q.procName == "sp_execute") && !q.params.empty() && q.params[0].bytes.size() == 4) {
      int32_t handle = 0;
      std::memcpy(&handle, q.params[0].bytes.data(), 4);
      auto text = handleTexts.find(handle);
      if (text != handleTexts.end() && IsInsert(text->second)) Keep(text->second, q, 1);
    }
    std::string reply = rpc ? RpcDone() : Done(0xFD, 0);
    Reply(reply, last);
    return true;
  }

  int32_t NextHandle() {
    std::lock_guard<std::mutex> lock(owner.mutex_);
    return owner.nextHandle_++;
  }

  static std::string PrepExecReply(int32_t handle, std::string_view name) {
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

  static const std::string& RpcDone() {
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

  // What a server compiles of a request (TdsCounts::compiled, dynamic), read from its
  // bytes in both modes: a batch; a procedure it makes (compiled at its first run), and
  // the constant text it runs through sp_executesql (compiled once, its plan kept); a
  // text run by EXEC(...) each time it runs, in a batch or in a procedure called from
  // one; a statement of sp_executesql, sp_prepare or sp_prepexec the first time it comes.
  void CountCompiled(uint8_t type, std::string_view body) {
    static const std::string kCreate = Utf8ToUtf16("create procedure "), kDynamic = Utf8ToUtf16("exec("),
                             kExec = Utf8ToUtf16("exec "), kExecuteSql = Utf8ToUtf16("exec sp_executesql N'");
    auto occurrences = [](std::string_view text, const std::string& what) {
      uint64_t n = 0;
      for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
      return n;
    };
    // A name in UTF-16LE at text[at], to the next blank, comma or line break.
    auto nameAt = [](std::string_view text, size_t at) {
      size_t end = at;
      auto ends = [&](size_t i) { return text[i + 1] == '\0' && (text[i] == ' ' || text[i] == ',' || text[i] == '\n'); };
      while (end + 1 < text.size() && !ends(end)) end += 2;
      return Utf16ToUtf8(text.substr(at, end - at));
    };
    Reader r(body);
    uint64_t headers = r.Le(4);
    if (headers >= 4) r.Take(headers - 4);
    uint64_t compiled = 0, dynamic = 0;
    std::lock_guard<std::mutex> lock(owner.mutex_);
    if (type == kBatch) {
      std::string_view text = body.substr(std::min(r.pos(), body.size()));
      ++compiled;
      if (text.substr(0, kCreate.size()) == kCreate) {
        // The procedure, and the one text it gives sp_executesql, each compiled once.
        compiled += 1 + (text.find(kExecuteSql) != std::string_view::npos);
        if (text.find(kDynamic) != std::string_view::npos)
          owner.dynamicProcedures_.insert(nameAt(text, kCreate.size()));
      } else {
        dynamic += occurrences(text, kDynamic);
        if (!owner.dynamicProcedures_.empty())
          for (size_t at = text.find(kExec); at != std::string_view::npos; at = text.find(kExec, at + kExec.size()))
            dynamic += owner.dynamicProcedures_.count(nameAt(text, at + kExec.size()));
      }
    } else {
      uint64_t nameLength = r.Le(2);
      std::string name = nameLength == 0xFFFF ? std::string() : Utf16ToUtf8(r.Take(nameLength * 2));
      uint64_t procId = nameLength == 0xFFFF ? r.Le(2) : 0;
      r.Le(2);  // option flags
      const bool executeSql = procId == 10 || name == "sp_executesql";
      const bool prepare = procId == 11 || procId == 13 || name == "sp_prepare" || name == "sp_prepexec";
      if (executeSql || prepare) {
        TdsParam p;
        for (size_t i = 0; i <= (executeSql ? 0u : 2u) && r.ok(); ++i) ReadParam(r, &p);
        if (r.ok() && owner.compiledTexts_.insert(std::hash<std::string>()(p.bytes)).second) ++compiled;
        dynamic += occurrences(p.bytes, kDynamic);
      }
    }
    owner.counts_.compiled += compiled + dynamic;
    owner.counts_.dynamic += dynamic;
  }

  // Counting mode: the kind of request and its rows, read from the raw bytes without
  // decoding the texts; answered at once.
  void Count(uint8_t type, std::string_view body) {
    // "insert into " as UTF-16LE.
    static const std::string kInsert = Utf8ToUtf16("insert into ");
    auto inserts = [&] {
      uint64_t n = 0;
      for (size_t at = body.find(kInsert); at != std::string_view::npos; at = body.find(kInsert, at + kInsert.size()))
        ++n;
      return n;
    };
    ++counts.requests;
    counts.bytes += messageBytes;
    if (type == kBatch) {
      ++counts.batches;
      // A row shape's procedure holds the INSERT's text but runs no row by itself.
      static const std::string kProcedure = Utf8ToUtf16(kProcedureHead);
      if (body.find(kProcedure) != std::string_view::npos) {
        Send(kReply, Done(0xFD, 0));
        return;
      }
      // A group batch: a row a line, then each row's end and an empty set of refused rows.
      static const std::string kRow = Utf8ToUtf16("\nexec #mq_row");
      size_t rows = 0;
      for (size_t at = body.find(kRow); at != std::string_view::npos; at = body.find(kRow, at + kRow.size())) ++rows;
      if (rows > 0) {
        counts.rows += rows;
        std::string o;
        for (size_t i = 0; i < rows; ++i) PutProcEnd(o, false, false, 1, 0x01);
        PutRefusedRows(o, 0, [](std::string&, size_t) {});
        Send(kReply, o);
        return;
      }
      counts.rows += inserts();
      // A batch of "exec sp_executesql" calls (rows in a group): each call's end, with
      // its count, as the driver reads one per row.
      static const std::string kCall = Utf8ToUtf16("exec sp_executesql ");
      size_t calls = 0;
      for (size_t at = body.find(kCall); at != std::string_view::npos; at = body.find(kCall, at + kCall.size()))
        ++calls;
      if (calls == 0) {
        Send(kReply, Done(0xFD, 0));
        return;
      }
      std::string o;
      for (size_t i = 0; i < calls; ++i) PutProcEnd(o, false, false, 1, i + 1 < calls ? 0x01 : 0x00);
      Send(kReply, o);
      return;
    }
    Reader r(body);
    uint64_t headers = r.Le(4);
    if (headers >= 4) r.Take(headers - 4);
    uint64_t nameLength = r.Le(2);
    uint64_t procId = 0;
    if (nameLength == 0xFFFF) {
      procId = r.Le(2);
    } else {
      std::string_view name = r.Take(nameLength * 2);
      static const std::pair<std::string, uint64_t> kByName[] = {{Utf8ToUtf16("sp_executesql"), 10},
                                                                 {Utf8ToUtf16("sp_prepexec"), 13},
                                                                 {Utf8ToUtf16("sp_execute"), 12},
                                                                 {Utf8ToUtf16("sp_unprepare"), 15}};
      for (const auto& [utf16, id] : kByName)
        if (name == utf16) procId = id;
    }
    r.Le(2);  // option flags
    switch (procId) {
      case 10:
        ++counts.executeSql;
        counts.rows += inserts();
        break;
      case 13: {
        ++counts.prepExec;
        uint64_t n = inserts();
        counts.rows += n;
        int32_t handle = NextHandle();
        handleRows[handle] = n;
        Send(kReply, PrepExecReply(handle, "@handle"));
        return;
      }
      case 12:
      case 15: {
        // The handle: the first parameter, an INTN.
        TdsParam p;
        int32_t handle = ReadParam(r, &p) && p.bytes.size() == 4 ? static_cast<int32_t>(Reader(p.bytes).Le(4)) : 0;
        if (procId == 12) {
          ++counts.execute;
          auto it = handleRows.find(handle);
          if (it != handleRows.end()) counts.rows += it->second;
        } else {
          ++counts.unprepare;
          handleRows.erase(handle);
        }
        break;
      }
      default:
        ++counts.otherRpcs;
        break;
    }
    Send(kReply, RpcDone());
  }
};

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
