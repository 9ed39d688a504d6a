// Status: the result of a decode or read step. Ok, or a short specific message
// ("slot 7 points past page end") that the caller reports and skips past.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mq {

// One diagnostic record of a database call, as the driver reports it.
struct Diagnostic {
  std::string sqlState;  // five characters, "42000"
  int64_t nativeError = 0;  // the server's error number (1801), 0 for the driver's own
  std::string message;   // with the driver's prefix: "[FreeTDS][SQL Server]Database ..."
};

class Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Corrupt(std::string msg) { return Status(Code::kCorrupt, std::move(msg)); }
  static Status IoError(std::string msg) { return Status(Code::kIoError, std::move(msg)); }
  static Status NotFound(std::string msg) { return Status(Code::kNotFound, std::move(msg)); }
  static Status NotSupported(std::string msg) { return Status(Code::kNotSupported, std::move(msg)); }
  // A file the system does not let this user read.
  static Status AccessDenied(std::string msg) { return Status(Code::kAccessDenied, std::move(msg)); }
  // A refusal by the server or the driver, with every diagnostic record of the call.
  static Status ServerError(std::vector<Diagnostic> records);

  bool ok() const { return code_ == Code::kOk; }
  bool IsCorrupt() const { return code_ == Code::kCorrupt; }
  bool IsIoError() const { return code_ == Code::kIoError; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsNotSupported() const { return code_ == Code::kNotSupported; }
  bool IsAccessDenied() const { return code_ == Code::kAccessDenied; }
  bool IsServerError() const { return code_ == Code::kServerError; }
  const std::string& message() const { return msg_; }
  // The records of a server error; empty for every other status.
  const std::vector<Diagnostic>& diagnostics() const;
  std::string ToString() const;

 private:
  enum class Code { kOk, kCorrupt, kIoError, kNotFound, kNotSupported, kAccessDenied, kServerError };
  Status(Code c, std::string m) : code_(c), msg_(std::move(m)) {}
  Code code_ = Code::kOk;
  std::string msg_;
  // Shared so that a Status stays cheap to copy; set only for server errors.
  std::shared_ptr<const std::vector<Diagnostic>> diagnostics_;
};

}  // namespace mq
