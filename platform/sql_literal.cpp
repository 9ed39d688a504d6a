#include "platform/sql_literal.h"

#include <endian.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/utf16_text.h"

namespace mq {

namespace {

// Length of the line break at text[i]: 1 (LF), 2 (CR LF) or 0.
template <typename Char>
size_t LineBreakAt(std::basic_string_view<Char> text, size_t i) {
  if (i < text.size() && text[i] == Char('\n')) return 1;
  if (i + 1 < text.size() && text[i] == Char('\r') && text[i + 1] == Char('\n')) return 2;
  return 0;
}

// Whether the unit at i of n (unit(k) gives the k-th) is a surrogate outside a pair.
template <typename Unit>
bool LoneSurrogateAt(const Unit& unit, size_t n, size_t i) {
  const uint32_t c = unit(i);
  if (c < 0xD800 || c > 0xDFFF) return false;
  if (c <= 0xDBFF) return !(i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF);
  return !(i > 0 && unit(i - 1) >= 0xD800 && unit(i - 1) <= 0xDBFF);
}

// Where a unit joined as NCHAR(n) stands: text.size() when there is none.
size_t NextApart(std::string_view text, size_t from, LiteralKind kind) {
  if (kind != LiteralKind::kNationalNulApart) return text.size();
  size_t at = text.find('\0', from);
  return at == std::string_view::npos ? text.size() : at;
}

size_t NextApart(std::u16string_view text, size_t from, LiteralKind kind) {
  auto unit = [&](size_t k) { return static_cast<uint32_t>(text[k]); };
  for (size_t i = from; i < text.size(); ++i)
    if ((text[i] == u'\0' && kind == LiteralKind::kNationalNulApart) || LoneSurrogateAt(unit, text.size(), i)) return i;
  return text.size();
}

void AppendRun(std::string& out, std::string_view run) { AppendLiteralBody(out, run); }

void AppendRun(std::string& out, std::u16string_view run) {
  const std::string utf8 = Utf8OfUnits(run);  // a run holds no lone surrogate
  AppendLiteralBody(out, std::string_view(utf8));
}

template <typename Char>
std::string Literal(std::basic_string_view<Char> text, LiteralKind kind) {
  const std::string open = kind == LiteralKind::kEightBit ? "'" : "N'";
  size_t apart = NextApart(text, 0, kind);
  std::string out;
  out.reserve(text.size() + 3);
  if (apart == text.size()) {
    out += open;
    AppendRun(out, text);
    out.push_back('\'');
    return out;
  }
  out += kind == LiteralKind::kEightBit ? "CONVERT(varchar(max),'" : "CONVERT(nvarchar(max),N'";
  AppendRun(out, text.substr(0, apart));
  out += "')";
  while (apart < text.size()) {
    size_t next = NextApart(text, apart + 1, kind);
    out += "+NCHAR(" + std::to_string(static_cast<uint32_t>(text[apart]) & 0xFFFF) + ")+" + open;
    AppendRun(out, text.substr(apart + 1, next - apart - 1));
    out.push_back('\'');
    apart = next;
  }
  return out;
}

// Four UTF-16LE units from p as one word, the first in the low bits.
uint64_t FourUnits(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return le64toh(v);
}

// Whether any of the four units of a word is 0.
bool AnyUnitZero(uint64_t v) {
  constexpr uint64_t kOnes = 0x0001000100010001u, kHighs = 0x8000800080008000u;
  return ((v - kOnes) & ~v & kHighs) != 0;
}

}  // namespace

template <typename Char>
void AppendLiteralBody(std::basic_string<Char>& out, std::basic_string_view<Char> text) {
  // Every text value of a saved row passes here: the runs between the units written
  // otherwise go whole.
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    if (c == Char('\'')) {
      out.append(text.substr(from, i + 1 - from));
      out.push_back(c);
      from = i + 1;
    } else if (c == Char('\\')) {
      // The added backslash and break are what the server drops.
      const size_t n = LineBreakAt(text, i + 1);
      if (n != 0) {
        out.append(text.substr(from, i + 1 - from));
        out.push_back(c);
        out.append(text.substr(i + 1, n));
        from = i + 1;
      }
    }
  }
  out.append(text.substr(from));
}

template void AppendLiteralBody<char>(std::string&, std::string_view);
template void AppendLiteralBody<char16_t>(std::u16string&, std::u16string_view);

size_t LiteralBodyUnits(std::string_view b) {
  // Every text value of a grouped row passes here: four units at a time past those that
  // hold no quote and no backslash.
  const auto* p = reinterpret_cast<const uint8_t*>(b.data());
  const size_t n = b.size() / 2;
  auto unit = [&](size_t k) { return static_cast<char16_t>(p[2 * k] | (p[2 * k + 1] << 8)); };
  size_t units = n;
  for (size_t i = 0; i < n;) {
    if (i + 4 <= n) {
      const uint64_t v = FourUnits(p + 2 * i);
      if (!AnyUnitZero(v ^ 0x0027002700270027u) && !AnyUnitZero(v ^ 0x005C005C005C005Cu)) {
        i += 4;
        continue;
      }
    }
    for (const size_t end = std::min(i + 4, n); i < end; ++i) {
      const char16_t c = unit(i);
      if (c == u'\'') {
        ++units;
      } else if (c == u'\\' && i + 1 < n) {
        // A break after it is written again, with a second backslash.
        const char16_t next = unit(i + 1);
        if (next == u'\n') units += 2;
        else if (next == u'\r' && i + 2 < n && unit(i + 2) == u'\n') units += 3;
      }
    }
  }
  return units;
}

bool HoldsUnitApart(std::string_view b) {
  // Every text value of a grouped row passes here: four units at a time while none is
  // U+0000 or a surrogate, then unit by unit from the first four that hold one.
  const auto* p = reinterpret_cast<const uint8_t*>(b.data());
  const size_t n = b.size() / 2;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint64_t v = FourUnits(p + 2 * i);
    if (AnyUnitZero(v) || AnyUnitZero((v ^ 0xD800D800D800D800u) & 0xF800F800F800F800u)) break;
  }
  for (; i < n; ++i) {
    const uint32_t u = p[2 * i] | uint32_t{p[2 * i + 1]} << 8;
    if (u != 0 && (u & 0xF800) != 0xD800) continue;
    if (u == 0 || u >= 0xDC00) return true;  // a low surrogate not after a high one
    const uint32_t next = i + 1 < n ? p[2 * i + 2] | uint32_t{p[2 * i + 3]} << 8 : 0;
    if (next < 0xDC00 || next > 0xDFFF) return true;
    ++i;  // the pair
  }
  return false;
}

void AppendUnicodeLiteral(std::u16string& out, std::u16string_view text) {
  out += u"N'";
  AppendLiteralBody(out, text);
  out.push_back(u'\'');
}

std::string SqlLiteral(std::string_view text, LiteralKind kind) { return Literal(text, kind); }

std::string SqlLiteral(std::u16string_view units, LiteralKind kind) { return Literal(units, kind); }

}  // namespace mq
