/*
 * Checks the mapping from collation id to code page, the 8-bit and UTF-16 conversions, and the
 * cutting of UTF-8 text by code points. The two table-driven tests loop over rows and print the id
 * or code page of a failing one, so a new case needs only a new row.
 */
#include "values/code_page.h"

#include <gtest/gtest.h>

namespace mq {
namespace {

ByteView View(const std::string& s) { return ByteView(s); }

TEST(CodePageTest, CodePageComesFromTheWholeCollation) {
  // The top byte is tried first as a sort order, with the low 12 bits as fallback. 0x7200D008 has
  // sort order 114, which gives 1253 although locale 8 alone would give 1252; 53269 is 0xD015, so
  // sort order 0 leaves locale 21 to give 1251.
  struct Case {
    uint32_t collation;
    uint32_t codePage;
  } cases[] = {
      {0x3400D008u, 1252},  // SQL_Latin1_General_CP1_CI_AS
      {0x0000D008u, 1252},  // Latin1_General_CI_AS
      {0x0004D008u, 1252},  // Latin1_General_100_CI_AS
      {53269, 1251},        // Cyrillic_General_CI_AS
      {0x0000D007u, 1253},  // Greek_CI_AS
      {0x0000D001u, 1256},  // Arabic_CI_AS
      {0x00010004u, 1250},  // Czech_Bin
      {0x0000D010u, 932},   // Japanese_CI_AS
      {0x0000D02Cu, 949},   // Korean_Wansung_Unicode_CI_AS
      {0x0000D024u, 936},   // Chinese_PRC_CI_AS
      {0x0000D003u, 950},   // Chinese_Taiwan_Stroke_CI_AS
      {0x0000D019u, 874},   // Thai_CI_AS
      {0x0000D01Du, 1257},  // Estonian_CI_AS
      {0x0000D020u, 1258},  // Vietnamese_CI_AS
      {0x1E010008u, 437},   // SQL_Latin1_General_CP437_BIN
      {0x2A00D008u, 850},   // SQL_Latin1_General_CP850_CI_AS
      {0x7200D008u, 1253},  // SQL_Latin1_General_CP1253_CI_AS: locale 8, yet Greek
      {0x5200D008u, 1250},  // SQL_Latin1_General_CP1250_CI_AS
      {0x6A00D008u, 1251},  // SQL_Latin1_General_CP1251_CI_AS
      {0x8200D01Au, 1254},  // SQL_Latin1_General_CP1254_CI_AS
      {0x8A00D008u, 1255},  // SQL_Latin1_General_CP1255_CI_AS
      {0x9200D008u, 1256},  // SQL_Latin1_General_CP1256_CI_AS
      {0x9A00D008u, 1257},  // SQL_Latin1_General_CP1257_CI_AS
      {0xD200C008u, 1252},  // SQL_EBCDIC037_CP1_CS_AS
      {0xB700D005u, 1252},  // SQL_Danish_Pref_CP1_CI_AS
      {0, 1252},
      {0xFFFFFFFFu, 1252},
      {0xFF00D007u, 1253},  // unknown sort order: the locale decides
  };
  for (const auto& c : cases) EXPECT_EQ(CollationCodePage(c.collation), c.codePage) << std::hex << c.collation;
}

TEST(CodePageTest, DecodesAsWindowsDoes) {
  // In 932 the byte 0x82 is a lead byte, so 0x82 0xA0 is looked up as one pair and gives U+3042,
  // three bytes in UTF-8.
  struct Case {
    uint32_t codePage;
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {1252, "caf\xE9", "caf\xC3\xA9"},
      {1252, "\x80", "\xE2\x82\xAC"},
      {1252, "M\x81nchen", "M\xC2\x81nchen"},  // unassigned byte: U+0081
      {1252, "\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {1251, "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {1253, "\xC1", "\xCE\x91"},
      {1250, "\x8A", "\xC5\xA0"},
      {932, "\x82\xA0", "\xE3\x81\x82"},
      {932, "a\x82", "a\xEF\xBF\xBD"},  // a lead byte cut off
      {936, "\xC4\xE3", "\xE4\xBD\xA0"},
      {949, "\xB0\xA1", "\xEA\xB0\x80"},
      {950, "\xA4\xA4", "\xE4\xB8\xAD"},
      {874, "\xA1", "\xE0\xB8\x81"},
      {437, "\x81", "\xC3\xBC"},
      {850, "\x81", "\xC3\xBC"},
      {1258, "a\xCC", "a\xCC\x80"},  // a combining mark stays a mark of its own
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeCodePage(View(c.bytes), c.codePage), c.utf8) << c.codePage;
}

TEST(CodePageTest, StopsAtTheFirstZeroByteWhenAsked) {
  // The explicit length keeps the embedded zero, at which a plain literal would end.
  std::string b("ab\0cd", 5);
  EXPECT_EQ(DecodeCodePage(View(b), 1252), "ab");
  EXPECT_EQ(DecodeCodePage(View(b), 1252, false), std::string("ab\0cd", 5));
  EXPECT_EQ(DecodeCodePage(ByteView(), 932), "");
}

TEST(CodePageTest, Utf16) {
  // 0xD83D and 0xDE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The literal is split
  // before B because the hex escape would otherwise take B as another digit.
  std::string s("A\0\x3D\xD8\x00\xDE" "B\0\0\0C\0", 12);  // A, U+1F600, B, NUL, C
  EXPECT_EQ(Utf16LeToUtf8(View(s)), "A\xF0\x9F\x98\x80" "B");
  EXPECT_EQ(Utf16LeToUtf8(View(s), false), std::string("A\xF0\x9F\x98\x80" "B\0C", 8));
  EXPECT_EQ(Utf16LeToUtf8(View(std::string("\x3D\xD8" "A\0", 4))), "\xEF\xBF\xBD" "A");  // lone surrogate
  EXPECT_EQ(Utf16LeToUtf8(View(std::string("A\0B", 3))), "A");                            // odd byte dropped
  EXPECT_EQ(Utf8ToUtf16Le("A\xF0\x9F\x98\x80\xC3\xA9"), std::string("A\0\x3D\xD8\x00\xDE\xE9\0", 8));
  EXPECT_EQ(Utf8ToUtf16Le("\xFF"), std::string("\xFD\xFF", 2));
}

TEST(CodePageTest, PrefixCountsCodePoints) {
  // Seven bytes hold four code points of 1, 2, 3 and 1 bytes. A cut falls where the next code
  // point starts, so a prefix of 2 is 3 bytes long.
  std::string s = "a\xC3\xA9\xE2\x82\xAC" "b";
  EXPECT_EQ(Utf8Length(s), 4u);
  EXPECT_EQ(Utf8Prefix(s, 2), "a\xC3\xA9");
  EXPECT_EQ(Utf8Prefix(s, 3), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Utf8Prefix(s, 10), s);
  EXPECT_EQ(Utf8Prefix(s, 0), "");
}

}  // namespace
}  // namespace mq
