/*
 * Turns a T-SQL script into a list of its INSERT ... VALUES statements with a hand-written
 * recursive-descent parser, and adds two helpers that load a script and cut marked blocks out of
 * it. One cursor, pos_, is shared by the parser's methods. All scans for the keyword, stepping
 * over comments and quoted text, then hands over to ParseInsert, which reads the name, the columns
 * and the values through Value. A false result means the text did not fit; All then drops the
 * half-filled statement and resumes just after the keyword.
 */
#include "tests/support/tsql_insert_parser.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace mq::fixture {

namespace {

class Parser {
 public:
  explicit Parser(const std::string& s) : s_(s) {}

  std::vector<ScriptInsert> All() {
    std::vector<ScriptInsert> out;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '-' && Peek(1) == '-') { SkipLine(); continue; }
      if (c == '/' && Peek(1) == '*') { SkipBlockComment(); continue; }
      if (c == '\'') { SkipString(); continue; }
      if (c == '[') { SkipUntil(']'); continue; }
      if (c == '"') { SkipUntil('"'); continue; }
      if (IsWordStart(c)) {
        size_t start = pos_;
        std::string w = Word();
        // Digits do not start a word, so in "1insert" the 1 is passed alone and "insert" looks
        // like a fresh word; the check of the preceding character rejects it.
        if (Lower(w) == "insert" && (start == 0 || !IsWordChar(s_[start - 1]))) {
          size_t save = pos_;
          ScriptInsert ins;
          ins.line = LineOf(start);
          // Going back to just after the keyword, not to where parsing failed, lets a real INSERT
          // inside the text already tried still be found.
          if (ParseInsert(&ins)) out.push_back(std::move(ins));
          else pos_ = save;
        }
        continue;
      }
      ++pos_;
    }
    return out;
  }

 private:
  // Gives '\0' past the end, so callers can look ahead without a bounds check of their own.
  char Peek(size_t k) const { return pos_ + k < s_.size() ? s_[pos_ + k] : '\0'; }
  // The cast matters because isalpha is undefined for negative char values, which UTF-8 bytes can
  // be. '@' and '#' make variables and temporary table names single words.
  static bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#'; }
  static bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' || c == '$'; }
  static std::string Lower(std::string w) {
    for (char& c : w) c = char(std::tolower(static_cast<unsigned char>(c)));
    return w;
  }
  // Statements are met in order, so the count goes on from the last one.
  size_t LineOf(size_t p) {
    // Needs offsets that never decrease, which holds because All finds keywords from front to
    // back. With "a\ninsert" the keyword is at offset 2, one newline lies before it, and the
    // result is 2.
    for (; linePos_ < p && linePos_ < s_.size(); ++linePos_) line_ += s_[linePos_] == '\n';
    return line_;
  }
  void SkipLine() { while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_; }
  void SkipBlockComment() {
    pos_ += 2;
    while (pos_ + 1 < s_.size() && !(s_[pos_] == '*' && s_[pos_ + 1] == '/')) ++pos_;
    pos_ = std::min(s_.size(), pos_ + 2);
  }
  void SkipString() {
    ++pos_;
    while (pos_ < s_.size()) {
      if (s_[pos_] == '\'') {
        if (Peek(1) == '\'') { pos_ += 2; continue; }
        ++pos_;
        return;
      }
      ++pos_;
    }
  }
  void SkipUntil(char close) {
    ++pos_;
    while (pos_ < s_.size() && s_[pos_] != close) ++pos_;
    if (pos_ < s_.size()) ++pos_;
  }
  // Comments count as blanks here, so they may stand between the tokens of a statement.
  void Space() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (std::isspace(static_cast<unsigned char>(c))) { ++pos_; continue; }
      if (c == '-' && Peek(1) == '-') { SkipLine(); continue; }
      if (c == '/' && Peek(1) == '*') { SkipBlockComment(); continue; }
      break;
    }
  }
  std::string Word() {
    size_t b = pos_;
    while (pos_ < s_.size() && IsWordChar(s_[pos_])) ++pos_;
    return s_.substr(b, pos_ - b);
  }
  // Leading blanks stay consumed even when the character is not there; the token readers skip
  // blanks anyway.
  bool Eat(char c) {
    Space();
    if (pos_ < s_.size() && s_[pos_] == c) { ++pos_; return true; }
    return false;
  }
  // One part of a name: [..] (]] inside), ".." or a word.
  bool NamePart(std::string* out) {
    Space();
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '[') {
      ++pos_;
      std::string n;
      while (pos_ < s_.size()) {
        if (s_[pos_] == ']') {
          if (Peek(1) == ']') { n += ']'; pos_ += 2; continue; }
          ++pos_;
          *out = n;
          return true;
        }
        n += s_[pos_++];
      }
      return false;
    }
    if (c == '"') {
      ++pos_;
      size_t b = pos_;
      while (pos_ < s_.size() && s_[pos_] != '"') ++pos_;
      if (pos_ >= s_.size()) return false;
      *out = s_.substr(b, pos_ - b);
      ++pos_;
      return true;
    }
    if (!IsWordStart(c)) return false;
    *out = Word();
    return true;
  }
  // Each further part overwrites the last, so dbo.[Order Details] gives "Order Details".
  bool Name(std::string* last) {
    std::string part;
    if (!NamePart(&part)) return false;
    *last = part;
    while (true) {
      size_t save = pos_;
      Space();
      if (pos_ < s_.size() && s_[pos_] == '.') {
        ++pos_;
        if (!NamePart(&part)) { pos_ = save; return true; }
        *last = part;
        continue;
      }
      pos_ = save;
      return true;
    }
  }
  // kw must be lower case, as the word read is lowered before comparing. On a mismatch the cursor
  // goes back, which lets ParseInsert try the optional INTO and ignore the result.
  bool Keyword(const char* kw) {
    size_t save = pos_;
    Space();
    if (pos_ < s_.size() && IsWordStart(s_[pos_]) && Lower(Word()) == kw) return true;
    pos_ = save;
    return false;
  }
  bool ParseInsert(ScriptInsert* ins) {
    Keyword("into");
    if (!Name(&ins->table)) return false;
    // Without a table name the next keyword would be taken for one, as in "insert values (1)".
    if (Lower(ins->table) == "values" || Lower(ins->table) == "select") return false;
    if (Eat('(')) {
      do {
        std::string col;
        if (!Name(&col)) return false;
        ins->columns.push_back(col);
      } while (Eat(','));
      if (!Eat(')')) return false;
    }
    // Forms such as INSERT ... SELECT and DEFAULT VALUES end here, since VALUES must follow the
    // table or column list directly.
    if (!Keyword("values")) return false;
    if (!Eat('(')) return false;
    do {
      SqlLiteral v;
      if (!Value(&v, ins)) return false;
      ins->values.push_back(std::move(v));
    } while (Eat(','));
    return Eat(')');
  }
  bool StringBody(std::string* out) {
    // At the opening quote.
    ++pos_;
    while (pos_ < s_.size()) {
      if (s_[pos_] == '\'') {
        if (Peek(1) == '\'') { *out += '\''; pos_ += 2; continue; }
        ++pos_;
        return true;
      }
      *out += s_[pos_++];
    }
    return false;
  }
  // Raw text up to the parenthesis that closes the one at pos_.
  bool Balanced(std::string* raw) {
    size_t b = pos_;
    int depth = 0;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\'') { SkipString(); continue; }
      if (c == '(') ++depth;
      if (c == ')') {
        if (--depth == 0) { ++pos_; *raw = s_.substr(b, pos_ - b); return true; }
      }
      ++pos_;
    }
    return false;
  }
  bool Value(SqlLiteral* v, ScriptInsert* ins) {
    Space();
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_];
    // Has to come before the word case, because N also starts a word.
    if ((c == 'N' || c == 'n') && Peek(1) == '\'') {
      ++pos_;
      v->kind = SqlLiteral::kUnicode;
      return StringBody(&v->text);
    }
    if (c == '\'') {
      v->kind = SqlLiteral::kString;
      return StringBody(&v->text);
    }
    // Has to come before the number case, which would read "0x1F" as 0 and stop at the x.
    if (c == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
      pos_ += 2;
      v->kind = SqlLiteral::kBinary;
      while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_])))
        v->text += char(std::toupper(static_cast<unsigned char>(s_[pos_++])));
      return true;
    }
    if (c == '(') {
      ++pos_;
      if (!Value(v, ins)) return false;
      return Eat(')');
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
      v->kind = SqlLiteral::kNumber;
      // A minus is kept and a plus dropped: "- 5" becomes "-5" and "+5" becomes "5".
      if (c == '-' || c == '+') {
        if (c == '-') v->text += '-';
        ++pos_;
        Space();
      }
      // A sign continues the number only right after an exponent letter: "1.5e-3" is read whole,
      // while "1-2" stops after 1 and the caller, finding no comma or parenthesis, rejects the
      // statement.
      while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.' ||
                                  s_[pos_] == 'e' || s_[pos_] == 'E' ||
                                  ((s_[pos_] == '-' || s_[pos_] == '+') && (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E'))))
        v->text += s_[pos_++];
      return !v->text.empty() && v->text != "-";
    }
    if (c == '$') {  // money literal
      ++pos_;
      return Value(v, ins);
    }
    if (IsWordStart(c)) {
      size_t b = pos_;
      std::string w = Word();
      if (!w.empty() && w[0] == '@') {
        ins->usesVariables = true;
        v->kind = SqlLiteral::kOther;
        v->text = w;
        return true;
      }
      std::string lw = Lower(w);
      if (lw == "null") {
        v->kind = SqlLiteral::kNull;
        return true;
      }
      // Lets blanks stand between a function's name and its parenthesis.
      Space();
      if (pos_ < s_.size() && s_[pos_] == '(') {
        if (lw == "cast") {
          ++pos_;
          SqlLiteral inner;
          if (!Value(&inner, ins)) return false;
          if (!Keyword("as")) return false;
          std::string raw;
          Space();
          size_t tb = pos_;
          // The depth lets a type have its own parentheses: in CAST(1 AS Decimal(10, 2)) the first
          // ')' closes the type and the second ends the loop, giving "decimal(10, 2)".
          int depth = 0;
          while (pos_ < s_.size() && !(s_[pos_] == ')' && depth == 0)) {
            if (s_[pos_] == '(') ++depth;
            if (s_[pos_] == ')') --depth;
            ++pos_;
          }
          v->castType = Lower(s_.substr(tb, pos_ - tb));
          while (!v->castType.empty() && std::isspace(static_cast<unsigned char>(v->castType.back()))) v->castType.pop_back();
          if (!Eat(')')) return false;
          v->kind = SqlLiteral::kCast;
          v->castInner.push_back(std::move(inner));
          return true;
        }
        std::string raw;
        if (!Balanced(&raw)) return false;
        v->kind = SqlLiteral::kCall;
        v->text = s_.substr(b, pos_ - b);
        // Arguments of a call are not parsed, so a variable among them shows only as '@' in the
        // raw text.
        if (v->text.find('@') != std::string::npos) ins->usesVariables = true;
        return true;
      }
      // A bare word, such as DEFAULT, is kept as written.
      v->kind = SqlLiteral::kOther;
      v->text = w;
      return true;
    }
    return false;
  }

  // Held by reference, so the script must outlive the parser.
  const std::string& s_;
  size_t pos_ = 0;
  size_t linePos_ = 0, line_ = 1;
};

}  // namespace

std::vector<ScriptInsert> ParseInserts(const std::string& script) { return Parser(script).All(); }

std::string RemoveSkippedBlocks(const std::string& script, const std::string& tag) {
  std::istringstream in(script);
  std::string line, out;
  // Blocks of the same tag may nest: text is kept again only when each BEGIN has met its END. A
  // stray END is ignored, and an unclosed BEGIN drops the rest.
  int depth = 0;
  const std::string begin = "-- SKIP " + tag + " BEGIN", end = "-- SKIP " + tag + " END";
  while (std::getline(in, line)) {
    if (line.find(begin) != std::string::npos) { ++depth; continue; }
    if (line.find(end) != std::string::npos) { if (depth) --depth; continue; }
    if (depth == 0) out += line + "\n";
  }
  return out;
}

std::string ReadWholeFile(const std::string& path) {
  // Binary mode keeps line ends untranslated, so offsets into the result match those in the file.
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace mq::fixture
