// Values of every type of the compressed decoder, from typed values through the
// fixture encoder's pages and back: stored form (flags 0x00 and 0x04) and page form
// (flags 0x80 and 0x84: anchor prefixes of one and two bytes, dictionary symbols with
// and without an anchor, empty entries taking the whole anchor).
#include <gtest/gtest.h>

#include <cstring>

#include "rows/compressed/compressed_row_decoder.h"
#include "rows/compressed/var_decimal.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/compressed_column.h"
#include "tests/fixture/compressed_pages.h"
#include "tests/fixture/table_fixture.h"

namespace mq {
namespace {

using fixture::CCell;
using fixture::CompressedPageContent;
using fixture::EncodedPage;
using fixture::PageBuilder;
using fixture::TableFixture;

using Decoded = fixture::DecodedColumn;
using Case = fixture::CompressedCase;

// Takes an already encoded page, so the tests that need a particular flag byte, anchor, dictionary
// symbol or descriptor code call it directly instead of going through CheckForms. The result
// carries one text per row in grid and one in sql.
Decoded DecodeColumn(const StructColumn& column, const EncodedPage& ep) {
  return fixture::DecodeCompressedColumn(column, ep);
}

// maxLength is the declared length, and for the time types it decides the plain width:
// ToPlainValue subtracts the date and offset bytes and caps the rest at 5. Col(42, 6, 2) therefore
// has 6 - 3 = 3 time bytes, and Col(43, 8, 0) has 8 - 5 = 3. A length that does not match the
// expected plain bytes of a case makes it fail on width, not on value.
StructColumn Col(uint8_t type, uint16_t maxLength, uint8_t scale = 0) {
  return fixture::CompressedColumn(type, maxLength, scale);
}

// A case gives its name, the column, the compressed bytes, the grid text, the SQL text and the
// plain stored bytes, in that order.
void CheckForms(const Case& c) { fixture::ExpectCompressedForms(c); }

using fixture::F32;
using fixture::F64;
using fixture::Le;

using fixture::CDate;
using fixture::CDateTime;
using fixture::CDateTime2;
using fixture::CDateTimeOffset;
using fixture::CFloat;
using fixture::CInt;
using fixture::CIntWidth;
using fixture::CReal;
using fixture::CSmallDateTime;
using fixture::CTime;
using fixture::CVarDecimal;

// Apart from tinyint, which is plain unsigned, these types go through Unbias, which subtracts 0x80
// shifted to the top byte of the bytes present. The width matters: 85 is 0x85 - 0x80 = 5, 80 05 is
// 0x8005 - 0x8000 = 5, and 7F FB is 0x7FFB - 0x8000 = -5. One byte reaches only 127, so 128 needs
// 80 80. Money is the same integer in ten-thousandths: 80 00 30 39 leaves 0x3039 = 12345, written
// 1.2345.
TEST(CompressedValuesTest, IntegersAndMoney) {
  // Bytes that contain \x00 need std::string with an explicit length, since a string built from a
  // bare literal ends at its first zero byte. Dropping the length would shorten the value, and
  // with it the bias, so the case would test a different number.
  const Case cases[] = {
      {"tinyint 255", Col(48, 1), "\xFF", "255", "255", "\xFF"},
      {"int 5 in one byte", Col(56, 4), "\x85", "5", "5", Le(5, 4)},
      {"int 5 in two bytes", Col(56, 4), std::string("\x80\x05", 2), "5", "5", Le(5, 4)},
      {"smallint -5", Col(52, 2), "\x7F\xFB", "-5", "-5", Le(uint16_t(-5), 2)},
      {"int -1", Col(56, 4), "\x7F", "-1", "-1", Le(uint32_t(-1), 4)},
      {"int 128", Col(56, 4), std::string("\x80\x80", 2), "128", "128", Le(128, 4)},
      {"int zero in one byte is 0, never -0", Col(56, 4), "\x80", "0", "0", Le(0, 4)},
      {"int min", Col(56, 4), CInt(INT32_MIN), "-2147483648", "-2147483648", Le(uint32_t(INT32_MIN), 4)},
      {"bigint 1 in eight bytes", Col(127, 8), CIntWidth(1, 8), "1", "1", Le(1, 8)},
      {"bigint -1 in eight bytes", Col(127, 8), CIntWidth(-1, 8), "-1", "-1", Le(~0ull, 8)},
      {"bigint min", Col(127, 8), std::string(8, '\0'), "-9223372036854775808", "-9223372036854775808",
       Le(1ull << 63, 8)},
      {"bigint max", Col(127, 8), CInt(INT64_MAX), "9223372036854775807", "9223372036854775807", Le(~0ull >> 1, 8)},
      {"money 1.2345", Col(60, 8), std::string("\x80\x00\x30\x39", 4), "1.2345", "1.2345", ""},
      {"money .0001", Col(60, 8), std::string("\x80\x00\x00\x01", 4), ".0001", ".0001", ""},
      {"money .0123", Col(60, 8), CInt(123), ".0123", ".0123", ""},
      {"money .5000", Col(60, 8), CInt(5000), ".5000", ".5000", ""},
      {"money 1.0000", Col(60, 8), CInt(10000), "1.0000", "1.0000", ""},
      {"money -1.2345", Col(60, 8), "\x7F\xFF\xCF\xC7", "-1.2345", "-1.2345", ""},
      {"money -.0005", Col(60, 8), CInt(-5), "-.0005", "-.0005", ""},
      {"money zero is .0000, never -.0000", Col(60, 8), "\x80", ".0000", ".0000", ""},
      {"smallmoney -214748.3648", Col(122, 4), CInt(INT32_MIN), "-214748.3648", "-214748.3648", ""},
  };
  for (const auto& c : cases) CheckForms(c);
}

// Decimals pass through ToPlainValue unchanged and are read by the vardecimal code. Floats are
// padded with zeros at the low end: for real 0.5 the single byte 3F lands in bytes[3], giving 00
// 00 00 3F, and for float 100.25 the bytes 10 59 40 land in bytes 5 to 7.
TEST(CompressedValuesTest, DecimalsAndFloats) {
  // The byte 80 alone is zero for an integer but -0.0 here, because it fills the top byte and sets
  // the sign bit. The smallest subnormals need their full width, as their one set bit is in the
  // lowest byte. Infinity and NaN have a grid text, but their SQL text is NULL.
  const Case cases[] = {
      {"decimal 1.23", Col(106, 5), "\xC0\x1E\xC0", "1.23", "1.23", ""},
      {"decimal 100", Col(106, 5), std::string("\xC2\x19\x00", 3), "100.", "100.", ""},
      {"numeric -5", Col(108, 5), std::string("\x40\x7D\x00", 3), "-5.", "-5.", ""},
      {"decimal 0.05", Col(106, 5), std::string("\xBE\x7D\x00", 3), "0.05", "0.05", ""},
      {"decimal -1234", Col(106, 9), std::string("\x43\x1E\xD9\x00", 4), "-1234.", "-1234.", ""},
      {"decimal(38) 38 nines, a long value", Col(106, 17), CVarDecimal("99999999999999999999999999999999999999"),
       "99999999999999999999999999999999999999.", "99999999999999999999999999999999999999.", ""},
      {"decimal 1e37", Col(106, 17), CVarDecimal("10000000000000000000000000000000000000"),
       "10000000000000000000000000000000000000.", "10000000000000000000000000000000000000.", ""},
      {"real 0.5", Col(59, 4), "\x3F", "0.5", "0.5", F32(0.5f)},
      {"real 1", Col(59, 4), "\x80\x3F", "1", "1", F32(1.0f)},
      {"real -2.5", Col(59, 4), "\x20\xC0", "-2.5", "-2.5", F32(-2.5f)},
      {"real 0.03125", Col(59, 4), "\x3D", "3.125e-002", "3.125e-002", F32(0.03125f)},
      {"real 2^40", Col(59, 4), "\x80\x53", "1.099511628e+012", "1.099511628e+012", F32(1099511627776.0f)},
      {"real smallest subnormal", Col(59, 4), Le(1, 4), "1.401298464e-045", "1.401298464e-045", Le(1, 4)},
      {"real -0.0 keeps its sign", Col(59, 4), "\x80", "-0.e+000", "-0.e+000", F32(-0.0f)},
      {"real infinity", Col(59, 4), "\x80\x7F", "Infinity", "NULL", F32(1.0f / 0.0f)},
      {"float 1", Col(62, 8), "\xF0\x3F", "1", "1", F64(1.0)},
      {"float 100.25", Col(62, 8), "\x10\x59\x40", "100.25", "100.25", F64(100.25)},
      {"float 0.1", Col(62, 8), CFloat(0.1), "0.10000000000000001", "0.10000000000000001", F64(0.1)},
      {"float 1e-3", Col(62, 8), CFloat(1e-3), "1.e-003", "1.e-003", F64(1e-3)},
      {"float 1e20", Col(62, 8), CFloat(1e20), "100000000000000000000.", "100000000000000000000.", F64(1e20)},
      {"float lowest keeps its digits", Col(62, 8), CFloat(-1.7976931348623157e308), "-1.7976931348623157e+308",
       "-1.7976931348623157e+308", F64(-1.7976931348623157e308)},
      {"float of 24 characters keeps its text", Col(62, 8), CFloat(-1.2345678901234567e100),
       "-1.2345678901234567e+100", "-1.2345678901234567e+100", F64(-1.2345678901234567e100)},
      {"float -0.0 keeps its sign", Col(62, 8), "\x80", "-0.e+000", "-0.e+000", F64(-0.0)},
      {"float smallest subnormal", Col(62, 8), Le(1, 8), "4.9406564584124654e-324", "4.9406564584124654e-324", Le(1, 8)},
      {"float NaN", Col(62, 8), "\xF8\x7F", "NaN", "NULL", F64(__builtin_nan(""))},
  };
  for (const auto& c : cases) CheckForms(c);
}

// Dates and times of day are little-endian and lose zeros at the high end, so time(3) 45.007 is CF
// AF 00, or 45007 milliseconds, widened to four plain bytes. smalldatetime instead fills its field
// from the end, and datetime is one biased big-endian number that splits into days and ticks.
TEST(CompressedValuesTest, DatesAndTimes) {
  const uint32_t d2020 = 737424;  // days from 0001-01-01 to 2020-01-01
  // The datetimeoffset cases store UTC and print local time: 3600 seconds on 2020-01-01 with
  // offset -330 is 01:00 less 5:30, hence 19:30 on the day before. For datetime before 1900, 7F 00
  // 62 E0 80 less the five-byte bias has -1 in the upper half and 0x0062E080 = 6480000 ticks in
  // the lower. At 300 ticks a second that is 06:00 on 1899-12-31, so the ticks still count forward
  // from midnight when the days are negative.
  const Case cases[] = {
      {"date 2020-01-01", Col(40, 3), "\x90\x40\x0B", "01/01/2020", "'2020-01-01'", Le(d2020, 3)},
      {"date day 5", Col(40, 3), "\x05", "01/06/0001", "'0001-01-06'", Le(5, 3)},
      {"date 9999-12-31", Col(40, 3), CDate(3652058), "12/31/9999", "'9999-12-31'", Le(3652058, 3)},
      {"time(7) 10:00:00.1234567", Col(41, 5, 7), "\x87\xE6\xBE\xD1\x53", " 10:00:00.1234567", "' 10:00:00.1234567'",
       "\x87\xE6\xBE\xD1\x53"},
      {"time(7) last tick", Col(41, 5, 7), "\xFF\xBF\x69\x2A\xC9", " 23:59:59.9999999", "' 23:59:59.9999999'",
       "\xFF\xBF\x69\x2A\xC9"},
      {"time(3) 00:00:45.007", Col(41, 4, 3), std::string("\xCF\xAF\x00", 3), " 00:00:45.007", "' 00:00:45.007'",
       std::string("\xCF\xAF\x00\x00", 4)},
      {"time(0) 01:00:00", Col(41, 3, 0), "\x10\x0E", " 01:00:00.0", "' 01:00:00.0'", std::string("\x10\x0E\x00", 3)},
      {"datetime2(2) 0001-01-02 00:00:45", Col(42, 6, 2), CDateTime2(0x1194, 1), "01/02/0001 00:00:45.00",
       "'0001-01-02 00:00:45.00'", std::string("\x94\x11\x00\x01\x00\x00", 6)},
      {"datetime2(7) midnight 2020", Col(42, 8, 7), CDateTime2(0, d2020), "01/01/2020", "'2020-01-01'",
       Le(0, 5) + Le(d2020, 3)},
      {"datetimeoffset(7) +60", Col(43, 10, 7), CDateTimeOffset(36000000000ull, d2020, 60),
       "01/01/2020 02:00:00.0000000 +1:0", "'2020-01-01 02:00:00.0000000 +01:00'",
       Le(36000000000ull, 5) + Le(d2020, 3) + Le(60, 2)},
      {"datetimeoffset(0) -330", Col(43, 8, 0), CDateTimeOffset(3600, d2020, -330), "12/31/2019 19:30:00.0 -5:30",
       "'2019-12-31 19:30:00 -05:30'", Le(3600, 3) + Le(d2020, 3) + Le(uint16_t(-330), 2)},
      {"smalldatetime 09:05", Col(58, 4), "\x21\x02\xAC\x8E", "01/01/2000 09:05:00 AM", "'2000-01-01T09:05:00'",
       "\x21\x02\xAC\x8E"},
      {"smalldatetime 13:05", Col(58, 4), "\x11\x03\xAC\x8E", "01/01/2000 1:05:00 PM", "'2000-01-01T13:05:00'",
       "\x11\x03\xAC\x8E"},
      {"smalldatetime 12:30", Col(58, 4), "\xEE\x02\xAC\x8E", "01/01/2000 12:30:00 PM", "'2000-01-01T12:30:00'",
       "\xEE\x02\xAC\x8E"},
      {"smalldatetime midnight, two bytes are the days", Col(58, 4), "\xAC\x8E", "01/01/2000 12:00:00 AM",
       "'2000-01-01T00:00:00'", std::string("\x00\x00\xAC\x8E", 4)},
      {"datetime noon", Col(61, 8), std::string("\x80\x8E\xAC\x00\xC5\xC1\x00", 7), "01/01/2000 12:00:00.000 PM",
       "'2000-01-01T12:00:00.000'", ""},
      {"datetime 150 ticks are .500", Col(61, 8), std::string("\x80\x8E\xAC\x00\xD7\xA4\x1A", 7),
       "01/01/2000 01:05:07.500 PM", "'2000-01-01T13:05:07.500'", ""},
      {"datetime before 1900", Col(61, 8), std::string("\x7F\x00\x62\xE0\x80", 5), "12/31/1899 06:00:00.000 AM",
       "'1899-12-31T06:00:00.000'", ""},
      {"datetime 1753", Col(61, 8), std::string("\x7F\x2E\x46\x00\x00\x00\x00", 7), "01/01/1753 12:00:00.000 AM",
       "'1753-01-01T00:00:00.000'", ""},
      {"datetime last", Col(61, 8), "\xAD\x24\x7F\x01\x8B\x81\xFF", "12/31/9999 11:59:59.997 PM",
       "'9999-12-31T23:59:59.997'", ""},
      {"datetime zero in one byte", Col(61, 8), "\x80", "01/01/1900 12:00:00.000 AM", "'1900-01-01T00:00:00.000'",
       Le(0, 8)},
      {"datetime 1 tick", Col(61, 8), "\x81", "01/01/1900 12:00:00.003 AM", "'1900-01-01T00:00:00.003'", Le(1, 8)},
      {"datetime from days and ticks", Col(61, 8), CDateTime(36524, 3 * 300 * 3600 + 299),
       "01/01/2000 03:00:00.997 AM", "'2000-01-01T03:00:00.997'", Le(3 * 300 * 3600 + 299, 4) + Le(36524, 4)},
  };
  for (const auto& c : cases) CheckForms(c);
}

// The first pair of texts in a case is for the stored form, the second for the page form. Money
// shows the difference: its stored entry prints 0, while no bytes in a page reach Unbias, which
// returns 0, and print .0000 like any other money zero. The datetime grid text differs too,
// 00:00:00.000 AM against 12:00:00.000 AM. The pairs must not be merged into one.
TEST(CompressedValuesTest, EmptyEntries) {
  // The stored form's empty entry takes the empty value's texts; the page form's empty
  // entry with an empty anchor is a value of no bytes.
  const fixture::EmptyEntryCase cases[] = {
      {Col(48, 1), "0", "0", "0", "0"},
      {Col(56, 4), "0", "0", "0", "0"},
      {Col(127, 8), "0", "0", "0", "0"},
      {Col(60, 8), "0", "0", ".0000", ".0000"},
      {Col(122, 4), "0", "0", ".0000", ".0000"},
      {Col(104, 1), "0", "0", "0", "0"},
      {Col(106, 9), "0", "0", "0", "0"},
      {Col(59, 4), "0", "0", "0", "0"},
      {Col(62, 8), "0", "0", "0", "0"},
      {Col(61, 8), "01/01/1900 00:00:00.000 AM", "'1900-01-01T00:00:00.000'", "01/01/1900 12:00:00.000 AM",
       "'1900-01-01T00:00:00.000'"},
      {Col(58, 4), "01/01/1900 12:00:00 AM", "'1900-01-01T00:00:00'", "01/01/1900 12:00:00 AM",
       "'1900-01-01T00:00:00'"},
      {Col(40, 3), "01/01/0001", "'0001-01-01'", "01/01/0001", "'0001-01-01'"},
      {Col(41, 5, 7), "", "''", "", "''"},
      {Col(42, 8, 7), "01/01/0001", "'0001-01-01'", "01/01/0001", "'0001-01-01'"},
      {Col(43, 10, 7), "01/01/0001 00:00:00.0000 +0:0", "'0001-01-01 00:00:00.0000000 +00:00'",
       "01/01/0001 00:00:00.0000 +0:0", "'0001-01-01 00:00:00.0000000 +00:00'"},
  };
  for (const auto& c : cases) fixture::ExpectEmptyEntry(c);
}

// ToPlainValue ignores the bytes of a bit and looks only at bitOne, which comes from the
// descriptor code.
TEST(CompressedValuesTest, BitFromTheDescriptorAndNull) {
  StructColumn bit = Col(104, 1);
  CompressedPageContent s;
  // Matches the bit row of kCases, where anchored is false: pages hold no anchor for this type.
  s.anchored = {false};
  // The third row holds the byte 01 and still reads as 0, because only the BitOne descriptor code
  // means 1. NULL has to stay distinct from the empty value in the second row.
  s.rows = {{CCell::BitOne()}, {CCell::Value("")}, {CCell::Value("\x01")}, {CCell::Null()}};
  // 0x00 is the stored form and 0x84 a page form. Both must give the same texts for the same rows.
  for (uint8_t flag : {0x00, 0x84}) {
    s.flagByte = flag;
    Decoded d = DecodeColumn(bit, EncodeCompressedPage(s));
    EXPECT_EQ(d.grid, (std::vector<std::string>{"1", "0", "0", "NULL"})) << int(flag);
    EXPECT_EQ(d.sql, (std::vector<std::string>{"1", "0", "0", "NULL"})) << int(flag);
  }
}

// Builds the records byte by byte, so the prefix counts and symbols are fixed here and not chosen
// by the page encoder.
TEST(CompressedValuesTest, PageFormAssemblesFromTheAnchor) {
  // An int whose anchor is 80 01 23 and whose value is the prefix count 2 and 45.
  std::string info = fixture::CompressionInfoBytes(2, {CCell::Value("\x80\x01\x23")}, {});
  EncodedPage ep{0x80, info, {fixture::CompressedRecordBytes({CCell::Value(std::string("\x02\x45", 2))})}};
  Decoded d = DecodeColumn(Col(56, 4), ep);
  // The prefix 80 01 and the suffix 45 join to 80 01 45, and 0x800145 - 0x800000 = 0x145 = 325.
  // The anchor's third byte, 23, is not used.
  EXPECT_EQ(d.grid, (std::vector<std::string>{"325"}));
  // A date whose anchor supplies the low bytes: 90 40 0B with prefix 2 and 0C.
  info = fixture::CompressionInfoBytes(2, {CCell::Value("\x90\x40\x0B")}, {});
  ep = {0x80, info, {fixture::CompressedRecordBytes({CCell::Value(std::string("\x02\x0C", 2))})}};
  // The joined bytes 90 40 0C are 0x0C4090 = 802960 days, which is 65536 days after 2020-01-01. In
  // a little-endian date the shared prefix is the low end of the number, whereas in the int above
  // it is the high end.
  EXPECT_EQ(DecodeColumn(Col(40, 3), ep).grid, (std::vector<std::string>{"06/07/2199"}));
  // A time(4) dictionary entry used without an anchor.
  info = fixture::CompressionInfoBytes(6, {CCell::Null()}, {"\x10\x27"});
  ep = {0x80, info, {fixture::CompressedRecordBytes({CCell::Symbol(0)})}};
  // 10 27 is 0x2710 = 10000, and at scale 4 that is one second. With a null anchor the dictionary
  // entry is the whole value, with no prefix count to strip.
  EXPECT_EQ(DecodeColumn(Col(41, 3, 4), ep).grid, (std::vector<std::string>{" 00:00:01.0000"}));
  // smalldatetime: a short assembled value sits in the field as the row's bytes do.
  info = fixture::CompressionInfoBytes(6, {CCell::Null()}, {"\xAC\x8E"});
  ep = {0x80, info, {fixture::CompressedRecordBytes({CCell::Symbol(0)})}};
  // AC 8E goes to the last two bytes of the field, the days, and leaves the minutes zero. Aligned
  // to the front it would be read as minutes with a day count of 0.
  EXPECT_EQ(DecodeColumn(Col(58, 4), ep).grid, (std::vector<std::string>{"01/01/2000 12:00:00 AM"}));
  // A two-byte prefix count of 261 takes two bytes of the value's length.
  std::string anchor(300, 'a');
  anchor[0] = char(0xC4);  // a vardecimal of many digits
  info = fixture::CompressionInfoBytes(2, {CCell::Value(anchor)}, {});
  // The high bit of 81 marks a two-byte count, and the remaining bits with 05 give 0x0105 = 261.
  // The anchor is 300 bytes long so that this prefix fits inside it. The escape \x05 ends before
  // zz only because z is not a hex digit.
  ep = {0x80, info, {fixture::CompressedRecordBytes({CCell::Long(std::string("\x81\x05zz", 4))})}};
  std::string assembled = anchor.substr(0, 261) + "zz";
  Decoded dec = DecodeColumn(Col(106, 17), ep);
  // The expected text comes from VarDecimalToString on the 263 joined bytes, so this checks how
  // the prefix and suffix are assembled, not how the decimal is written.
  EXPECT_EQ(dec.grid, (std::vector<std::string>{VarDecimalToString(ByteView(assembled))}));
}

}  // namespace
}  // namespace mq
