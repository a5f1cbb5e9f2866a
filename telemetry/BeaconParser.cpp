#include "telemetry/BeaconParser.h"

#include <array>
#include <cmath>
#include <optional>

#include "telemetry/NumberText.h"
#include "telemetry/Utf8.h"

namespace telemetry {
namespace {

// The status letters of token 7 that carry a parameter, counted from 1, in
// the order of Value(5) to Value(13); letters 2 and 9 carry none.
constexpr std::array<std::size_t, 9> kStatusLetterPositions{1, 3, 4, 5, 6, 7, 8, 10, 11};
constexpr int kFirstStatusValue = 5;

// Where each numeric token goes: token number, value index, factor.
struct NumericToken {
  std::size_t token;
  int valueIndex;
  double factor;
};
constexpr std::array<NumericToken, 5> kNumericTokens{{
    {0, 0, 1.0},     // reset notice
    {3, 1, 1.0},     // satellite mode
    {4, 2, 1.0},     // battery voltage, volts
    {5, 3, 1000.0},  // battery current: amperes on the air, milliamperes stored
    {6, 4, 1.0},     // battery temperature
}};
constexpr std::size_t kStatusToken = 7;
constexpr std::size_t kTokensRead = kStatusToken + 1;

std::optional<double> Scaled(std::optional<double> v, double factor) {
  if (!v || factor == 1.0) return v;
  const double scaled = *v * factor;
  if (!std::isfinite(scaled)) return std::nullopt;
  return scaled;
}

}  // namespace

void ForEachLine(std::string_view text, const std::function<void(int, std::string_view)>& onLine) {
  int number = 0;
  std::size_t begin = 0;
  const std::size_t n = text.size();
  while (begin < n) {
    std::size_t end = begin;
    while (end < n && text[end] != '\n' && text[end] != '\r') ++end;
    onLine(++number, text.substr(begin, end - begin));
    if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ++end;
    begin = end + 1;
  }
}

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

bool BeaconLineDecoder::decode(std::string_view line, TelemetryFrame& frame) {
  utf8::ToLowerValid(line, lower_);
  const std::string_view l = lower_;

  // A time at the start of any line, beacon or not, labels the frames after it.
  const std::size_t third = utf8::Advance(l, 0, 2);
  lineSetTime_ = third < l.size() && l[third] == ':';
  if (lineSetTime_) timeText_.assign(l.substr(0, utf8::Advance(l, 0, 5)));

  const std::size_t header = l.find(BeaconHeader);
  if (header == std::string_view::npos) return false;

  // The reset notice stands two characters before the call sign; whatever
  // came before it is noise from the decoder.
  const std::string_view cut = l.substr(utf8::Retreat(l, header, 2));

  std::array<std::string_view, kTokensRead> tokens;
  std::size_t tokenCount = 0;
  // Tokens are short: a plain scan beats a library search per token.
  for (std::size_t begin = 0; tokenCount < kTokensRead;) {
    std::size_t space = begin;
    while (space < cut.size() && cut[space] != ' ') ++space;
    tokens[tokenCount++] = cut.substr(begin, space - begin);
    if (space == cut.size()) break;
    begin = space + 1;
  }

  frame.TimeLabel = timeText_;
  for (const NumericToken& t : kNumericTokens) {
    auto& value = frame.Value[static_cast<std::size_t>(t.valueIndex)];
    value = t.token < tokenCount ? Scaled(LeadingNumber(tokens[t.token]), t.factor) : std::nullopt;
  }

  // Any letter but "e" means 1, and so does a letter beyond the token's end;
  // a line with no status token at all reads nine zeros.
  const bool hasStatus = kStatusToken < tokenCount;
  const std::string_view status = hasStatus ? tokens[kStatusToken] : std::string_view();
  std::size_t pos = 0;
  std::size_t letter = 1;
  for (std::size_t k = 0; k < kStatusLetterPositions.size(); ++k) {
    pos = utf8::Advance(status, pos, kStatusLetterPositions[k] - letter);
    letter = kStatusLetterPositions[k];
    const bool isE = pos < status.size() && status[pos] == 'e';
    frame.Value[kFirstStatusValue + k] = hasStatus ? (isE ? 0.0 : 1.0) : 0.0;
  }
  return true;
}

DecodeSummary DecodeText(std::string_view text, const std::function<void(int, const TelemetryFrame&)>& onFrame,
                         const WrongFormatReport& report) {
  DecodeSummary summary;
  BeaconLineDecoder decoder;
  TelemetryFrame frame;
  ForEachLine(text, [&](int number, std::string_view line) {
    if (IsBlankLine(line)) return;
    if (decoder.decode(line, frame)) {
      ++summary.beaconLines;
      if (onFrame) onFrame(number, frame);
    } else {
      ++summary.linesWithoutBeacon;
      if (report) report(number, line);
    }
  });
  return summary;
}

ParseSummary ParseText(std::string_view text, FrameTable& frames, const WrongFormatReport& report) {
  frames.clear();
  ParseSummary summary;
  const DecodeSummary decoded = DecodeText(
      text,
      [&](int, const TelemetryFrame& frame) {
        if (!frames.append(frame)) ++summary.droppedBeaconLines;
      },
      report);
  summary.linesWithoutBeacon = decoded.linesWithoutBeacon;
  return summary;
}

}  // namespace telemetry
