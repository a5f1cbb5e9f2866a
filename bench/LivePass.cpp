// Writes a pass of the beacon as raw 16-bit signed little-endian samples to
// standard output, as rtl_fm would, for live_bench.sh:
//   live_pass RATE LINES [wav [TIMES]]
// With "wav", a WAV header that declares the length comes first, and the
// pass is written TIMES over (default once).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "morse/BeaconSynth.h"

namespace {

void Put32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) std::putchar(static_cast<int>((v >> (8 * i)) & 0xFF));
}
void Put16(std::uint16_t v) {
  std::putchar(v & 0xFF);
  std::putchar(v >> 8);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: live_pass RATE LINES [wav [TIMES]]\n");
    return 2;
  }
  morse::SynthOptions o;
  o.sampleRate = std::atof(argv[1]);
  o.wpm = 20;
  o.snrDb = 6;
  o.amplitude = 0.2;
  std::uint32_t seed = 5;
  std::vector<morse::SynthLine> lines;
  for (int i = 0; i < std::atoi(argv[2]); ++i) lines.push_back({morse::RandomBeaconLine(seed), 3.0});
  const morse::SynthRecording pass = morse::Synthesize(lines, o);
  const int times = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
  const auto bytes = static_cast<std::uint32_t>(2 * pass.samples.size() * static_cast<std::size_t>(times));
  if (argc > 3 && std::string(argv[3]) == "wav") {
    std::fputs("RIFF", stdout);
    Put32(36 + bytes);
    std::fputs("WAVEfmt ", stdout);
    Put32(16);
    Put16(1);
    Put16(1);
    Put32(static_cast<std::uint32_t>(o.sampleRate));
    Put32(static_cast<std::uint32_t>(o.sampleRate * 2));
    Put16(2);
    Put16(16);
    std::fputs("data", stdout);
    Put32(bytes);
  }
  for (int t = 0; t < times; ++t)
    for (float x : pass.samples)
      Put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f))));
  return 0;
}
