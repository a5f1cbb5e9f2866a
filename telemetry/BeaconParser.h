#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "telemetry/FrameTable.h"

namespace telemetry {

// The station call sign and the satellite's name, as every beacon line
// carries them (after conversion to lower case).
inline constexpr std::string_view BeaconHeader = "qz9kvx kvlorb4";

// The line shown to the user as the expected format.
inline constexpr std::string_view ReferenceLine = "0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte";

// Calls `onLine(lineNumber, line)` for every line of `text`, numbered from 1.
// CR LF, LF and a lone CR each end a line; an empty text has no lines, and a
// final line end does not open another line.
void ForEachLine(std::string_view text, const std::function<void(int lineNumber, std::string_view line)>& onLine);

// True for a line that holds nothing but spaces and tabs: such lines are
// passed over without a report.
bool IsBlankLine(std::string_view line);

// Decodes beacon lines one after the other. It carries the time text from
// line to line: a line whose third character is ":" sets it to the line's
// first five characters, and every frame after that is labelled with it.
class BeaconLineDecoder {
 public:
  // Reads one line (UTF-8, any bytes). Returns true and fills `frame` when
  // the line carries the beacon header; false for any other line. A value
  // whose token the line lacks is absent in `frame`.
  bool decode(std::string_view line, TelemetryFrame& frame);

  const std::string& timeText() const noexcept { return timeText_; }
  // Whether the line decoded last began with a time of its own.
  bool lineSetTime() const noexcept { return lineSetTime_; }

 private:
  std::string timeText_;
  bool lineSetTime_ = false;
  std::string lower_;  // reused from line to line
};

// Called for each non-blank line without the beacon header, in line order;
// the parse goes on when it returns.
using WrongFormatReport = std::function<void(int lineNumber, std::string_view line)>;

struct DecodeSummary {
  int beaconLines = 0;         // lines that carried the header
  int linesWithoutBeacon = 0;  // non-blank lines reported as wrong format
};

// Decodes every line of `text` with a fresh decoder: each frame goes to
// `onFrame`, each line without the header to `report` (which may be empty).
DecodeSummary DecodeText(std::string_view text,
                         const std::function<void(int lineNumber, const TelemetryFrame&)>& onFrame,
                         const WrongFormatReport& report);

struct ParseSummary {
  int linesWithoutBeacon = 0;
  int droppedBeaconLines = 0;  // beacon lines after the 100th, counted only
};

// Rebuilds `frames` from the whole `text`: the count goes back to 0 first,
// then each beacon line becomes the next frame. Beacon lines beyond the
// table's 100 slots are counted in the summary and not stored; every line is
// still read and reported.
ParseSummary ParseText(std::string_view text, FrameTable& frames, const WrongFormatReport& report);

}  // namespace telemetry
