/*
 * Turns raw catalog names and texts into pieces a T-SQL statement can hold, and compares names by
 * suffix or with ASCII case folded. TableText passes each part through BracketName, so it expects
 * plain names: text already in brackets would have its closing bracket doubled.
 */
#include "values/sql_names.h"

#include "platform/sql_literal.h"


namespace mq {

std::string BracketName(const std::string& name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '[';
  for (char c : name) {
    out += c;
    // Only the closing bracket needs doubling: a]b becomes [a]]b].
    if (c == ']') out += ']';
  }
  out += ']';
  return out;
}

std::string TableText(const std::string& full, const std::string& schema, bool sql2005Plus) {
  if (!sql2005Plus) return BracketName(full);
  // The schema is known on its own; split there so that a schema or table name with a
  // "." in it stays whole. Without it, the first "." separates them.
  if (!schema.empty() && full.size() > schema.size() && full.compare(0, schema.size(), schema) == 0 &&
      full[schema.size()] == '.')
    return BracketName(schema) + "." + BracketName(full.substr(schema.size() + 1));
  // Later dots stay in the table name: dbo.a.b without a schema gives [dbo].[a.b].
  size_t dot = full.find('.');
  if (dot == std::string::npos) return BracketName(full);
  return BracketName(full.substr(0, dot)) + "." + BracketName(full.substr(dot + 1));
}

std::string EscapeQuotes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  AppendLiteralBody(out, std::string_view(text));
  return out;
}

bool TableLabelNames(const std::string& label, const std::string& name) {
  if (name.empty()) return false;
  if (label == name) return true;
  // The strict size test keeps the dot's index from wrapping: for dbo.Orders and Orders it is 10 -
  // 6 - 1 = 3.
  return label.size() > name.size() && label.compare(label.size() - name.size(), name.size(), name) == 0 &&
         label[label.size() - name.size() - 1] == '.';
}

bool NamesEqualFoldingAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace mq
