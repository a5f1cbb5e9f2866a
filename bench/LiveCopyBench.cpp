// What the live copy (Decoder::partialText) costs: the same 48 kHz pass
// decoded in one run three ways, CPU time as a multiple of real time:
// without the copy, with the copy read after every tenth of a second of
// audio (as the window does while listening), and read after every block
// of a file decoded as fast as it goes. Run by hand, in a Release build:
//   live_copy_bench [LINES]

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "morse/BeaconSynth.h"
#include "morse/MorseDecoder.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Seconds of CPU to decode `samples` in blocks of `block`, reading the copy
// after every `readEvery` blocks (0: never); the lines in `lines`.
double Decode(const std::vector<float>& samples, double rate, std::size_t block, int readEvery, std::size_t& lines,
              std::size_t& longestCopy) {
  const double begin = CpuSeconds();
  morse::Decoder decoder(rate);
  lines = 0;
  longestCopy = 0;
  int blocks = 0;
  for (std::size_t i = 0; i < samples.size(); i += block) {
    decoder.feed(samples.data() + i, std::min(block, samples.size() - i));
    lines += decoder.takeLines().size();
    if (readEvery > 0 && ++blocks % readEvery == 0) longestCopy = std::max(longestCopy, decoder.partialText().size());
  }
  decoder.finish();
  lines += decoder.takeLines().size();
  return CpuSeconds() - begin;
}

}  // namespace

int main(int argc, char* argv[]) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  morse::SynthOptions o;
  o.sampleRate = 48000;
  o.snrDb = 0;
  o.amplitude = 0.05;
  o.seed = 777;
  std::uint32_t state = 777;
  std::vector<morse::SynthLine> sent;
  for (int i = 0; i < count; ++i) sent.push_back({morse::RandomBeaconLine(state), 2.0 + i % 3});
  const std::vector<float> samples = morse::Synthesize(sent, o).samples;
  const double seconds = static_cast<double>(samples.size()) / o.sampleRate;

  const struct {
    const char* name;
    std::size_t block;
    int readEvery;
  } runs[] = {
      {"without the copy, blocks of 4096", 4096, 0},
      {"copy read every 0.1 s of audio (listening)", 4800, 1},
      {"copy read after every block of 4096", 4096, 1},
  };
  double baseline = 0.0;
  for (const auto& run : runs) {
    std::size_t lines = 0, longest = 0;
    const double cpu = Decode(samples, o.sampleRate, run.block, run.readEvery, lines, longest);
    if (baseline == 0.0) baseline = cpu;
    std::printf("%-45s %6.0f x real time (%.2f of the first), %zu lines, longest copy %zu characters\n", run.name,
                seconds / cpu, cpu / baseline, lines, longest);
    std::fflush(stdout);
  }
  std::printf("%d lines, %.0f s of audio at 48 kHz\n", count, seconds);
  return 0;
}
