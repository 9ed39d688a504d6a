// String constants of the statements this program writes: every value and text that
// goes to the server, or into a recorded save, between quotes is written here.
//
// Inside a constant the server reads two sequences apart: "''" stands for "'", and a
// backslash directly followed by a line break (LF, or CR LF) continues the constant on
// the next line, the server dropping both. So a "'" is written twice, and a backslash
// followed by a line break is written "\" "\" break break: the server drops the second
// backslash with the break written after it, and keeps the first backslash and the
// break of the text. The result is still one constant, so it also stands where only a
// constant may (a procedure's arguments), and it can be written into another constant
// again (a statement text passed as one).
//
// A statement's text cannot carry every unit: the driver ends it at U+0000, and UTF-8
// has no form for a lone surrogate (U+D800..U+DFFF outside a pair). Where such a unit
// must stay apart it is joined as NCHAR(n), onto an nvarchar(max) first so that the
// joined parts are not cut at 4000:
//   CONVERT(nvarchar(max),N'ab')+NCHAR(0)+N'cd'
// A UTF-16 statement (the wide ODBC calls) carries lone surrogates as they are.
#pragma once

#include <string>
#include <string_view>

namespace mq {

// Appends the body of a constant (what goes between its quotes): "'" twice, a backslash
// before a line break kept as above, every other unit as it is.
template <typename Char>
void AppendLiteralBody(std::basic_string<Char>& out, std::basic_string_view<Char> text);

// The units AppendLiteralBody writes for a text given as UTF-16LE bytes.
size_t LiteralBodyUnits(std::string_view utf16le);

// Whether UTF-16LE bytes hold a unit a statement's text does not carry through the
// driver: U+0000 (it ends the text) or a lone surrogate (its conversion drops it).
bool HoldsUnitApart(std::string_view utf16le);

// Appends N'text' with text's UTF-16 units as they are.
void AppendUnicodeLiteral(std::u16string& out, std::u16string_view text);

// How a constant is written as UTF-8 text.
enum class LiteralKind : unsigned char {
  kNational,          // N'..'
  kNationalNulApart,  // N'..', each U+0000 joined as NCHAR(0) (a statement the driver sends)
  kEightBit,          // '..'
};

// text (UTF-8) as a constant.
std::string SqlLiteral(std::string_view text, LiteralKind kind = LiteralKind::kNational);

// UTF-16 units as a constant in UTF-8 text: each lone surrogate joined as NCHAR(n).
std::string SqlLiteral(std::u16string_view units, LiteralKind kind = LiteralKind::kNational);

// Hands visit the offset of each character of sql outside literals, quoted or
// bracketed names and comments, in order, until it returns true; true when it did.
template <typename Visit>
bool FindOutsideLiterals(std::string_view sql, Visit&& visit) {
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    auto skipTo = [&](std::string_view end) {
      size_t at = sql.find(end, i + 1);
      i = at == std::string_view::npos ? sql.size() : at + end.size() - 1;
    };
    if (c == '\'' || c == '"') {
      // A quote doubled inside a literal ends it and opens the next: the same walk.
      skipTo(std::string_view(&sql[i], 1));
    } else if (c == '[') {
      // "]]" inside brackets is a "]" of the name, as a doubled quote is inside quotes;
      // unlike the quote, the second bracket opens nothing, so the name goes on here.
      skipTo("]");
      while (i + 1 < sql.size() && sql[i + 1] == ']') {
        ++i;
        skipTo("]");
      }
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      skipTo("\n");
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      skipTo("*/");
    } else if (visit(i)) {
      return true;
    }
  }
  return false;
}

}  // namespace mq
