#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "history/UtcTime.h"
#include "telemetry/FrameTable.h"

namespace history {

// One beacon line as the history keeps it.
struct StoredFrame {
  Millis received = 0;
  std::string line;  // the raw line, exactly as received, without its line end
  telemetry::TelemetryFrame frame;
};

// How the received time of a line is found.
enum class TimeRule {
  // Heard or followed: every line arrived at the arrival time.
  ArrivalTime,
  // Pasted, opened or dropped: the line's own "HH:MM" (UTC) on the day of
  // the arrival, the day before when that time is still to come; the
  // arrival time when the line has no time.
  LineTime,
};

// Whether lines of an arrival may have been stored before.
enum class Repeats {
  // A whole text that may come again (a log opened twice, a followed log
  // read again from its start): lines already stored are passed over.
  Possible,
  // Lines that are new by nature (the end of a growing log, lines just
  // heard): all are stored, even one equal to an earlier line.
  Impossible,
};

// Lines that arrived together: one transaction in the store.
struct Arrival {
  std::string source;  // "pasted", a file name, "sound card", ...
  Repeats repeats = Repeats::Possible;
  std::vector<StoredFrame> frames;
};

// The beacon lines of `text` (any line ends) as frames, in line order; lines
// without beacon data are left out.
Arrival MakeArrival(std::string_view text, std::string source, Millis arrivalTime, TimeRule rule, Repeats repeats);

}  // namespace history
