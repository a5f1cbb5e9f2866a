#pragma once

#include <optional>
#include <vector>

#include "history/UtcTime.h"

namespace history {

// A pause longer than this ends a pass.
inline constexpr Millis kPassPause = 20 * kMinute;

struct TimeRange {
  Millis from = 0;  // inclusive
  Millis to = 0;    // inclusive
};

struct Pass {
  Millis start = 0;
  Millis end = 0;  // the time of its last frame
  int frames = 0;
};

// The passes of ascending received times: a new pass begins after every
// pause longer than kPassPause.
std::vector<Pass> SplitPasses(const std::vector<Millis>& times);

struct Sample {
  Millis t = 0;
  std::optional<double> value;
};

struct Point {
  Millis t = 0;
  double value = 0;
};

// Samples, in time order, reduced for a chart `columns` pixels wide over
// `range`: each column keeps its lowest and its highest sample (in time
// order), so the chart keeps every extreme however many samples there are.
// A line is broken into runs at an absent value and at a pause between
// passes, unless the next pass begins in the very next column, where a gap
// could not be seen. Samples outside `range` are left out.
std::vector<std::vector<Point>> ReduceToColumns(const std::vector<Sample>& samples, TimeRange range, int columns);

}  // namespace history
