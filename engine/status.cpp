#include "engine/status.h"

namespace mq {

std::string Status::ToString() const {
  switch (code_) {
    case Code::kOk: return "OK";
    case Code::kCorrupt: return "corruption: " + msg_;
    case Code::kIoError: return "I/O error: " + msg_;
    case Code::kNotFound: return "not found: " + msg_;
    case Code::kNotSupported: return "not supported: " + msg_;
  }
  return msg_;
}

}  // namespace mq
