#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/SettingsFile.h"

// The station's settings for forwarding received frames to a telemetry
// server (the Simple Downlink Share Convention), and the rules they must
// meet. Plain C++: the window and kvlorb4-morse read them alike.
namespace forward {

inline constexpr const char* kDefaultUrl = "https://db.satnogs.org/api/telemetry/";

struct Station {
  std::string callsign;
  double latitude = 0;   // decimal degrees, north positive
  double longitude = 0;  // decimal degrees, east positive
  std::int64_t noradId = 0;
  std::string url = kDefaultUrl;
  bool forward = false;  // FORWARD=on

  // Keys the file leaves out that forwarding needs ("CALLSIGN", ...).
  std::vector<std::string> missing;
  // Values that do not read, each named with what is wrong ("LATITUDE: ...").
  std::vector<std::string> problems;

  // Every value needed is there and reads: frames may go out.
  bool complete() const { return missing.empty() && problems.empty(); }
  // What stands in the way, in one line for a status text or a tooltip;
  // empty when complete.
  std::string whatIsWrong() const;
};

// Reads the station's keys from a settings file. FORWARD is "on" or "off"
// (any case); an unreadable FORWARD is a problem and counts as off.
Station ReadStation(const settings::SettingsFile& file);

// Whether frames may be sent to `url`: https:// always, http:// only to a
// loopback address (127.0.0.0/8 or [::1]), so a test can run its own server
// and nothing else ever goes out unencrypted. Returns the reason when not.
std::string CheckUrl(const std::string& url);

}  // namespace forward
