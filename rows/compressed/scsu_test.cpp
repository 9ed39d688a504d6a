#include "rows/compressed/scsu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

std::u16string Units(const std::string& le) {
  std::u16string u;
  for (size_t i = 0; i + 1 < le.size(); i += 2) u.push_back(char16_t(uint8_t(le[i]) | uint8_t(le[i + 1]) << 8));
  return u;
}

struct Case {
  const char* bytes;  // hex, each byte followed by a blank
  std::u16string units;
};

void Check(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    std::string b = fixture::FromHex(cases[i].bytes);
    std::string le = DecodeScsuString(ByteView(b));
    EXPECT_EQ(le.size() % 2, 0u) << cases[i].bytes;
    EXPECT_EQ(Units(le), cases[i].units) << cases[i].bytes;
  }
}

// Short sequences that pin one rule each, as this format's values hold them.
TEST(ScsuTest, TagsAndWindows) {
  const Case cases[] = {
      {"41 ", u"A"},
      {"41 E9 10 ", u"A\u00E9"},   // a last select tag adds nothing
      {"10 ", u""},
      {"0E 30 10 ", u"\u3010"},    // there the 10 is an argument byte
      {"12 81 ", u"\u0401"},       // window 2 at its start offset 0400
      {"19 08 81 80 ", u"\u0401\u0400"},  // 80 is the window's first character
      {"03 42 ", u"\u0142"},       // quote below 80: static window 2
      {"1A 08 03 42 ", u"\u0142"},  // ... also after window 2 was defined
      {"02 80 ", u"\u00C0"},       // quote from 80: dynamic window 1
      {"1A 08 03 C2 ", u"\u0442"},
      {"18 68 81 ", u"\uE001"},
      {"18 A8 81 10 81 41 ", u"\u0001\u0081A"},  // offset 0 while defined, start offset once selected
      {"10 41 E9 ", u"A\u00E9"},   // no special last byte in window 0
      {"10 E9 41 ", u"\u00E9A"},
      {"11 01 41 ", u"A"},         // after a select tag a tag is a tag
      {"0E 30 42 ", u"\u3042"},
      {"41 00 42 ", u"AB"},        // zero units are left out
      {"0E 00 00 ", u""},
      {"41 02 ", u"A\u0080"},      // a missing argument reads as zero
      {"41 18 ", u"A"},
      {"41 0E 30 ", u"A\u3000"},
      {"0C 09 0A 0D ", u"\u000C\t\n\r"},
      {"0B 0F 41 ", u""},          // extended window definition, no character
      {"18 F9 80 19 FA 80 1A FB 80 1B FC 80 1C FD 80 1D FE 80 1E FF 80 ",
       u"\u00C0\u0250\u0370\u0530\u3040\u30A0\uFF60"},
      {"19 00 81 ", u"\u0001"},    // reserved argument 00 keeps the formula
      {"19 F8 81 ", u"\u2801"},    // reserved F8: (F8 * 80 + AC00) mod 10000
      {"1A 08 15 82 12 81 ", u"\u3042\u0401"},  // each window keeps its own offset
  };
  Check(cases, std::size(cases));
}

// Texts as the published scheme's encoders write them.
TEST(ScsuTest, TextsWrittenByEncoders) {
  const Case cases[] = {
      // Latin-1 in window 0
      {"63 61 66 E9 ", u"caf\u00E9"},
      {"D6 6C 20 66 6C 69 65 DF 74 ", u"\u00D6l flie\u00DFt"},
      // Cyrillic through the start window 2 and through a define tag
      {"12 9C BE C1 BA B2 B0 ", u"\u041C\u043E\u0441\u043A\u0432\u0430"},
      {"19 08 9C B8 C0 20 31 ", u"\u041C\u0438\u0440 1"},
      // Greek through define FB (0370)
      {"1A FB C1 C2 C3 20 41 ", u"\u03B1\u03B2\u03B3 A"},
      // Hiragana and katakana in their start windows, katakana through define FE
      {"15 82 84 16 8B ", u"\u3042\u3044\u30AB"},
      {"1B FE 8B 8C 10 41 ", u"\u30AB\u30ACA"},
      // CJK in Unicode mode, back to single-byte mode with UC0, UD1 and UC2
      {"0F 4E 2D 65 87 E0 41 ", u"\u4E2D\u6587A"},
      {"0F 4E 2D F0 E0 00 E9 08 9C 41 ", u"\u4E2D\uE000\u041CA"},
      {"0F 4E 2D E2 81 ", u"\u4E2D\u0401"},
      {"41 0F 00 42 ", u"AB"},
      // U+1F600 through an extended window, by SDX and by UDX
      {"0B 61 EC 80 81 20 ", u"\U0001F600\U0001F601 "},
      {"0F F1 61 EC 80 ", u"\U0001F600"},
      {"0B 61 EC 41 13 80 04 80 ", u"A\U0001F600\U0001F600"},
      // Trailing select tag
      {"48 69 10 ", u"Hi"},
  };
  Check(cases, std::size(cases));
}

TEST(ScsuTest, TagsCutShortReadNothingPastTheValue) {
  // Every byte as the last one, after each kind of lead; each value has its own
  // allocation so that ASan sees a read past its end.
  const std::string leads[] = {"", "41 ", "0F ", "0F 41 ", "0E ", "0B ", "0B 61 ", "19 ", "0F E9 ", "0F F1 61 "};
  for (const auto& lead : leads)
    for (int last = 0; last < 256; ++last) {
      std::string s = fixture::FromHex(lead);
      s.push_back(char(last));
      std::vector<uint8_t> v(s.begin(), s.end());
      std::string le = DecodeScsuString(ByteView(v.data(), v.size()));
      EXPECT_EQ(le.size() % 2, 0u) << lead << last;
      EXPECT_LE(le.size(), 4 * v.size()) << lead << last;
    }
}

}  // namespace
}  // namespace mq
