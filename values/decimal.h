// Decimal and numeric values. Stored form: one sign byte (1 positive, anything else
// negative) then the magnitude as a little-endian unsigned integer of 4, 8, 12 or 16
// bytes (value length 5, 9, 13, 17). The text has precision + scale digits before
// the point is put in (leading zeros kept), e.g. decimal(5,2) 1.23 -> "00001.23".
// A magnitude too wide for its precision (damage) is written in full.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_view.h"

namespace mq {

__extension__ typedef unsigned __int128 uint128;

// Text of a stored decimal value of the given length (sign byte included). Bytes the
// view lacks count as zeros, so a cut value still gives a text.
std::string FormatDecimalValue(ByteView stored, uint16_t length, uint8_t precision, uint8_t scale);

// Digit strings: decimal digits, most significant first, leading zeros kept.
std::string AddDigitStrings(const std::string& a, const std::string& b);
inline std::string AccumulateDigitStrings(const std::string& a, const std::string& b) { return AddDigitStrings(a, b); }
std::string MultiplyDigitStrings(const std::string& x, const std::string& y);

// Decimal text of an unsigned 128-bit number, without leading zeros.
std::string UInt128Text(uint128 v);

}  // namespace mq
