// Connection: the target server as the writers and row decoders see it. Statements
// are sent as text, or prepared with "?" markers whose parameters are bound in order.
// The ODBC implementation talks to a real server; RecordingConnection keeps what it
// was sent (tests, bench).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"

namespace mq {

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

 private:
  Status Outcome(const std::string& sql) const;
  bool open_ = true;
};

}  // namespace mq
