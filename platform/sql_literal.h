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

}  // namespace mq
