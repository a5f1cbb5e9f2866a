/*
 * Converts between millisecond UTC instants and proleptic Gregorian dates by day counting. IsoUtc
 * formats an instant and MinuteOfDay parses an "HH:MM" label. FloorDiv makes times before 1970
 * fall on the right day.
 */
#include "history/UtcTime.h"

#include <cstdio>

namespace history {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date, and back: the usual
// era arithmetic (400-year cycles of 146097 days, years counted from March).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, so each leap day falls at the end
  // of its year.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from March 1: March 1 gives 0 and January 1 gives (1532)/5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The offset makes 1970-01-01 zero: that date gives era 4, doe 135080, and 4 × 146097 + 135080 =
  // 719468.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Rounds toward negative infinity: -1 / 86400000 gives -1, not 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::string IsoUtc(Millis t) {
  const std::int64_t days = FloorDiv(t, kDay);
  // Always in 0..86399. Example: t = -1000 gives day -1 and second 86399, which formats as
  // 23:59:59 of the day before 1970-01-01.
  const std::int64_t secondOfDay = (t - days * kDay) / 1000;
  std::int64_t y = 0;
  unsigned m = 0;
  unsigned d = 0;
  CivilFromDays(days, y, m, d);
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(y), m, d,
                static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                static_cast<long long>(secondOfDay % 60));
  return text;
}

Millis DayStart(Millis t) { return FloorDiv(t, kDay) * kDay; }

std::optional<int> MinuteOfDay(std::string_view label) {
  // Only the exact five-character form is accepted. "9:05" is rejected, and so is "24:00" below;
  // "12:34" gives 754.
  if (label.size() != 5 || label[2] != ':') return std::nullopt;
  for (std::size_t i : {0u, 1u, 3u, 4u})
    if (label[i] < '0' || label[i] > '9') return std::nullopt;
  const int hours = (label[0] - '0') * 10 + (label[1] - '0');
  const int minutes = (label[3] - '0') * 10 + (label[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

Millis UtcMidnight(int year, int month, int day) {
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * kDay;
}

}  // namespace history
