#include "values/code_page.h"

#include <iconv.h>

#include <cerrno>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace mq {

namespace {

uint32_t SortOrderCodePage(uint32_t sortOrder) {
  if (sortOrder >= 30 && sortOrder <= 34) return 437;
  if (sortOrder >= 40 && sortOrder <= 61) return (sortOrder >= 51 && sortOrder <= 54) ? 1252 : 850;
  if (sortOrder >= 81 && sortOrder <= 96) return 1250;
  if (sortOrder >= 105 && sortOrder <= 108) return 1251;
  if (sortOrder >= 113 && sortOrder <= 124) return 1253;
  if (sortOrder >= 129 && sortOrder <= 130) return 1254;
  if (sortOrder >= 137 && sortOrder <= 138) return 1255;
  if (sortOrder >= 145 && sortOrder <= 146) return 1256;
  if (sortOrder >= 153 && sortOrder <= 160) return 1257;
  if (sortOrder >= 183 && sortOrder <= 186) return 1252;
  if (sortOrder >= 210 && sortOrder <= 217) return 1252;  // EBCDIC sort orders store 1252
  return 0;
}

uint32_t LocaleCodePage(uint32_t locale) {
  switch (locale) {
    case 1: return 1256;                          // Arabic
    case 3: case 47: return 950;                  // Chinese_Taiwan
    case 4: case 13: case 19: case 20: case 22: case 23: case 24: case 28: case 42:
      return 1250;                                // central European
    case 7: return 1253;                          // Greek
    case 12: return 1255;                         // Hebrew
    case 16: case 43: return 932;                 // Japanese
    case 17: case 44: return 949;                 // Korean
    case 21: case 27: case 33: return 1251;       // Cyrillic, Ukrainian, Macedonian
    case 25: return 874;                          // Thai
    case 26: return 1254;                         // Turkish
    case 29: case 30: case 31: case 39: return 1257;  // Baltic
    case 32: return 1258;                         // Vietnamese
    case 36: case 46: return 936;                 // Chinese_Prc
    default: return 1252;
  }
}

// Decoding table of one code page: code point per single byte, and for double-byte
// code pages the code point of every lead/trail pair. 0xFFFFFFFF marks no mapping.
struct CodePageTable {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr uint32_t kLead = 0xFFFFFFFEu;
  std::array<uint32_t, 256> single{};
  std::vector<uint32_t> pairs;  // 65536 entries when the code page has lead bytes
};

// Converts bytes with iconv to one UTF-32 code point; kNone when the bytes do not
// form exactly one character, kLead when they are an incomplete start.
uint32_t ConvertOne(iconv_t cd, const char* in, size_t n) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in);
  size_t srcLeft = n;
  uint32_t out[4] = {0, 0, 0, 0};
  char* dst = reinterpret_cast<char*>(out);
  size_t dstLeft = sizeof(out);
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  if (r == static_cast<size_t>(-1) && errno == EINVAL) return CodePageTable::kLead;
  if (r == static_cast<size_t>(-1)) return CodePageTable::kNone;
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // flush a held base character
  size_t produced = (sizeof(out) - dstLeft) / 4;
  if (produced != 1) return CodePageTable::kNone;
  return out[0];
}

std::unique_ptr<CodePageTable> BuildTable(uint32_t codePage) {
  auto t = std::make_unique<CodePageTable>();
  std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (uint32_t b = 0; b < 256; ++b) t->single[b] = b;  // unknown code page: Latin-1
    return t;
  }
  bool hasLead = false;
  for (uint32_t b = 0; b < 256; ++b) {
    char c = static_cast<char>(b);
    uint32_t cp = b == 0 ? 0 : ConvertOne(cd, &c, 1);
    if (cp == CodePageTable::kLead) hasLead = true;
    t->single[b] = cp;
  }
  if (hasLead) {
    t->pairs.assign(65536, CodePageTable::kNone);
    for (uint32_t lead = 0; lead < 256; ++lead) {
      if (t->single[lead] != CodePageTable::kLead) continue;
      for (uint32_t trail = 1; trail < 256; ++trail) {
        char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        uint32_t cp = ConvertOne(cd, two, 2);
        t->pairs[lead << 8 | trail] = cp == CodePageTable::kLead ? CodePageTable::kNone : cp;
      }
    }
  }
  iconv_close(cd);
  // Windows maps the bytes 1252 leaves unassigned to the C1 controls of the same value.
  for (uint32_t b = 0x80; b < 0x100; ++b)
    if (t->single[b] == CodePageTable::kNone) t->single[b] = b;
  return t;
}

const CodePageTable& TableFor(uint32_t codePage) {
  static std::mutex mu;
  static std::map<uint32_t, std::unique_ptr<CodePageTable>> tables;
  std::lock_guard<std::mutex> lock(mu);
  auto& slot = tables[codePage];
  if (!slot) slot = BuildTable(codePage);
  return *slot;
}

}  // namespace

uint32_t CollationCodePage(uint32_t collationId) {
  uint32_t sortOrder = collationId >> 24;
  if (sortOrder != 0) {
    uint32_t cp = SortOrderCodePage(sortOrder);
    if (cp != 0) return cp;
  }
  return LocaleCodePage(collationId & 0xFFF);
}

namespace {

// Writes cp as UTF-8 at d (room for 4 bytes); returns the end.
inline char* PutUtf8(char* d, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    *d++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *d++ = static_cast<char>(0xC0 | (cp >> 6));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *d++ = static_cast<char>(0xE0 | (cp >> 12));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *d++ = static_cast<char>(0xF0 | (cp >> 18));
    *d++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *d++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *d++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return d;
}

}  // namespace

void AppendUtf8(std::string& out, uint32_t cp) {
  char buf[4];
  out.append(buf, size_t(PutUtf8(buf, cp) - buf));
}

// The decoders below write into a buffer sized for the longest result (3 UTF-8 bytes
// per input byte, 4 per surrogate pair of 4 bytes) and cut it to what was written.

std::string DecodeCodePage(ByteView bytes, uint32_t codePage, bool stopAtZero) {
  std::string out;
  size_t n = bytes.size();
  out.resize(3 * n);
  char* const begin = out.data();
  char* d = begin;
  const uint8_t* p = bytes.data();
  if (codePage == 1252) {
    // The common case without a table lookup for ASCII.
    const CodePageTable* t = nullptr;
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = p[i];
      if (b == 0 && stopAtZero) break;
      if (b < 0x80) {
        *d++ = static_cast<char>(b);
        continue;
      }
      if (!t) t = &TableFor(1252);
      d = PutUtf8(d, t->single[b]);
    }
    out.resize(size_t(d - begin));
    return out;
  }
  const CodePageTable& t = TableFor(codePage);
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    if (b == 0 && stopAtZero) break;
    uint32_t cp = t.single[b];
    if (cp == CodePageTable::kLead) {
      if (i + 1 < n && p[i + 1] != 0 && !t.pairs.empty()) {
        uint32_t pair = t.pairs[uint32_t(b) << 8 | p[i + 1]];
        if (pair != CodePageTable::kNone) {
          d = PutUtf8(d, pair);
          ++i;
          continue;
        }
      }
      d = PutUtf8(d, 0xFFFD);
      continue;
    }
    if (cp == CodePageTable::kNone) cp = b;
    d = PutUtf8(d, cp);
  }
  out.resize(size_t(d - begin));
  return out;
}

std::string Utf16LeToUtf8(ByteView bytes, bool stopAtZero) {
  std::string out;
  size_t units = bytes.size() / 2;
  out.resize(3 * units);
  char* const begin = out.data();
  char* d = begin;
  const uint8_t* p = bytes.data();
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8;
    if (u < 0x80) {
      if (u == 0 && stopAtZero) break;
      *d++ = static_cast<char>(u);
      continue;
    }
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      uint32_t lo = uint32_t(p[2 * i + 2]) | uint32_t(p[2 * i + 3]) << 8;
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        d = PutUtf8(d, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    d = PutUtf8(d, u);  // a lone surrogate becomes U+FFFD
  }
  out.resize(size_t(d - begin));
  return out;
}

namespace {

// Next code point of a UTF-8 text at i (advances i); U+FFFD for a bad sequence.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
  uint8_t b = static_cast<uint8_t>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0 || b >= 0xF8) return 0xFFFD;
  uint32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = cp << 6 | (static_cast<uint8_t>(s[i++]) & 0x3F);
  }
  return cp;
}

}  // namespace

std::string Utf8ToUtf16Le(const std::string& utf8) {
  // Every value a save binds as text passes here: written in place, never more than two
  // bytes for each byte read.
  std::string out(utf8.size() * 2, '\0');
  char* d = out.data();
  auto put = [&d](uint32_t u) {
    *d++ = static_cast<char>(u & 0xFF);
    *d++ = static_cast<char>(u >> 8);
  };
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<uint8_t>(utf8[i]);
    if (b < 0x80) {
      put(b);
      ++i;
      continue;
    }
    uint32_t cp = NextCodePoint(utf8, i);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  out.resize(size_t(d - out.data()));
  return out;
}

size_t Utf8Length(const std::string& utf8) {
  size_t n = 0;
  for (char c : utf8)
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++n;
  return n;
}

size_t Utf8PrefixBytes(const std::string& utf8, size_t codePoints) {
  size_t seen = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<uint8_t>(utf8[i]) & 0xC0) != 0x80) {
      if (seen == codePoints) return i;
      ++seen;
    }
  }
  return utf8.size();
}

std::string Utf8Prefix(const std::string& utf8, size_t codePoints) {
  return utf8.substr(0, Utf8PrefixBytes(utf8, codePoints));
}

}  // namespace mq
