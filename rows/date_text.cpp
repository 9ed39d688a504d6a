/*
 * Turns stored day counts and clock ticks into display text. Day counts go through
 * DateFromDayCount, which picks the base date by type id and relies on the two civil-calendar
 * helpers. The date-and-time formatters return two texts, a month-first grid form and a year-first
 * literal form, and split the ticks into clock fields themselves or through ClockText. Times
 * beyond one day still give text, in some formatters with the clock left out.
 */
#include "rows/date_text.h"

#include <cstdio>

namespace mq {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to get the floor: year -1
  // gives era -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0: March 1 gives 0 and April 1 gives 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. The last constant makes 1970-01-01 come out as 0.
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters on the final day of an
  // era: 146096 gives 145999 / 365 = 399, where 400 would be outside the era.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilDate c;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February get back the year that the March-based count took from them.
  c.year = yoe + era * 400 + (c.month <= 2);
  return c;
}

bool FromBaseZero(uint8_t typeId) { return typeId == 40 || typeId == 42 || typeId == 43; }

// The parameters are long long, so int fields such as month are widened on the call and each
// format must use lld.
std::string Printf(const char* fmt, long long a, long long b, long long c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

std::string FractionText(uint64_t fraction, uint8_t scale) {
  if (scale == 0) return "0";
  char buf[32];
  // Pads on the left, since the leading zeros carry the value: 5 at scale 3 is "005".
  std::snprintf(buf, sizeof buf, "%0*llu", static_cast<int>(scale), static_cast<unsigned long long>(fraction));
  return buf;
}

}  // namespace

uint64_t ScalePower(uint8_t scale) {
  uint64_t p = 1;
  // The power stops at 10^7, so callers clamp the scale as well before using it as a digit width.
  for (int i = 0; i < scale && i < 7; ++i) p *= 10;
  return p;
}

CivilDate DateFromDayCount(uint32_t dayCount, bool backward, uint8_t typeId) {
  int64_t base = FromBaseZero(typeId) ? DaysFromCivil(1, 1, 1) : DaysFromCivil(1900, 1, 1);
  // dayCount is a magnitude and is widened before negation, so its full range fits. One day
  // backward from the 1900 base gives 1899-12-31.
  return CivilFromDays(base + (backward ? -int64_t(dayCount) : int64_t(dayCount)));
}

// Going through the day number lets month ends, year ends and leap days roll over without special
// cases.
CivilDate NextDay(CivilDate d) { return CivilFromDays(DaysFromCivil(d.year, d.month, d.day) + 1); }
CivilDate PreviousDay(CivilDate d) { return CivilFromDays(DaysFromCivil(d.year, d.month, d.day) - 1); }

std::string MonthFirstText(const CivilDate& d) { return Printf("%02lld/%02lld/%04lld", d.month, d.day, d.year); }
std::string IsoDateText(const CivilDate& d) { return Printf("%04lld-%02lld-%02lld", d.year, d.month, d.day); }
std::string CompactDateText(const CivilDate& d) { return Printf("%04lld%02lld%02lld", d.year, d.month, d.day); }

std::string FormatDate(uint32_t dayCount, bool backward, uint8_t typeId) {
  return MonthFirstText(DateFromDayCount(dayCount, backward, typeId));
}

int DateTimeMilliseconds(uint32_t remainderTicks) {
  // ticks x 10/3, rounded; the fraction is always a third, so +1 before the division rounds.
  return static_cast<int>((uint64_t(remainderTicks) * 10 + 1) / 3);
}

DateTimeTexts FormatDateTime(uint32_t ticks, int32_t days) {
  bool backward = days < 0;
  // The negation is done unsigned because the smallest int32_t has no positive counterpart.
  uint32_t count = backward ? 0u - static_cast<uint32_t>(days) : static_cast<uint32_t>(days) & 0xF0FFFFFFu;
  CivilDate date = DateFromDayCount(count, backward, 61);
  DateTimeTexts t;
  t.grid = MonthFirstText(date);
  uint32_t s = ticks / 300;
  int ms = DateTimeMilliseconds(ticks % 300);
  // Hours wrap at 60 instead of 24, so a tick count past one day can give h above 24; grid then
  // holds the date alone.
  uint32_t sec = s % 60, min = (s / 60) % 60, h = (s / 3600) % 60;
  char buf[64];
  if (h <= 24) {
    const char* suffix = h < 12 ? " AM" : " PM";
    uint32_t shown = h == 0 ? 12 : (h <= 12 ? h : h - 12);
    std::snprintf(buf, sizeof buf, " %02u:%02u:%02u.%03d%s", shown, min, sec, ms, suffix);
    t.grid += buf;
  }
  // Uses the unwrapped seconds, so from 24:00:00 on the literal falls back to the compact date.
  if (s < 86400) {
    std::snprintf(buf, sizeof buf, "T%02u:%02u:%02u.%03d", s / 3600, min, sec, ms);
    t.literal = IsoDateText(date) + buf;
  } else {
    t.literal = CompactDateText(date);
  }
  return t;
}

DateTimeTexts FormatSmallDateTime(uint16_t minutes, uint16_t days) {
  CivilDate date = DateFromDayCount(days, false, 58);
  DateTimeTexts t;
  t.grid = MonthFirstText(date);
  unsigned h = (minutes / 60) % 60, mi = minutes % 60;
  char buf[64];
  // Hours are padded before noon but not after it: 545 minutes give " 09:05:00 AM", 825 give "
  // 1:45:00 PM".
  if (h == 0) std::snprintf(buf, sizeof buf, " 12:%02u:00 AM", mi);
  else if (h < 12) std::snprintf(buf, sizeof buf, " %02u:%02u:00 AM", h, mi);
  else if (h == 12) std::snprintf(buf, sizeof buf, " 12:%02u:00 PM", mi);
  else std::snprintf(buf, sizeof buf, " %u:%02u:00 PM", h - 12, mi);
  t.grid += buf;
  if (minutes < 1440) {
    std::snprintf(buf, sizeof buf, "T%02u:%02u:00", unsigned(minutes / 60), mi);
    t.literal = IsoDateText(date) + buf;
  } else {
    t.literal = CompactDateText(date);
  }
  return t;
}

std::string ClockText(uint64_t ticks, uint8_t scale) {
  // Keeps the fraction's width in step with the cap in ScalePower.
  if (scale > 7) scale = 7;
  uint64_t p = ScalePower(scale);
  // One tick is 10^-scale seconds: 3723004 at scale 3 is 01:02:03.004.
  uint64_t f = ticks % p, s = ticks / p;
  uint64_t sec = s % 60, min = (s / 60) % 60, h = (s / 3600) % 60;
  // Midnight gives an empty text, which FormatDateTime2 takes as a sign to write the date alone.
  if (f == 0 && sec == 0 && min == 0 && h == 0) return "";
  return Printf("%02lld:%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(min),
                static_cast<long long>(sec)) +
         "." + FractionText(f, scale);
}

DateTimeTexts FormatDateTime2(uint32_t days, uint64_t ticks, uint8_t scale) {
  CivilDate date = DateFromDayCount(days, false, 42);
  std::string clock = ClockText(ticks, scale);
  DateTimeTexts t;
  t.grid = MonthFirstText(date);
  t.literal = IsoDateText(date);
  if (!clock.empty()) {
    t.grid += " " + clock;
    t.literal += " " + clock;
  }
  return t;
}

DateTimeTexts FormatDateTimeValue(uint32_t days, uint64_t ticks, uint16_t offset, uint8_t scale) {
  if (scale > 7) scale = 7;
  // Splits days into a magnitude and a direction, with the top bit as the sign.
  uint32_t count = (days & 0x80000000u) ? 0u - days : days & 0xF0FFFFFFu;
  CivilDate date = DateFromDayCount(count, (days & 0x80000000u) != 0, 43);
  uint64_t p = ScalePower(scale);
  uint64_t fraction = ticks % p, seconds = ticks / p;
  uint64_t utcMinutes = seconds / 60, second = seconds % 60;
  int16_t signedOffset = static_cast<int16_t>(offset);
  // Only -840 to -1, up to 14 hours, counts as negative; other values are used as the unsigned
  // minutes they hold.
  bool negative = signedOffset >= -840 && signedOffset <= -1;
  uint64_t mag = negative ? static_cast<uint64_t>(-signedOffset) : offset;
  uint64_t local;
  if (!negative) {
    local = utcMinutes + mag;
  } else if (utcMinutes >= mag) {
    local = utcMinutes - mag;
  } else {
    // Borrows a day: 00:30 with offset -60 becomes 1410 minutes, 23:30 on the day before. mag is
    // at most 840 here, so one day is enough.
    local = utcMinutes + 1440 - mag;
    date = PreviousDay(date);
  }
  uint64_t hour = local / 60, minute = local % 60;
  // Carries a day: 23:30 with offset +60 is 24:30, shown as 00:30 on the next day.
  if (hour >= 24) {
    date = NextDay(date);
    hour -= 24;
  }
  std::string frac = FractionText(fraction, scale);
  char off[32];
  // The grid offset is not padded, so 60 minutes read "+1:0"; the literal below writes "+01:00".
  std::snprintf(off, sizeof off, " %c%llu:%llu", negative ? '-' : '+', static_cast<unsigned long long>(mag / 60),
                static_cast<unsigned long long>(mag % 60));
  DateTimeTexts t;
  std::string clock = Printf("%02lld:%02lld:%02lld", static_cast<long long>(hour), static_cast<long long>(minute),
                             static_cast<long long>(second));
  // A zero time at zero offset has a fixed four-digit fraction, whatever the scale.
  if (offset == 0 && ticks == 0) t.grid = MonthFirstText(date) + " 00:00:00.0000" + off;
  else t.grid = MonthFirstText(date) + " " + clock + "." + frac + off;
  char isoOff[32];
  std::snprintf(isoOff, sizeof isoOff, " %c%02llu:%02llu", negative ? '-' : '+', static_cast<unsigned long long>(mag / 60),
                static_cast<unsigned long long>(mag % 60));
  // At scale 0 the literal has no fraction, while the grid text above ends its clock in ".0".
  t.literal = IsoDateText(date) + " " + clock + (scale > 0 ? "." + frac : std::string()) + isoOff;
  return t;
}

}  // namespace mq
