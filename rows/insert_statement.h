// The statements that carry one row to the target server: the INSERT with its column
// list and value list, and the SET IDENTITY_INSERT statements around it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "values/sql_names.h"
#include "platform/connection.h"

namespace mq {

struct StructTable;

// "SET IDENTITY_INSERT [dbo].[T]ON" / "...OFF" (2005 or later) or
// "SET IDENTITY_INSERT [T] ON" / "... OFF" (7.0/2000).
std::string IdentityInsertText(const StructTable& table, bool sql2005Plus, bool on);

// The words an INSERT is joined from, as InsertBuilder writes them and ReadRowForm
// (rows/row_form.h) finds its value list by:
// kInto <table> kColumnList <columns> kColumnListEnd kValueList <values> kEnd.
namespace insert_text {
inline constexpr std::string_view kInto = "insert into ", kColumnList = " (", kColumnListEnd = ")",
                                  kValueList = " values (", kEnd = ");";
}  // namespace insert_text

// Collects the column entries and value texts of one row and joins them:
// insert into T ([a],[b]) values (1,?);
// Every row of a table passes here: the lists are written as they come, into buffers
// kept from row to row.
class InsertBuilder {
 public:
  void Reset() {
    columns_.clear();
    values_.clear();
    valueEnds_.clear();
    groupTypes_.clear();
    params_.clear();
    params_.reserve(lastParams_);
  }
  // bracketedName: the column's name as BracketName writes it; groupType: the type its
  // values go as in a group of rows (GroupValueType, 0: none).
  void Add(std::string_view bracketedName, std::string_view valueText, uint16_t groupType = 0) {
    if (!columns_.empty()) {
      columns_.push_back(',');
      values_.push_back(',');
    }
    columns_ += bracketedName;
    values_ += valueText;
    valueEnds_.push_back(static_cast<uint32_t>(values_.size()));
    groupTypes_.push_back(groupType);
  }
  void AddParam(SqlParam p) { params_.push_back(std::move(p)); }
  std::string Statement(const std::string& tableText) const;
  // Where Statement(tableText)'s value list starts, where each of its values lies and
  // the type its column's values go as in a group: form's listAt and each value's at,
  // size and column (the rest of form left as a Value has it).
  void Places(const std::string& tableText, GroupRowForm* form) const;
  // The parameters, handed over: the next row starts a list of its own.
  std::vector<SqlParam> TakeParams() {
    lastParams_ = params_.size();
    return std::move(params_);
  }
  const std::vector<SqlParam>& params() const { return params_; }

 private:
  std::string columns_, values_;
  std::vector<uint32_t> valueEnds_;  // where each value ends in values_
  std::vector<uint16_t> groupTypes_;
  std::vector<SqlParam> params_;
  size_t lastParams_ = 0;
};

}  // namespace mq
