#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forward/Station.h"

// What one frame becomes on the wire: a form of the Simple Downlink Share
// Convention, and what the server's answer means for the frame.
namespace forward {

inline constexpr const char* kProgramName = "kvlorb4-cw";

// The frame's text as the satellite sent it: the line from its first token
// on, without the "HH:MM" label a line may begin with, and without the
// spaces around it.
std::string FrameText(std::string_view line);
// Bytes as upper-case hexadecimal, two digits each.
std::string Hex(std::string_view bytes);
// "2026-12-13T12:34:56.789Z".
std::string IsoUtcMillis(std::int64_t millis);
// "52.5200N", "13.4050E", "0.1000W": four decimals, the hemisphere's letter.
std::string Latitude(double degrees);
std::string Longitude(double degrees);

using Fields = std::vector<std::pair<std::string, std::string>>;
// The fields of one frame, in a fixed order.
Fields FrameFields(const Station& station, std::int64_t receivedMillis, std::string_view line,
                   std::string_view version);
// application/x-www-form-urlencoded: unreserved characters as they are,
// space as "+", every other byte as "%XX".
std::string FormEncode(const Fields& fields);
std::string UserAgent(std::string_view version);

// What became of one attempt to send a frame.
enum class Outcome {
  Sent,     // a 2xx answer
  Refused,  // a 4xx answer other than 429: the server will never take it
  Retry,    // 5xx, 429, no answer in time, a network error
};
// `httpStatus` is 0 when no answer came.
Outcome Classify(int httpStatus);

// The pause before attempt number `attempts` + 1 after `attempts` failed
// ones: `first`, doubled each time, at most `cap`.
std::int64_t PauseAfter(int attempts, std::int64_t firstMillis, std::int64_t capMillis);

inline constexpr std::int64_t kFirstPauseMillis = 15 * 1000;
inline constexpr std::int64_t kMaxPauseMillis = 10 * 60 * 1000;
inline constexpr std::int64_t kTimeoutMillis = 20 * 1000;
// A frame older than this when it could go out would be a stale report.
inline constexpr std::int64_t kMaxAgeMillis = 7LL * 24 * 60 * 60 * 1000;

}  // namespace forward
