/*
 * Builds stored variants byte by byte, passes them to FormatSqlVariantLiteral and compares the
 * returned SQL text with an expected one. Each call on V appends, so a row must add a type's
 * property bytes before its value bytes. The comparisons are exact, so the letter case of Convert
 * and the spaces inside a type matter. Further tests cut whole values short and check EscapeQuotes
 * by itself.
 */
#include "values/sql_variant.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mq {
namespace {

// A stored sql_variant: base type, version 1, properties, value bytes.
struct V {
  std::string b;
  explicit V(uint8_t base) { b.push_back(static_cast<char>(base)); b.push_back(1); }
  V& U8(uint8_t x) { b.push_back(static_cast<char>(x)); return *this; }
  // Appends the low n bytes of v, lowest first, whatever the host's byte order: Le(12345, 4) gives
  // 39 30 00 00. n may not exceed 8, because a shift by 64 bits is undefined.
  V& Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  // Takes a std::string because values may hold zero bytes; such rows pass the length too, since
  // construction from a plain literal stops at the first zero.
  V& Raw(const std::string& s) { b += s; return *this; }
};

uint64_t DoubleBits(double d) { uint64_t r; std::memcpy(&r, &d, 8); return r; }
uint32_t FloatBits(float f) { uint32_t r; std::memcpy(&r, &f, 4); return r; }

// The rows using these show the collation choosing the code page: E9 becomes é under kLatin, and
// CF F0 becomes Пр under kCyrillic.
const uint32_t kLatin = 0x3400D008u;
const uint32_t kCyrillic = 0x0000D015u;

TEST(SqlVariantTest, EveryBaseType) {
  const uint32_t may10 = 43959;  // 2020-05-10 from 1900-01-01
  // The same day counted from 0001-01-01, as date, datetime2 and datetimeoffset store it: 693595
  // days up to 1900-01-01 plus 43959.
  const uint32_t may10From1 = 737554;
  // 49530 seconds. Rows scale it to their type's unit: times 300 plus 150 is 13:45:30.500 for
  // datetime, and the 10000000ull factor forces 64 bits, as the product passes 2^32.
  const uint32_t t134530 = (13 * 3600 + 45 * 60 + 30);
  // Expected values follow from the units. Money counts ten-thousandths, so 5 is 0.0005;
  // smalldatetime counts minutes, so 750 is 12:30. The decimal sign byte is 0 for negative, and
  // Le(0, 8).Le(1, 8) is 2^64. A datetimeoffset stores UTC, so 06:00 with -300 minutes reads
  // 01:00. Lengths of nchar and nvarchar are bytes, so 100 gives nvarchar(50).
  struct Case {
    const char* what;
    V value;
    const char* literal;
  } cases[] = {
      {"tinyint", V(48).U8(200), "convert(tinyint,200)"},
      {"smallint", V(52).Le(uint16_t(-2), 2), "convert(smallint,-2)"},
      {"int", V(56).Le(uint32_t(-5), 4), "convert(int,-5)"},
      {"int cut", V(56), "convert(int,0)"},
      {"bigint", V(127).Le(uint64_t(-9000000000ll), 8), "convert(bigint,-9000000000)"},
      {"bit", V(104).U8(1), "convert(bit,1)"},
      {"money", V(60).Le(5, 8), "Convert(money,('0.0005'))"},
      {"smallmoney", V(122).Le(uint32_t(-50000), 4), "Convert(smallmoney,('-5.0000'))"},
      {"real 3.5", V(59).Le(FloatBits(3.5f), 4), "convert(real,3.5)"},
      {"real 3", V(59).Le(FloatBits(3.0f), 4), "convert(real,3)"},
      {"float 1e-7 keeps its value", V(62).Le(DoubleBits(1e-7), 8), "convert(float,9.9999999999999995e-008)"},
      {"float 2.5", V(62).Le(DoubleBits(2.5), 8), "convert(float,2.5)"},
      {"float NaN", V(62).Le(0x7FF8000000000000ull, 8), "convert(float,NULL)"},
      {"real infinity", V(59).Le(0xFF800000u, 4), "convert(real,NULL)"},
      {"float 100", V(62).Le(DoubleBits(100), 8), "convert(float,100)"},
      {"decimal", V(106).U8(10).U8(2).U8(1).Le(12345, 4), "convert(decimal(10 ,2),123.45)"},
      {"decimal small", V(106).U8(10).U8(2).U8(1).Le(5, 4), "convert(decimal(10 ,2),0.05)"},
      {"decimal negative", V(106).U8(5).U8(0).U8(0).Le(7, 4), "convert(decimal(5 ,0),-7)"},
      {"decimal 38 digits", V(106).U8(38).U8(0).U8(1).Le(0, 8).Le(1, 8), "convert(decimal(38 ,0),18446744073709551616)"},
      {"numeric", V(108).U8(5).U8(2).U8(1).Le(123, 4), "convert(numeric(5,2),00001.23)"},
      {"datetime", V(61).Le(t134530 * 300 + 150, 4).Le(may10, 4), "Convert(datetime,('2020-05-10T13:45:30.500'))"},
      {"datetime midnight", V(61).Le(0, 4).Le(may10, 4), "Convert(datetime,('2020-05-10T00:00:00.000'))"},
      {"smalldatetime", V(58).Le(750, 2).Le(0, 2), "Convert(smalldatetime,('1900-01-01T12:30:00'))"},
      {"date", V(40).Le(may10From1, 3), "convert(date,'2020-05-10')"},
      {"time", V(41).U8(7).Le(t134530 * 10000000ull + 1234567, 5), "convert(time,' 13:45:30.1234567')"},
      {"time midnight", V(41).U8(7).Le(0, 5), "convert(time,'')"},
      {"datetime2 midnight", V(42).U8(7).Le(0, 5).Le(may10From1, 3), "convert(datetime2,'2020-05-10')"},
      {"datetime2", V(42).U8(3).Le(t134530 * 1000ull + 5, 4).Le(may10From1, 3),
       "convert(datetime2,'2020-05-10 13:45:30.005')"},
      {"datetimeoffset", V(43).U8(7).Le(6ull * 3600 * 10000000, 5).Le(may10From1, 3).Le(uint16_t(-300), 2),
       "convert(datetimeoffset,'2020-05-10 01:00:00.0000000 -05:00')"},
      {"uniqueidentifier", V(36).Raw(std::string("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16)),
       "convert(uniqueidentifier,'{00112233-4455-6677-8899-AABBCCDDEEFF}')"},
      {"char", V(175).Le(10, 2).Le(kLatin, 4).Raw("ab"), "Convert(char(10),'ab')"},
      {"char empty", V(175).Le(10, 2).Le(kLatin, 4), "convert(char(10),'')"},
      {"varchar quote", V(167).Le(20, 2).Le(kLatin, 4).Raw("O'Brien"), "convert(varchar(20),'O''Brien')"},
      {"varchar 1252", V(167).Le(20, 2).Le(kLatin, 4).Raw("caf\xE9"), "convert(varchar(20),'caf\xC3\xA9')"},
      {"varchar cyrillic", V(167).Le(20, 2).Le(kCyrillic, 4).Raw("\xCF\xF0"), "convert(varchar(20),'\xD0\x9F\xD1\x80')"},
      {"nchar", V(239).Le(20, 2).Le(kLatin, 4).Raw(std::string("a\0'\0", 4)), "convert(nchar(10),N'a''')"},
      {"nchar empty", V(239).Le(20, 2).Le(kLatin, 4), "Convert(nchar(10),'')"},
      {"nvarchar", V(231).Le(100, 2).Le(kLatin, 4).Raw(std::string("\x1F\x04\x40\x04", 4)),
       "convert(nvarchar(50),N'\xD0\x9F\xD1\x80')"},
      {"nvarchar empty", V(231).Le(100, 2).Le(kLatin, 4), "convert(nvarchar(50),'')"},
      // A surrogate outside a pair (a text cut between the halves) keeps its unit.
      {"nvarchar lone surrogate", V(231).Le(100, 2).Le(kLatin, 4).Raw(std::string("a\0\x00\xD8" "b\0", 6)),
       "convert(nvarchar(50),CONVERT(nvarchar(max),N'a')+NCHAR(55296)+N'b')"},
      {"nchar stops at U+0000", V(239).Le(20, 2).Le(kLatin, 4).Raw(std::string("a\0\0\0b\0", 6)),
       "convert(nchar(10),N'a')"},
      {"binary", V(173).Le(4, 2).Raw(std::string("\x01\x0A\xFF\x00", 4)), "convert(binary(4),0x010AFF00)"},
      {"varbinary", V(165).Le(50, 2).Raw(std::string("\xAB", 1)), "convert(varbinary(1),0xAB)"},
      {"varbinary empty", V(165).Le(50, 2), "convert(varbinary,0x)"},
      {"unknown base type", V(34).Raw("xx"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatSqlVariantLiteral(ByteView(c.value.b)), c.literal) << c.what;
}

TEST(SqlVariantTest, CutValuesCountMissingBytesAsZero) {
  // Every prefix of every value gives some literal without reading past the bytes.
  std::string values[] = {
      V(43).U8(7).Le(1, 5).Le(737554, 3).Le(60, 2).b, V(106).U8(38).U8(4).U8(1).Le(99, 8).Le(1, 8).b,
      V(231).Le(100, 2).Le(kLatin, 4).Raw(std::string("a\0b\0", 4)).b, V(61).Le(1, 4).Le(1, 4).b,
  };
  for (const std::string& v : values)
    for (size_t n = 0; n <= v.size(); ++n) {
      // A separate string of n bytes, so what lies behind the cut is not the rest of the value.
      std::string cut = v.substr(0, n);
      std::string lit = FormatSqlVariantLiteral(ByteView(cut));
      // With no byte there is no base type to name; one byte is enough for a literal, as V(56)
      // alone gives convert(int,0).
      if (n == 0) EXPECT_EQ(lit, "");
      else EXPECT_FALSE(lit.empty()) << n;
    }
}

TEST(SqlVariantTest, EscapeQuotes) {
  EXPECT_EQ(EscapeQuotes("O'Brien''s"), "O''Brien''''s");
  EXPECT_EQ(EscapeQuotes(""), "");
  // T-SQL drops a backslash together with the line break after it. Doubling both leaves one of
  // each once the server has read the literal, and the quote is doubled as usual.
  EXPECT_EQ(EscapeQuotes("C:\\\n'"), "C:\\\\\n\n''");
}

}  // namespace
}  // namespace mq
