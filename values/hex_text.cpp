/*
 * Writes bytes as hexadecimal text, high half of each byte first, in one reserved string.
 */
#include "values/hex_text.h"

namespace mq {

std::string HexText(ByteView bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "0x";
  s.reserve(2 + bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    s.push_back(digits[bytes[i] >> 4]);
    s.push_back(digits[bytes[i] & 15]);
  }
  return s;
}

}  // namespace mq
