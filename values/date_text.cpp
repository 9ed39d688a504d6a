/*
 * Turns stored day counts and time ticks into a month-first grid text and a year-first literal
 * text. A day count is added to the serial day of the type's base date and converted back to a
 * calendar date, while the time part is split into hours, minutes and seconds by division. The
 * formatters then join date and clock, filling just the texts that the parts bits ask for and
 * leaving the other string empty. Out-of-range counts and times are not rejected; they still yield
 * some text.
 */
#include "values/date_text.h"

#include <cstdio>

namespace mq {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February count as months 10 and 11 of the year before, so a leap day is the last
  // day of its year. 2000-02-29 becomes y = 1999 and doy = (153 * 11 + 2) / 5 + 28 = 365.
  y -= m <= 2;
  // Division truncates toward zero; subtracting 399 first makes it round down, which keeps yoe
  // within 0..399 for negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365, so the last day of a leap year does not spill
  // into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilDate c;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Undoes the March-based year: January and February belong to the following calendar year.
  c.year = yoe + era * 400 + (c.month <= 2);
  return c;
}

bool FromBaseZero(uint8_t typeId) { return typeId == 40 || typeId == 42 || typeId == 43; }

std::string FractionText(uint64_t fraction, uint8_t scale) {
  if (scale == 0) return "0";
  std::string s;
  AppendPadded(s, fraction, scale);
  return s;
}

std::string Clock(uint64_t h, uint64_t min, uint64_t sec) {
  std::string s;
  s.reserve(20);
  AppendPadded(s, h, 2);
  s.push_back(':');
  AppendPadded(s, min, 2);
  s.push_back(':');
  AppendPadded(s, sec, 2);
  return s;
}

}  // namespace

// Digits come out lowest first and are copied back in reverse. The loop body runs once even for 0,
// so 0 with width 2 gives "00"; a value longer than width is not cut.
void AppendPadded(std::string& out, uint64_t v, int width) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < 24);
  for (int i = n; i < width; ++i) out.push_back('0');
  while (n > 0) out.push_back(buf[--n]);
}

uint64_t ScalePower(uint8_t scale) {
  uint64_t p = 1;
  for (int i = 0; i < scale && i < 7; ++i) p *= 10;
  return p;
}

CivilDate DateFromDayCount(uint32_t dayCount, bool backward, uint8_t typeId) {
  int64_t base = FromBaseZero(typeId) ? DaysFromCivil(1, 1, 1) : DaysFromCivil(1900, 1, 1);
  return CivilFromDays(base + (backward ? -int64_t(dayCount) : int64_t(dayCount)));
}

CivilDate NextDay(CivilDate d) { return CivilFromDays(DaysFromCivil(d.year, d.month, d.day) + 1); }
CivilDate PreviousDay(CivilDate d) { return CivilFromDays(DaysFromCivil(d.year, d.month, d.day) - 1); }

namespace {

// Years before 1 (damage only) are written with their sign.
void AppendYear(std::string& out, int64_t year) {
  if (year < 0) {
    out.push_back('-');
    AppendPadded(out, static_cast<uint64_t>(-year), 3);
  } else {
    AppendPadded(out, static_cast<uint64_t>(year), 4);
  }
}

std::string DateText(const CivilDate& d, bool monthFirst, const char* sep) {
  std::string s;
  s.reserve(24);
  if (monthFirst) {
    AppendPadded(s, d.month, 2);
    s += sep;
    AppendPadded(s, d.day, 2);
    s += sep;
    AppendYear(s, d.year);
  } else {
    AppendYear(s, d.year);
    s += sep;
    AppendPadded(s, d.month, 2);
    s += sep;
    AppendPadded(s, d.day, 2);
  }
  return s;
}

}  // namespace

std::string MonthFirstText(const CivilDate& d) { return DateText(d, true, "/"); }
std::string IsoDateText(const CivilDate& d) { return DateText(d, false, "-"); }
std::string CompactDateText(const CivilDate& d) { return DateText(d, false, ""); }

std::string FormatDate(uint32_t dayCount, bool backward, uint8_t typeId) {
  return MonthFirstText(DateFromDayCount(dayCount, backward, typeId));
}

// The largest remainder below a second, 299, gives 2991 / 3 = 997, so rounding does not reach 1000
// and callers need no carry into the seconds.
int DateTimeMilliseconds(uint32_t remainderTicks) {
  // ticks x 10/3, rounded; the fraction is always a third, so +1 before the division rounds.
  return static_cast<int>((uint64_t(remainderTicks) * 10 + 1) / 3);
}

DateTimeTexts FormatDateTime(uint32_t ticks, int32_t days, unsigned parts) {
  bool backward = days < 0;
  // Negating as unsigned stays defined for the smallest int32_t. A non-negative count loses bits
  // 24 to 27; the type's own maximum, 2958463, lies below them.
  uint32_t count = backward ? 0u - static_cast<uint32_t>(days) : static_cast<uint32_t>(days) & 0xF0FFFFFFu;
  CivilDate date = DateFromDayCount(count, backward, 61);
  DateTimeTexts t;
  uint32_t s = ticks / 300;
  int ms = DateTimeMilliseconds(ticks % 300);
  // The hour wraps at 60 rather than 24, so a time of 30 hours is still seen as 30 below and its
  // clock is left out of the grid.
  uint32_t sec = s % 60, min = (s / 60) % 60, h = (s / 3600) % 60;
  if (parts & kDateGrid) {
    t.grid = MonthFirstText(date);
    if (h <= 24) {
      uint32_t shown = h == 0 ? 12 : (h <= 12 ? h : h - 12);
      t.grid.push_back(' ');
      t.grid += Clock(shown, min, sec);
      t.grid.push_back('.');
      AppendPadded(t.grid, static_cast<uint64_t>(ms), 3);
      t.grid += h < 12 ? " AM" : " PM";
    }
  }
  if (parts & kDateLiteral) {
    // Tests the full second count, not the wrapped hour. From 86400 seconds on the literal is the
    // bare compact date, since an hour of 24 or more would not be a valid time.
    if (s < 86400) {
      t.literal = IsoDateText(date);
      t.literal.push_back('T');
      t.literal += Clock(s / 3600, min, sec);
      t.literal.push_back('.');
      AppendPadded(t.literal, static_cast<uint64_t>(ms), 3);
    } else {
      t.literal = CompactDateText(date);
    }
  }
  return t;
}

DateTimeTexts FormatSmallDateTime(uint16_t minutes, uint16_t days, unsigned parts, bool twoDigitPmHour) {
  CivilDate date = DateFromDayCount(days, false, 58);
  DateTimeTexts t;
  unsigned h = (minutes / 60) % 60, mi = minutes % 60;
  if (parts & kDateGrid) {
    t.grid = MonthFirstText(date);
    t.grid.push_back(' ');
    // Midnight and noon both show as 12. Morning hours have two digits, afternoon hours one unless
    // the flag is set: 787 minutes is 13:07 and gives "1:07:00 PM".
    if (h == 0 || h == 12) t.grid += "12";
    else if (h < 12) AppendPadded(t.grid, h, 2);
    else AppendPadded(t.grid, h - 12, twoDigitPmHour ? 2 : 1);
    t.grid.push_back(':');
    AppendPadded(t.grid, mi, 2);
    t.grid += h < 12 ? ":00 AM" : ":00 PM";
  }
  if (parts & kDateLiteral) {
    if (minutes < 1440) {
      t.literal = IsoDateText(date);
      t.literal.push_back('T');
      t.literal += Clock(minutes / 60, mi, 0);
    } else {
      t.literal = CompactDateText(date);
    }
  }
  return t;
}

std::string ClockText(uint64_t ticks, uint8_t scale) {
  if (scale > 7) scale = 7;
  uint64_t p = ScalePower(scale);
  uint64_t f = ticks % p, s = ticks / p;
  uint64_t sec = s % 60, min = (s / 60) % 60, h = (s / 3600) % 60;
  // An empty result tells FormatDateTime2 to write the date alone. The fraction must be zero too:
  // one tick after midnight still gives a clock.
  if (f == 0 && sec == 0 && min == 0 && h == 0) return "";
  return Clock(h, min, sec) + "." + FractionText(f, scale);
}

DateTimeTexts FormatDateTime2(uint32_t days, uint64_t ticks, uint8_t scale, unsigned parts) {
  CivilDate date = DateFromDayCount(days, false, 42);
  std::string clock = ClockText(ticks, scale);
  DateTimeTexts t;
  if (parts & kDateGrid) t.grid = MonthFirstText(date) + (clock.empty() ? "" : " " + clock);
  if (parts & kDateLiteral) t.literal = IsoDateText(date) + (clock.empty() ? "" : " " + clock);
  return t;
}

DateTimeTexts FormatDateTimeValue(uint32_t days, uint64_t ticks, uint16_t offset, uint8_t scale, unsigned parts) {
  if (scale > 7) scale = 7;
  // The top bit marks a count that runs backward from 0001-01-01; unsigned negation then gives its
  // size.
  uint32_t count = (days & 0x80000000u) ? 0u - days : days & 0xF0FFFFFFu;
  CivilDate date = DateFromDayCount(count, (days & 0x80000000u) != 0, 43);
  uint64_t p = ScalePower(scale);
  uint64_t fraction = ticks % p, seconds = ticks / p;
  uint64_t utcMinutes = seconds / 60, second = seconds % 60;
  int16_t signedOffset = static_cast<int16_t>(offset);
  // Only -840..-1, up to 14 hours west, is read as negative. Other bit patterns are taken as
  // unsigned minutes.
  bool negative = signedOffset >= -840 && signedOffset <= -1;
  uint64_t mag = negative ? static_cast<uint64_t>(-signedOffset) : offset;
  uint64_t local;
  if (!negative) {
    local = utcMinutes + mag;
  } else if (utcMinutes >= mag) {
    local = utcMinutes - mag;
  } else {
    // Borrows one day. 03:00 UTC at -300 is 180 + 1440 - 300 = 1320 minutes, 22:00 on the previous
    // date. As mag is at most 840 here, the result cannot go below zero.
    local = utcMinutes + 1440 - mag;
    date = PreviousDay(date);
  }
  uint64_t hour = local / 60, minute = local % 60;
  // Carries one day at most: 21:00 UTC at +300 is 1560 minutes, hour 26, so 02:00 on the next
  // date.
  if (hour >= 24) {
    date = NextDay(date);
    hour -= 24;
  }
  std::string frac = FractionText(fraction, scale);
  char off[32];
  std::snprintf(off, sizeof off, " %c%llu:%llu", negative ? '-' : '+', static_cast<unsigned long long>(mag / 60),
                static_cast<unsigned long long>(mag % 60));
  DateTimeTexts t;
  std::string clock = Clock(hour, minute, second);
  if (!(parts & kDateGrid)) {
  } else if (offset == 0 && ticks == 0) {
    // With zero ticks and zero offset the grid has four fraction digits whatever the scale; the
    // literal still follows the scale.
    t.grid = MonthFirstText(date) + " 00:00:00.0000" + off;
  } else {
    t.grid = MonthFirstText(date) + " " + clock + "." + frac + off;
  }
  char isoOff[32];
  std::snprintf(isoOff, sizeof isoOff, " %c%02llu:%02llu", negative ? '-' : '+', static_cast<unsigned long long>(mag / 60),
                static_cast<unsigned long long>(mag % 60));
  // Scale 0 drops the fraction from the literal, whereas the grid shows ".0". The literal's offset
  // is padded to two digits per part, unlike the grid's.
  if (parts & kDateLiteral) t.literal = IsoDateText(date) + " " + clock + (scale > 0 ? "." + frac : std::string()) + isoOff;
  return t;
}

}  // namespace mq
