/*
 * Unpacks the 10-bit groups into one digit string, places the point by the exponent, then trims
 * zeros. The sign goes on last, once the finished text shows whether the value is zero.
 */
#include "rows/compressed/var_decimal.h"

namespace mq {

std::string VarDecimalToString(ByteView bytes) {
  if (bytes.empty()) return "0";
  const uint8_t head = bytes[0];
  const bool positive = (head & 0x80) != 0;
  const int exponent = int(head) - (positive ? 0xC0 : 0x40);
  const size_t bits = (bytes.size() - 1) * 8;
  // Rounds up so a partial last group counts: C0 1E C0 has 16 bits, so two groups, 123 and 0, and
  // ends as "1.23".
  const size_t groups = (bits + 9) / 10;
  std::string digits;
  digits.reserve(groups * 3 + 4);
  for (size_t g = 0; g < groups; ++g) {
    unsigned v = 0;
    for (size_t k = 0; k < 10; ++k) {
      size_t bit = g * 10 + k;
      unsigned b = 0;
      if (bit < bits) b = (bytes[1 + bit / 8] >> (7 - bit % 8)) & 1u;
      v = (v << 1) | b;
    }
    if (v > 999) digits.push_back(char('0' + v / 1000));
    digits.push_back(char('0' + v / 100 % 10));
    digits.push_back(char('0' + v / 10 % 10));
    digits.push_back(char('0' + v % 10));
  }
  // Every four-digit group moves the point one place to the right.
  const long long point = exponent + 1 + (static_cast<long long>(digits.size()) - static_cast<long long>(3 * groups));
  std::string out;
  // For BE 7D 00 the exponent is -2 and point is -1, so one zero precedes the digits: "0.05".
  if (point <= 0) {
    out = "0.";
    out.append(size_t(-point), '0');
    out += digits;
  } else {
    if (static_cast<size_t>(point) > digits.size()) digits.append(size_t(point) - digits.size(), '0');
    out = digits.substr(0, size_t(point));
    // Written even without a fraction, because it stops the zero trimming below: "100." keeps its
    // whole part.
    out.push_back('.');
    out.append(digits, size_t(point), std::string::npos);
  }
  while (out.back() == '0') out.pop_back();
  // Leading zeros of the whole part come from a first group below 100.
  size_t lead = 0;
  while (lead + 1 < out.size() && out[lead] == '0' && out[lead + 1] != '.') ++lead;
  out.erase(0, lead);
  bool zero = out.find_first_not_of("0.") == std::string::npos;
  if (!positive && !zero) out.insert(out.begin(), '-');
  return out;
}

}  // namespace mq
