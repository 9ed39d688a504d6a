#include "rows/insert_statement.h"

#include "engine/catalog.h"

namespace mq {

std::string IdentityInsertText(const StructTable& table, bool sql2005Plus, bool on) {
  std::string head = "SET IDENTITY_INSERT " + TableText(table, sql2005Plus);
  if (!sql2005Plus) head += " ";
  return head + (on ? "ON" : "OFF");
}

std::string InsertBuilder::Statement(const std::string& tableText) const {
  std::string s = "insert into " + tableText + " (";
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i) s += ',';
    s += columns_[i];
  }
  s += ") values (";
  for (size_t i = 0; i < values_.size(); ++i) {
    if (i) s += ',';
    s += values_[i];
  }
  s += ");";
  return s;
}

}  // namespace mq
