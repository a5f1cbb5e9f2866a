/*
 * Converts ISO 8601 text to seconds since 1970 UTC, formats a time as its UTC hour and minute, and
 * reads a file's modification time. ParseIsoTime moves one position cursor through the text using
 * the Digits and Expect helpers. It checks each field, then adds DaysFromCivil's day count, the
 * time of day and the zone offset.
 */
#include "audiofile/RecordingTime.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace audio {

namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian
// calendar (counting in 400-year eras of 146097 days, years from March).
long long DaysFromCivil(long long year, int month, int day) {
  // Years are counted from March so that the leap day is the last day of the year; January and
  // February belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // Rounds down for negative years, where plain division would round toward zero.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  const int shiftedMonth = month > 2 ? month - 3 : month + 9;
  // This is the count of days before the month in the March-based year: March (0) gives 0, and
  // April (1) gives 155/5 = 31.
  const long long dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // This is the count for 1970-01-01 itself. For that date, year 1969, era 4 and day-of-era 135080
  // give 584388 + 135080 = 719468, so 1970-01-01 becomes 0.
  return era * 146097 + dayOfEra - 719468;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // `month` must be 1 to 12; ParseIsoTime checks it before calling.
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Reads exactly `width` digits at `pos`.
bool Digits(const std::string& s, std::size_t& pos, int width, int& value) {
  // On failure `pos` does not move, although `value` may hold part of a number.
  if (pos + static_cast<std::size_t>(width) > s.size()) return false;
  value = 0;
  for (int i = 0; i < width; ++i) {
    const char c = s[pos + static_cast<std::size_t>(i)];
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  pos += static_cast<std::size_t>(width);
  return true;
}

bool Expect(const std::string& s, std::size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

}  // namespace

std::optional<double> ParseIsoTime(const std::string& text) {
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!Digits(text, pos, 4, year) || !Expect(text, pos, '-') || !Digits(text, pos, 2, month) ||
      !Expect(text, pos, '-') || !Digits(text, pos, 2, day))
    return std::nullopt;
  // The day is checked against the leap rule: 2024-02-29 is accepted, and 2023-02-29 is rejected.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  if (!Expect(text, pos, 'T') && !Expect(text, pos, ' ')) return std::nullopt;
  if (!Digits(text, pos, 2, hour) || !Expect(text, pos, ':') || !Digits(text, pos, 2, minute)) return std::nullopt;
  double fraction = 0;
  // Seconds are optional: "11:54" gives 0 seconds.
  if (Expect(text, pos, ':')) {
    if (!Digits(text, pos, 2, second)) return std::nullopt;
    // A fraction after '.' or ',' needs at least one digit; ".5" adds 0.5.
    if (Expect(text, pos, '.') || Expect(text, pos, ',')) {
      double scale = 0.1;
      const std::size_t first = pos;
      while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        fraction += scale * (text[pos] - '0');
        scale /= 10;
        ++pos;
      }
      if (pos == first) return std::nullopt;
    }
  }
  // A second of 60 is accepted, and the arithmetic counts it as the next minute's first second.
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  int offsetMinutes = 0;
  if (Expect(text, pos, 'Z') || Expect(text, pos, 'z')) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int offsetHours = 0, offsetMins = 0;
    if (!Digits(text, pos, 2, offsetHours)) return std::nullopt;
    // When text follows the offset's hours, the colon is optional but two digits of minutes must
    // come. So "+01", "+0100" and "+01:00" are all read.
    if (pos < text.size()) {
      Expect(text, pos, ':');
      if (!Digits(text, pos, 2, offsetMins)) return std::nullopt;
    }
    if (offsetHours > 23 || offsetMins > 59) return std::nullopt;
    offsetMinutes = sign * (offsetHours * 60 + offsetMins);
  }
  if (pos != text.size()) return std::nullopt;
  const long long days = DaysFromCivil(year, month, day);
  // The offset is subtracted: 12:54:04+01:00 becomes 11:54:04 UTC.
  return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second - offsetMinutes * 60) + fraction;
}

std::string FormatUtcHourMinute(double seconds) {
  // floor, together with the correction below, puts times before 1970 in the right minute, because
  // % can be negative. For example, −30 s gives 86370, which is "23:59".
  const long long whole = static_cast<long long>(std::floor(seconds));
  long long ofDay = whole % 86400;
  if (ofDay < 0) ofDay += 86400;
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60));
  return text;
}

std::optional<double> FileModificationTime(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // The nanosecond part keeps the fraction of a second.
  return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
}

}  // namespace audio
