/*
 * Checks upper-case digits, zero padding and the empty view.
 */
#include "values/hex_text.h"

#include <gtest/gtest.h>

namespace mq {
namespace {

TEST(HexTextTest, TwoUpperCaseDigitsPerByte) {
  // The explicit length keeps the leading zero byte, which would otherwise end the string.
  const std::string bytes("\x00\x0A\xAB\xFF", 4);
  EXPECT_EQ(HexText(ByteView(bytes)), "0x000AABFF");
  EXPECT_EQ(HexText(ByteView()), "0x");
}

}  // namespace
}  // namespace mq
