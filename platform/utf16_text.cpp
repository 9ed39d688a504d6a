#include "platform/utf16_text.h"

#include <algorithm>
#include <cstdint>

namespace mq {

std::u16string UnitsOf(std::string_view b) {
  std::u16string units(b.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<uint8_t>(b[2 * i]) | (static_cast<uint8_t>(b[2 * i + 1]) << 8));
  return units;
}

std::string Utf16LeOf(std::u16string_view units) {
  std::string out;
  out.reserve(2 * units.size());
  for (char16_t u : units) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::string Utf8OfUnits(std::u16string_view s, LoneSurrogate lone) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00u);
    else if (c >= 0xD800 && c < 0xE000 && lone == LoneSurrogate::kReplace)
      c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Statement texts are UTF-8 here and UTF-16 on the wire: every text goes through the
// wide calls, which the driver passes on unchanged. The narrow ones would be widened
// byte by byte by the driver manager.
std::u16string Utf16Of(std::string_view s) {
  std::u16string out;
  AppendUtf16(out, s);
  return out;
}

void AppendUtf16(std::u16string& to, std::string_view s) {
  // Every row's statement passes here: written in place, never more units than bytes.
  size_t o = to.size();
  to.resize(o + s.size());
  char16_t* out = to.data();
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) {
      // A run of ASCII, the most of every statement, unit for byte.
      size_t end = i + 1;
      while (end < s.size() && static_cast<uint8_t>(s[end]) < 0x80) ++end;
      std::copy(s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(end), out + o);
      o += end - i;
      i = end;
      continue;
    }
    // Only well-formed sequences stand for their character. An overlong form of "]" or
    // "'" must not become one on the wire after the quoting was done on the bytes, so
    // every malformed byte is U+FFFD instead.
    const size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    uint32_t c = n == 0 ? 0 : b & (0x7F >> n);
    bool ok = n != 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      const uint8_t next = static_cast<uint8_t>(s[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && c >= kLeast[n] && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
    if (!ok) {
      out[o++] = u'\uFFFD';
      ++i;
      continue;
    }
    i += n;
    if (c >= 0x10000) {
      c -= 0x10000;
      out[o++] = static_cast<char16_t>(0xD800 + (c >> 10));
      out[o++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out[o++] = static_cast<char16_t>(c);
    }
  }
  to.resize(o);
}

}  // namespace mq
