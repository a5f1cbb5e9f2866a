#include "telemetry/LogTail.h"

#include <algorithm>
#include <vector>

#include "telemetry/BeaconParser.h"

namespace telemetry {
namespace {

// Where the line after `line` begins in `text`.
std::size_t NextLineStart(std::string_view text, std::string_view line) {
  std::size_t end = static_cast<std::size_t>(line.data() - text.data()) + line.size();
  if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
  return end < text.size() ? end + 1 : end;
}

}  // namespace

NewestBeaconLines KeepNewestBeaconLines(std::string_view text, int keep) {
  // One pass: where each beacon line ends, the time in effect after it, and
  // whether a line since the beacon line before it gave a time of its own.
  struct Beacon {
    std::size_t next;
    std::string timeAfter;
    bool ownTime;
  };
  std::vector<Beacon> beacons;
  BeaconLineDecoder decoder;
  TelemetryFrame frame;
  bool timeSincePrevious = false;
  ForEachLine(text, [&](int, std::string_view line) {
    if (IsBlankLine(line)) return;
    const bool beacon = decoder.decode(line, frame);
    timeSincePrevious = timeSincePrevious || decoder.lineSetTime();
    if (!beacon) return;
    beacons.push_back({NextLineStart(text, line), decoder.timeText(), timeSincePrevious});
    timeSincePrevious = false;
  });

  const int toRemove = static_cast<int>(beacons.size()) - std::max(keep, 0);
  if (toRemove <= 0) return {std::string(text), 0};
  const auto removed = static_cast<std::size_t>(toRemove);
  const Beacon& lastRemoved = beacons[removed - 1];

  NewestBeaconLines result;
  result.removedBeaconLines = toRemove;
  // The first kept frame took its time from a removed line: keep that time.
  if (removed < beacons.size() && !beacons[removed].ownTime && !lastRemoved.timeAfter.empty())
    result.text = lastRemoved.timeAfter + "\n";
  result.text += text.substr(lastRemoved.next);
  return result;
}

}  // namespace telemetry
