#include "platform/odbc_connection.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/instance_browser.h"
#include "platform/kerberos_ticket.h"
#include "platform/odbc_calls.h"
#include "platform/process_sockets.h"
#include "platform/utf16_text.h"

namespace mq {
namespace odbc_detail {

static_assert(sizeof(SQLLEN) == sizeof(long), "BoundParam keeps its indicator as a long");

// The first buffer of a long parameter; a longer value binds a larger one.
constexpr size_t kLongBufferBytes = 64 * 1024;

bool Succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// n UTF-16 units from the driver as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf8Of(const SQLWCHAR* s, size_t n) { return Utf8OfUnits(std::u16string(s, s + n)); }

SQLWCHAR* Wide(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }

// Every diagnostic record of a handle, in order; the wide call, so that the server's
// text keeps every character whatever the process's locale.
std::vector<Diagnostic> DiagnosticsOf(SQLSMALLINT type, SQLHANDLE handle) {
  std::vector<Diagnostic> out;
  if (handle == nullptr) return out;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> text(1024);
    SQLSMALLINT length = 0;  // in characters
    SQLRETURN rc =
        SQLGetDiagRecW(type, handle, i, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()), &length);
    if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
      text.resize(static_cast<size_t>(length) + 1);
      rc = SQLGetDiagRecW(type, handle, i, state, &native, text.data(), static_cast<SQLSMALLINT>(text.size()), &length);
    }
    if (!Succeeded(rc)) break;
    size_t n = std::min(static_cast<size_t>(length < 0 ? 0 : length), text.size() - 1);
    out.push_back({Utf8Of(state, 5), native, Utf8Of(text.data(), n)});
  }
  return out;
}

Status ErrorOf(SQLSMALLINT type, SQLHANDLE handle, const char* call) {
  std::vector<Diagnostic> records = DiagnosticsOf(type, handle);
  if (records.empty()) records.push_back({"HY000", 0, std::string(call) + " failed"});
  return Status::ServerError(std::move(records));
}

// The SQL type a parameter goes as, from its kind and size.
SQLSMALLINT SqlTypeOf(const SqlParam& p) {
  if (p.IsText()) return p.bytes.size() / 2 > kMaxShortTextChars ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
  return p.bytes.size() > kMaxShortBinaryBytes ? SQL_LONGVARBINARY : SQL_VARBINARY;
}

// Binds parameter index (from 0) over a buffer of bufferBytes. The short types are
// declared at their largest, so that every row of a prepared statement fits the
// declaration it was prepared with, and a direct one's declaration stays the same.
SQLRETURN BindParameter(SQLHSTMT stmt, size_t index, const SqlParam& p, char* buffer, size_t bufferBytes,
                        SQLLEN* indicator) {
  SQLSMALLINT sqlType = SqlTypeOf(p);
  size_t units = std::max<size_t>(p.IsText() ? bufferBytes / 2 : bufferBytes, 1);
  SQLULEN columnSize = sqlType == SQL_WVARCHAR    ? kMaxShortTextChars
                       : sqlType == SQL_VARBINARY ? kMaxShortBinaryBytes
                                                  : units;
  return SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(index + 1), SQL_PARAM_INPUT,
                          p.IsText() ? SQL_C_WCHAR : SQL_C_BINARY, sqlType, columnSize, 0, buffer,
                          static_cast<SQLLEN>(bufferBytes), indicator);
}

}  // namespace odbc_detail

using namespace odbc_detail;

namespace {
constexpr const char* kNoTicketState = "28000";  // invalid authorization
constexpr const char* kLoginAbandonedState = "HY008";  // operation canceled

// A login on its own thread: what it was given, what it got, and whether the thread
// that started it still waits for it.
struct PendingLogin {
  void Run() {
    // The socket the driver opens, told from any other opened meanwhile.
    before = ProcessSockets();
    const SQLRETURN got = SQLDriverConnectW(dbc, nullptr, Wide(wide), static_cast<SQLSMALLINT>(wide.size()), nullptr, 0,
                                            nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(wide.begin(), wide.end(), u'\0');  // it held the password
    std::vector<ProcessSocket> opened = ProcessSockets();
    std::lock_guard<std::mutex> lock(mutex);
    rc = got;
    after = std::move(opened);
    done = true;
    if (abandoned) {
      if (Succeeded(got)) SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
      SQLFreeHandle(SQL_HANDLE_ENV, env);
      return;
    }
    ended.notify_all();
  }

  SQLHANDLE env = nullptr;
  SQLHANDLE dbc = nullptr;
  std::u16string wide;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool abandoned = false;
  SQLRETURN rc = SQL_ERROR;
  std::vector<ProcessSocket> before, after;
};
}  // namespace

bool LoginAbandoned(const Status& s) {
  const std::vector<Diagnostic>& records = s.diagnostics();
  return records.size() == 1 && records[0].sqlState == kLoginAbandonedState && records[0].message == kLoginAbandoned;
}

std::string BraceValue(std::string_view value) { return "{" + std::string(value) + "}"; }

ServerAddress ServerAddressOf(const std::string& server) {
  ServerAddress a{server, ""};
  if (size_t comma = a.host.find(','); comma != std::string::npos) {
    a.port = a.host.substr(comma + 1);
    a.host.resize(comma);
  } else if (a.host.find('\\') == std::string::npos) {
    // The driver takes no port from a bare name; the default instance listens on 1433.
    a.port = "1433";
  }
  return a;
}

Status OdbcConnectionString(const ServerLogin& login, const std::string& database, std::string* out) {
  out->clear();
  const ServerAddress address = ServerAddressOf(login.server);
  std::vector<std::pair<const char*, std::string>> pairs = {{"DRIVER", login.driver}, {"SERVER", address.host}};
  if (!address.port.empty()) pairs.emplace_back("PORT", address.port);
  pairs.emplace_back("DATABASE", database);
  pairs.emplace_back("TDS_Version", "7.4");
  pairs.emplace_back("ClientCharset", "UTF-8");
  if (login.integrated) {
    pairs.emplace_back("Trusted_Connection", "Yes");
  } else {
    pairs.emplace_back("UID", login.user);
    pairs.emplace_back("PWD", login.password);
  }
  for (const auto& [key, value] : pairs) {
    if (value.find("};") != std::string::npos) {
      out->clear();
      return Status::ServerError(
          {{"HY024", 0, std::string("The ") + key + " value contains \"};\", which the driver cannot accept"}});
    }
    *out += std::string(key) + "=" + BraceValue(value) + ";";
  }
  return Status::Ok();
}

Status WithoutKerberosTicket(const Status& driverError) {
  std::vector<Diagnostic> records = driverError.diagnostics();
  records.push_back({kNoTicketState, 0, kNoKerberosTicket});
  return Status::ServerError(std::move(records));
}

bool NoServerAnswered(const Status& driverError) {
  for (const Diagnostic& d : driverError.diagnostics()) {
    // 20009: nothing listens at the address; an unknown host has no address at all.
    if (d.nativeError == 20009 || d.message.find("Unknown host machine name") != std::string::npos) return true;
  }
  return false;
}

bool LacksKerberosTicket(const Status& s) {
  const std::vector<Diagnostic>& records = s.diagnostics();
  return !records.empty() && records.back().sqlState == kNoTicketState && records.back().message == kNoKerberosTicket;
}

bool HasEscapeSequence(std::string_view sql) {
  return FindOutsideLiterals(sql, [&](size_t i) { return sql[i] == '{'; });
}

OdbcConnection::~OdbcConnection() { Close(); }

Status OdbcConnection::Open(const ServerLogin& asked, const std::string& database,
                            std::unique_ptr<OdbcConnection>* out) {
  out->reset();
  // The driver would wait 16 s for a browser that does not answer, and then not say so.
  ServerLogin login = asked;
  if (const size_t slash = login.server.find('\\');
      slash != std::string::npos && ServerAddressOf(login.server).port.empty()) {
    const std::string host = login.server.substr(0, slash);
    std::string port;
    Status browsed = AskInstancePort(host, login.server.substr(slash + 1), login.browserPort, &port);
    if (!browsed.ok()) return browsed;
    if (!port.empty()) login.server = host + "," + port;
  }
  std::unique_ptr<OdbcConnection> c(new OdbcConnection());
  SQLHANDLE env = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    return Status::ServerError({{"HY001", 0, "The ODBC environment could not be created"}});
  c->env_ = env;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHANDLE dbc = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) return ErrorOf(SQL_HANDLE_ENV, env, "SQLAllocHandle");
  SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login.loginTimeoutSeconds)), 0);
  std::string text;
  Status built = OdbcConnectionString(login, database, &text);
  std::fill(login.password.begin(), login.password.end(), '\0');  // the copy holds it no longer than asked does
  if (!built.ok()) {
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return built;
  }
  // The wide call: the narrow one reads the string as Latin-1 before the client
  // character set applies, so a non-ASCII password or name would arrive mangled.
  std::u16string wide = Utf16Of(text);
  std::fill(text.begin(), text.end(), '\0');  // it held the password
  // The driver's login blocks until the server answers or the login timeout passes: it
  // runs on a thread of its own, so that a stop abandons it at once. An abandoned login
  // ends on that thread, which then lets its handles go.
  auto pending = std::make_shared<PendingLogin>();
  pending->env = env;
  pending->dbc = dbc;
  pending->wide = std::move(wide);
  std::thread([pending] { pending->Run(); }).detach();
  {
    std::unique_lock<std::mutex> lock(pending->mutex);
    while (!pending->done) {
      if (login.abandon && login.abandon()) {
        pending->abandoned = true;
        c->env_ = nullptr;  // the login's thread frees it
        return Status::ServerError({{kLoginAbandonedState, 0, kLoginAbandoned}});
      }
      pending->ended.wait_for(lock, std::chrono::milliseconds(50));
    }
  }
  const SQLRETURN rc = pending->rc;
  const std::vector<ProcessSocket>& before = pending->before;
  if (!Succeeded(rc)) {
    Status error = ErrorOf(SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    // The driver says only that the connection failed when it found no ticket to log in
    // with; where no server answered, the ticket is not what stopped the login.
    if (login.integrated && !NoServerAnswered(error) && FindKerberosTicket() == KerberosTicket::kNotFound)
      return WithoutKerberosTicket(error);
    return error;
  }
  c->dbc_ = dbc;
  c->socket_ = OpenedSocket(before, pending->after, std::atoi(ServerAddressOf(login.server).port.c_str()));
  c->socketInode_ = c->socket_ < 0 ? 0 : SocketInode(c->socket_);
  // "15.00.2000": the version the server's login acknowledgement gave.
  SQLWCHAR version[32] = {};
  SQLSMALLINT versionBytes = 0;
  if (Succeeded(SQLGetInfoW(dbc, SQL_DBMS_VER, version, sizeof version, &versionBytes)))
    c->serverVersion_ = std::atoi(Utf8Of(version, std::min<size_t>(size_t(versionBytes) / 2, 31)).c_str());
  SQLUINTEGER packet = 0;
  if (Succeeded(SQLGetConnectAttr(dbc, SQL_ATTR_PACKET_SIZE, &packet, 0, nullptr)) && packet > c->packetBytes_ &&
      packet <= 32767)
    c->packetBytes_ = packet;
  Status s = c->NewStatement();
  if (!s.ok()) return s;
  *out = std::move(c);
  return Status::Ok();
}

Status OdbcConnection::NewStatement() {
  SQLHANDLE stmt = nullptr;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) return ErrorOf(SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
  SQLSetStmtAttr(stmt, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), 0);
  std::lock_guard<std::mutex> lock(cancelMutex_);
  stmt_ = stmt;
  return Status::Ok();
}

void OdbcConnection::Close() {
  // The attention first: the watch still cuts the connection should the driver wait for
  // a server that does not answer it.
  if (attention_.joinable()) attention_.join();
  {
    std::lock_guard<std::mutex> lock(watchMutex_);
    closing_ = true;
    socket_ = -1;
  }
  watchChanged_.notify_all();
  if (watch_.joinable()) watch_.join();
  {
    std::lock_guard<std::mutex> lock(cancelMutex_);
    if (prepared_ != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, prepared_);
    if (stmt_ != nullptr) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    prepared_ = stmt_ = nullptr;
  }
  preparedShape_.clear();
  lastShape_.clear();
  bound_.clear();
  if (dbc_ != nullptr) {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    dbc_ = nullptr;
  }
  if (env_ != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  env_ = nullptr;
}

void OdbcConnection::Cancel() {
  std::lock_guard<std::mutex> lock(watchMutex_);
  if (cancelled_ || closing_) return;
  cancelled_ = true;
  cancelledAt_ = std::chrono::steady_clock::now();
  // An idle statement has nothing to cancel; when the driver is waiting for the
  // server's answer, SQLCancel only sends the attention, but between two calls it also
  // waits for the server to acknowledge it: so it runs on a thread of its own.
  if (busy_) {
    attentionSent_ = true;
    attention_ = std::thread([this] {
      {
        std::lock_guard<std::mutex> handles(cancelMutex_);
        // The idle one of the two handles ignores it.
        if (stmt_ != nullptr) SQLCancel(stmt_);
        if (prepared_ != nullptr) SQLCancel(prepared_);
      }
      std::lock_guard<std::mutex> watch(watchMutex_);
      attentionSent_ = false;
      watchChanged_.notify_all();
    });
  }
  watch_ = std::thread([this] { WatchAfterCancel(); });
}

void OdbcConnection::WatchAfterCancel() {
  const auto grace = std::chrono::seconds(kCancelGraceSeconds);
  std::unique_lock<std::mutex> lock(watchMutex_);
  while (!closing_) {
    // What must end within the grace: the request running (or the attention's wait),
    // counted from the cancel or from the request's start, whichever is later.
    const bool waiting = busy_ || attentionSent_;
    const auto deadline = std::max(cancelledAt_, busy_ ? busySince_ : cancelledAt_) + grace;
    if (waiting && std::chrono::steady_clock::now() >= deadline) {
      CutConnection();
      return;
    }
    if (waiting)
      watchChanged_.wait_until(lock, deadline);
    else
      watchChanged_.wait(lock);
  }
}

// Ends the connection under the driver: its read or write fails at once, and it reports
// the connection lost. The socket stays open until the driver closes it.
void OdbcConnection::CutConnection() {
  if (socket_ < 0 || SocketInode(socket_) != socketInode_) return;
  ::shutdown(socket_, SHUT_RDWR);
}

// Reads every result of the statement just run: the error of any of them makes the
// statement's error, with the records of all of them.
Status OdbcConnection::RunToEnd(short first, void* handle) {
  SQLHSTMT stmt = handle != nullptr ? handle : stmt_;
  std::vector<Diagnostic> errors;
  SQLRETURN rc = first;
  while (rc != SQL_NO_DATA) {
    if (rc != SQL_ERROR && !Succeeded(rc)) break;  // nothing more can be read
    if (rc == SQL_ERROR) {
      std::vector<Diagnostic> d = DiagnosticsOf(SQL_HANDLE_STMT, stmt);
      bool lost = d.empty();
      for (const Diagnostic& r : d) lost = lost || r.sqlState == "08S01" || r.sqlState == "08003";
      errors.insert(errors.end(), d.begin(), d.end());
      if (lost) break;  // no further result will come
    }
    rc = SQLMoreResults(stmt);
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  if (!errors.empty()) {
    // The driver does not always say so (after a session the server ended, it reports an
    // unexpected end of the reply): a statement that met a dead connection says it.
    SQLUINTEGER dead = SQL_CD_FALSE;
    const bool said = std::any_of(errors.begin(), errors.end(),
                                  [](const Diagnostic& d) { return d.sqlState.rfind("08", 0) == 0; });
    if (!said && Succeeded(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
        dead != SQL_CD_FALSE)
      errors.push_back({"08S01", 0, "The connection to the server was lost"});
    return Status::ServerError(std::move(errors));
  }
  if (first == SQL_ERROR || first == SQL_INVALID_HANDLE) return Status::ServerError({{"HY000", 0, "statement failed"}});
  return Status::Ok();
}

Status OdbcConnection::Execute(const std::string& sql) {
  Busy busy(*this);
  if (stmt_ == nullptr) return Status::ServerError({{"08003", 0, "Connection not open"}});
  if (HasEscapeSequence(sql)) {
    // The driver rewrites escape sequences even under SQL_ATTR_NOSCAN; a parameter's
    // value is never scanned, so the text goes to sp_executesql as one.
    std::u16string wide = Utf16Of(sql);
    SQLLEN length = static_cast<SQLLEN>(wide.size() * 2);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    SQLRETURN rc = SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR,
                                    wide.empty() ? 1 : wide.size(), 0, wide.data(), length, &length);
    if (!Succeeded(rc)) return ErrorOf(SQL_HANDLE_STMT, stmt_, "SQLBindParameter");
    std::u16string call = u"{call sp_executesql(?)}";
    rc = SQLExecDirectW(stmt_, Wide(call), static_cast<SQLINTEGER>(call.size()));
    Status s = RunToEnd(rc);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    return s;
  }
  std::u16string text = Utf16Of(sql);
  SQLRETURN rc = SQLExecDirectW(stmt_, Wide(text), static_cast<SQLINTEGER>(text.size()));
  return RunToEnd(rc);
}

// A statement is prepared only when its text and parameter types come a second time in
// a row: most rows' texts differ (their numbers and dates are literals), and preparing
// one that runs once costs the driver an sp_unprepare and an sp_prepexec where an
// sp_executesql is one request. A text that repeats is prepared on a handle of its own
// and runs as sp_execute while it stays the same; statements in between (Execute, or
// texts that run once) go through the other handle and leave it prepared.
Status OdbcConnection::ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) {
  Busy busy(*this);
  if (stmt_ == nullptr) return Status::ServerError({{"08003", 0, "Connection not open"}});
  // The parameters' count and types, then the text: two shapes are equal only when all three are.
  std::string shape;
  shape.reserve(sizeof(uint32_t) + params.size() + sql.size());
  uint32_t count = static_cast<uint32_t>(params.size());
  shape.append(reinterpret_cast<const char*>(&count), sizeof count);
  for (const SqlParam& p : params) shape += static_cast<char>(SqlTypeOf(p));
  shape += sql;
  if (shape != preparedShape_ && shape != lastShape_) {
    lastShape_ = std::move(shape);
    return ExecuteDirect(sql, params);
  }
  lastShape_.clear();
  return ExecuteRepeated(sql, std::move(shape), params);
}

Status OdbcConnection::ExecuteDirect(const std::string& sql, const std::vector<SqlParam>& params) {
  std::vector<SQLLEN> indicators(params.size());
  for (size_t i = 0; i < params.size(); ++i) {
    const SqlParam& p = params[i];
    indicators[i] = p.isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(p.bytes.size());
    // The driver only reads an input parameter's buffer.
    char* value = const_cast<char*>(p.bytes.data());
    SQLRETURN rc = BindParameter(stmt_, i, p, value, p.bytes.size(), &indicators[i]);
    if (!Succeeded(rc)) {
      Status error = ErrorOf(SQL_HANDLE_STMT, stmt_, "SQLBindParameter");
      SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
      return error;
    }
  }
  std::u16string text = Utf16Of(sql);
  SQLRETURN rc = SQLExecDirectW(stmt_, Wide(text), static_cast<SQLINTEGER>(text.size()));
  Status s = RunToEnd(rc);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  return s;
}

Status OdbcConnection::ExecuteRepeated(const std::string& sql, std::string shape, const std::vector<SqlParam>& params) {
  if (prepared_ == nullptr) {
    SQLHANDLE stmt = nullptr;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt)))
      return ErrorOf(SQL_HANDLE_DBC, dbc_, "SQLAllocHandle");
    SQLSetStmtAttr(stmt, SQL_ATTR_NOSCAN, reinterpret_cast<SQLPOINTER>(SQL_NOSCAN_ON), 0);
    std::lock_guard<std::mutex> lock(cancelMutex_);
    prepared_ = stmt;
  }
  bool rebind = shape != preparedShape_ || bound_.size() != params.size();
  if (shape != preparedShape_) {
    preparedShape_.clear();
    SQLFreeStmt(prepared_, SQL_RESET_PARAMS);
    std::u16string text = Utf16Of(sql);
    SQLRETURN rc = SQLPrepareW(prepared_, Wide(text), static_cast<SQLINTEGER>(text.size()));
    if (!Succeeded(rc)) {
      Status error = ErrorOf(SQL_HANDLE_STMT, prepared_, "SQLPrepare");
      SQLFreeStmt(prepared_, SQL_CLOSE);
      return error;
    }
    preparedShape_ = std::move(shape);
  }
  for (size_t i = 0; i < params.size() && !rebind; ++i) rebind = params[i].bytes.size() > bound_[i].buffer.size();
  if (rebind) {
    // Binding again makes the driver prepare again (sp_unprepare, sp_prepexec); rows
    // that fit the bound buffers only refill them and go as sp_execute.
    bound_.resize(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const SqlParam& p = params[i];
      BoundParam& b = bound_[i];
      bool isShort = SqlTypeOf(p) == SQL_WVARCHAR || SqlTypeOf(p) == SQL_VARBINARY;
      size_t capacity =
          isShort ? kMaxShortBinaryBytes : std::max({p.bytes.size(), 2 * b.buffer.size(), kLongBufferBytes});
      b.buffer.assign(std::max<size_t>(capacity, 2), '\0');
      SQLRETURN rc =
          BindParameter(prepared_, i, p, b.buffer.data(), b.buffer.size(), reinterpret_cast<SQLLEN*>(&b.indicator));
      if (!Succeeded(rc)) {
        preparedShape_.clear();
        bound_.clear();
        return ErrorOf(SQL_HANDLE_STMT, prepared_, "SQLBindParameter");
      }
    }
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const SqlParam& p = params[i];
    BoundParam& b = bound_[i];
    std::copy(p.bytes.begin(), p.bytes.end(), b.buffer.begin());
    b.indicator = p.isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(p.bytes.size());
  }
  SQLRETURN rc = SQLExecute(prepared_);
  Status s = RunToEnd(rc, prepared_);
  if (!s.ok()) {
    // Prepare again next time: the server may have dropped the handle.
    preparedShape_.clear();
    bound_.clear();
  }
  return s;
}

Status OdbcConnection::QueryText(const std::string& sql, std::string* value, bool* isNull) {
  Busy busy(*this);
  value->clear();
  *isNull = true;
  if (stmt_ == nullptr) return Status::ServerError({{"08003", 0, "Connection not open"}});
  std::u16string text = Utf16Of(sql);
  SQLRETURN rc = SQLExecDirectW(stmt_, Wide(text), static_cast<SQLINTEGER>(text.size()));
  if (Succeeded(rc) && Succeeded(SQLFetch(stmt_))) {
    // Read as UTF-16 in pieces: each call gives what follows the last one.
    std::vector<SQLWCHAR> wide;
    std::vector<SQLWCHAR> piece(2048);
    for (;;) {
      SQLLEN length = 0;  // bytes left before this piece, or SQL_NO_TOTAL
      SQLRETURN got = SQLGetData(stmt_, 1, SQL_C_WCHAR, piece.data(), static_cast<SQLLEN>(piece.size() * 2), &length);
      if (!Succeeded(got)) break;
      if (length == SQL_NULL_DATA) break;
      *isNull = false;
      size_t units = length == SQL_NO_TOTAL || length < 0 ? piece.size() - 1
                                                          : std::min(static_cast<size_t>(length) / 2, piece.size() - 1);
      wide.insert(wide.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(units));
      if (got == SQL_SUCCESS) break;  // the last piece
    }
    *value = Utf8Of(wide.data(), wide.size());
  }
  return RunToEnd(rc);
}

}  // namespace mq
