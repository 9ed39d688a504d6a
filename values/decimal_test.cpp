/*
 * Checks decimal texts from hand-built stored bytes, and the digit-string helpers directly. The
 * cases cover the four stored lengths, zero with either sign, and values at the boundaries of the
 * 64-bit and 96-bit parts.
 */
#include "values/decimal.h"

#include <gtest/gtest.h>

#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

// Writes the sign byte, then length - 1 magnitude bytes, lowest first; higher bytes of the
// magnitude are dropped.
std::string Stored(uint8_t sign, uint128 magnitude, size_t length) {
  std::string s(1, char(sign));
  for (size_t i = 0; i + 1 < length; ++i) s.push_back(char(uint8_t(magnitude >> (8 * i))));
  return s;
}

TEST(DecimalTest, Texts) {
  uint128 big = 0;
  // C++ has no 128-bit integer literals, so the 38-digit value is accumulated digit by digit.
  for (char c : std::string("12345678901234567890123456789012345678")) big = big * 10 + unsigned(c - '0');
  struct Case {
    uint8_t sign;
    uint128 magnitude;
    size_t length;
    uint8_t precision, scale;
    const char* text;
  } cases[] = {
      {1, 123, 5, 5, 2, "00001.23"},
      {0, 123, 5, 5, 2, "-00001.23"},
      {1, 5, 5, 5, 2, "00000.05"},
      {1, 42, 9, 10, 0, "0000000042"},
      {1, (uint128)1 << 64, 13, 20, 0, "18446744073709551616"},
      {1, big, 17, 38, 2, "00123456789012345678901234567890123456.78"},
      {1, 1, 17, 38, 38, "00000000000000000000000000000000000000.00000000000000000000000000000000000001"},
      {1, 0, 5, 3, 1, "000.0"},
      {0, 0, 5, 3, 1, "-000.0"},
      {1, ~uint64_t(0), 9, 19, 0, "18446744073709551615"},
      {1, (uint128)1 << 96, 17, 29, 0, "79228162514264337593543950336"},
  };
  for (const auto& c : cases) {
    std::string s = Stored(c.sign, c.magnitude, c.length);
    EXPECT_EQ(FormatDecimalValue(ByteView(s), uint16_t(c.length), c.precision, c.scale), c.text);
  }
}

TEST(DecimalTest, CutValueReadsMissingBytesAsZero) {
  std::string s = Stored(1, 0x0102, 3);  // only two magnitude bytes of a 5-byte value
  // The bytes 02 01 read as 2 + 256 = 258, and the two absent high bytes add nothing.
  EXPECT_EQ(FormatDecimalValue(ByteView(s), 5, 5, 0), "00258");
}

// Covers a carry that lengthens the result, an empty operand, and leading zeros that must survive.
// The zero product keeps the 20 digits of its second factor.
TEST(DigitStringTest, AddAndMultiply) {
  EXPECT_EQ(AddDigitStrings("999", "1"), "1000");
  EXPECT_EQ(AddDigitStrings("0000123", "0000000"), "0000123");
  EXPECT_EQ(AddDigitStrings("", "42"), "42");
  EXPECT_EQ(AddDigitStrings("9999999999", "1"), "10000000000");
  EXPECT_EQ(MultiplyDigitStrings("15", "5"), "75");
  EXPECT_EQ(MultiplyDigitStrings("3", "18446744073709551616"), "55340232221128654848");
  EXPECT_EQ(MultiplyDigitStrings("13", "79228162514264337593543950336"), "1029966112685436388716071354368");
  EXPECT_EQ(MultiplyDigitStrings("0", "18446744073709551616"), std::string(20, '0'));
}

}  // namespace
}  // namespace mq
