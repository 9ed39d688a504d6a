// Texts of floating-point, money and GUID values.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_view.h"

namespace mq {

// The exact IEEE value of the stored bits (subnormals, infinities and NaN included).
double SinglePrecisionToDouble(uint32_t raw);
double DoublePrecisionToDouble(uint64_t raw);

// General number text with n significant digits, as the grid and the statements
// write real (n = 10) and float (n = 28) values: an integral value within the 32-bit
// (real) or 64-bit (float) range as that integer; otherwise the value rounded to 17
// significant digits, then to n; exponent form ("6.25e-002") when the exponent is
// below -1 or above n - 1; trailing zeros after the point removed, the point kept.
// Infinity and NaN give "Infinity", "-Infinity" and "NaN"; negative zero "-0.e+000",
// a float constant that keeps its sign.
std::string FormatRealText(uint32_t raw);
std::string FormatFloatText(uint64_t raw);
std::string FormatGeneralNumber(double d, int significantDigits);
bool IsFiniteNumberText(const std::string& text);

// Money text of a count of ten-thousandths: "-12.3456", "0.0005"; without the
// leading zero (".0005", "-.0005") when leadingZero is false.
std::string FormatMoneyText(int64_t tenThousandths, bool leadingZero = true);

// "{00112233-4455-6677-8899-AABBCCDDEEFF}" of the 16 stored bytes (missing bytes are 0).
std::string FormatGuid(ByteView bytes);

}  // namespace mq
