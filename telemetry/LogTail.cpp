#include "telemetry/LogTail.h"

#include "telemetry/BeaconParser.h"

namespace telemetry {
namespace {

// Where the line after `line` begins in `text`.
std::size_t NextLineStart(std::string_view text, std::string_view line) {
  std::size_t end = static_cast<std::size_t>(line.data() - text.data()) + line.size();
  if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
  return end < text.size() ? end + 1 : end;
}

int CountBeaconLines(std::string_view text) { return DecodeText(text, {}, {}).beaconLines; }

}  // namespace

NewestBeaconLines KeepNewestBeaconLines(std::string_view text, int keep) {
  const int toRemove = CountBeaconLines(text) - keep;
  if (toRemove <= 0) return {std::string(text), 0};

  BeaconLineDecoder decoder;
  TelemetryFrame frame;
  int removed = 0;
  std::size_t cut = 0;
  ForEachLine(text, [&](int, std::string_view line) {
    if (removed == toRemove || IsBlankLine(line)) return;
    if (decoder.decode(line, frame) && ++removed == toRemove) cut = NextLineStart(text, line);
  });
  const std::string_view kept = text.substr(cut);

  // Does the kept text give its first frame a time of its own?
  BeaconLineDecoder fresh;
  bool ownTime = true;
  bool seenBeacon = false;
  ForEachLine(kept, [&](int, std::string_view line) {
    if (seenBeacon || IsBlankLine(line)) return;
    if (fresh.decode(line, frame)) {
      seenBeacon = true;
      ownTime = !fresh.timeText().empty();
    }
  });

  NewestBeaconLines result;
  result.removedBeaconLines = toRemove;
  if (!ownTime && !decoder.timeText().empty()) result.text = decoder.timeText() + "\n";
  result.text += kept;
  return result;
}

}  // namespace telemetry
