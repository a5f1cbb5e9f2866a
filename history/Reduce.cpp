/*
 * SplitPasses groups ascending receive times into passes that break at long pauses.
 * ReduceToColumns thins a parameter's samples for a chart: it buckets samples by pixel column and
 * keeps each column's lowest and highest point. It also splits the line into separate runs. The
 * flush lambda, with the shared state column, low, high, open and lastT, emits the finished column
 * into the current run or starts a new one.
 */
#include "history/Reduce.h"

#include <algorithm>

namespace history {

std::vector<Pass> SplitPasses(const std::vector<Millis>& times) {
  std::vector<Pass> passes;
  for (std::size_t i = 0; i < times.size(); ++i) {
    // A gap equal to kPassPause stays in the pass. Example: times 0, 5 min, 30 min give {0, 5 min,
    // 2 frames} and {30 min, 30 min, 1 frame}, because the 25 min gap is over 20 min.
    if (i == 0 || times[i] - times[i - 1] > kPassPause) passes.push_back({times[i], times[i], 0});
    passes.back().end = times[i];
    ++passes.back().frames;
  }
  return passes;
}

std::vector<std::vector<Point>> ReduceToColumns(const std::vector<Sample>& samples, TimeRange range, int columns) {
  std::vector<std::vector<Point>> runs;
  columns = std::max(columns, 1);
  // Clamped to at least 1 so a range with from == to does not divide by zero.
  const double span = static_cast<double>(std::max<Millis>(range.to - range.from, 1));
  const auto columnOf = [&](Millis t) {
    // Example: range 0..1000 with 10 columns puts t=250 in column 2. The inclusive end t=1000
    // would compute column 10, so it is clamped into column 9.
    return std::min(columns - 1, static_cast<int>(static_cast<double>(t - range.from) * columns / span));
  };

  // The column being gathered: its lowest and highest sample.
  int column = -1;
  Point low;
  Point high;
  bool open = false;  // whether the last run takes more points
  Millis lastT = 0;
  const auto flush = [&] {
    if (column < 0) return;
    if (!open) {
      runs.emplace_back();
      open = true;
    }
    auto& run = runs.back();
    if (low.t == high.t && low.value == high.value) {
      run.push_back(low);
    } else if (low.t <= high.t) {
      // Frames that share their time (lines that carry only the minute)
      // still show both extremes, one above the other.
      run.push_back(low);
      run.push_back(high);
    } else {
      // The high came first in time, so it is pushed first and the run stays in time order.
      run.push_back(high);
      run.push_back(low);
    }
    column = -1;
  };

  for (const Sample& s : samples) {
    if (s.t < range.from || s.t > range.to) continue;
    const int c = columnOf(s.t);
    // An absent value closes the column and ends the run. The next present sample starts a new
    // run.
    if (!s.value) {
      flush();
      open = false;
      lastT = s.t;
      continue;
    }
    if (c != column) {
      const bool pause = column >= 0 || open ? s.t - lastT > kPassPause : false;
      const int lastColumn = column >= 0 ? column : (open ? columnOf(lastT) : c);
      flush();
      // A run is broken only by a long pause that also skips at least one column. Example: last
      // column 4 and new column 5 after 30 min continues the run; new column 7 starts a new one.
      if (pause && c - lastColumn > 1) open = false;
      column = c;
      low = high = {s.t, *s.value};
    } else {
      if (*s.value < low.value) low = {s.t, *s.value};
      if (*s.value > high.value) high = {s.t, *s.value};
    }
    lastT = s.t;
  }
  // Emits the column still being gathered when the samples run out.
  flush();
  return runs;
}

}  // namespace history
