#include "rows/insert_statement.h"

#include "engine/catalog.h"

namespace mq {

std::string IdentityInsertText(const StructTable& table, bool sql2005Plus, bool on) {
  std::string head = "SET IDENTITY_INSERT " + TableText(table, sql2005Plus);
  if (!sql2005Plus) head += " ";
  return head + (on ? "ON" : "OFF");
}

std::string InsertBuilder::Statement(const std::string& tableText) const {
  constexpr std::string_view kInto = "insert into ", kOpen = " (", kValues = ") values (", kEnd = ");";
  std::string s;
  s.reserve(kInto.size() + tableText.size() + kOpen.size() + columns_.size() + kValues.size() + values_.size() +
            kEnd.size());
  s.append(kInto).append(tableText).append(kOpen).append(columns_).append(kValues).append(values_).append(kEnd);
  return s;
}

}  // namespace mq
