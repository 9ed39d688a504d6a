// A connection that writes each statement to a file, parameters inline, one a line:
// what a save would send, without a server.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/connection.h"
#include "tests/support/decoded_rows.h"

namespace mq::bench {

class FileConnection : public Connection {
 public:
  explicit FileConnection(std::ostream& out) : out_(out) {}
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  Status Execute(const std::string& sql) override {
    ++statements_;
    out_ << sql << '\n';
    return Status::Ok();
  }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override {
    ++statements_;
    out_ << fixture::InlineParameters(sql, params) << '\n';
    return Status::Ok();
  }
  int64_t statements() const { return statements_; }

 private:
  std::ostream& out_;
  bool open_ = true;
  int64_t statements_ = 0;
};

}  // namespace mq::bench
