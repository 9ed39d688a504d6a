/*
 * Checks how stored column bytes become grid text, INSERT text and bound parameters. Col and
 * Scaled describe a column, Le and U16 lay out its bytes, and Convert wraps them in a StoredValue
 * and runs ConvertValue. Tables of ordinary values go through Check, which compares both texts and
 * converts each row again for the grid alone. Tests that need a null flag, a parameter's contents,
 * another context or a damage message call the converter themselves. No state is shared between
 * tests, so they can run in any order.
 */
#include "rows/value_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/catalog.h"
#include "values/code_page.h"
#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

const uint32_t kLatin = 0x3400D008u;  // SQL_Latin1_General_CP1_CI_AS
// Bytes under this collation decode to Greek letters and the INSERT text becomes an N'...' literal
// instead of "?". The tests use it to reach the literal path with the same column types that bind
// a parameter under kLatin.
const uint32_t kGreek = 0x0000D007u;

// The length is in bytes, as the catalog stores it, so an nvarchar of 2 characters is passed as 4.
// Precision, scale, null bit, user type and column status stay at the struct's defaults; a test
// that depends on one sets it on the returned copy.
StructColumn Col(uint8_t type, uint16_t maxLength, uint32_t collation = kLatin) {
  StructColumn c;
  c.m_nSystemTypeId = type;
  c.m_nMaxLength = maxLength;
  c.m_nCollationId = collation;
  c.m_strColumnName = "c";
  return c;
}
// Collation 0 is passed because these types hold no characters. Time types need the scale as well
// as the length: it decides what one unit of the stored number is worth.
StructColumn Scaled(uint8_t type, uint16_t maxLength, uint8_t precision, uint8_t scale) {
  StructColumn c = Col(type, maxLength, 0);
  c.m_nPrecision = precision;
  c.m_nScale = scale;
  return c;
}

using fixture::Le;
// Writes each code unit low byte first. The loop runs over the string's size, so NULs inside are
// kept, but a plain u"..." argument already ends at its first NUL; such text must be built with an
// explicit length.
std::string U16(const std::u16string& s) {
  std::string b;
  for (char16_t c : s) b += Le(c, 2);
  return b;
}

// The view points into the caller's string. A temporary passed as bytes lives until the end of the
// full expression, long enough for the conversion. isNull and emptyEntry stay false, so tests of
// those flags build their own StoredValue.
ValueText Convert(const StructColumn& c, const std::string& bytes, ValueSource source = ValueSource::kInRow,
                  ValueContext ctx = {}) {
  StoredValue v;
  v.bytes = ByteView(bytes);
  v.source = source;
  return ConvertValue(c, v, ctx);
}

// The bytes are a std::string because values may contain NULs. A row that has one must give the
// length or build the byte with std::string(1, '\0'), since a bare literal would end there.
struct Case {
  const char* what;
  StructColumn col;
  std::string bytes;
  const char* grid;
  const char* sql;
};

// Uses the default context: plain style, both outputs, no version flags and no default collation.
// Every row must be a present value, so NULL columns cannot be tested through this helper.
void Check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    ValueText t = Convert(c.col, c.bytes);
    EXPECT_EQ(t.grid, c.grid) << c.what;
    EXPECT_EQ(t.sql, c.sql) << c.what;
    EXPECT_FALSE(t.isNull) << c.what;
    // A "?" without a parameter, or a parameter without a "?", would shift the later bindings of
    // the statement, as parameters are bound in column order.
    EXPECT_EQ(t.param.has_value(), t.sql == "?") << c.what;
    // A listing asks for the grid text only: the same text.
    ValueContext gridOnly;
    gridOnly.output = ValueOutput::kGrid;
    EXPECT_EQ(Convert(c.col, c.bytes, ValueSource::kInRow, gridOnly).grid, c.grid) << c.what;
  }
}

TEST(ValueTextTest, IntegersBitsAndMoney) {
  StructColumn bit2 = Col(104, 1);
  // For a bit column this field picks the bit within the byte, counted from 0. In 0x05 (binary
  // 101) bit 2 is set and gives TRUE, while bit 1 is clear and gives FALSE.
  bit2.m_nNullBit = 2;
  StructColumn bit1 = Col(104, 1);
  bit1.m_nNullBit = 1;
  // Cut values are filled with zeros at the high end: the int bytes 01 01 read as 0x00000101,
  // which is 257. Money is a whole number of ten-thousandths, so 323800 gives 32.3800 and -1 gives
  // -0.0001.
  Check({
      {"bit pos 2 of 0x05", bit2, "\x05", "TRUE", "1"},
      {"bit pos 1 of 0x05", bit1, "\x05", "FALSE", "0"},
      {"bit cut", bit2, "", "FALSE", "0"},
      {"tinyint 255", Col(48, 1), "\xFF", "255", "255"},
      {"smallint -1", Col(52, 2), "\xFF\xFF", "-1", "-1"},
      {"int min", Col(56, 4), Le(0x80000000u, 4), "-2147483648", "-2147483648"},
      {"int cut to 2 bytes", Col(56, 4), "\x01\x01", "257", "257"},
      {"bigint -1", Col(127, 8), Le(~0ull, 8), "-1", "-1"},
      {"bigint max", Col(127, 8), Le(0x7FFFFFFFFFFFFFFFull, 8), "9223372036854775807", "9223372036854775807"},
      {"smallmoney 0", Col(122, 4), Le(0, 4), "0.0000", "0.0000"},
      {"money -1", Col(60, 8), Le(~0ull, 8), "-0.0001", "-0.0001"},
      {"money 32.38", Col(60, 8), Le(323800, 8), "32.3800", "32.3800"},
  });
}

TEST(ValueTextTest, FloatingPointGuidDecimalTimestamp) {
  // memcpy takes the bit pattern as it is, so the sign of -0.0 reaches the converter; a numeric
  // cast to an integer would lose it.
  auto f32 = [](float f) { uint32_t r; std::memcpy(&r, &f, 4); return Le(r, 4); };
  auto f64 = [](double d) { uint64_t r; std::memcpy(&r, &d, 8); return Le(r, 8); };
  // A decimal starts with a sign byte, 1 for positive and 0 for negative, followed by the unscaled
  // number: 123 at scale 2 is 1.23, with the whole part padded to the precision, "00001.23".
  // Infinity and timestamp show a grid text but save NULL, and still count as present values,
  // because Check also expects isNull to be false.
  Check({
      {"real 3", Col(59, 4), f32(3.0f), "3", "3"},
      {"real 2.5", Col(59, 4), f32(2.5f), "2.5", "2.5"},
      {"real 0.1", Col(59, 4), f32(0.1f), "0.1000000015", "0.1000000015"},
      {"real -0 keeps its sign", Col(59, 4), f32(-0.0f), "-0.e+000", "-0.e+000"},
      {"float -4", Col(62, 8), f64(-4.0), "-4", "-4"},
      {"float -0 keeps its sign", Col(62, 8), f64(-0.0), "-0.e+000", "-0.e+000"},
      {"float 0.25", Col(62, 8), f64(0.25), "0.25", "0.25"},
      {"float -0.05 keeps its text", Col(62, 8), f64(-0.05), "-5.0000000000000003e-002", "-5.0000000000000003e-002"},
      {"float lowest", Col(62, 8), f64(-1.7976931348623157e308), "-1.7976931348623157e+308",
       "-1.7976931348623157e+308"},
      {"float infinity", Col(62, 8), Le(0x7FF0000000000000ull, 8), "Infinity", "NULL"},
      {"guid", Col(36, 16), std::string("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16),
       "{00112233-4455-6677-8899-AABBCCDDEEFF}", "'{00112233-4455-6677-8899-AABBCCDDEEFF}'"},
      {"guid cut", Col(36, 16), "\x01", "{00000001-0000-0000-0000-000000000000}",
       "'{00000001-0000-0000-0000-000000000000}'"},
      {"decimal(5,2) 1.23", Scaled(106, 5, 5, 2), "\x01" + Le(123, 4), "00001.23", "00001.23"},
      {"numeric(5,2) -1.23", Scaled(108, 5, 5, 2), std::string(1, '\0') + Le(123, 4), "-00001.23", "-00001.23"},
      {"decimal cut", Scaled(106, 9, 10, 0), "\x01\x05", "0000000005", "0000000005"},
      {"timestamp", Col(189, 8), Le(12345, 8), "<Binary Data>", "NULL"},
  });
}

TEST(ValueTextTest, DatesAndTimes) {
  // Days since 0001-01-01, the count that date, datetime2 and datetimeoffset store. The two
  // datetime types count from 1900-01-01 instead, where 43893 is 2020-03-05.
  const uint32_t may10 = 737554;
  // Seconds since midnight, 37800. It fits only the scale 0 row, where one unit is a second; at
  // scale 7 a unit is 100 nanoseconds, hence the factor 10000000 further down.
  const uint64_t t1030 = 10 * 3600 + 30 * 60;
  // A datetime tick is 1/300 second, so 299 ticks round to .997 and 150 are exactly .500. A
  // datetimeoffset stores UTC and its offset in minutes: 07:04:56 plus 330 minutes shows 12:34:56,
  // and 03:00 minus 300 minutes falls on the day before, 05/09 at 22:00. Midnight drops the time
  // part for time(7) and datetime2(7).
  Check({
      {"smalldatetime 13:07", Col(58, 4), Le(13 * 60 + 7, 2) + Le(43893, 2), "03/05/2020 1:07:00 PM",
       "'2020-03-05T13:07:00'"},
      {"smalldatetime midnight", Col(58, 4), Le(0, 4), "01/01/1900 12:00:00 AM", "'1900-01-01T00:00:00'"},
      {"datetime 299 ticks", Col(61, 8), Le(299, 4) + Le(0, 4), "01/01/1900 12:00:00.997 AM",
       "'1900-01-01T00:00:00.997'"},
      {"datetime noon", Col(61, 8), Le(12 * 3600 * 300, 4) + Le(43893, 4), "03/05/2020 12:00:00.000 PM",
       "'2020-03-05T12:00:00.000'"},
      {"datetime 150 ticks", Col(61, 8), Le(150, 4) + Le(0, 4), "01/01/1900 12:00:00.500 AM",
       "'1900-01-01T00:00:00.500'"},
      {"datetime before 1900", Col(61, 8), Le(0, 4) + Le(uint32_t(-1), 4), "12/31/1899 12:00:00.000 AM",
       "'1899-12-31T00:00:00.000'"},
      {"date", Col(40, 3), Le(may10, 3), "05/10/2020", "'2020-05-10'"},
      {"date zero", Col(40, 3), Le(0, 3), "01/01/0001", "'0001-01-01'"},
      {"time(7) midnight", Scaled(41, 5, 16, 7), Le(0, 5), "", "''"},
      {"time(3) 1 ms", Scaled(41, 4, 12, 3), Le(1, 4), " 00:00:00.001", "' 00:00:00.001'"},
      {"datetime2(0) 10:30", Scaled(42, 6, 19, 0), Le(t1030, 3) + Le(may10, 3), "05/10/2020 10:30:00.0",
       "'2020-05-10 10:30:00.0'"},
      {"datetime2(7) midnight", Scaled(42, 8, 27, 7), Le(0, 5) + Le(may10, 3), "05/10/2020", "'2020-05-10'"},
      {"datetimeoffset(7)", Scaled(43, 10, 34, 7), Le((7 * 3600 + 4 * 60 + 56) * 10000000ull + 1234567, 5) +
           Le(may10, 3) + Le(330, 2),
       "05/10/2020 12:34:56.1234567 +5:30", "'2020-05-10 12:34:56.1234567 +05:30'"},
      {"datetimeoffset(0)", Scaled(43, 8, 26, 0), Le(3 * 3600, 3) + Le(may10, 3) + Le(uint16_t(-300), 2),
       "05/09/2020 22:00:00.0 -5:0", "'2020-05-09 22:00:00 -05:00'"},
  });
}

// A datetime's day count outside the type's dates is damage, never a text: the
// decoders read it as NULL and count it.
TEST(ValueTextTest, DateTimesOutsideTheTypesDatesAreDamaged) {
  struct Range {
    int32_t days;
    bool damaged;
  };
  // The first four rows stand on both sides of each limit: 2958463 is 9999-12-31 and -53690 is
  // 1753-01-01, both still valid. The last two lie far outside, where date arithmetic done before
  // the range check could go wrong.
  const Range cases[] = {{2958463, false}, {2958464, true}, {-53690, false}, {-53691, true},
                         {6459000, true},  {INT32_MIN, true}};
  for (const Range& c : cases) {
    // The time part is zero, so only the day count can cause damage. The cast keeps the bit
    // pattern of a negative count, which is how the row stores it.
    const ValueText t = Convert(Col(61, 8), Le(0, 4) + Le(uint32_t(c.days), 4));
    EXPECT_EQ(!t.damage.empty(), c.damaged) << c.days;
    if (c.damaged) {
      EXPECT_EQ(t.damage, "datetime day count " + std::to_string(c.days) + " lies outside 1753-01-01 .. 9999-12-31");
    }
  }
  EXPECT_EQ(Convert(Col(61, 8), Le(0, 4) + Le(2958463, 4)).grid, "12/31/9999 12:00:00.000 AM");
}

TEST(ValueTextTest, FixedCharacterAndBinary) {
  SqlParam p;
  // A char value longer than declared is cut to the declared length: "abcd" in char(2) gives "ab".
  // Values sent as literals have their quotes doubled, so a'b becomes N'a''b'. A binary value with
  // no bytes is written as 0x rather than bound as an empty parameter.
  Check({
      {"char(10) padded", Col(175, 10), "ab        ", "ab        ", "?"},
      {"char line breaks shown as blanks", Col(175, 4), "a\r\nb", "a  b", "?"},
      {"char greek", Col(175, 2, kGreek), "\xC1\xC2", "\xCE\x91\xCE\x92", "N'\xCE\x91\xCE\x92'"},
      {"char collation 3", Col(175, 3, 3), "a'b", "a'b", "N'a''b'"},
      {"char longer bytes than declared", Col(175, 2), "abcd", "ab", "?"},
      {"nchar", Col(239, 6), U16(u"xyz"), "xyz", "?"},
      {"nchar all zero", Col(239, 4), std::string(4, '\0'), " ", "?"},
      {"binary", Col(173, 3), "\x01\x02\x03", "<BinaryData>", "?"},
      {"binary(0)", Col(173, 0), "", "<BinaryData>", "0x"},
  });
  // The carriage return stays in the saved value; only the grid line shows a blank.
  ValueText t = Convert(Col(175, 4), "a\r\nb");
  EXPECT_EQ(t.param->bytes, std::string("a\0\r\0\n\0b\0", 8));
  t = Convert(Col(173, 4), "\x01\x02");  // cut: the missing bytes are zeros
  EXPECT_EQ(t.param->bytes, std::string("\x01\x02\0\0", 4));
}

// A value is data: the INSERT carries it whole, NULs included, as a parameter or a
// literal alike; only the grid stops at the first NUL.
TEST(ValueTextTest, ValuesAreSavedWholeWithTheirNuls) {
  // The value field is read only when sql is "?"; for the literal rows the whole expected content
  // is already in sql, so it stays empty.
  struct NulCase {
    const char* what;
    StructColumn col;
    std::string bytes;
    ValueSource source;
    const char* grid;
    std::string sql;    // "?": a parameter of the UTF-16LE of `value`
    std::string value;  // UTF-8
  };
  // The length 5 is needed: without it the string would end at the NUL and the test would only see
  // "ab".
  const std::string ab0cd("ab\0cd", 5);
  const std::string ab0cd16 = U16(std::u16string(u"ab\0cd", 5));
  // A literal is split at every NUL and joined with NCHAR(0), so the three NULs of the second
  // literal row give four pieces, some of them empty. Converting the first piece to nvarchar(max)
  // makes the whole concatenation that type, which the server does not cut at 4000 characters.
  const std::vector<NulCase> cases = {
      {"char", Col(175, 5), ab0cd, ValueSource::kInRow, "ab", "?", ab0cd},
      {"char as a literal", Col(175, 5, kGreek), ab0cd, ValueSource::kInRow, "ab",
       "CONVERT(nvarchar(max),N'ab')+NCHAR(0)+N'cd'", ""},
      {"a literal of NULs and quotes", Col(175, 5, kGreek), std::string("\0'\0\0", 4), ValueSource::kInRow, "",
       "CONVERT(nvarchar(max),N'')+NCHAR(0)+N''''+NCHAR(0)+N''+NCHAR(0)+N''", ""},
      {"nchar", Col(239, 10), ab0cd16, ValueSource::kInRow, "ab", "?", ab0cd},
      {"varchar", Col(167, 50), ab0cd, ValueSource::kInRow, "ab", "?", ab0cd},
      {"nvarchar", Col(231, 40), ab0cd16, ValueSource::kInRow, "ab", "?", ab0cd},
      {"text", Col(35, 16), ab0cd + std::string(5000, 'x'), ValueSource::kLob, "ab", "?", ab0cd + std::string(5000, 'x')},
      {"ntext", Col(99, 16), ab0cd16, ValueSource::kLob, "ab", "?", ab0cd},
  };
  for (const NulCase& c : cases) {
    ValueText t = Convert(c.col, c.bytes, c.source);
    EXPECT_EQ(t.grid, c.grid) << c.what;
    EXPECT_EQ(t.sql, c.sql) << c.what;
    if (c.sql == "?") {
      ASSERT_TRUE(t.param) << c.what;
      EXPECT_EQ(t.param->bytes, Utf8ToUtf16Le(c.value)) << c.what;
    }
  }
}

TEST(ValueTextTest, ParametersAreNamedAfterTheColumnAndTypedByIt) {
  struct P {
    StructColumn col;
    std::string bytes;
    ValueSource source;
    SqlParamType type;
  };
  // The bound type follows both the column and the source: varbinary from the row is kVarBinary,
  // but from a chain or a FILESTREAM file kLongVarBinary. A text column binds as kLongVarWChar
  // although its stored bytes are single-byte characters.
  const std::vector<P> cases = {
      {Col(175, 2), "ab", ValueSource::kInRow, SqlParamType::kChar},
      {Col(167, 10), "ab", ValueSource::kInRow, SqlParamType::kLongVarChar},
      {Col(239, 4), U16(u"ab"), ValueSource::kInRow, SqlParamType::kWChar},
      {Col(231, 10), U16(u"ab"), ValueSource::kInRow, SqlParamType::kLongVarWChar},
      {Col(35, 16, 0x0000D008u), "ab", ValueSource::kLob, SqlParamType::kLongVarWChar},
      {Col(99, 16), U16(u"ab"), ValueSource::kLob, SqlParamType::kLongVarWChar},
      {Col(173, 2), "\x01\x02", ValueSource::kInRow, SqlParamType::kBinary},
      {Col(165, 10), "\x01\x02", ValueSource::kInRow, SqlParamType::kVarBinary},
      {Col(165, 0xFFFF), "\x01\x02", ValueSource::kLob, SqlParamType::kLongVarBinary},
      {Col(165, 0xFFFF), "\x01\x02", ValueSource::kFileStream, SqlParamType::kLongVarBinary},
      {Col(34, 16), "\x01\x02", ValueSource::kLob, SqlParamType::kLongVarBinary},
  };
  // Each case is copied because the loop renames its column. The bracket in the name would end a
  // [quoted] identifier in SQL, so the test pins that the parameter carries the raw column name,
  // without any escaping.
  for (P c : cases) {
    c.col.m_strColumnName = "Ship]To";
    ValueText t = Convert(c.col, c.bytes, c.source);
    ASSERT_TRUE(t.param) << int(c.col.m_nSystemTypeId);
    EXPECT_EQ(t.param->name, "Ship]To") << int(c.col.m_nSystemTypeId);
    EXPECT_EQ(int(t.param->type), int(c.type)) << int(c.col.m_nSystemTypeId);
    // Character data travels as UTF-16LE whatever type it is bound as.
    if (t.param->IsText()) {
      EXPECT_EQ(t.param->bytes, U16(u"ab")) << int(c.col.m_nSystemTypeId);
    }
  }
}

TEST(ValueTextTest, VariableCharacterAndBinary) {
  std::string text31 = "abcdefghijklmnopqrstuvwxyz01234";
  // The 30-character cut applies to the grid only. nvarchar lengths are in bytes, so a declared 4
  // keeps "ab" of "abcd", and an odd trailing byte is dropped. Oversized values differ by type: a
  // varchar past its declared length becomes an empty string, and an in-row varbinary over 8000
  // bytes becomes 0x.
  Check({
      {"varchar", Col(167, 50), "Speedy Express", "Speedy Express", "?"},
      {"varchar 31 chars shows 30", Col(167, 50), text31, "abcdefghijklmnopqrstuvwxyz0123", "?"},
      {"varchar empty", Col(167, 50), "", "", "''"},
      {"varchar zero inside", Col(167, 50), std::string("ab\0cd", 5), "ab", "?"},
      {"varchar longer than declared", Col(167, 3), "abcd", "''", "''"},
      {"varchar 0x81", Col(167, 10), "M\x81nchen", "M\xC2\x81nchen", "?"},
      {"varchar greek", Col(167, 10, kGreek), "\xC1", "\xCE\x91", "N'\xCE\x91'"},
      {"nvarchar", Col(231, 40), U16(u"O'Brien"), "O'Brien", "?"},
      {"nvarchar cut to declared", Col(231, 4), U16(u"abcd"), "ab", "?"},
      {"nvarchar empty", Col(231, 40), "", "", "''"},
      {"nvarchar odd length", Col(231, 40), std::string("a\0b", 3), "a", "?"},
      {"varbinary", Col(165, 10), "\x01\x02", "VarBinaryData", "?"},
      {"varbinary empty", Col(165, 10), "", "VarBinaryData", "0x"},
      {"varbinary over 8000 in row", Col(165, 0xFFFF), std::string(8001, 'x'), "VarBinaryData", "0x"},
  });
  ValueText t = Convert(Col(167, 50), text31);
  EXPECT_EQ(t.param->bytes.size(), 62u);  // the statement carries all 31
  t = Convert(Col(231, 40), U16(u"O'Brien"));
  EXPECT_EQ(t.param->bytes, U16(u"O'Brien"));
  // A large varbinary value from its chain is not limited to 8000 bytes.
  t = Convert(Col(165, 0xFFFF), std::string(9000, 'y'), ValueSource::kLob);
  ASSERT_TRUE(t.param);
  EXPECT_EQ(t.param->bytes.size(), 9000u);
}

TEST(ValueTextTest, ColumnsWithoutCollationUseTheDatabaseDefault) {
  ValueContext ctx;
  // The column has collation id 0, so the default decides: byte 0xCF becomes the Cyrillic letter
  // U+041F, two bytes in UTF-8, and the value is saved as an N'...' literal.
  ctx.databaseCollationId = 0x0000D015u;  // Cyrillic_General_CI_AS
  ValueText t = Convert(Col(167, 10, 0), "\xCF", ValueSource::kInRow, ctx);
  EXPECT_EQ(t.grid, "\xD0\x9F");
  EXPECT_EQ(t.sql, "N'\xD0\x9F'");
  // No default either: code page 1252.
  t = Convert(Col(175, 1, 0), "\xE9");
  EXPECT_EQ(t.grid, "\xC3\xA9");
}

TEST(ValueTextTest, LargeValues) {
  ValueContext v2005;
  // The flag is set for the text cases below. The ntext and image cases run with the default
  // context.
  v2005.sql2005Plus = true;
  // text
  ValueText t = Convert(Col(35, 16), "Hello 'x'", ValueSource::kLob, v2005);
  EXPECT_EQ(t.grid, "Hello 'x'");
  EXPECT_EQ(t.sql, "N'Hello ''x'''");  // SQL_Latin1_General_CP1 chains go as literals
  t = Convert(Col(35, 16, 0x0000D008u), "Hello", ValueSource::kLob, v2005);
  EXPECT_EQ(t.sql, "?");
  EXPECT_EQ(t.param->bytes, U16(u"Hello"));
  t = Convert(Col(35, 16), "Hi", ValueSource::kInRow, v2005);
  EXPECT_EQ(t.sql, "?");  // in row, code page 1252 is a parameter whatever the collation
  t = Convert(Col(35, 16, 3), "Hi", ValueSource::kInRow, v2005);
  EXPECT_EQ(t.sql, "N'Hi'");
  t = Convert(Col(35, 16, kGreek), "\xC1", ValueSource::kLob, v2005);
  EXPECT_EQ(t.sql, "N'\xCE\x91'");
  t = Convert(Col(35, 16), "", ValueSource::kLob, v2005);
  EXPECT_EQ(t.sql, "''");
  // ntext: the text null stays a string
  t = Convert(Col(99, 16), U16(u"NULL"), ValueSource::kLob);
  EXPECT_EQ(t.sql, "?");
  EXPECT_FALSE(t.isNull);
  EXPECT_EQ(t.param->bytes, U16(u"NULL"));
  t = Convert(Col(99, 16), U16(u"abcdefghijklmnopqrstuvwxyz01234"), ValueSource::kLob);
  EXPECT_EQ(t.grid, "abcdefghijklmnopqrstuvwxyz0123");
  // All 31 characters at two bytes each, although the grid stops at 30.
  EXPECT_EQ(t.param->bytes.size(), 62u);
  // image
  t = Convert(Col(34, 16), std::string(30, '\x7F'));
  EXPECT_EQ(t.grid, "<Binary Data>");
  // The declared length of 16 does not limit an image value: all 30 bytes are bound.
  EXPECT_EQ(t.param->bytes.size(), 30u);
  t = Convert(Col(34, 16), "", ValueSource::kLob);
  EXPECT_EQ(t.sql, "0x");
}

TEST(ValueTextTest, NullChainsAreNullForEveryLargeType) {
  for (uint8_t type : {34, 35, 99, 241, 165, 167, 231}) {
    StoredValue v;
    v.source = ValueSource::kLob;
    v.isNull = true;
    StructColumn c = Col(type, 16);
    // The value has no bytes at all; the isNull flag alone must decide, otherwise these types
    // would give their empty-value texts instead of NULL.
    ValueText t = ConvertValue(c, v, {});
    EXPECT_TRUE(t.isNull) << int(type);
    EXPECT_EQ(t.sql, "NULL") << int(type);
    EXPECT_FALSE(t.param) << int(type);
    // Status 1 marks the column NOT NULL. The same null value must then be saved as the type's
    // filler, since NULL would make the INSERT fail.
    c.m_nColumnStatus = 1;
    // Binary types take a filler the server converts: 0x.
    EXPECT_EQ(ConvertValue(c, v, {}).sql, type == 34 || type == 165 ? "0x" : "''") << int(type);
  }
}

TEST(ValueTextTest, XmlClrAndVariant) {
  // The literal is split before "a" because a hex escape takes every hex digit that follows, so
  // \x01a would become one byte. The length 20 keeps the NULs inside. The apostrophe comes out as
  // a character reference, so the SQL literal around the text needs no doubled quotes.
  std::string xml("\xDF\xFF\x01\xB0\x04\xF0\x01" "a\0\xEF\0\0\x01\xF8\x01\x11\x01'\0\xF7", 20);
  ValueText t = Convert(Col(241, 0xFFFF), xml);
  EXPECT_EQ(t.grid, "<a>&#x0027;</a>");
  EXPECT_EQ(t.sql, "'<a>&#x0027;</a>'");
  std::string xmlU("\xDF\xFF\x01\xB0\x04\xF0\x01\xE9\0\xEF\0\0\x01\xF8\x01\xF7", 16);  // element named e-acute
  // Text with characters outside ASCII gets the N prefix; the plain element above does not. Bytes
  // that cannot be read as binary XML are saved as an empty string.
  EXPECT_EQ(Convert(Col(241, 0xFFFF), xmlU).sql, "N'<\xC3\xA9></\xC3\xA9>'");
  EXPECT_EQ(Convert(Col(241, 0xFFFF), "junk").sql, "''");

  StructColumn geo = Col(240, 100);
  // All CLR columns share type id 240; the user type id chooses the grid text: 128 hierarchyid,
  // 129 geometry, 130 geography. An id such as 200 shows an empty text. The INSERT text is a hex
  // literal, so no parameter is built.
  geo.m_nUserTypeId = 129;
  t = Convert(geo, "\x01\x0A\xFF");
  EXPECT_EQ(t.grid, "Geometry Data");
  EXPECT_EQ(t.sql, "0x010AFF");
  EXPECT_FALSE(t.param);
  EXPECT_EQ(Convert(geo, "").sql, "0x");
  EXPECT_EQ(Convert(geo, "", ValueSource::kLob).sql, "0x");
  StructColumn hid = Col(240, 2);
  hid.m_nUserTypeId = 128;
  t = Convert(hid, "\x58\x40\x99");
  EXPECT_EQ(t.grid, "HierarchyID Data");
  EXPECT_EQ(t.sql, "0x5840");  // cut to the declared length
  StructColumn udt = Col(240, 10);
  udt.m_nUserTypeId = 200;
  EXPECT_EQ(Convert(udt, "\x01").grid, "");
  StructColumn geog = Col(240, 10);
  geog.m_nUserTypeId = 130;
  EXPECT_EQ(Convert(geog, "\x01").grid, "Geography Data");

  // The first byte of a sql_variant is the type id of the value inside: 0x38 is 56, int, so the
  // four bytes after the two-byte head read as -5. The case with 0x22, which is 34 or image, gives
  // an empty string, as a variant cannot hold that type.
  t = Convert(Col(98, 8016), std::string("\x38\x01", 2) + Le(uint32_t(-5), 4));
  EXPECT_EQ(t.grid, "convert(int,-5)");
  EXPECT_EQ(t.sql, "convert(int,-5)");
  t = Convert(Col(98, 8016), "");
  EXPECT_EQ(t.grid, "");
  EXPECT_EQ(t.sql, "''");
  EXPECT_EQ(Convert(Col(98, 8016), "\x22\x01xx").sql, "''");
}

TEST(ValueTextTest, NullAndAbsentColumns) {
  struct Case {
    uint8_t type;
    bool notNull;
    const char* nullSql;
    const char* absentGrid;
  } cases[] = {
      {56, true, "0", " NULL"},      {56, false, "NULL", " NULL"},  {167, true, "''", "NULL"},
      {167, false, "NULL", "NULL"},  {127, false, "NULL", " NULL"}, {59, false, "NULL", " NULL"},
      {62, false, "NULL", " NULL"},  {122, false, "NULL", " NULL"}, {40, false, "NULL", " NULL"},
      {104, true, "0", " NULL"},     {165, false, "NULL", "<NULL>"},
      {36, true, "'00000000-0000-0000-0000-000000000000'", " NULL"},
      {165, true, "0x", "<NULL>"},   {173, true, "0x", " NULL"},    {34, true, "0x", " NULL"},
      {240, false, "NULL", "0x"},    {240, true, "0x", "0x"},       {241, true, "''", " NULL"},
      {189, true, "0", " NULL"},     {61, true, "0", " NULL"},      {175, true, "''", " NULL"},
  };
  // One expected INSERT text serves both functions, because a null and an absent column are saved
  // alike. Only the grid differs: a null column always shows " NULL", while an absent one shows
  // "NULL" for varchar, "<NULL>" for varbinary and "0x" for CLR types.
  for (const auto& c : cases) {
    StructColumn col = Col(c.type, 8);
    col.m_nColumnStatus = c.notNull ? 1 : 0;
    ValueText n = NullValueText(col, {});
    EXPECT_TRUE(n.isNull);
    EXPECT_EQ(n.grid, " NULL");
    EXPECT_EQ(n.sql, c.nullSql) << int(c.type);
    ValueText a = AbsentValueText(col, {});
    EXPECT_TRUE(a.isNull);
    EXPECT_EQ(a.sql, c.nullSql) << int(c.type);
    EXPECT_EQ(a.grid, c.absentGrid) << int(c.type);
  }
}

TEST(ValueTextTest, TypeTable) {
  int known = 0;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  // Walking all 256 ids makes sure that the known ids have a filler and the unknown ones have
  // neither a filler nor a variable index.
  for (int id = 0; id < 256; ++id) {
    uint8_t t = static_cast<uint8_t>(id);
    if (!IsKnownSqlType(t)) {
      EXPECT_EQ(NotNullFiller(t), nullptr);
      EXPECT_FALSE(IsVariableIndexType(t));
      continue;
    }
    ++known;
    ASSERT_NE(NotNullFiller(t), nullptr);
  }
  EXPECT_EQ(known, 31);
  EXPECT_STREQ(NotNullFiller(61), "0");
  EXPECT_STREQ(NotNullFiller(40), "''");
  EXPECT_STREQ(NotNullFiller(36), "'00000000-0000-0000-0000-000000000000'");
  EXPECT_STREQ(NotNullFiller(173), "0x");
  EXPECT_TRUE(IsVariableIndexType(241));
  EXPECT_FALSE(IsVariableIndexType(175));
  // A type without a conversion gives NULL, never a text that reads as a value.
  StructColumn c = Col(200, 4);
  ValueText t = Convert(c, "abcd");
  EXPECT_TRUE(t.isNull);
  EXPECT_EQ(t.sql, "NULL");
}

TEST(ValueTextTest, ListModeBuildsNoParameters) {
  ValueContext ctx;
  // The same nvarchar value binds a parameter when both outputs are asked for. With the grid alone
  // the text must still be complete.
  ctx.output = ValueOutput::kGrid;
  ValueText t = Convert(Col(231, 40), U16(u"abc"), ValueSource::kInRow, ctx);
  EXPECT_EQ(t.grid, "abc");
  EXPECT_FALSE(t.param);
}

TEST(ValueTextTest, DamagedBytesNeverReadPastTheValue) {
  // Every type, every length from 0 to 40 of a value of 0xFF bytes: some text, no over-read
  // (ASan watches the heap copy, which has exactly n bytes).
  for (int id = 0; id < 256; ++id) {
    if (!IsKnownSqlType(static_cast<uint8_t>(id))) continue;
    for (size_t n = 0; n <= 40; ++n) {
      std::unique_ptr<uint8_t[]> heap(new uint8_t[n ? n : 1]);
      std::memset(heap.get(), 0xFF, n);
      // Precision 38 and scale 7 are the largest that decimal and the time types allow, so the
      // longest texts are built from the 0xFF bytes.
      StructColumn c = Scaled(static_cast<uint8_t>(id), 16, 38, 7);
      // Sends the CLR type through its geometry branch; the other types are not chosen by this id.
      c.m_nUserTypeId = 129;
      StoredValue v;
      v.bytes = ByteView(heap.get(), n);
      // In-row and out-of-row values have different length rules, so each length runs through
      // both.
      for (ValueSource s : {ValueSource::kInRow, ValueSource::kLob}) {
        v.source = s;
        ValueText t = ConvertValue(c, v, {});
        EXPECT_EQ(t.param.has_value(), t.sql == "?");
      }
    }
  }
}

TEST(ValueTextTest, FileStreamFileName) {
  // One leading byte, then two 4-byte numbers, a 2-byte number and two more bytes, 13 in all. The
  // name prints the three numbers in lowercase hex, padded to 8, 8 and 4 digits: 0x1D, 0x1A8 and 3
  // give "0000001d-000001a8-0003".
  std::string v = "\x01" + Le(0x1D, 4) + Le(0x1A8, 4) + Le(3, 2) + Le(0, 2);
  EXPECT_EQ(FileStreamFileName(ByteView(v)), "0000001d-000001a8-0003");
  // With the first byte 3 the same numbers start after 36 bytes instead of 1, so the form of the
  // value must be known before they are read.
  std::string v3 = std::string(1, '\x03') + std::string(35, '\0') + Le(0xABC, 4) + Le(1, 4) + Le(0xFFFF, 2) + Le(0, 2);
  EXPECT_EQ(FileStreamFileName(ByteView(v3)), "00000abc-00000001-ffff");
  // 12 of the 13 bytes still hold all three numbers, yet the name is empty: a value without its
  // last bytes is not used.
  EXPECT_EQ(FileStreamFileName(ByteView(v.substr(0, 12))), "");
  EXPECT_EQ(FileStreamFileName(ByteView()), "");
  StoredValue missing;
  missing.source = ValueSource::kFileStream;
  missing.isNull = true;
  EXPECT_EQ(ConvertValue(Col(165, 0xFFFF), missing, {}).sql, "NULL");
  StoredValue empty;
  empty.source = ValueSource::kFileStream;
  // A FILESTREAM file that exists but has no contents is an empty value, 0x, while the missing one
  // above is NULL. Only the isNull flag tells them apart, as both have no bytes.
  EXPECT_EQ(ConvertValue(Col(165, 0xFFFF), empty, {}).sql, "0x");
}

}  // namespace
}  // namespace mq
