#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// UTC instants as milliseconds since 1970-01-01T00:00:00Z, the history's
// one time scale.
namespace history {

using Millis = std::int64_t;

inline constexpr Millis kMinute = 60 * 1000;
inline constexpr Millis kHour = 60 * kMinute;
inline constexpr Millis kDay = 24 * kHour;

// "2026-12-13T12:34:00Z": ISO 8601, UTC, whole seconds.
std::string IsoUtc(Millis t);

// Midnight UTC at the start of the day that holds `t`.
Millis DayStart(Millis t);

// The minute of the day (0..1439) that a time label "HH:MM" names, or
// nothing when the label is not such a time.
std::optional<int> MinuteOfDay(std::string_view label);

// 00:00 UTC of a calendar date, for tests and fixtures.
Millis UtcMidnight(int year, int month, int day);

}  // namespace history
