#include "rows/insert_statement.h"

#include "engine/catalog.h"

namespace mq {

std::string BracketName(const std::string& name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '[';
  for (char c : name) {
    out += c;
    if (c == ']') out += ']';
  }
  out += ']';
  return out;
}

std::string TableText(const StructTable& table, bool sql2005Plus) {
  const std::string& full = table.m_strTableName;
  if (!sql2005Plus) return BracketName(full);
  // The schema is known on its own; split there so that a schema or table name with a
  // "." in it stays whole. Without it, the first "." separates them.
  const std::string& schema = table.m_strSchemaName;
  if (!schema.empty() && full.size() > schema.size() && full.compare(0, schema.size(), schema) == 0 &&
      full[schema.size()] == '.')
    return BracketName(schema) + "." + BracketName(full.substr(schema.size() + 1));
  size_t dot = full.find('.');
  if (dot == std::string::npos) return BracketName(full);
  return BracketName(full.substr(0, dot)) + "." + BracketName(full.substr(dot + 1));
}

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
