/*
 * Converts raw stored bits and bytes to number, money and GUID texts. Real and float values are
 * first reinterpreted as double; negative zero and integral values within integer range are
 * written directly, and the rest go through one general formatter that differs only in its digit
 * count. That formatter works on a string of decimal digits and an exponent, so rounding and
 * placing the point are text operations.
 */
#include "values/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace mq {

double SinglePrecisionToDouble(uint32_t raw) {
  float f;
  // Copying the bytes reinterprets them without breaking aliasing rules; the widening to double is
  // exact.
  std::memcpy(&f, &raw, sizeof f);
  return static_cast<double>(f);
}

double DoublePrecisionToDouble(uint64_t raw) {
  double d;
  std::memcpy(&d, &raw, sizeof d);
  return d;
}

namespace {

std::string NonFiniteText(double d) {
  if (std::isnan(d)) return "NaN";
  return d < 0 ? "-Infinity" : "Infinity";
}

}  // namespace

bool IsFiniteNumberText(const std::string& text) {
  return text != "NaN" && text != "Infinity" && text != "-Infinity";
}

// Rounds twice, first to 17 digits and then to n. Zero of either sign gives "0" here, so callers
// that must keep the sign of negative zero test for it first.
std::string FormatGeneralNumber(double d, int n) {
  if (!std::isfinite(d)) return NonFiniteText(d);
  if (n < 1) n = 1;
  if (n > 40) n = 40;
  bool negative = std::signbit(d) && d != 0;
  double a = std::fabs(d);
  if (a == 0) return "0";
  // 17 significant digits: "d.dddddddddddddddde+XX".
  char buf[64];
  // One byte is held back for the terminator, which the scan and atoi below depend on.
  auto res = std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::scientific, 16);
  *res.ptr = '\0';
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  int m = *p == 'e' ? std::atoi(p + 1) : 0;
  // Pad or round (halves upward) to n digits.
  if (static_cast<int>(digits.size()) < n) {
    digits.append(n - digits.size(), '0');
  } else if (static_cast<int>(digits.size()) > n) {
    bool up = digits[n] >= '5';
    digits.resize(n);
    if (up) {
      // The carry runs left through nines. If it leaves the first digit, as when 9.996 is cut to
      // three digits, "000" becomes "100" and the exponent grows by one.
      int i = n - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++m;
      }
    }
  }
  std::string out;
  // With n = 10, 0.0625 has m = -2 and gives "6.25e-002"; 1e10 has m = 10 and gives "1.e+010",
  // since trimming zeros stops at the point.
  if (m < -1 || m > n - 1) {
    out.push_back(digits[0]);
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
    while (!out.empty() && out.back() == '0') out.pop_back();
    char e[16];
    std::snprintf(e, sizeof e, "e%c%03d", m < 0 ? '-' : '+', m < 0 ? -m : m);
    out += e;
  } else if (m < 0) {  // m == -1: "0." then n digits
    out = "0." + digits;
    while (out.back() == '0') out.pop_back();
  } else {
    out = digits.substr(0, m + 1);
    if (m + 1 < n) {
      out.push_back('.');
      out.append(digits, m + 1, std::string::npos);
      while (out.back() == '0') out.pop_back();
    }
  }
  if (negative) out.insert(out.begin(), '-');
  return out;
}

namespace {

// Negative zero is integral, but the integer 0 would lose its sign: it is written as a
// float constant, which keeps it.
constexpr const char* kNegativeZero = "-0.e+000";

bool IsNegativeZero(double d) { return d == 0 && std::signbit(d); }

}  // namespace

std::string FormatRealText(uint32_t raw) {
  double d = SinglePrecisionToDouble(raw);
  if (IsNegativeZero(d)) return kNegativeZero;
  // The range test must come before the cast, which is undefined for values that int32_t cannot
  // hold.
  if (std::isfinite(d) && d >= -2147483648.0 && d <= 2147483647.0 && d == std::trunc(d))
    return std::to_string(static_cast<int32_t>(d));
  return FormatGeneralNumber(d, 10);
}

std::string FormatFloatText(uint64_t raw) {
  double d = DoublePrecisionToDouble(raw);
  if (IsNegativeZero(d)) return kNegativeZero;
  // 2^63 itself is not representable as int64, so the upper bound is exclusive.
  if (std::isfinite(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == std::trunc(d))
    return std::to_string(static_cast<int64_t>(d));
  return FormatGeneralNumber(d, 28);
}

std::string FormatMoneyText(int64_t v, bool leadingZero) {
  // Unsigned negation also gives the right magnitude for INT64_MIN, which has no positive int64_t
  // counterpart.
  uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string s;
  s.reserve(24);
  if (v < 0) s.push_back('-');
  if (leadingZero || mag >= 10000) s += std::to_string(mag / 10000);
  s.push_back('.');
  uint64_t f = mag % 10000;
  s.push_back(static_cast<char>('0' + f / 1000));
  s.push_back(static_cast<char>('0' + f / 100 % 10));
  s.push_back(static_cast<char>('0' + f / 10 % 10));
  s.push_back(static_cast<char>('0' + f % 10));
  return s;
}

// The first three groups are stored lowest byte first and are reversed here; the last eight bytes
// are written in stored order. Bytes after the sixteenth are ignored.
std::string FormatGuid(ByteView bytes) {
  uint8_t b[16] = {};
  for (size_t i = 0; i < 16 && i < bytes.size(); ++i) b[i] = bytes[i];
  char buf[48];
  std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return buf;
}

}  // namespace mq
