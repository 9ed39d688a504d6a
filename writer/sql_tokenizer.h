// A T-SQL tokenizer over a text read from the data file (UTF-8), for the checks that
// decide whether such a text may go into a statement: it follows the lexical rules
// that decide where a literal, a delimited name, a comment and so a statement end.
//
// It never reads past the text. A text it cannot split the way the server would
// for certain (an unterminated literal, name or comment; a NUL; bytes that are not
// UTF-8, which the wire conversion could turn into any character; a line comment
// holding a line break other than LF) makes it fail, and a failed tokenizer stays
// failed: every later Next() is kEnd.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mq {

enum class SqlTokenKind : uint8_t {
  kEnd,           // no more tokens (the end of the text, or a failure)
  kBlank,         // a run of space, tab, CR and LF
  kLineComment,   // "--" up to the LF (not included) or the end of the text
  kBlockComment,  // "/*" ... "*/", nested ones included
  kWord,          // identifier or keyword; also @variable, @@name, #temp
  kBracketName,   // [name], "]]" standing for "]"
  kQuotedName,    // "name", two double quotes standing for one
  kString,        // 'text' or N'text', "''" standing for "'"
  kNumber,        // 12  1.5  .5  1e-3  0x1F  $12.50
  kOperator,      // one of + - * / % & | ^ ~, or a run of < > = !
  kOpenParen,
  kCloseParen,
  kOpenBrace,
  kCloseBrace,
  kDot,
  kScope,  // ::
  kComma,
  kSemicolon,
  kOther,  // any other character (one whole UTF-8 sequence), blanks other than the four
};

struct SqlToken {
  SqlTokenKind kind = SqlTokenKind::kEnd;
  size_t offset = 0;      // of the token's first byte in the text
  std::string_view text;  // the token's bytes

  // A word equal to keyword (given in capitals), ASCII letters compared without case.
  bool IsWord(std::string_view keyword) const;
  bool IsComment() const { return kind == SqlTokenKind::kLineComment || kind == SqlTokenKind::kBlockComment; }
};

class SqlTokenizer {
 public:
  explicit SqlTokenizer(std::string_view text) : text_(text) {}

  SqlToken Next();
  // The next token that is neither a blank nor a comment.
  SqlToken NextSignificant();

  bool ok() const { return error_.empty(); }
  // Why it failed ("an unterminated comment at offset 4"); empty while ok.
  const std::string& error() const { return error_; }

 private:
  // Length of the character at i (a whole, well-formed UTF-8 sequence), 0 when the
  // bytes there are none or a NUL (the tokenizer then fails).
  size_t CharAt(size_t i);
  uint32_t CodePointAt(size_t i, size_t length) const;
  bool Fail(const std::string& what, size_t at);
  // Each scans one token starting at pos_ and leaves pos_ after it; false on failure.
  bool ScanLineComment();
  bool ScanBlockComment();
  // [..] "..", '..' and N'..' (prefix 1): the closing character doubled inside.
  bool ScanDelimited(char close, size_t prefix = 0);
  bool ScanWord();
  void ScanNumber();
  bool IsWordCharAt(size_t i, size_t length) const;

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace mq
