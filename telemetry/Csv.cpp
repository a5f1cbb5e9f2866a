#include "telemetry/Csv.h"

#include "telemetry/Catalogue.h"
#include "telemetry/Presentation.h"

namespace telemetry::csv {
std::string Field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

void WriteCaptions(std::ostream& out) {
  for (const Parameter& p : kCatalogue) out << ',' << Field(ChartCaption(p.caption, p.unit));
}

void WriteValues(std::ostream& out, const TelemetryFrame& frame) {
  for (int i = 0; i < kParameterCount; ++i) out << ',' << Field(ValueText(i, frame.Value[static_cast<std::size_t>(i)]));
}

void WriteHeader(std::ostream& out) {
  out << "Frame,Time";
  WriteCaptions(out);
  out << kEndOfRecord;
}

void WriteRow(std::ostream& out, int frameNumber, const TelemetryFrame& frame) {
  out << std::to_string(frameNumber) << ',' << Field(frame.TimeLabel);
  WriteValues(out, frame);
  out << kEndOfRecord;
}

void WriteTable(std::ostream& out, const FrameTable& frames) {
  WriteHeader(out);
  for (int n = 1; n <= frames.FrameCount(); ++n) WriteRow(out, n, frames.at(n));
}

}  // namespace telemetry::csv
