/*
 * Builds the text of a stored decimal by assembling its little-endian magnitude into a 128-bit
 * integer, converting that to digits, padding with zeros and inserting the point. Separate helpers
 * add and multiply numbers held as digit strings, where leading zeros are kept.
 */
#include "values/decimal.h"

#include <algorithm>

namespace mq {

std::string UInt128Text(uint128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v) {
    s.push_back(char('0' + int(v % 10)));
    v /= 10;
  }
  std::reverse(s.begin(), s.end());
  return s;
}

std::string AddDigitStrings(const std::string& a0, const std::string& b0) {
  const std::string& a = a0.size() > b0.size() ? b0 : a0;  // the shorter
  const std::string& b = a0.size() > b0.size() ? a0 : b0;  // the longer
  std::string out(b.size(), '0');
  int carry = 0;
  // The shorter number is aligned to the right; its digits join the sum only from position n on.
  size_t n = b.size() - a.size();
  for (size_t i = b.size(); i-- > 0;) {
    int sum = (b[i] - '0') + carry;
    if (i >= n) sum += a[i - n] - '0';
    carry = sum >= 10;
    out[i] = char('0' + sum % 10);
  }
  return carry ? "1" + out : out;
}

// Schoolbook multiplication, taking x from its last digit. For "15" times "5" the partials are
// "25" and "5" + "0", which add up to "75". Partials keep y's width, so a zero factor gives a run
// of zeros.
std::string MultiplyDigitStrings(const std::string& x, const std::string& y) {
  std::string result, shift;
  for (size_t i = x.size(); i-- > 0;) {
    int d = x[i] - '0';
    std::string partial(y.size(), '0');
    int carry = 0;
    for (size_t j = y.size(); j-- > 0;) {
      int p = (y[j] - '0') * d + carry;
      carry = p / 10;
      partial[j] = char('0' + p % 10);
    }
    if (carry) partial.insert(partial.begin(), char('0' + carry));
    result = AccumulateDigitStrings(result, partial + shift);
    shift.push_back('0');
  }
  return result;
}

std::string FormatDecimalValue(ByteView stored, uint16_t length, uint8_t precision, uint8_t scale) {
  // An absent sign byte also reads as 0, so an empty view gets a minus.
  auto byte = [&](size_t i) -> unsigned { auto b = stored.U8(i); return b ? *b : 0; };
  unsigned sign = byte(0);
  uint128 low = 0, mid = 0, high = 0;
  size_t lowBytes = length >= 9 ? 8 : (length > 0 ? length - 1u : 0u);
  for (size_t i = 0; i < lowBytes; ++i) low |= (uint128)byte(1 + i) << (8 * i);
  bool wide = length == 13 || length == 17;
  if (wide)
    for (size_t i = 0; i < 4; ++i) mid |= (uint128)byte(9 + i) << (8 * i);
  if (length == 17)
    for (size_t i = 0; i < 4; ++i) high |= (uint128)byte(13 + i) << (8 * i);

  // The parts are summed as digit strings each padded to precision + scale digits; a
  // zero high part still contributes the width of its constant factor.
  size_t width = size_t(precision) + scale;
  std::string l = UInt128Text(low);
  width = std::max(width, l.size());
  // 20 and 29 are the digit counts of 2^64 and 2^96, the weights of the middle and high parts.
  if (wide) width = std::max(width, mid ? UInt128Text(mid << 64).size() : size_t(20));
  if (length == 17) width = std::max(width, high ? UInt128Text(high << 96).size() : size_t(29));
  uint128 magnitude = low + (mid << 64) + (high << 96);
  std::string s = UInt128Text(magnitude);
  // For decimal(5,2), 123 is padded to 7 digits, "0000123", and the point then gives "00001.23".
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  if (scale > 0) {
    if (s.size() < scale) s.insert(0, scale - s.size(), '0');
    s.insert(s.end() - scale, '.');
  }
  return sign == 1 ? s : "-" + s;
}

}  // namespace mq
