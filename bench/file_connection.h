// A connection that writes each statement to a file, parameters inline, one a line:
// what a save would send, without a server. A write the file refuses ends the
// connection as a lost one does: the save stops sending and ends incomplete; onFailure
// is told the write's error first, so that the log gives the reason before the loss.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/connection.h"
#include "platform/output_file.h"
#include "tests/support/decoded_rows.h"

namespace mq::bench {

class FileConnection : public Connection {
 public:
  explicit FileConnection(OutputFile& out, std::function<void(const std::string& error)> onFailure = {})
      : out_(out), onFailure_(std::move(onFailure)) {}
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  Status Execute(const std::string& sql) override { return Put(sql); }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override {
    return Put(fixture::InlineParameters(sql, params));
  }
  int64_t statements() const { return statements_; }

 private:
  Status Put(const std::string& statement) {
    ++statements_;
    if (out_.Write(statement) && out_.Write("\n")) return Status::Ok();
    if (open_ && onFailure_) onFailure_(out_.error());
    open_ = false;
    return Status::ServerError({{"08S01", 0, out_.error()}});
  }

  OutputFile& out_;
  std::function<void(const std::string&)> onFailure_;
  bool open_ = true;
  int64_t statements_ = 0;
};

}  // namespace mq::bench
