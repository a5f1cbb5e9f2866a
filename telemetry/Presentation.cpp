/*
 * Turns the catalogue and decoded frames into the plain texts the main window shows.
 * WriteValueText does the core work: it looks up the parameter's kind, writes a word for a flag of
 * 0 or 1 or for a listed mode code, and otherwise falls back to WriteNumberText. ValueText and
 * FrameTexts wrap it into strings, while ChartSeriesOf walks frames 1..FrameCount and pairs each
 * value's number text with a label. Nothing is kept between calls.
 */
#include "telemetry/Presentation.h"

#include "telemetry/Catalogue.h"
#include "telemetry/NumberText.h"

namespace telemetry {
// WriteValueText can end in WriteNumberText, so a value-box buffer must hold the longest number
// text.
static_assert(kMaxValueTextSize >= kMaxNumberTextSize);
namespace {

struct ModeName {
  double code;
  std::string_view name;
};
// Codes are matched with == on the double, so 9 reads "STOP MODE" while 9.5, or an unlisted 3,
// falls through to the number text.
constexpr std::array<ModeName, 5> kModeNames{{
    {0, "RUN"},
    {1, "PWR SAVE"},
    {2, "CUSTOM"},
    {9, "STOP MODE"},
    {10, "ATT CTRL MODE"},
}};

// A chart point's label: the time label when there is one, else the frame's
// number.
std::string PointLabel(const TelemetryFrame& frame, int frameNumber) {
  return frame.TimeLabel.empty() ? std::to_string(frameNumber) : frame.TimeLabel;
}

}  // namespace

std::array<ParameterCaption, kParameterCount> ParameterCaptions() {
  std::array<ParameterCaption, kParameterCount> captions;
  for (const Parameter& p : kCatalogue)
    captions[static_cast<std::size_t>(p.index)] = {std::string(p.caption), std::string(p.unit)};
  return captions;
}

char* WriteValueText(int index, const std::optional<double>& value, char* out) {
  const auto put = [&out](std::string_view text) {
    for (char c : text) *out++ = c;
    return out;
  };
  const ParameterKind kind = CatalogueEntry(index).kind;
  if (!value) return out;
  const double v = *value;
  switch (kind) {
    case ParameterKind::Flag:
      if (v == 0) return put("NO");
      if (v == 1) return put("YES");
      // A flag of any other value, such as 2, breaks out here and is written as the number "2".
      break;
    case ParameterKind::Mode:
      for (const ModeName& m : kModeNames)
        if (v == m.code) return put(m.name);
      break;
    case ParameterKind::Number:
      break;
  }
  return WriteNumberText(v, out);
}

std::string ValueText(int index, const std::optional<double>& value) {
  char text[kMaxValueTextSize];
  return std::string(text, WriteValueText(index, value, text));
}

std::array<std::string, kParameterCount> FrameTexts(const FrameTable& frames, int n) {
  const TelemetryFrame& frame = frames.at(n);
  std::array<std::string, kParameterCount> texts;
  for (int i = 0; i < kParameterCount; ++i)
    texts[static_cast<std::size_t>(i)] = ValueText(i, frame.Value[static_cast<std::size_t>(i)]);
  return texts;
}

std::string ChartCaption(std::string_view optionCaption, std::string_view unit) {
  const auto last = optionCaption.find_last_not_of(' ');
  // A caption of only spaces gives npos, which yields an empty caption rather than last + 1.
  std::string caption(optionCaption.substr(0, last == std::string_view::npos ? 0 : last + 1));
  if (!unit.empty()) ((caption += " [") += unit) += ']';
  return caption;
}

ChartSeries ChartSeriesOf(const FrameTable& frames, int index) {
  const Parameter& parameter = CatalogueEntry(index);
  ChartSeries series;
  series.caption = ChartCaption(parameter.caption, parameter.unit);
  series.points.reserve(static_cast<std::size_t>(frames.FrameCount()));
  for (int k = 1; k <= frames.FrameCount(); ++k) {
    const TelemetryFrame& frame = frames.at(k);
    const auto& value = frame.Value[static_cast<std::size_t>(index)];
    // Uses NumberText, not ValueText, so flags and modes reach the chart as numbers.
    series.points.push_back({value ? NumberText(*value) : std::string(), PointLabel(frame, k)});
  }
  return series;
}

}  // namespace telemetry
