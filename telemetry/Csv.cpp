/*
 * Writes decoded frames as CSV. AppendField quotes a field only when it holds a comma, quote, CR
 * or LF. WriteHeader and AppendRow build the rows, and WriteTable writes the header, then each
 * current frame in slot order.
 */
#include "telemetry/Csv.h"

#include <charconv>

#include "telemetry/Catalogue.h"
#include "telemetry/Presentation.h"

namespace telemetry::csv {
namespace {
constexpr std::string_view kEndOfRecord = "\r\n";
}

void AppendField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    // A quote inside the field is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string Field(std::string_view text) {
  std::string field;
  AppendField(field, text);
  return field;
}

void WriteHeader(std::ostream& out) {
  out << "Frame,Time";
  for (const Parameter& p : kCatalogue) out << ',' << Field(ChartCaption(p.caption, p.unit));
  out << kEndOfRecord;
}

void AppendRow(std::string& out, int frameNumber, const TelemetryFrame& frame) {
  char number[16];
  // to_chars writes no terminator; 16 characters hold any int, sign included.
  out.append(number, std::to_chars(number, number + sizeof number, frameNumber).ptr);
  out += ',';
  AppendField(out, frame.TimeLabel);
  // The values are written side by side and added in one piece. Their
  // texts (numbers, "YES", "NO", mode names) never need quotes.
  char values[kParameterCount * (kMaxValueTextSize + 1) + 2];
  char* end = values;
  for (int i = 0; i < kParameterCount; ++i) {
    *end++ = ',';
    end = WriteValueText(i, frame.Value[static_cast<std::size_t>(i)], end);
  }
  *end++ = '\r';
  *end++ = '\n';
  out.append(values, end);
}

void WriteRow(std::ostream& out, int frameNumber, const TelemetryFrame& frame) {
  std::string row;
  AppendRow(row, frameNumber, frame);
  out << row;
}

void WriteTable(std::ostream& out, const FrameTable& frames) {
  WriteHeader(out);
  for (int n = 1; n <= frames.FrameCount(); ++n) WriteRow(out, n, frames.at(n));
}

}  // namespace telemetry::csv
