/*
 * Checks the number, money and GUID texts against exact strings. Floating-point cases are turned
 * into raw bits first, so they enter as stored values do. The tables concentrate on the places
 * where the form changes: integer to decimal, decimal to exponent, and the limits of the integer
 * ranges.
 */
#include "values/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace mq {
namespace {

uint32_t RealBits(float f) {
  uint32_t r;
  std::memcpy(&r, &f, 4);
  return r;
}
uint64_t FloatBits(double d) {
  uint64_t r;
  std::memcpy(&r, &d, 8);
  return r;
}

// The first two patterns are neighbouring doubles, so the comparison would notice a change in the
// last bit. The sign of zero is tested with signbit because -0.0 == 0.0.
TEST(NumberTextTest, RawBitsGiveTheExactValue) {
  EXPECT_EQ(DoublePrecisionToDouble(0x3FD3333333333333ull), 0.3);
  EXPECT_EQ(DoublePrecisionToDouble(0x3FD3333333333332ull), 0.29999999999999993);
  EXPECT_EQ(SinglePrecisionToDouble(0x3F800001u), 1.0000001192092896);
  EXPECT_TRUE(std::signbit(DoublePrecisionToDouble(0x8000000000000000ull)));
  EXPECT_TRUE(std::signbit(SinglePrecisionToDouble(0x80000000u)));
  EXPECT_EQ(DoublePrecisionToDouble(1), std::numeric_limits<double>::denorm_min());
  EXPECT_TRUE(std::isinf(SinglePrecisionToDouble(0x7F800000u)));
}

// 2147483647.0f is really 2147483648, just past the integer branch; the general formatter gives
// the same digits with no point, because they fill all 10 places. 0.1f shows the rounding from 17
// digits to 10.
TEST(NumberTextTest, RealTexts) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {3.0f, "3"}, {2.5f, "2.5"}, {0.5f, "0.5"}, {0.0625f, "6.25e-002"}, {0.1f, "0.1000000015"},
      {-2.5f, "-2.5"}, {0.0f, "0"}, {-0.0f, "-0.e+000"}, {1e10f, "1.e+010"}, {3e10f, "3.000000102e+010"}, {1e9f, "1000000000"},
      {1e11f, "9.999999795e+010"}, {-1.5e-7f, "-1.500000053e-007"}, {123.456f, "123.4560013"},
      {2147483647.0f, "2147483648"}, {-2147483648.0f, "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatRealText(RealBits(c.value)), c.text) << c.value;
}

// 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal itself becomes
// 9007199254740992. The last row is 2^63, outside the integer branch: its 17 digits are padded
// with zeros and the point stays.
TEST(NumberTextTest, FloatTexts) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {-4.0, "-4"}, {0.0, "0"}, {-0.0, "-0.e+000"}, {0.25, "0.25"}, {0.5, "0.5"}, {0.0625, "6.25e-002"},
      {0.05, "5.0000000000000003e-002"}, {-0.05, "-5.0000000000000003e-002"}, {1e20, "100000000000000000000."},
      {0.1, "0.10000000000000001"}, {1e-7, "9.9999999999999995e-008"}, {9007199254740993.0, "9007199254740992"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"}, {4.9406564584124654e-324, "4.9406564584124654e-324"},
      {123.456, "123.456"}, {9.2233720368547758e18, "9223372036854775800."},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloatText(FloatBits(c.value)), c.text) << c.value;
}

TEST(NumberTextTest, NoTextIsReplacedBecauseOfItsLength) {
  // 24 characters long: kept as written, it is a valid literal of the same value.
  std::string t = FormatFloatText(FloatBits(-0.05));
  EXPECT_EQ(t.size(), 24u);
  EXPECT_NE(t, "-1.79e+308");
}

TEST(NumberTextTest, NonFiniteValuesAreNamed) {
  EXPECT_EQ(FormatFloatText(0x7FF0000000000000ull), "Infinity");
  EXPECT_EQ(FormatFloatText(0xFFF0000000000000ull), "-Infinity");
  EXPECT_EQ(FormatRealText(0x7FC00000u), "NaN");
  EXPECT_FALSE(IsFiniteNumberText("NaN"));
  EXPECT_TRUE(IsFiniteNumberText("1.5"));
}

// Both ends of int64_t are covered, as is a negative amount below one unit, whose sign must not be
// lost with the zero before the point.
TEST(NumberTextTest, MoneyTexts) {
  struct Case {
    int64_t v;
    const char* text;
  } cases[] = {{5, "0.0005"}, {-5, "-0.0005"}, {12345, "1.2345"}, {-123456, "-12.3456"}, {0, "0.0000"},
               {-1, "-0.0001"}, {323800, "32.3800"}, {INT64_MIN, "-922337203685477.5808"},
               {INT64_MAX, "922337203685477.5807"}};
  for (const auto& c : cases) EXPECT_EQ(FormatMoneyText(c.v), c.text);
}

TEST(NumberTextTest, GuidTexts) {
  const uint8_t b[16] = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                         0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(FormatGuid(ByteView(b, 16)), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // Byte 0 ends up last in the first group, as 0000001A, while byte 8 opens the fourth group in
  // stored order, as 0F00.
  const uint8_t z[16] = {0x1A, 0, 0, 0, 0, 0, 0, 0, 0x0F};
  EXPECT_EQ(FormatGuid(ByteView(z, 16)), "{0000001A-0000-0000-0F00-000000000000}");
  // A value cut short counts its missing bytes as zeros.
  EXPECT_EQ(FormatGuid(ByteView(b, 3)), "{00112233-0000-0000-0000-000000000000}");
  EXPECT_EQ(FormatGuid(ByteView()), "{00000000-0000-0000-0000-000000000000}");
}

}  // namespace
}  // namespace mq
