// The variable-length decimal form in which compressed rows hold decimal and numeric
// values:
//   byte 0      sign and exponent: bit 7 set = positive; e = byte - 0xC0 (positive)
//               or byte - 0x40 (negative)
//   bytes 1..   mantissa bits, most significant first, in groups of 10 bits (the last
//               group completed with zero bits); each group is three decimal digits
// The value is d1.d2d3... x 10^e. Zero bytes are the value 0.
#pragma once

#include <string>

#include "platform/byte_view.h"

namespace mq {

// Text of a vardecimal value: the digits the value holds with the point after e + 1
// of them ("100.", "0.05", "-1234."); trailing fraction zeros are removed, the point
// stays. As many zeros as the point needs are written, and zero is never negative.
// A group above 999 (not well formed) writes its four digits and moves the point.
std::string VarDecimalToString(ByteView bytes);

}  // namespace mq
