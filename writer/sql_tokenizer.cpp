/*
 * Splits a SQL text into tokens, one for each call of Next, without judging whether they form a
 * valid statement. Next picks the kind from one or two characters and lets a Scan method move pos_
 * past the token; the token's text is then the stretch from its offset to pos_. CharAt checks the
 * UTF-8 wherever names, strings, comments and words are read. The first fault is kept in error_
 * and moves pos_ to the end, so later calls give only end tokens; a caller must ask for the error
 * to tell a fault from a finished text.
 */
#include "writer/sql_tokenizer.h"

namespace mq {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Folds ASCII only, so that a comparison never depends on the locale.
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters a lexer may take for a blank or a line break, or that only steer how a
// text is shown: never part of a word here.
bool IsSpaceLike(uint32_t cp) {
  // A no-break space (U+00A0) between two words, for example, ends the first word and then comes
  // out as a kOther token instead of joining them.
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || cp == 0x180E || (cp >= 0x2000 && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x206F) || cp == 0x3000 || cp == 0xFEFF;
}

// Line breaks other than LF: a line comment holding one is read differently by
// different lexers, so the text is refused rather than guessed.
bool IsOtherLineBreak(uint32_t cp) { return cp == '\r' || cp == 0x0B || cp == 0x0C || cp == 0x85 || cp == 0x2028 || cp == 0x2029; }

}  // namespace

// The keyword must be given in upper case, as only the token's text is folded: select matches
// SELECT. A bracketed [select] is a name and never matches.
bool SqlToken::IsWord(std::string_view keyword) const {
  if (kind != SqlTokenKind::kWord || text.size() != keyword.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (FoldUpper(text[i]) != keyword[i]) return false;
  return true;
}

// Keeps the first message, as later ones would only follow from it. It returns false so that a
// scan can end with "return Fail(...)".
bool SqlTokenizer::Fail(const std::string& what, size_t at) {
  if (error_.empty()) error_ = what + " at offset " + std::to_string(at);
  pos_ = text_.size();
  return false;
}

// Gives the length in bytes of the character at i, or 0 after recording a fault. The offset i must
// lie inside the text, as the first byte is read unchecked.
size_t SqlTokenizer::CharAt(size_t i) {
  const size_t n = text_.size();
  auto b = [&](size_t k) { return static_cast<unsigned char>(text_[i + k]); };
  auto cont = [&](size_t k) { return i + k < n && (b(k) & 0xC0) == 0x80; };
  const unsigned char b0 = b(0);
  size_t len = 0;
  if (b0 == 0) {
    Fail("a NUL character", i);
    return 0;
  }
  if (b0 < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = cont(1) ? 2 : 0;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    // After E0 a second byte below A0 would be an overlong form, and after ED one from A0 up would
    // be a surrogate; neither is valid UTF-8.
    if (cont(1) && cont(2) && !(b0 == 0xE0 && b(1) < 0xA0) && !(b0 == 0xED && b(1) >= 0xA0)) len = 3;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    // The same for four bytes: F0 needs a second byte of at least 90, and F4 one below 90, or the
    // value would pass U+10FFFF.
    if (cont(1) && cont(2) && cont(3) && !(b0 == 0xF0 && b(1) < 0x90) && !(b0 == 0xF4 && b(1) >= 0x90)) len = 4;
  }
  if (len == 0) Fail("bytes that are not UTF-8", i);
  return len;
}

// The length must come from CharAt, as nothing is checked here. The bytes E2 80 A8 give 0x2000 | 0
// | 0x28, which is U+2028.
uint32_t SqlTokenizer::CodePointAt(size_t i, size_t length) const {
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(text_[i + k])); };
  switch (length) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

bool SqlTokenizer::IsWordCharAt(size_t i, size_t length) const {
  const char c = text_[i];
  if (length == 1) return IsAsciiLetter(c) || IsDigit(c) || c == '_' || c == '@' || c == '#' || c == '$';
  return !IsSpaceLike(CodePointAt(i, length));
}

bool SqlTokenizer::ScanLineComment() {
  pos_ += 2;
  // The LF is not part of the comment; it starts the next blank token. A comment may also end with
  // the text.
  while (pos_ < text_.size() && text_[pos_] != '\n') {
    const size_t at = pos_;
    const size_t len = CharAt(at);
    if (len == 0) return false;
    // A CR directly before an LF is an ordinary line end and passes; a CR alone is refused below.
    const bool crlf = text_[at] == '\r' && at + 1 < text_.size() && text_[at + 1] == '\n';
    if (!crlf && IsOtherLineBreak(CodePointAt(at, len))) return Fail("a line break other than LF in a comment", at);
    pos_ += len;
  }
  return true;
}

bool SqlTokenizer::ScanBlockComment() {
  const size_t start = pos_;
  size_t depth = 0;
  while (pos_ < text_.size()) {
    if (text_[pos_] == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
      ++depth;
      pos_ += 2;
    } else if (text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
      pos_ += 2;
      if (--depth == 0) return true;
    } else {
      const size_t len = CharAt(pos_);
      if (len == 0) return false;
      pos_ += len;
    }
  }
  return Fail("an unterminated comment", start);
}

// Reads a bracketed name, a quoted name or a string, which all escape the closing character by
// doubling it. In [a]]b] the pair is skipped as text and the last ] closes. prefix is 1 for the N
// of N'...' and 0 otherwise.
bool SqlTokenizer::ScanDelimited(char close, size_t prefix) {
  const size_t start = pos_;
  pos_ += prefix + 1;  // N, and the opening character
  while (pos_ < text_.size()) {
    if (text_[pos_] == close) {
      if (pos_ + 1 < text_.size() && text_[pos_ + 1] == close) {
        pos_ += 2;  // doubled: part of the text
        continue;
      }
      ++pos_;
      return true;
    }
    const size_t len = CharAt(pos_);
    if (len == 0) return false;
    pos_ += len;
  }
  const char* what = close == ']' ? "an unterminated name" : close == '"' ? "an unterminated quoted name"
                                                                          : "an unterminated quoted text";
  // Reports where the token opened, as the end of the text would not help to find it.
  return Fail(what, start);
}

bool SqlTokenizer::ScanWord() {
  while (pos_ < text_.size()) {
    // Stopping here still delivers the word before the NUL; CharAt would record the fault at once
    // and lose it.
    if (text_[pos_] == '\0') break;  // the next token reports it
    const size_t len = CharAt(pos_);
    if (len == 0) return false;
    if (!IsWordCharAt(pos_, len)) break;
    pos_ += len;
  }
  return true;
}

// Takes the longest number and leaves the rest to the next token: "1.2.3" gives "1.2" and then
// ".3".
void SqlTokenizer::ScanNumber() {
  const size_t n = text_.size();
  if (text_[pos_] == '$') ++pos_;
  if (pos_ + 1 < n && text_[pos_] == '0' && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
    pos_ += 2;
    while (pos_ < n && IsHexDigit(text_[pos_])) ++pos_;
    return;
  }
  while (pos_ < n && IsDigit(text_[pos_])) ++pos_;
  if (pos_ < n && text_[pos_] == '.') {
    ++pos_;
    while (pos_ < n && IsDigit(text_[pos_])) ++pos_;
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    size_t k = pos_ + 1;
    if (k < n && (text_[k] == '+' || text_[k] == '-')) ++k;
    // The e belongs to the number only if a digit follows, after an optional sign: "1e+5" is one
    // token, while "1e" gives the number 1 and the word e.
    if (k < n && IsDigit(text_[k])) {
      pos_ = k;
      while (pos_ < n && IsDigit(text_[pos_])) ++pos_;
    }
  }
}

SqlToken SqlTokenizer::Next() {
  SqlToken t;
  t.offset = pos_;
  if (!ok() || pos_ >= text_.size()) {
    t.offset = text_.size();
    return t;
  }
  const size_t n = text_.size();
  const char c = text_[pos_];
  // The NUL stands for "no next character"; it matches none of the tests on next below.
  const char next = pos_ + 1 < n ? text_[pos_ + 1] : '\0';
  auto single = [&](SqlTokenKind kind) {
    t.kind = kind;
    ++pos_;
  };
  bool scanned = true;
  // The order of the branches matters: comments are tried before the operators - and /, N'...'
  // before words, and .5 before the dot.
  if (IsBlank(c)) {
    t.kind = SqlTokenKind::kBlank;
    while (pos_ < n && IsBlank(text_[pos_])) ++pos_;
  } else if (c == '-' && next == '-') {
    t.kind = SqlTokenKind::kLineComment;
    scanned = ScanLineComment();
  } else if (c == '/' && next == '*') {
    t.kind = SqlTokenKind::kBlockComment;
    scanned = ScanBlockComment();
  } else if (c == '[') {
    t.kind = SqlTokenKind::kBracketName;
    scanned = ScanDelimited(']');
  } else if (c == '"') {
    t.kind = SqlTokenKind::kQuotedName;
    scanned = ScanDelimited('"');
  } else if (c == '\'') {
    t.kind = SqlTokenKind::kString;
    scanned = ScanDelimited('\'');
  } else if ((c == 'N' || c == 'n') && next == '\'') {
    t.kind = SqlTokenKind::kString;
    scanned = ScanDelimited('\'', 1);
  } else if (IsDigit(c) || (c == '.' && IsDigit(next)) || (c == '$' && (IsDigit(next) || next == '.'))) {
    t.kind = SqlTokenKind::kNumber;
    ScanNumber();
  } else if (c == '<' || c == '>' || c == '=' || c == '!') {
    t.kind = SqlTokenKind::kOperator;
    while (pos_ < n && (text_[pos_] == '<' || text_[pos_] == '>' || text_[pos_] == '=' || text_[pos_] == '!')) ++pos_;
  } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '&' || c == '|' || c == '^' ||
             c == '~') {
    single(SqlTokenKind::kOperator);
  } else if (c == '(') {
    single(SqlTokenKind::kOpenParen);
  } else if (c == ')') {
    single(SqlTokenKind::kCloseParen);
  } else if (c == '{') {
    single(SqlTokenKind::kOpenBrace);
  } else if (c == '}') {
    single(SqlTokenKind::kCloseBrace);
  } else if (c == '.') {
    single(SqlTokenKind::kDot);
  } else if (c == ':' && next == ':') {
    t.kind = SqlTokenKind::kScope;
    pos_ += 2;
  } else if (c == ',') {
    single(SqlTokenKind::kComma);
  } else if (c == ';') {
    single(SqlTokenKind::kSemicolon);
  } else {
    const size_t len = CharAt(pos_);
    // CharAt has already recorded the fault, so only an end token is left to give.
    if (len == 0) return SqlToken{SqlTokenKind::kEnd, n, {}};
    // A word starts with a letter, "_", "@", "#" or a character beyond ASCII; "$"
    // before a letter starts one too ($action).
    const bool wordStart = len == 1 ? (IsAsciiLetter(c) || c == '_' || c == '@' || c == '#' ||
                                       (c == '$' && (IsAsciiLetter(next) || next == '_')))
                                    : IsWordCharAt(pos_, len);
    if (wordStart) {
      t.kind = SqlTokenKind::kWord;
      pos_ += len;
      scanned = ScanWord();
    } else {
      t.kind = SqlTokenKind::kOther;
      pos_ += len;
    }
  }
  // A token whose scan failed is dropped whole; the caller gets no partial text.
  if (!scanned) return SqlToken{SqlTokenKind::kEnd, n, {}};
  // The text is raw: delimiters, doubled characters and the N prefix are still in it.
  t.text = text_.substr(t.offset, pos_ - t.offset);
  return t;
}

// The loop ends even on a faulty text, because Next then gives the end token, which is neither
// blank nor comment.
SqlToken SqlTokenizer::NextSignificant() {
  for (;;) {
    SqlToken t = Next();
    if (t.kind != SqlTokenKind::kBlank && !t.IsComment()) return t;
  }
}

}  // namespace mq
