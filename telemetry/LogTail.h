#pragma once

#include <string>
#include <string_view>

// Keeping the newest frames of a log that keeps growing.
namespace telemetry {

struct NewestBeaconLines {
  std::string text;
  int removedBeaconLines = 0;
};

// `text` without its oldest lines, so that at most `keep` beacon lines
// remain: everything up to and including the last beacon line to go is
// removed. The kept frames keep their time labels: when the first of them
// took its time from a removed line, that time goes on a line of its own at
// the top of the kept text.
NewestBeaconLines KeepNewestBeaconLines(std::string_view text, int keep);

}  // namespace telemetry
