/*
 * Reads and checks the station's forwarding keys from a settings file. ReadStation fills a Station
 * key by key. A key that is absent or empty goes to missing, and a key whose text does not read
 * goes to problems with that text; in both cases the field keeps its default. Every key is
 * checked, so all faults show at once, and whatIsWrong joins them into one line.
 */
#include "forward/Station.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

namespace forward {
namespace {

std::string Lower(std::string s) {
  // The cast keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A plain decimal number ("52.52", "-0.1"), whatever the user's locale:
// from_chars reads the C locale's form only. Nothing may follow it.
std::optional<double> Decimal(const std::string& text) {
  double value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars accepts a leading minus but not a plus, so one plus is skipped here.
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  // An exponent such as "1e2" stops the fixed-format read at "e" and fails the end check; "inf",
  // "nan" and out-of-range values are refused too.
  if (ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A SiDS source names the station: letters, digits and the usual "/" and
// "-", never a space or anything a form would have to escape beyond that.
bool IsCallsign(const std::string& s) {
  // Allowed: 1 to 32 characters, each a letter, digit, "/", "-" or "_".
  if (s.empty() || s.size() > 32) return false;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '/' && c != '-' && c != '_') return false;
  }
  return true;
}

void ReadDegrees(const std::optional<std::string>& value, const char* key, double limit, double& into,
                 Station& station) {
  if (!value || value->empty()) {
    station.missing.push_back(key);
    return;
  }
  const std::optional<double> d = Decimal(*value);
  // The limit is inclusive: a LATITUDE of "90" reads, while "95" becomes a problem and latitude
  // stays 0.
  if (!d || std::fabs(*d) > limit)
    station.problems.push_back(std::string(key) + ": \"" + *value + "\" is not decimal degrees from " +
                               std::to_string(static_cast<int>(-limit)) + " to " +
                               std::to_string(static_cast<int>(limit)));
  else
    into = *d;
}

}  // namespace

// Example: an absent CALLSIGN and NORAD_ID plus a bad LATITUDE give "missing in conf.ini: CALLSIGN
// NORAD_ID; LATITUDE: ...". When no key is missing, the problems alone are joined by "; ".
std::string Station::whatIsWrong() const {
  std::string text;
  if (!missing.empty()) {
    text = "missing in conf.ini:";
    for (const std::string& key : missing) text += " " + key;
  }
  for (const std::string& problem : problems) text += (text.empty() ? "" : "; ") + problem;
  return text;
}

Station ReadStation(const settings::SettingsFile& file) {
  Station station;
  if (!file.callsign || file.callsign->empty())
    station.missing.push_back("CALLSIGN");
  else if (!IsCallsign(*file.callsign))
    station.problems.push_back("CALLSIGN: \"" + *file.callsign + "\" is not a call sign");
  else
    station.callsign = *file.callsign;
  ReadDegrees(file.latitude, "LATITUDE", 90, station.latitude, station);
  ReadDegrees(file.longitude, "LONGITUDE", 180, station.longitude, station);

  if (!file.noradId || file.noradId->empty()) {
    station.missing.push_back("NORAD_ID");
  } else {
    std::int64_t id = 0;
    const std::string& s = *file.noradId;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
    // A minus sign reads but fails the id <= 0 test, and leading zeros read away, so "007" becomes
    // 7.
    if (ec != std::errc() || end != s.data() + s.size() || id <= 0 || id > 999999999)
      station.problems.push_back("NORAD_ID: \"" + s + "\" is not a catalogue number");
    else
      station.noradId = id;
  }

  if (file.sidsUrl && !file.sidsUrl->empty()) station.url = *file.sidsUrl;
  // The default address is checked too when the key is absent.
  if (const std::string why = CheckUrl(station.url); !why.empty()) station.problems.push_back("SIDS_URL: " + why);

  if (file.forward) {
    const std::string f = Lower(*file.forward);
    // Any case reads, so "ON" turns forwarding on; an empty value counts as off without a problem.
    if (f == "on")
      station.forward = true;
    else if (f != "off" && !f.empty())
      station.problems.push_back("FORWARD: \"" + *file.forward + "\" is neither on nor off");
  }
  return station;
}

std::string CheckUrl(const std::string& url) {
  const std::string lower = Lower(url);
  constexpr std::string_view kHttps = "https://", kHttp = "http://";
  auto hostAfter = [&](std::size_t from) {
    // The authority ends at the path, query or fragment; a user part is not
    // a host.
    std::string authority = lower.substr(from, lower.find_first_of("/?#", from) - from);
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // An opening bracket with no closing one yields an empty host, which is refused.
    if (!authority.empty() && authority.front() == '[') return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
  };
  if (lower.compare(0, kHttps.size(), kHttps) == 0)
    return hostAfter(kHttps.size()).empty() ? "\"" + url + "\" names no server" : "";
  if (lower.compare(0, kHttp.size(), kHttp) != 0) return "\"" + url + "\" is not an https:// address";
  const std::string host = hostAfter(kHttp.size());
  if (host == "[::1]") return {};
  // 127.0.0.0/8 as four decimal numbers.
  int numbers = 0, first = -1;
  std::size_t i = 0;
  bool ok = true;
  while (ok && i <= host.size()) {
    const std::size_t dot = std::min(host.find('.', i), host.size());
    int v = 0;
    const auto [end, ec] = std::from_chars(host.data() + i, host.data() + dot, v);
    ok = ec == std::errc() && end == host.data() + dot && dot > i && v <= 255;
    if (numbers++ == 0) first = v;
    i = dot + 1;
  }
  if (ok && numbers == 4 && first == 127) return {};
  return "plain http:// only to this computer (127.0.0.1 or [::1]); use https:// for \"" + url + "\"";
}

}  // namespace forward
