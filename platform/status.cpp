/*
 * Builds the status of a refused database call and gives a status its printable form.
 */
#include "platform/status.h"

namespace mq {

Status Status::ServerError(std::vector<Diagnostic> records) {
  // The first record's text is copied here, before the records are moved below; with no records
  // the message is "refused".
  std::string first = records.empty() ? std::string("refused") : records.front().message;
  Status s(Code::kServerError, std::move(first));
  s.diagnostics_ = std::make_shared<const std::vector<Diagnostic>>(std::move(records));
  return s;
}

const std::vector<Diagnostic>& Status::diagnostics() const {
  // One static empty list serves statuses without records, so returning a reference is valid.
  static const std::vector<Diagnostic> kNone;
  return diagnostics_ ? *diagnostics_ : kNone;
}

std::string Status::ToString() const {
  switch (code_) {
    case Code::kOk: return "OK";
    case Code::kCorrupt: return "corruption: " + msg_;
    case Code::kIoError: return "I/O error: " + msg_;
    case Code::kNotFound: return "not found: " + msg_;
    case Code::kNotSupported: return "not supported: " + msg_;
    case Code::kAccessDenied: return "access denied: " + msg_;
    case Code::kServerError: return "server error: " + msg_;
  }
  return msg_;
}

}  // namespace mq
