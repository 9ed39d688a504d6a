/*
 * Checks the date and time texts against fixed expected strings, mostly through tables of raw
 * stored values. Each table mixes ordinary values with the edges of its type: base dates, leap
 * days, midnight, noon and offsets that move the date. Some rows hold damaged values, which must
 * still give a text. The datetimeoffset tests build their UTC ticks with a small helper that
 * relies on ScalePower from the code under test.
 */
#include "values/date_text.h"

#include <gtest/gtest.h>

namespace mq {
namespace {

// 1900 is not a leap year, so day 58 is 02/28 and day 59 is already 03/01, while 2000 does have a
// 02/29. The same date is reached from both bases: 0 for type 61 and 693595 for type 43 are
// 01/01/1900.
TEST(DateTextTest, DayCounts) {
  struct Case {
    uint8_t type;
    uint32_t days;
    bool backward;
    const char* text;
  } cases[] = {
      {61, 0, false, "01/01/1900"},      {61, 58, false, "02/28/1900"},     {61, 59, false, "03/01/1900"},
      {61, 36585, false, "03/02/2000"},  {61, 2958463, false, "12/31/9999"}, {61, 1, true, "12/31/1899"},
      {61, 1460, true, "01/02/1896"},    {61, 53690, true, "01/01/1753"},   {40, 0, false, "01/01/0001"},
      {40, 730178, false, "02/29/2000"}, {43, 693595, false, "01/01/1900"}, {42, 3652058, false, "12/31/9999"},
      {58, 0, false, "01/01/1900"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDate(c.days, c.backward, c.type), c.text) << c.days;
  // Damage: a day count far beyond 9999 still gives a date, with a wider year.
  EXPECT_EQ(FormatDate(0xFFFFFF, false, 40).size(), 11u);
}

// Covers the three possible remainders of the division. For 2 ticks, 21 / 3 = 7; for 150, 1501 / 3
// truncates to 500.
TEST(DateTextTest, DateTimeMillisecondsRoundAsSqlServer) {
  struct Case {
    uint32_t ticks;
    int ms;
  } cases[] = {{0, 0}, {1, 3}, {2, 7}, {3, 10}, {150, 500}, {299, 997}, {298, 993}, {100, 333}, {200, 667}};
  for (const auto& c : cases) EXPECT_EQ(DateTimeMilliseconds(c.ticks), c.ms) << c.ticks;
}

// The row for day -1 shows that only the date counts backward: its clock still runs forward from
// midnight, so the last tick of the day is 11:59:59.997 PM on 12/31/1899.
TEST(DateTextTest, DateTimeTexts) {
  // One hour is 1080000 ticks of 1/300 second.
  const uint32_t hour = 300 * 3600;
  struct Case {
    uint32_t ticks;
    int32_t days;
    const char* grid;
    const char* literal;
  } cases[] = {
      {0, 0, "01/01/1900 12:00:00.000 AM", "1900-01-01T00:00:00.000"},
      {12 * hour, 0, "01/01/1900 12:00:00.000 PM", "1900-01-01T12:00:00.000"},
      {13 * hour + 5 * 60 * 300 + 7 * 300 + 1, 43893, "03/05/2020 01:05:07.003 PM", "2020-03-05T13:05:07.003"},
      {hour + 299, 43893, "03/05/2020 01:00:00.997 AM", "2020-03-05T01:00:00.997"},
      {24 * hour - 1, -1, "12/31/1899 11:59:59.997 PM", "1899-12-31T23:59:59.997"},
      {0, -53690, "01/01/1753 12:00:00.000 AM", "1753-01-01T00:00:00.000"},
      // Damage: a time beyond the day has no clock in the literal, which stays a valid date.
      {30 * hour, 0, "01/01/1900", "19000101"},
  };
  for (const auto& c : cases) {
    DateTimeTexts t = FormatDateTime(c.ticks, c.days);
    EXPECT_EQ(t.grid, c.grid);
    EXPECT_EQ(t.literal, c.literal);
  }
}

// Uses the default for afternoon hours, so 13:07 appears as "1:07" while 01:05 keeps its zero. The
// last row is the largest day count that 16 bits hold.
TEST(DateTextTest, SmallDateTimeTexts) {
  struct Case {
    uint16_t minutes, days;
    const char* grid;
    const char* literal;
  } cases[] = {
      {0, 0, "01/01/1900 12:00:00 AM", "1900-01-01T00:00:00"},
      {720, 0, "01/01/1900 12:00:00 PM", "1900-01-01T12:00:00"},
      {750, 0, "01/01/1900 12:30:00 PM", "1900-01-01T12:30:00"},
      {65, 43893, "03/05/2020 01:05:00 AM", "2020-03-05T01:05:00"},
      {13 * 60 + 7, 43893, "03/05/2020 1:07:00 PM", "2020-03-05T13:07:00"},
      {1439, 65535, "06/06/2079 11:59:00 PM", "2079-06-06T23:59:00"},
  };
  for (const auto& c : cases) {
    DateTimeTexts t = FormatSmallDateTime(c.minutes, c.days);
    EXPECT_EQ(t.grid, c.grid);
    EXPECT_EQ(t.literal, c.literal);
  }
}

// 495301234567 ticks at scale 7 are 49530 whole seconds, 13:45:30, and a fraction of 1234567.
// Small fractions must keep their leading zeros, and scale 0 must still show ".0".
TEST(DateTextTest, ClockTexts) {
  EXPECT_EQ(ClockText(0, 7), "");
  EXPECT_EQ(ClockText(1, 3), "00:00:00.001");
  EXPECT_EQ(ClockText((10 * 3600 + 30 * 60), 0), "10:30:00.0");
  EXPECT_EQ(ClockText(5, 3), "00:00:00.005");
  EXPECT_EQ(ClockText(495301234567ull, 7), "13:45:30.1234567");
}

// At scale 0 a tick is one second. A midnight value must give the date with no trailing space.
TEST(DateTextTest, DateTime2Texts) {
  DateTimeTexts t = FormatDateTime2(737554, 10 * 3600 + 30 * 60, 0);
  EXPECT_EQ(t.grid, "05/10/2020 10:30:00.0");
  EXPECT_EQ(t.literal, "2020-05-10 10:30:00.0");
  t = FormatDateTime2(737554, 0, 7);
  EXPECT_EQ(t.grid, "05/10/2020");
  EXPECT_EQ(t.literal, "2020-05-10");
}

// The fraction is counted in units of 10^-scale: 07:04:56 with 1234567 at scale 7 gives 25496 *
// 10^7 + 1234567.
uint64_t Ticks(int h, int m, int s, uint64_t frac, int scale) {
  uint64_t p = ScalePower(static_cast<uint8_t>(scale));
  return (uint64_t(h) * 3600 + m * 60 + s) * p + frac;
}

// Inputs are UTC and the expected texts local. The rows cross midnight both ways, including over a
// month end and a year end, and one lands exactly on local midnight without changing the date. The
// last row takes 00:10 back by 30 minutes to 23:40 on the day before 0001-01-01, which is written
// with year 0000.
TEST(DateTextTest, DateTimeOffsetTexts) {
  const uint32_t may10 = 737554, may1 = 737545, dec31 = 737789;
  struct Case {
    uint32_t days;
    uint64_t ticks;
    int offset;
    int scale;
    const char* grid;
    const char* literal;
  } cases[] = {
      {may10, Ticks(7, 4, 56, 1234567, 7), 330, 7, "05/10/2020 12:34:56.1234567 +5:30",
       "2020-05-10 12:34:56.1234567 +05:30"},
      {may10, Ticks(6, 0, 0, 0, 7), -300, 7, "05/10/2020 01:00:00.0000000 -5:0", "2020-05-10 01:00:00.0000000 -05:00"},
      {may10, Ticks(3, 0, 0, 0, 7), -300, 7, "05/09/2020 22:00:00.0000000 -5:0", "2020-05-09 22:00:00.0000000 -05:00"},
      {may1, Ticks(3, 0, 0, 0, 3), -300, 3, "04/30/2020 22:00:00.000 -5:0", "2020-04-30 22:00:00.000 -05:00"},
      {may10, Ticks(5, 0, 0, 0, 7), -300, 7, "05/10/2020 00:00:00.0000000 -5:0", "2020-05-10 00:00:00.0000000 -05:00"},
      {dec31, Ticks(21, 0, 0, 0, 2), 300, 2, "01/01/2021 02:00:00.00 +5:0", "2021-01-01 02:00:00.00 +05:00"},
      {may10, 0, 0, 7, "05/10/2020 00:00:00.0000 +0:0", "2020-05-10 00:00:00.0000000 +00:00"},
      {may10, Ticks(12, 30, 15, 0, 0), 0, 0, "05/10/2020 12:30:15.0 +0:0", "2020-05-10 12:30:15 +00:00"},
      {may10, Ticks(12, 30, 15, 5, 3), 60, 3, "05/10/2020 13:30:15.005 +1:0", "2020-05-10 13:30:15.005 +01:00"},
      {0, Ticks(0, 10, 0, 0, 0), -30, 0, "12/31/0000 23:40:00.0 -0:30", "0000-12-31 23:40:00 -00:30"},
  };
  for (const auto& c : cases) {
    // The cast stores a negative offset as its 16-bit pattern, -300 as 65236, which the formatter
    // reads back as signed.
    DateTimeTexts t = FormatDateTimeValue(c.days, c.ticks, static_cast<uint16_t>(c.offset), static_cast<uint8_t>(c.scale));
    EXPECT_EQ(t.grid, c.grid);
    EXPECT_EQ(t.literal, c.literal);
  }
}

TEST(DateTextTest, LeapDaysAroundOffsets) {
  // Feb 28 of a leap year carried past midnight gives Feb 29, of another year Mar 1.
  EXPECT_EQ(FormatDateTimeValue(730177, Ticks(23, 0, 0, 0, 0), 120, 0).grid.substr(0, 10), "02/29/2000");
  // 693653 is 693595 + 58, that is 1900-02-28. 23:00 plus 120 minutes is hour 25, so the date
  // moves on by one. Only the first ten characters, the date, are compared.
  EXPECT_EQ(FormatDateTimeValue(693653, Ticks(23, 0, 0, 0, 0), 120, 0).grid.substr(0, 10), "03/01/1900");
  // Jan 1 taken back before midnight gives Dec 31 of the year before.
  EXPECT_EQ(FormatDateTimeValue(737424, Ticks(1, 0, 0, 0, 0), static_cast<uint16_t>(-120), 0).grid.substr(0, 10),
            "12/31/2019");
}

}  // namespace
}  // namespace mq
