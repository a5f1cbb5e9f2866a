/*
 * Turns one received beacon line and the station's settings into the form a telemetry server
 * takes, and reads the server's answer. FrameFields builds the fields in a fixed order from
 * FrameText, Hex, IsoUtcMillis and the coordinate formatters, and FormEncode makes the request
 * body from them. Classify says whether a frame was sent, refused or must wait, and PauseAfter
 * says how long it waits. None of the functions keeps state.
 */
#include "forward/SidsForm.h"

#include <cmath>
#include <cstdio>

#include "history/UtcTime.h"

namespace forward {

// Example: " 12:34 AB CD " trims to "12:34 AB CD", the label check drops its first five
// characters, and the second trim leaves "AB CD". A line that is only a label becomes empty.
std::string FrameText(std::string_view line) {
  const auto trim = [](std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string_view();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
  };
  line = trim(line);
  // The beacon parser's rule for a label: a ":" as the third character.
  if (line.size() >= 5 && line[2] == ':') line = trim(line.substr(5));
  return std::string(line);
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += kDigits[u >> 4];
    out += kDigits[u & 15];
  }
  return out;
}

std::string IsoUtcMillis(std::int64_t millis) {
  // The remainder is brought into 0..999 for times before the epoch too: -1 gives 999, so the
  // whole second is -1000 and the text ends ".999Z".
  const std::int64_t ms = ((millis % 1000) + 1000) % 1000;
  std::string whole = history::IsoUtc(millis - ms);  // ...T12:34:56Z
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms));
  // The fraction goes in before the last character, the Z.
  whole.insert(whole.size() - 1, fraction);
  return whole;
}

namespace {
std::string Degrees(double degrees, char positive, char negative) {
  char text[32];
  // Rounded first, so -0.00001 reads 0.0000 with the positive letter.
  const double rounded = std::round(std::fabs(degrees) * 10000) / 10000;
  std::snprintf(text, sizeof text, "%.4f%c", rounded, degrees < 0 && rounded > 0 ? negative : positive);
  return text;
}
}  // namespace

std::string Latitude(double degrees) { return Degrees(degrees, 'N', 'S'); }
std::string Longitude(double degrees) { return Degrees(degrees, 'E', 'W'); }

Fields FrameFields(const Station& station, std::int64_t receivedMillis, std::string_view line,
                   std::string_view version) {
  return {{"noradID", std::to_string(station.noradId)},
          {"source", station.callsign},
          {"timestamp", IsoUtcMillis(receivedMillis)},
          {"frame", Hex(FrameText(line))},
          {"locator", "longLat"},
          {"longitude", Longitude(station.longitude)},
          {"latitude", Latitude(station.latitude)},
          {"version", std::string(version)}};
}

// Names and values are escaped alike and the pairs are joined with "&": the pair {"a b", "x/y"}
// gives "a+b=x%2Fy".
std::string FormEncode(const Fields& fields) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  auto add = [&out](std::string_view s) {
    for (char c : s) {
      const auto u = static_cast<unsigned char>(c);
      if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
          c == '_' || c == '~') {
        out += c;
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kDigits[u >> 4];
        out += kDigits[u & 15];
      }
    }
  };
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    add(name);
    out += '=';
    add(value);
  }
  return out;
}

std::string UserAgent(std::string_view version) { return std::string(kProgramName) + "/" + std::string(version); }

Outcome Classify(int httpStatus) {
  if (httpStatus >= 200 && httpStatus < 300) return Outcome::Sent;
  // A 429 asks the client to come back later, so it is retried, and 1xx, 3xx and 0 also fall
  // through to Retry.
  if (httpStatus >= 400 && httpStatus < 500 && httpStatus != 429) return Outcome::Refused;
  return Outcome::Retry;
}

std::int64_t PauseAfter(int attempts, std::int64_t firstMillis, std::int64_t capMillis) {
  std::int64_t pause = firstMillis;
  // Doubling stops once the cap is reached, so a large count cannot overflow. With 15000 and
  // 600000, one attempt gives 15000, three give 60000, and seven or more give 600000; zero or
  // fewer give the first pause.
  for (int i = 1; i < attempts && pause < capMillis; ++i) pause *= 2;
  return std::min(pause, capMillis);
}

}  // namespace forward
