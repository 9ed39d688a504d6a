// The statements that carry one row to the target server: the INSERT with its column
// list and value list, and the SET IDENTITY_INSERT statements around it.
#pragma once

#include <string>
#include <vector>

#include "values/sql_names.h"
#include "platform/connection.h"

namespace mq {

struct StructTable;

// "SET IDENTITY_INSERT [dbo].[T]ON" / "...OFF" (2005 or later) or
// "SET IDENTITY_INSERT [T] ON" / "... OFF" (7.0/2000).
std::string IdentityInsertText(const StructTable& table, bool sql2005Plus, bool on);

// Collects the column entries and value texts of one row and joins them:
// insert into T ([a],[b]) values (1,?);
class InsertBuilder {
 public:
  void Reset() { columns_.clear(); values_.clear(); params_.clear(); }
  void Add(const std::string& columnName, const std::string& valueText) {
    columns_.push_back(BracketName(columnName));
    values_.push_back(valueText);
  }
  void AddParam(SqlParam p) { params_.push_back(std::move(p)); }
  std::string Statement(const std::string& tableText) const;
  const std::vector<SqlParam>& params() const { return params_; }
  std::vector<SqlParam>& params() { return params_; }
  size_t columnCount() const { return columns_.size(); }

 private:
  std::vector<std::string> columns_, values_;
  std::vector<SqlParam> params_;
};

}  // namespace mq
