// Connection: the target server as the writers and row decoders see it. Statements
// are sent as text, or prepared with "?" markers whose parameters are bound in order.
// The ODBC implementation talks to a real server; RecordingConnection keeps what it
// was sent (tests, bench).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace mq {

struct GroupRowForm;  // platform/group_row_form.h

// The SQL type a parameter is bound as.
enum class SqlParamType : uint8_t {
  kBinary,         // binary(n)
  kVarBinary,      // varbinary(n), at most 8000 bytes
  kLongVarBinary,  // image, varbinary(max)
  kChar,           // char
  kLongVarChar,    // varchar
  kWChar,          // nchar
  kLongVarWChar,   // nvarchar, text, ntext
};

// One bound parameter: a byte array (UTF-16LE for every character type, the 8-bit
// ones included: the server converts to the column's code page), or NULL.
struct SqlParam {
  std::string name;  // the column's name
  SqlParamType type = SqlParamType::kLongVarBinary;
  std::string bytes;
  bool isNull = false;

  bool IsText() const { return type >= SqlParamType::kChar; }
  // Bound as an 8-bit character type (char, varchar).
  bool IsEightBitText() const { return type == SqlParamType::kChar || type == SqlParamType::kLongVarChar; }
};

// One row of a table as a group sends it: its INSERT ("?" markers, params in order)
// between the optional identity statements (empty when the table has none), with its
// form.
struct GroupedRow {
  std::string_view identityOn;
  std::string_view insert;
  const std::vector<SqlParam>* params = nullptr;
  std::string_view identityOff;
  const GroupRowForm* form = nullptr;  // a row without one is not run
};

// What the server said of one row of a group.
struct GroupedRowOutcome {
  enum class Kind : uint8_t {
    kSaved,    // its INSERT ran and was not refused
    kRefused,  // the server refused it: error holds the records of its refusal
    kNotRun,   // it did not run (the group was refused as a whole): it may be sent again,
               // unless error says the connection was lost
    kUnknown,  // the reply ended before its outcome was known (error says why): it may
               // or may not be on the server, and is never sent again
  };
  Kind kind = Kind::kNotRun;
  Status error;
};

// Bounds of one group: rows, parameters (the server takes at most 2,100 per call) and
// the bytes of its request as sent.
inline constexpr size_t kGroupRows = 50;
inline constexpr size_t kGroupParams = 2100;
inline constexpr size_t kGroupBytes = 256 * 1024;

class Connection {
 public:
  virtual ~Connection() = default;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
  // Runs a statement; an error status carries the server's message.
  virtual Status Execute(const std::string& sql) = 0;
  // Prepares sql with "?" markers and runs it with params bound in order.
  virtual Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) = 0;
  // Runs a query and returns the first column of its first row as text (UTF-8);
  // *isNull is set when that value is NULL or there is no row.
  virtual Status QueryText(const std::string& sql, std::string* value, bool* isNull) {
    (void)sql;
    value->clear();
    *isNull = true;
    return Status::NotSupported("queries");
  }
  // Asks the server to abandon the statement now running. The one call that may come
  // from another thread (Stop on the user-interface thread); no effect when idle.
  virtual void Cancel() {}

  // Whether a row with these parameters can go in a group (SendRowGroup), its form
  // allowing; false: it goes alone, through Execute or ExecutePrepared. Without grouping
  // no row can.
  virtual bool CanGroupRow(const std::vector<SqlParam>& params) const {
    (void)params;
    return false;
  }
  // The bytes of a group's request whose rows add rowBytes (their forms' sentBytes).
  virtual size_t GroupRequestBytes(size_t rowBytes) const { return rowBytes; }
  // Sends the rows in one request, each row's statements standing alone (autocommit),
  // and says per row what the server said of it (outcomes: one per row, in order).
  virtual void SendRowGroup(const std::vector<GroupedRow>& rows, std::vector<GroupedRowOutcome>* outcomes) {
    outcomes->assign(rows.size(), GroupedRowOutcome());
  }
};

// The one connection a save writes through, held where two threads reach it: the
// worker replaces and uses it, Stop on the user-interface thread cancels what it runs.
// Replacing and Cancel() take the same lock, so a cancel never reaches a connection
// that is being destroyed. Only the worker replaces it, so its own uses need no lock.
class ConnectionSlot {
 public:
  ConnectionSlot() = default;
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ~ConnectionSlot() { reset(); }

  template <typename T>
  ConnectionSlot& operator=(std::unique_ptr<T> next) {
    Replace(std::unique_ptr<Connection>(std::move(next)));
    return *this;
  }
  void reset() { Replace(nullptr); }

  Connection* get() const { return conn_.get(); }
  Connection* operator->() const { return conn_.get(); }
  Connection& operator*() const { return *conn_; }
  explicit operator bool() const { return conn_ != nullptr; }

  // Any thread: asks the connection, if there is one, to abandon its statement.
  void Cancel() {
    std::lock_guard<std::mutex> lock(mu_);
    if (conn_) conn_->Cancel();
  }

 private:
  void Replace(std::unique_ptr<Connection> next) {
    std::unique_ptr<Connection> old;
    {
      std::lock_guard<std::mutex> lock(mu_);
      old = std::move(conn_);
      conn_ = std::move(next);
    }
    // Closed outside the lock: closing may wait for the server.
  }

  std::mutex mu_;
  std::unique_ptr<Connection> conn_;
};

// Records every statement; optionally fails statements that contain a given text.
class RecordingConnection : public Connection {
 public:
  struct Statement {
    std::string sql;
    std::vector<SqlParam> params;
    bool prepared = false;
  };
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  Status Execute(const std::string& sql) override;
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override;

  std::vector<Statement> statements;
  std::vector<std::string> failWhenContains;  // statements containing any of these fail
  // Refuses ALTER TABLE ... ALTER COLUMN of a column that an index, UNIQUE constraint or
  // primary key made by the statements sent so far depends on, as the server does
  // (errors 5074 and 4922); a dropped index or constraint no longer holds it.
  bool refuseAlterOfKeyColumns = false;

 private:
  // An index or key the statements made: its table and name as they wrote them
  // ("[dbo].[T]", "[ix]") and its columns ("[c]").
  struct KeyMade {
    std::string table, name;
    std::vector<std::string> columns;
    bool isIndex = false;
  };
  Status Outcome(const std::string& sql);
  // Keeps or forgets what sql makes or drops; the refusal of an ALTER COLUMN it cannot take.
  Status KeyRule(const std::string& sql);
  std::vector<KeyMade> keys_;
  bool open_ = true;
};

}  // namespace mq
