// OdbcConnection: the target server through unixODBC and the FreeTDS driver.
//
// What the driver does that shapes this class (FreeTDS 1.3):
// - Every text goes through the wide calls (SQLExecDirectW, SQLPrepareW,
//   SQLGetDiagRecW, values read as SQL_C_WCHAR): the driver manager widens a narrow
//   call's bytes one by one, so a non-ASCII character of a statement would reach the
//   server as two or three wrong ones, whatever the locale and ClientCharset.
// - Text parameters are bound as SQL_C_WCHAR (UTF-16LE) whatever the column: an 8-bit
//   SQL_VARCHAR would be converted to the code page of the connection's collation,
//   not the column's.
// - SQL_WVARCHAR and SQL_VARBINARY cut values at 4,000 characters and 8,000 bytes
//   without a word; longer values go as SQL_WLONGVARCHAR and SQL_LONGVARBINARY.
// - A statement's parameters are bound for one row at a time. A statement with
//   parameters goes as sp_executesql, one request; a text that comes a second time in
//   a row is prepared (sp_prepexec) and executed again per row (sp_execute) while its
//   text and parameter types stay the same. Rows in groups go as one batch, each row
//   in a TRY of its own, the refused ones returned as a result set (odbc_row_group.cpp).
// - Autocommit stays on: switching it back on would send ROLLBACK.
// - The driver rewrites "{d '2020-01-01'}" to '2020-01-01' even with SQL_ATTR_NOSCAN
//   on; a statement holding an escape goes as sp_executesql's parameter instead, so
//   the server gets it verbatim (SQL_ATTR_NOSCAN stays on all the same).
// - Every result is read (SQLMoreResults) before the next statement; closing a
//   statement with unread results would send an attention.
// The handles belong to the thread that opened the connection; only Cancel() may be
// called from another thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/connection.h"
#include "platform/group_row_rules.h"
#include "platform/instance_browser.h"

namespace mq {

// Who connects where. The password lives only here, in memory.
struct ServerLogin {
  std::string server;      // "host", "host\instance" or "host,port"
  bool integrated = true;  // Kerberos (Trusted_Connection); else user and password
  std::string user;
  std::string password;
  int loginTimeoutSeconds = 15;
  std::string driver = "FreeTDS";  // an odbcinst driver name, or a path to the driver
  uint16_t browserPort = kBrowserPort;  // where "host\instance" asks the host's SQL Server Browser
  // Asked while the login waits for the server: true abandons it (a stop), and Open
  // returns at once with an error LoginAbandoned() tells.
  std::function<bool()> abandon;
};

// "{" + value + "}": ";" and "=" inside the braces cannot end the value or add a
// keyword. FreeTDS 1.3 ends a braced value at the first "};" and does not undouble
// "}}", so "}" is not doubled; a value containing "};" cannot be passed at all.
std::string BraceValue(std::string_view value);

// Where a server text points: "host,port" a port, "host\instance" none (Open asks the
// host's SQL Server Browser for the instance's port), "host" alone the default
// instance's port, 1433.
struct ServerAddress {
  std::string host;
  std::string port;  // empty: the instance's port, from the host
};
ServerAddress ServerAddressOf(const std::string& server);

// The ODBC connection string for login and database: DRIVER, SERVER and PORT (from
// ServerAddressOf; no PORT for an instance), DATABASE, TDS_Version=7.4, ClientCharset=UTF-8, then
// Trusted_Connection=Yes or UID and PWD; every value braced and ended by ";" (the
// driver keeps the closing brace of a value at the very end). Fails (naming the
// keyword) when a value contains "};".
Status OdbcConnectionString(const ServerLogin& login, const std::string& database, std::string* out);

// What an integrated login is told when the driver refuses it and no Kerberos ticket
// was found: a record after the driver's own.
inline constexpr const char* kNoKerberosTicket =
    "No Kerberos ticket was found for the integrated login: get one with kinit, or log in with a login name "
    "and password.";
Status WithoutKerberosTicket(const Status& driverError);
// The error of a login that was abandoned while it waited.
inline constexpr const char* kLoginAbandoned = "The login was abandoned: the save was stopped.";
bool LoginAbandoned(const Status& s);
// Whether the driver's error says that no server answered: nothing listens at the
// address (the driver's error 20009), or the host has no address.
bool NoServerAnswered(const Status& driverError);
bool LacksKerberosTicket(const Status& s);

// True when sql holds an ODBC escape ("{" outside literals, quoted or bracketed
// names and comments), which the driver would rewrite.
bool HasEscapeSequence(std::string_view sql);

class OdbcConnection : public Connection {
 public:
  ~OdbcConnection() override;
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // Connects to database; on failure *out stays empty and the status carries the
  // driver's diagnostic records. A named instance's port is asked of its host's SQL
  // Server Browser first, and the driver is given host and port; when the browser does
  // not answer or does not give the port, the status says so and the driver is not run.
  static Status Open(const ServerLogin& login, const std::string& database, std::unique_ptr<OdbcConnection>* out);

  bool IsOpen() const override { return dbc_ != nullptr; }
  void Close() override;
  Status Execute(const std::string& sql) override;
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override;
  Status QueryText(const std::string& sql, std::string* value, bool* isNull) override;
  // Sends the server an attention (on a thread of its own: the driver may wait for the
  // server's answer) and returns at once. A statement that is still running
  // kCancelGraceSeconds later, or starts later and runs that long, has its connection
  // cut: a server that no longer answers cannot hold a stopped save.
  void Cancel() override;
  static constexpr int kCancelGraceSeconds = 2;
  // Rows in groups (odbc_row_group.cpp).
  bool CanGroupRow(const std::vector<SqlParam>& params) const override;
  size_t GroupRequestBytes(size_t rowBytes) const override;
  void SendRowGroup(const std::vector<GroupedRow>& rows, std::vector<GroupedRowOutcome>* outcomes) override;

 private:
  OdbcConnection() = default;
  Status NewStatement();
  Status ExecuteDirect(const std::string& sql, const std::vector<SqlParam>& params);
  Status ExecuteRepeated(const std::string& sql, std::string shape, const std::vector<SqlParam>& params);
  struct BoundParam {
    std::string buffer;  // the bound value buffer; its address stays put between rows
    long indicator = 0;  // SQLLEN: bytes, or SQL_NULL_DATA
  };
  // Reads every result of the statement just run on handle (nullptr: stmt_).
  Status RunToEnd(short rc, void* handle = nullptr);
  // Marks the span of one request and its reply, which a cancel may cut.
  class Busy;
  // The watch after a cancel: cuts the connection when a statement outlives the grace.
  void WatchAfterCancel();
  void CutConnection();
  // Rows in groups (odbc_row_group.cpp). The row shapes of the rows whose statements
  // around the value list are the same (platform/group_row_rules.h).
  using RowShapes = std::vector<RowShape>;
  // The shapes of the rows of the statements on, head (the INSERT up to its value list)
  // and off.
  RowShapes& ShapesOf(std::string_view on, std::string_view head, std::string_view off);
  // Makes the session's table of refused rows once, and returns the number of the
  // procedure of the shape among shapes whose values have *types, which make(number,
  // *types) makes the first time the shape comes; 0 when it could not be made. A NULL
  // may go as a typed one to a shape whose INSERT stored a row: *types gets the shape's
  // types.
  int RowProcedure(RowShapes& shapes, std::vector<uint16_t>* types,
                   const std::function<bool(int, const std::vector<uint16_t>&)>& make);

  void* env_ = nullptr;
  void* dbc_ = nullptr;
  void* stmt_ = nullptr;       // direct statements
  void* prepared_ = nullptr;   // the statement prepared because its text repeats
  std::mutex cancelMutex_;     // keeps both handles alive while Cancel() uses them
  std::string preparedShape_;  // text and parameter types of the prepared statement
  std::string lastShape_;      // those of the last statement with parameters run directly
  std::vector<BoundParam> bound_;
  int serverVersion_ = 0;  // the server's major version (9 is 2005), 0 when unknown
  size_t packetBytes_ = 512;  // the packets requests travel in: the driver's size, else the least TDS has

  // Grouped rows: the refused rows' table (0 not yet made, 1 made, -1 refused), the row
  // shapes by their statements around the value list, the last ones found and their
  // key, and the procedures whose INSERT stored a row.
  int refusedTable_ = 0;
  std::map<std::string, RowShapes> rowShapes_;
  std::string lastKey_;
  RowShapes* lastShapes_ = nullptr;
  std::vector<bool> storedBy_;  // by procedure number
  size_t lastRow_ = 0;          // the number the last group's last row had

  // The socket the driver opened for this connection (-1: not known) and its inode, so
  // that a number the system gave again to another file is never cut.
  int socket_ = -1;
  unsigned long socketInode_ = 0;
  // A cancel and its watch. watchMutex_ guards the fields below it.
  std::thread attention_, watch_;
  std::mutex watchMutex_;
  std::condition_variable watchChanged_;
  bool cancelled_ = false, closing_ = false, busy_ = false, attentionSent_ = false;
  std::chrono::steady_clock::time_point cancelledAt_, busySince_;
};

// Marks a request and its reply as running, for the watch after a cancel.
class OdbcConnection::Busy {
 public:
  explicit Busy(OdbcConnection& c) : c_(c) {
    std::lock_guard<std::mutex> lock(c_.watchMutex_);
    c_.busy_ = true;
    c_.busySince_ = std::chrono::steady_clock::now();
    if (c_.cancelled_) c_.watchChanged_.notify_all();
  }
  ~Busy() {
    std::lock_guard<std::mutex> lock(c_.watchMutex_);
    c_.busy_ = false;
    if (c_.cancelled_) c_.watchChanged_.notify_all();
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  OdbcConnection& c_;
};

}  // namespace mq
