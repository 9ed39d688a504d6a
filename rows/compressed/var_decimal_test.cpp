#include "rows/compressed/var_decimal.h"

#include <gtest/gtest.h>

#include "tests/fixture/compressed_pages.h"
#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

TEST(VarDecimalTest, StoredBytesToText) {
  struct Case {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"", "0"},
      {"C0 1E C0 ", "1.23"},
      {"C2 19 00 ", "100."},
      {"40 7D 00 ", "-5."},
      {"BE 7D 00 ", "0.05"},
      {"BF 3E 80 ", "0.25"},
      {"C3 1E DC 80 ", "1234.56"},
      {"43 1E D9 00 ", "-1234."},
      {"C0 ", "0."},
      {"40 ", "0."},             // zero is never negative
      {"C0 FF C0 ", "10.23"},    // a group of 1023 writes four digits
      {"C0 00 40 ", "0.01"},     // a first group below 100 keeps the point after e + 1
      {"E5 19 00 ", "10000000000000000000000000000000000000."},  // 10^37: every zero of the point
      {"A0 19 00 ", "0.00000000000000000000000000000001"},         // 10^-32
  };
  for (const auto& c : cases) {
    std::string b = fixture::FromHex(c.bytes);
    EXPECT_EQ(VarDecimalToString(ByteView(b)), c.text) << c.bytes;
  }
}

TEST(VarDecimalTest, EncodedDecimalsComeBackAsTheirDigits) {
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {
      {"5.00", "5."},  // the column's scale is not applied
      {"-0.0005", "-0.0005"},
      {"99999999999999999999999999999999999999", "99999999999999999999999999999999999999."},
      {"-12345678901234567890.123456789012345678", "-12345678901234567890.123456789012345678"},
      {"0.1", "0.1"},
      {"7", "7."},
      {"0", "0"},
  };
  for (const auto& c : cases) {
    std::string b = fixture::CVarDecimal(c.value);
    EXPECT_EQ(VarDecimalToString(ByteView(b)), c.text) << c.value;
  }
}

}  // namespace
}  // namespace mq
