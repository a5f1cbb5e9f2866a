#pragma once

#include <optional>
#include <string>

// Wall-clock times of a recording, in seconds since 1970-01-01 00:00 UTC.
namespace audio {

// Reads an ISO 8601 date and time: "2026-12-13T11:54:04Z",
// "2026-12-13 11:54", "2026-12-13T12:54:04.5+01:00". A time without a zone
// is taken as UTC, the time of amateur satellite logs. Empty when the text
// is not such a time.
std::optional<double> ParseIsoTime(const std::string& text);

// "HH:MM" of the UTC minute in which `seconds` falls.
std::string FormatUtcHourMinute(double seconds);

// The modification time of the file at `path`, or empty.
std::optional<double> FileModificationTime(const std::string& path);

}  // namespace audio
