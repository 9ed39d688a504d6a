#include "platform/connection.h"

namespace mq {

Status RecordingConnection::Outcome(const std::string& sql) const {
  for (const auto& f : failWhenContains)
    if (!f.empty() && sql.find(f) != std::string::npos) return Status::IoError("statement rejected: " + f);
  return Status::Ok();
}

Status RecordingConnection::Execute(const std::string& sql) {
  statements.push_back({sql, {}, false});
  return Outcome(sql);
}

Status RecordingConnection::ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) {
  statements.push_back({sql, params, true});
  return Outcome(sql);
}

}  // namespace mq
