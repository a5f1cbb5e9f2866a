#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "telemetry/FrameTable.h"

// Decoded frames as CSV (RFC 4180: CR LF line ends, fields quoted where
// they need it): a header row "Frame,Time," and the parameter captions with
// their units, then one row per frame with its number, its time label and
// the value-box texts.
namespace telemetry::csv {

std::string Field(std::string_view text);
void AppendField(std::string& out, std::string_view text);

// A row added to the end of `out`, as WriteRow writes it.
void AppendRow(std::string& out, int frameNumber, const TelemetryFrame& frame);

void WriteHeader(std::ostream& out);
void WriteRow(std::ostream& out, int frameNumber, const TelemetryFrame& frame);

// The header and frames 1..FrameCount of `frames`.
void WriteTable(std::ostream& out, const FrameTable& frames);

}  // namespace telemetry::csv
