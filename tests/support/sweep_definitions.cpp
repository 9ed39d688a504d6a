#include "tests/support/sweep_definitions.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace mq::fixture {
namespace {

// The names one line gives: bracketed and quoted names, and the word after "create KIND",
// but no schema (a name followed by a dot).
std::vector<std::string> NamesOfLine(const std::string& line) {
  std::vector<std::string> out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '[' && line[i] != '"') continue;
    const char close = line[i] == '[' ? ']' : '"';
    std::string name;
    size_t k = i + 1;
    for (; k < line.size(); ++k) {
      if (line[k] == close) {
        if (k + 1 < line.size() && line[k + 1] == close) {
          name += line[++k];
          continue;
        }
        break;
      }
      name += line[k];
    }
    if (!(k + 1 < line.size() && line[k + 1] == '.') && !name.empty()) out.push_back(name);
    i = k;
  }
  std::stringstream words(line);
  std::string first, kind, name;
  words >> first >> kind >> name;
  for (char& c : first) c = char(std::tolower(uint8_t(c)));
  if (first == "create" && !name.empty() && name[0] != '[' && name[0] != '"') {
    // A module's parameter list may follow its name without a blank.
    name = name.substr(0, name.find('('));
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    out.push_back(name);
  }
  return out;
}

// The names a definition's statement gives in its first line or, where that line gives
// none (a module's text that opens with a comment), in its first line starting "create".
std::vector<std::string> DefinitionNames(const std::string& statement) {
  const size_t first = statement.find_first_not_of(" \r\n");
  if (first == std::string::npos) return {};
  std::vector<std::string> out = NamesOfLine(statement.substr(first, statement.find('\n', first) - first));
  for (size_t at = first; out.empty() && at < statement.size();) {
    const size_t end = std::min(statement.find('\n', at), statement.size());
    const size_t start = std::min(statement.find_first_not_of(" \t\r", at), end);
    std::string head = statement.substr(start, std::min<size_t>(7, end - start));
    for (char& c : head) c = char(std::tolower(uint8_t(c)));
    if (head == "create ") out = NamesOfLine(statement.substr(start, end - start));
    at = end + 1;
  }
  return out;
}

// The table a definition is made on, as its CREATE TABLE names it: a CREATE TABLE's
// constraint starts with it, ALTER TABLE names it first, an index after its own name and
// "on"; empty for any other statement.
std::string DefinitionTable(const std::string& statement) {
  size_t at = statement.find_first_not_of(" \r\n");
  if (at == std::string::npos) return {};
  auto word = [&](size_t from, const char* w) {
    const size_t n = std::strlen(w);
    if (from + n > statement.size()) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(uint8_t(statement[from + i])) != w[i]) return false;
    return true;
  };
  auto skipBlanks = [&](size_t from) { return std::min(statement.find_first_not_of(' ', from), statement.size()); };
  if (word(at, "alter table ")) {
    at = skipBlanks(at + 12);
  } else if (word(at, "create ")) {
    const size_t index = statement.find(" index ", at);
    if (index == std::string::npos || index > statement.find('(', at)) return {};
    at = skipBlanks(NameEnd(statement, skipBlanks(index + 7)));
    if (!word(at, "on ")) return {};
    at = skipBlanks(at + 3);
  } else if (statement[at] != '[') {
    return {};
  }
  return statement.substr(at, NameEnd(statement, at) - at);
}

// Whether text holds name as a whole word (not inside a longer name).
bool HoldsWord(const std::string& text, const std::string& name) {
  auto inName = [](char c) { return std::isalnum(uint8_t(c)) || c == '_' || c == '#' || c == '@'; };
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || !inName(text[at - 1])) && (end == text.size() || !inName(text[end]))) return true;
  }
  return false;
}


// Where a column's definition allows NULL ("int NULL", not "int NOT NULL").
bool DeclaredNull(const std::string& definition) {
  return definition.size() >= 5 && definition.compare(definition.size() - 5, 5, " NULL") == 0 &&
         !(definition.size() >= 9 && definition.compare(definition.size() - 9, 9, " NOT NULL") == 0);
}

}  // namespace

std::string TypeWord(const std::string& definition) {
  return definition.substr(0, definition.find_first_of(" (,"));
}
bool EndsNotNull(const std::string& definition) {
  static const std::string notNull = "NOT NULL";
  return definition.size() >= notNull.size() && definition.compare(definition.size() - notNull.size(), notNull.size(), notNull) == 0;
}
void JudgeDefinitions(const SweepSample::Impl& s, const FileSave& save, const std::set<size_t>& reached,
                      const std::set<std::string>& lostTables, CopyVerdict& v,
                      const std::function<void(const std::string&)>& alteredUnnamed) {
  std::multiset<std::string> lost(s.save.definitions.begin(), s.save.definitions.end());
  std::vector<std::string> extra;
  for (const std::string& d : save.definitions) {
    if (auto it = lost.find(d); it != lost.end()) lost.erase(it);
    else extra.push_back(d);
  }
  if (lost.empty() && extra.empty()) return;
  // The lines the undamaged save does not log: what the damage made the save say.
  const std::set<std::string> cleanLines(s.save.log.begin(), s.save.log.end());
  std::vector<std::string> newLines;
  for (const std::string& line : save.log)
    if (!cleanLines.count(line)) newLines.push_back(line);
  bool pageNamed = false;
  for (size_t p : reached)
    for (const std::string& line : newLines)
      if (HoldsWord(line, "1:" + std::to_string(p))) pageNamed = true;
  auto named = [&](const std::string& statement) {
    if (pageNamed || lostTables.count(DefinitionTable(statement))) return true;
    for (const std::string& name : DefinitionNames(statement))
      for (const std::string& line : newLines)
        if (name.size() > 1 && HoldsWord(line, name)) return true;
    return false;
  };
  auto head = [](const std::string& statement) {
    std::string text = statement.substr(0, 80);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  };
  // An extra statement that gives a lost one's names is that definition altered.
  std::vector<bool> pairedExtra(extra.size(), false);
  for (const std::string& d : lost) {
    const std::vector<std::string> names = DefinitionNames(d);
    size_t k = 0;
    for (; k < extra.size(); ++k)
      if (!pairedExtra[k] && !names.empty() && DefinitionNames(extra[k]) == names) break;
    const bool altered = k < extra.size();
    if (altered) pairedExtra[k] = true;
    altered ? ++v.definitionsAltered : ++v.definitionsLost;
    const bool lined = named(d);
    if (!altered && (!lined || save.succeeded))
      v.silentDefinitions.push_back(head(d) + (lined ? " (named)" : " (no line)"));
    else if (altered && !lined)
      alteredUnnamed("definition " + head(d) + " created otherwise");
  }
  for (size_t k = 0; k < extra.size(); ++k) {
    if (pairedExtra[k]) continue;
    ++v.definitionsAltered;
    if (!named(extra[k])) alteredUnnamed("a definition the file does not hold: " + head(extra[k]));
  }
}

namespace {

// Whether the save made a table's column nullable after its CREATE (ALTER COLUMN ... NULL).
bool MadeNullable(const FileSave& save, const std::string& table, const std::string& column) {
  const std::string head = "ALTER TABLE " + table + " ALTER COLUMN " + column + " ";
  return std::any_of(save.definitions.begin(), save.definitions.end(), [&](const std::string& d) {
    return d.compare(0, head.size(), head) == 0 && DeclaredNull(d);
  });
}

}  // namespace

std::vector<std::string> RefusedByTsql(const FileSave& save) {
  std::vector<std::string> out;
  for (const auto& [table, columns] : save.columns) {
    const auto values = save.values.find(table);
    for (const auto& [column, definition] : columns) {
      if (definition.find("IDENTITY(") != std::string::npos && DeclaredNull(definition))
        out.push_back(PlainName(table) + ": identity column " + column + " declared NULL");
      if (values == save.values.end() || !EndsNotNull(definition)) continue;
      const auto held = values->second.find(column);
      if (held != values->second.end() && held->second.nulls != 0 && !MadeNullable(save, table, column))
        out.push_back(PlainName(table) + ": " + std::to_string(held->second.nulls) +
                      " NULL(s) inserted into NOT NULL column " + column);
    }
  }
  for (const std::string& d : save.definitions) {
    const size_t fill = d.find("FILLFACTOR");
    if (fill != std::string::npos) {
      size_t at = d.find_first_of("0123456789", fill);
      if (at != std::string::npos && std::atoi(d.c_str() + at) > 100)
        out.push_back("a fill factor past 100: " + d.substr(0, 80));
    }
    const size_t key = d.find(" PRIMARY KEY");
    if (key == std::string::npos) continue;
    for (const auto& [table, columns] : save.columns) {
      if (d.compare(0, table.size() + 1, table + " ") != 0) continue;
      const size_t open = d.find('(', key), close = d.find(')', key);
      if (open == std::string::npos || close == std::string::npos) continue;
      const std::string list = d.substr(open, close - open);
      for (const auto& [column, definition] : columns)
        if (list.find(column) != std::string::npos && DeclaredNull(definition))
          out.push_back(PlainName(table) + ": primary key column " + column + " declared NULL");
    }
  }
  return out;
}

}  // namespace mq::fixture
