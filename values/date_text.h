// Texts of dates and times. The grid writes dates month first ("05/10/2020"); the
// INSERT literals use the ISO forms that SQL Server reads the same whatever the
// session's DATEFORMAT or language ("2020-05-10T13:45:30.500", "20200510").
#pragma once

#include <cstdint>
#include <string>

namespace mq {

struct CivilDate {
  int64_t year = 1;
  int month = 1;
  int day = 1;
};

// The date dayCount days after (backward: before) the base date: 0001-01-01 for the
// type ids date, datetime2 and datetimeoffset (40, 42, 43), 1900-01-01 for any other.
CivilDate DateFromDayCount(uint32_t dayCount, bool backward, uint8_t typeId);
CivilDate NextDay(CivilDate d);
CivilDate PreviousDay(CivilDate d);

// "%02d/%02d/%04d" month, day, year.
std::string FormatDate(uint32_t dayCount, bool backward, uint8_t typeId);
std::string MonthFirstText(const CivilDate& d);
// "yyyy-mm-dd" and "yyyymmdd".
std::string IsoDateText(const CivilDate& d);
std::string CompactDateText(const CivilDate& d);

// Which of the two texts a caller needs (the bits match ValueOutput).
enum DateTextParts : unsigned { kDateGrid = 1, kDateLiteral = 2, kDateBoth = 3 };

// Appends v in decimal with at least `width` digits (zero-padded).
void AppendPadded(std::string& out, uint64_t v, int width);

// A datetime value: ticks of 1/300 second since midnight, signed days since 1900-01-01.
struct DateTimeTexts {
  std::string grid;     // "03/05/2020 01:05:07.003 PM"
  std::string literal;  // "2020-03-05T13:05:07.003" (no quotes)
};
DateTimeTexts FormatDateTime(uint32_t ticks, int32_t days, unsigned parts = kDateBoth);
// Whether a datetime's day count lies within the type's dates, 1753-01-01 .. 9999-12-31.
constexpr bool DateTimeDaysInRange(int32_t days) { return days >= -53690 && days <= 2958463; }
// Milliseconds of a 1/300-second remainder as SQL Server rounds them: 1 -> 3, 2 -> 7, 299 -> 997.
int DateTimeMilliseconds(uint32_t remainderTicks);
// A smalldatetime value: minutes since midnight, unsigned days since 1900-01-01.
// twoDigitPmHour: afternoon hours as "01" .. "11" instead of "1" .. "11".
DateTimeTexts FormatSmallDateTime(uint16_t minutes, uint16_t days, unsigned parts = kDateBoth,
                                  bool twoDigitPmHour = false);

// Clock text of a time of day in units of 10^-scale seconds: "hh:mm:ss.f..." (the
// fraction with exactly scale digits, "0" for scale 0); empty at midnight.
std::string ClockText(uint64_t ticks, uint8_t scale);

// datetime2: date from 0001-01-01 and time ticks.
DateTimeTexts FormatDateTime2(uint32_t days, uint64_t ticks, uint8_t scale, unsigned parts = kDateBoth);

// datetimeoffset: UTC day count, UTC ticks, offset in minutes and scale; the grid is
// the local date and time followed by " +5:30" / " -5:0", the literal
// "yyyy-mm-dd hh:mm:ss.fffffff +05:30".
DateTimeTexts FormatDateTimeValue(uint32_t days, uint64_t ticks, uint16_t offset, uint8_t scale,
                                  unsigned parts = kDateBoth);

// 10^scale for scale 0..7 (scale above 7 counts as 7).
uint64_t ScalePower(uint8_t scale);

}  // namespace mq
