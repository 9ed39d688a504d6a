#include "platform/connection.h"

#include <algorithm>
#include <cctype>

namespace mq {

namespace {

// Changes bytes in place and keeps the length, so a position found in the lowered copy is also
// valid in the original. The cast is needed because tolower is undefined for negative char values.
std::string Lower(std::string s) {
  for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// The bracketed names ("[c]") in text from at up to the first ")" that closes the list.
std::vector<std::string> BracketNamesIn(const std::string& text, size_t at) {
  std::vector<std::string> names;
  while (at < text.size() && text[at] != ')') {
    if (text[at] != '[') {
      ++at;
      continue;
    }
    size_t end = at + 1;
    // A doubled "]]" is part of the name, so it is stepped over as a pair: "[a]]b]" is one name,
    // ending at its last bracket. Without a closing bracket the name runs to the end of the text.
    while (end < text.size() && !(text[end] == ']' && (end + 1 >= text.size() || text[end + 1] != ']')))
      end += text[end] == ']' ? 2 : 1;
    names.push_back(text.substr(at, end + 1 - at));
    at = end + 1;
  }
  return names;
}

// The bracketed name that starts at or after at.
std::string BracketNameAt(const std::string& text, size_t at) {
  // Skips whatever stands before the next "[", so callers may pass the position of a keyword
  // rather than of the name.
  at = text.find('[', at);
  if (at == std::string::npos) return "";
  const std::vector<std::string> names = BracketNamesIn(text, at);
  return names.empty() ? "" : names[0];
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  const size_t e = s.find_last_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, e + 1 - b);
}

std::string Unbracketed(const std::string& name) {
  return name.size() >= 2 ? name.substr(1, name.size() - 2) : name;
}

}  // namespace

// Keywords are searched in the lowered copy, but names are cut from sql so that they keep their
// case. A statement it does not recognise is accepted and changes nothing.
Status RecordingConnection::KeyRule(const std::string& sql) {
  const std::string low = Lower(sql);
  if (low.rfind("create table ", 0) == 0) {
    const size_t open = low.find('(');
    const size_t key = low.find(" primary key");
    if (open == std::string::npos || key == std::string::npos) return Status::Ok();
    const size_t list = low.find('(', key);
    // Searches backwards from the key, so that an earlier named constraint in the same table is
    // not taken for the primary key's name.
    const size_t constraint = low.rfind("constraint ", key);
    if (list == std::string::npos || constraint == std::string::npos) return Status::Ok();
    // 13 is the length of "create table ". "CREATE TABLE [dbo].[T] ([c] int, CONSTRAINT [pk]
    // PRIMARY KEY ([c]))" gives table "[dbo].[T]", name "[pk]" and column "[c]".
    keys_.push_back({Trim(sql.substr(13, open - 13)), BracketNameAt(sql, constraint), BracketNamesIn(sql, list + 1), false});
  } else if (low.rfind("create ", 0) == 0 && low.find(" index ") != std::string::npos) {
    const size_t index = low.find(" index ");
    const size_t on = low.find(" on ", index);
    const size_t list = on == std::string::npos ? on : low.find('(', on);
    if (list == std::string::npos) return Status::Ok();
    keys_.push_back({Trim(sql.substr(on + 4, list - on - 4)), BracketNameAt(sql, index), BracketNamesIn(sql, list + 1), true});
  } else if (low.rfind("drop index ", 0) == 0) {
    const size_t on = low.find(" on ");
    if (on == std::string::npos) return Status::Ok();
    const std::string name = BracketNameAt(sql, 11), table = Trim(sql.substr(on + 4));
    // Tables and names are compared as text, so a drop must write them just as the create did:
    // "[T]" does not match "[dbo].[T]".
    std::erase_if(keys_, [&](const KeyMade& k) { return k.isIndex && k.name == name && k.table == table; });
  } else if (low.rfind("alter table ", 0) == 0) {
    const size_t add = low.find(" add constraint ");
    const size_t drop = low.find(" drop constraint ");
    const size_t alter = low.find(" alter column ");
    // npos is the largest size_t, so the minimum is the first clause present, and npos only when
    // there is none.
    const size_t tableEnd = std::min({add, drop, alter});
    if (tableEnd == std::string::npos) return Status::Ok();
    const std::string table = Trim(sql.substr(12, tableEnd - 12));
    if (add != std::string::npos && low.find(" unique ", add) != std::string::npos) {
      const size_t list = low.find('(', add);
      if (list != std::string::npos) keys_.push_back({table, BracketNameAt(sql, add + 16), BracketNamesIn(sql, list + 1), false});
    } else if (drop != std::string::npos) {
      const std::string name = BracketNameAt(sql, drop + 17);
      // Only constraints go here; an index of the same name stays until a DROP INDEX.
      std::erase_if(keys_, [&](const KeyMade& k) { return !k.isIndex && k.name == name && k.table == table; });
    } else if (alter != std::string::npos) {
      const std::string column = BracketNameAt(sql, alter + 14);
      for (const KeyMade& k : keys_) {
        // Both sides still have their brackets. The first key that covers the column is the one
        // reported.
        if (k.table != table || std::find(k.columns.begin(), k.columns.end(), column) == k.columns.end()) continue;
        const std::string prefix = "[FreeTDS][SQL Server]";
        return Status::ServerError(
            {{"42000", 5074,
              prefix + "The " + (k.isIndex ? "index" : "object") + " '" + Unbracketed(k.name) +
                  "' is dependent on column '" + Unbracketed(column) + "'."},
             {"42000", 4922,
              prefix + "ALTER TABLE ALTER COLUMN " + Unbracketed(column) +
                  " failed because one or more objects access this column."}});
      }
    }
  }
  return Status::Ok();
}

Status RecordingConnection::Outcome(const std::string& sql) {
  // Runs before KeyRule, so a statement failed here leaves keys_ unchanged. Empty texts are
  // skipped because find would match them in every statement.
  for (const auto& f : failWhenContains)
    if (!f.empty() && sql.find(f) != std::string::npos) return Status::IoError("statement rejected: " + f);
  if (refuseAlterOfKeyColumns) return KeyRule(sql);
  return Status::Ok();
}

Status RecordingConnection::Execute(const std::string& sql) {
  // Stored before the outcome is known, so refused statements are in the list too.
  statements.push_back({sql, {}, false});
  return Outcome(sql);
}

Status RecordingConnection::ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) {
  statements.push_back({sql, params, true});
  return Outcome(sql);
}

}  // namespace mq
