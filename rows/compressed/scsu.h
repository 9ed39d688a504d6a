// SCSU (the Standard Compression Scheme for Unicode), in which compressed rows hold
// nchar and nvarchar values of odd byte length.
//   single-byte mode  00 09 0A 0C 0D 20-7F  the character itself
//                     80-FF                 active window offset + (byte - 0x80)
//                     01-08 b               quote b: static window n (b < 0x80) or
//                                           dynamic window n (b >= 0x80), n = tag - 1
//                     0B hi lo              define extended window hi >> 5 at
//                                           0x10000 + 0x80 * ((hi & 0x1F) << 8 | lo), select it
//                     0E hi lo              one big-endian UTF-16 unit
//                     0F                    switch to Unicode mode
//                     10-17                 select window n = tag - 0x10
//                     18-1F x               define window n at offset(x), select it
//   Unicode mode      hi lo                 one big-endian UTF-16 unit (hi 00-DF, F2-FF)
//                     E0-E7                 select window n, back to single-byte mode
//                     E8-EF x               define window n at offset(x), single-byte mode
//                     F0 hi lo              quote one unit (hi E0-F2 would be a tag)
//                     F1 hi lo              define extended window, single-byte mode
//   offset(x)  x * 0x80 for x <= 0x67, else (x * 0x80 + 0xAC00) mod 0x10000;
//              F9-FF are 00C0 0250 0370 0530 3040 30A0 FF60.
// Windows start at 0080 00C0 0400 0600 0900 3040 30A0 FF00 (static: 0000 0080 0100
// 0300 2000 2080 2100 3000).
// Where this decoder departs from the published scheme, it does so as the stored
// values of this format expect: a window defined at offset 0 (argument 00 or A8) adds
// 0 while it is the defined window and its start offset once selected again; argument
// bytes missing at the end read as zero; 0C is the character U+000C; and U+0000 units
// are left out.
#pragma once

#include <string>

#include "platform/byte_view.h"

namespace mq {

// UTF-16LE bytes of one SCSU value (characters above U+FFFF as surrogate pairs). Any
// bytes decode; nothing past the value is read, and no state is kept between values.
std::string DecodeScsuString(ByteView bytes);

}  // namespace mq
