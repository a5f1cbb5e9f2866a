// Feeds arbitrary bytes to the parse of a pasted text and checks what the
// window relies on: the table stays within its 100 slots, every value shown
// or charted is finite, texts are well-formed UTF-8, reports name real lines.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "telemetry/BeaconParser.h"
#include "telemetry/Csv.h"
#include "telemetry/Presentation.h"
#include "telemetry/Utf8.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsValidUtf8(std::string_view s) { return telemetry::utf8::MakeValid(s) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // One table for the whole run, as in the program: slots keep what earlier
  // parses wrote.
  static telemetry::FrameTable table;

  int lastReported = 0;
  const auto summary = telemetry::ParseText(text, table, [&](int line, std::string_view lineText) {
    Check(line > lastReported);
    lastReported = line;
    Check(lineText.data() >= text.data() && lineText.data() + lineText.size() <= text.data() + text.size());
  });
  Check(table.FrameCount() >= 0 && table.FrameCount() <= telemetry::kSlotCount);
  Check(summary.droppedBeaconLines >= 0);
  Check(summary.droppedBeaconLines == 0 || table.FrameCount() == telemetry::kSlotCount);

  for (int n = 1; n <= table.FrameCount(); ++n) {
    const auto& frame = table.at(n);
    for (const auto& v : frame.Value) Check(!v || std::isfinite(*v));
    Check(IsValidUtf8(frame.TimeLabel));
    for (const auto& t : telemetry::FrameTexts(table, n)) Check(t.size() < 400);
  }
  for (int i = 0; i < telemetry::kParameterCount; ++i) {
    const auto chart = telemetry::ChartSeriesOf(table, i);
    Check(chart.points.size() == static_cast<std::size_t>(table.FrameCount()));
  }
  std::ostringstream csv;
  telemetry::csv::WriteTable(csv, table);
  return 0;
}
