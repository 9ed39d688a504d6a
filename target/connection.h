// Connection: the target server as the writers and row decoders see it. Statements
// are sent as text, or prepared with "?" markers whose parameters are bound in order.
// The ODBC implementation talks to a real server; RecordingConnection keeps what it
// was sent (tests, bench).
#pragma once

#include <string>
#include <vector>

#include "engine/status.h"

namespace mq {

// One bound parameter: a byte array (UTF-16LE for character data), or NULL.
struct SqlParam {
  std::string bytes;
  bool isNull = false;
  bool isUnicodeText = false;  // bytes are UTF-16LE text
  bool isAnsiText = false;     // bytes are 8-bit text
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
