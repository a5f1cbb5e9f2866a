// The beacon parse against a bare split of the same text into lines, for a
// 100-line paste and for a 1 MiB log of mixed lines.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "telemetry/BeaconParser.h"

namespace {

std::string BeaconLine(std::mt19937& rng, int k) {
  std::uniform_real_distribution<double> volts(3.6, 4.2), amps(-0.3, 0.3), temp(-10, 30);
  char line[160];
  // The time field comes from k: hours (k/60)%24 and minutes k%60, so k = 75 gives "01:15"; the
  // remaining numbers are drawn from rng.
  std::snprintf(line, sizeof line, "%02d:%02d %d qz9kvx kvlorb4 %d %.2fv %.2fa %.2fd %s", (k / 60) % 24, k % 60, k % 2,
                static_cast<int>(rng() % 3), volts(rng), amps(rng), temp(rng),
                rng() % 2 ? "eeeeetettte" : "tttttttttte");
  return line;
}

std::string Paste100() {
  // Fixed seed, so each run of one build parses the same text.
  std::mt19937 rng(1);
  std::string text;
  for (int k = 0; k < 100; ++k) text += BeaconLine(rng, k) + "\n";
  return text;
}

// Roughly what a decoder writes during many passes: mostly beacon lines,
// some noise and some empty lines.
std::string MixedLog() {
  std::mt19937 rng(2);
  std::string text;
  // Stops at the first line that brings the text to 1 MiB (1048576 bytes) or more, so it ends
  // slightly over.
  for (int k = 0; text.size() < (1u << 20); ++k) {
    // Kinds 0–6 (7 in 10) give a beacon line, 7–8 a line with no beacon data and 9 an empty line;
    // every line ends in CRLF, unlike the paste's LF.
    const unsigned kind = rng() % 10;
    if (kind < 7)
      text += BeaconLine(rng, k);
    else if (kind < 9)
      text += "e t 5nn ttee qrz? de qb5rt " + std::to_string(rng() % 1000) + " tnx es 73";
    text += "\r\n";
  }
  return text;
}

int LineCount(const std::string& text) {
  int lines = 0;
  telemetry::ForEachLine(text, [&lines](int, std::string_view) { ++lines; });
  return lines;
}

void SetPerLine(benchmark::State& state, const std::string& text) {
  // kIsIterationInvariantRate multiplies the line count by the iterations and divides by the time;
  // kInvert turns that into time per line.
  state.counters["time_per_line"] =
      benchmark::Counter(static_cast<double>(LineCount(text)),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void SplitLines(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    std::size_t total = 0;
    telemetry::ForEachLine(text, [&total](int, std::string_view line) { total += line.size(); });
    benchmark::DoNotOptimize(total);
  }
  SetPerLine(state, text);
}

void ParseIntoTable(benchmark::State& state, const std::string& text) {
  // Made once, outside the loop, so every iteration parses into the same table.
  telemetry::FrameTable table;
  for (auto _ : state) {
    // The callback does nothing, so only the parse itself is timed.
    const auto summary = telemetry::ParseText(text, table, [](int, std::string_view) {});
    benchmark::DoNotOptimize(summary);
  }
  SetPerLine(state, text);
}

void DecodeEveryLine(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    double sum = 0;
    telemetry::DecodeText(
        text, [&sum](int, const telemetry::TelemetryFrame& f) { sum += f.Value[2].value_or(0); },
        [](int, std::string_view) {});
    benchmark::DoNotOptimize(sum);
  }
  SetPerLine(state, text);
}

const std::string& Paste() {
  // Built once, on first use, which happens before the timed loop starts.
  static const std::string text = Paste100();
  return text;
}
const std::string& Log() {
  static const std::string text = MixedLog();
  return text;
}

void BM_Paste100_SplitLines(benchmark::State& s) { SplitLines(s, Paste()); }
void BM_Paste100_ParseText(benchmark::State& s) { ParseIntoTable(s, Paste()); }
void BM_Log1MiB_SplitLines(benchmark::State& s) { SplitLines(s, Log()); }
void BM_Log1MiB_ParseText(benchmark::State& s) { ParseIntoTable(s, Log()); }
void BM_Log1MiB_DecodeEveryLine(benchmark::State& s) { DecodeEveryLine(s, Log()); }

BENCHMARK(BM_Paste100_SplitLines);
BENCHMARK(BM_Paste100_ParseText);
// The 1 MiB runs report in microseconds.
BENCHMARK(BM_Log1MiB_SplitLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Log1MiB_ParseText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Log1MiB_DecodeEveryLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
