/*
 * Joins the SQL text that inserts one row, and the SET IDENTITY_INSERT text. Statement writes the
 * INSERT and Places computes where its values stand without building it, so both rely on
 * ValueListAt: a change to the words or their order in Statement must be made there too.
 */
#include "rows/insert_statement.h"

#include "engine/catalog.h"
#include "platform/group_row_form.h"

namespace mq {

std::string IdentityInsertText(const StructTable& table, bool sql2005Plus, bool on) {
  std::string head = "SET IDENTITY_INSERT " + TableText(table, sql2005Plus);
  if (!sql2005Plus) head += " ";
  return head + (on ? "ON" : "OFF");
}

using namespace insert_text;

namespace {
// The INSERT's text up to its value list, for a table's text and a column list of columnsSize.
size_t ValueListAt(const std::string& tableText, size_t columnsSize) {
  return kInto.size() + tableText.size() + kColumnList.size() + columnsSize + kColumnListEnd.size() +
         kValueList.size();
}
}  // namespace

std::string InsertBuilder::Statement(const std::string& tableText) const {
  std::string s;
  s.reserve(ValueListAt(tableText, columns_.size()) + values_.size() + kEnd.size());
  s.append(kInto).append(tableText).append(kColumnList).append(columns_).append(kColumnListEnd).append(kValueList);
  s.append(values_).append(kEnd);
  return s;
}

void InsertBuilder::Places(const std::string& tableText, GroupRowForm* form) const {
  // Both calls need the same tableText, as its length shifts every place.
  const size_t listAt = ValueListAt(tableText, columns_.size());
  form->listAt = static_cast<uint32_t>(listAt);
  form->values.assign(valueEnds_.size(), GroupRowForm::Value());
  uint32_t start = 0;
  for (size_t i = 0; i < valueEnds_.size(); ++i) {
    form->values[i].at = static_cast<uint32_t>(listAt + start);
    form->values[i].size = valueEnds_[i] - start;
    form->values[i].column = groupTypes_[i];
    // Steps over the comma: values 1,? end at 1 and 3, so the second starts at 2 with size 1.
    start = valueEnds_[i] + 1;
  }
}

}  // namespace mq
