#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Recordings of the machine-keyed beacon for tests and the evaluation
// harness: textbook Morse timing or a keyer's habits (weight, wide spacing,
// timing error), soft key edges, white noise at a chosen SNR, and on
// request a drifting tone, fading and a second station.
namespace morse {

struct SynthLine {
  std::string text;       // what is keyed (any case; unknown characters are skipped)
  double pauseAfter = 3;  // seconds of silence (noise only) after the line
};

struct SynthOptions {
  double sampleRate = 8000;
  double wpm = 20;
  double toneHz = 700;
  double snrDb = 10;         // key-down tone power over noise power in 2500 Hz; >= 200 means no noise
  double leadIn = 1.0;       // seconds before the first line
  double driftHzPerSec = 0;  // linear tone drift
  double driftSpanHz = 0;    // > 0: the drift turns back at toneHz +- span/2 (same rate), so long
                             // recordings stay in band; 0: it runs on unbounded
  double fadeDepth = 0;      // 0..1: amplitude swings between 1 and 1 - depth
  double fadePeriod = 5;     // seconds
  // A keyer's and transmitter's habits: key-down elements lengthened (or,
  // negative, shortened) by this many dots against the gaps, as rise and
  // fall times do; gaps between characters and words of their own length
  // (wide, Farnsworth spacing); each element's and gap's length off by a
  // random share of up to +-jitter.
  double weightDots = 0;
  double charGapDots = 3;
  double wordGapDots = 7;
  double jitter = 0;
  bool interferer = false;   // a second station, interfererDb against the beacon
  double interfererOffsetHz = 150;
  double interfererDb = -6;
  bool interfererContinuous = false;  // keys on without pauses (only a word gap between repeats)
  std::string interfererText = "cq cq de dl1abc dl1abc k";
  double amplitude = 0.3;  // peak of the key-down tone, full scale 1
  std::uint32_t seed = 1;
};

struct SynthRecording {
  std::vector<float> samples;
  std::vector<double> lineStarts;  // seconds, key-down of each line's first element
  std::vector<double> lineEnds;    // seconds, key-up of each line's last element
};

// The recording lasts leadIn plus each line and its pause; with no lines it
// is leadIn seconds of noise.
SynthRecording Synthesize(const std::vector<SynthLine>& lines, const SynthOptions& options);

// A plausible beacon line with random values, lower case, for example
// "0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte".
std::string RandomBeaconLine(std::uint32_t& state);

}  // namespace morse
