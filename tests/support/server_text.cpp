/*
 * Converts text between UTF-16LE bytes and UTF-8, and reduces the body of a quoted SQL constant to
 * the value it stands for. The functions keep no state between calls.
 */
#include "tests/support/server_text.h"

#include <cstdint>

#include "platform/utf16_text.h"

namespace mq::fixture {

std::string WideToText(std::string_view b) { return Utf8OfUnits(UnitsOf(b), LoneSurrogate::kKeep); }

std::string TextToWide(std::string_view s) {
  std::string out;
  out.reserve(2 * s.size());
  auto put = [&](uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    const size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    // A stray continuation byte, or a sequence cut off by the end of the text, becomes U+FFFD, and
    // reading resumes one byte further on.
    if (n == 0 || i + n > s.size()) {
      put(0xFFFD);
      ++i;
      continue;
    }
    uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    i += n;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, which gives the pair D83D DE00.
      c -= 0x10000;
      put(0xD800 + (c >> 10));
      put(0xDC00 + (c & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

std::string ReadConstantBody(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    // Both quotes are consumed together, so four in a row give two.
    if (c == '\'' && i + 1 < body.size() && body[i + 1] == '\'') {
      out.push_back('\'');
      ++i;
    } else if (c == '\\' && i + 1 < body.size() && body[i + 1] == '\n') {
      ++i;
    } else if (c == '\\' && i + 2 < body.size() && body[i + 1] == '\r' && body[i + 2] == '\n') {
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace mq::fixture
