/*
 * Turns a text into an Arrival: each line that decodes as beacon data becomes a StoredFrame with
 * its raw line and a received time, which is the arrival time or, under LineTime, the line's own
 * minute.
 */
#include "history/Arrival.h"

#include "telemetry/BeaconParser.h"

namespace history {

Arrival MakeArrival(std::string_view text, std::string source, Millis arrivalTime, TimeRule rule, Repeats repeats) {
  Arrival arrival{std::move(source), repeats, {}};
  telemetry::BeaconLineDecoder decoder;
  StoredFrame stored;
  telemetry::ForEachLine(text, [&](int, std::string_view line) {
    if (telemetry::IsBlankLine(line) || !decoder.decode(line, stored.frame)) return;
    stored.line.assign(line);
    stored.received = arrivalTime;
    if (rule == TimeRule::LineTime) {
      if (const auto minute = MinuteOfDay(stored.frame.TimeLabel)) {
        // Example: a line marked "23:50" that arrives at 00:05 falls after the arrival, so it is
        // moved back a day.
        Millis t = DayStart(arrivalTime) + *minute * kMinute;
        // A time still to come today was yesterday's.
        if (t > arrivalTime) t -= kDay;
        stored.received = t;
      }
    }
    arrival.frames.push_back(stored);
  });
  return arrival;
}

}  // namespace history
