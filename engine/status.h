// Status: the result of a decode or read step. Ok, or a short specific message
// ("slot 7 points past page end") that the caller reports and skips past.
#pragma once

#include <string>
#include <utility>

namespace mq {

class Status {
 public:
  Status() = default;
  static Status Ok() { return Status(); }
  static Status Corrupt(std::string msg) { return Status(Code::kCorrupt, std::move(msg)); }
  static Status IoError(std::string msg) { return Status(Code::kIoError, std::move(msg)); }
  static Status NotFound(std::string msg) { return Status(Code::kNotFound, std::move(msg)); }
  static Status NotSupported(std::string msg) { return Status(Code::kNotSupported, std::move(msg)); }

  bool ok() const { return code_ == Code::kOk; }
  bool IsCorrupt() const { return code_ == Code::kCorrupt; }
  bool IsIoError() const { return code_ == Code::kIoError; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsNotSupported() const { return code_ == Code::kNotSupported; }
  const std::string& message() const { return msg_; }
  std::string ToString() const;

 private:
  enum class Code { kOk, kCorrupt, kIoError, kNotFound, kNotSupported };
  Status(Code c, std::string m) : code_(c), msg_(std::move(m)) {}
  Code code_ = Code::kOk;
  std::string msg_;
};

}  // namespace mq
