#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/FrameTable.h"

// What the main window shows of the catalogue and the frames, as plain data:
// the window only writes these texts into its controls.
namespace telemetry {

struct ParameterCaption {
  std::string option;  // caption of the parameter's option button
  std::string unit;    // caption of its unit label; empty for most
};

// The captions of the parameter grid, by parameter index.
std::array<ParameterCaption, kParameterCount> ParameterCaptions();

// The text of a value box for parameter `index`: "YES"/"NO" for a flag of 1
// or 0, the mode's name for a known mode code, and otherwise the number
// text of the value. Empty when the value is absent.
std::string ValueText(int index, const std::optional<double>& value);
// The same text, written at `out` (room for kMaxValueTextSize characters);
// returns its end.
char* WriteValueText(int index, const std::optional<double>& value, char* out);
inline constexpr std::size_t kMaxValueTextSize = 352;

// The 14 value-box texts for slot `n` (1..100); throws std::out_of_range
// for any other slot before producing anything.
std::array<std::string, kParameterCount> FrameTexts(const FrameTable& frames, int n);

// The chart frame's caption: the option caption without trailing spaces,
// then " [unit]" when there is a unit ("Battery Volt [V]").
std::string ChartCaption(std::string_view optionCaption, std::string_view unit);

struct ChartPoint {
  std::string numberText;  // the value as the chart receives it; empty when absent
  std::string label;       // the frame's time label, or its number
};

struct ChartSeries {
  std::string caption;
  std::vector<ChartPoint> points;  // one per current frame, in frame order
};

// The chart of parameter `index` (0..13) over frames 1..FrameCount.
ChartSeries ChartSeriesOf(const FrameTable& frames, int index);

}  // namespace telemetry
