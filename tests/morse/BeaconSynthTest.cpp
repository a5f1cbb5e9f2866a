/*
 * Checks that the Morse synthesizer keys, pads, adds noise and drifts exactly as its options ask.
 * The timing test synthesizes one line with noise pushed out of reach (300 dB SNR). KeyRuns then
 * recovers the key-down runs, and the test walks the expected dot-unit pattern from the lead-in,
 * checking every edge, the reported line start and end, and the total length. Other tests compare
 * measured noise power with the asked SNR in a 2500 Hz band, check that the seed decides the
 * noise, follow linear and bounded drift with FrequencyAt's zero-crossing count, and check the
 * form and repeatability of RandomBeaconLine.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "morse/BeaconSynth.h"

namespace {

// Times in seconds of one key-down run; off starts equal to on and is only moved once a later
// window falls to half the amplitude.
struct KeyRun {
  double on;
  double off;
};

// Key-down runs found in a noiseless recording: the peak of |x| over one
// tone period crossing half the amplitude.
std::vector<KeyRun> KeyRuns(const std::vector<float>& x, double fs, double toneHz, double amplitude) {
  // Rounding up makes each window hold at least one full cycle, so a keyed window always reaches
  // near the peak: 8000 / 700 = 11.43 gives 12 samples.
  const auto period = static_cast<std::size_t>(std::ceil(fs / toneHz));
  std::vector<KeyRun> runs;
  bool down = false;
  // The bound keeps the window x[n .. n+period-1] inside the buffer.
  for (std::size_t n = 0; n + period < x.size(); ++n) {
    float peak = 0;
    for (std::size_t k = 0; k < period; ++k) peak = std::max(peak, std::fabs(x[n + k]));
    // Each window is stamped at its centre, so edges are not shifted by the window length: n =
    // 4000 with a 12-sample period gives 4006 / 8000 = 0.50075 s.
    const double t = (static_cast<double>(n) + period / 2.0) / fs;
    // With noiseless input the half-amplitude threshold is crossed once per key edge, so no
    // hysteresis is needed.
    if (!down && peak > amplitude / 2) {
      runs.push_back({t, t});
      down = true;
    } else if (down && peak <= amplitude / 2) {
      runs.back().off = t;
      down = false;
    }
  }
  return runs;
}

struct TimingCase {
  const char* text;
  std::vector<int> pattern;  // alternating key-down and key-up lengths in dot units
};

class SynthTiming : public ::testing::TestWithParam<TimingCase> {};

TEST_P(SynthTiming, KeysExactParisTiming) {
  const TimingCase& c = GetParam();
  morse::SynthOptions o;
  o.sampleRate = 8000;
  o.wpm = 20;
  o.toneHz = 700;
  // An SNR of 300 dB leaves the noise far below the half-amplitude threshold, so the edges come
  // out sharp.
  o.snrDb = 300;
  o.leadIn = 0.5;
  // A dot under the PARIS timing rule lasts 1.2 / WPM seconds: 0.06 s at 20 WPM.
  const double unit = 1.2 / o.wpm;
  const morse::SynthRecording rec = morse::Synthesize({{c.text, 0.5}}, o);
  const std::vector<KeyRun> runs = KeyRuns(rec.samples, o.sampleRate, o.toneHz, o.amplitude);
  // The pattern alternates on and off and ends on a key-down, so n runs need 2n - 1 entries: "k"
  // gives 3 runs and 5 entries.
  ASSERT_EQ(runs.size() * 2 - 1, c.pattern.size());
  const double tolerance = 0.002;
  // The expected time walks forward from the lead-in: for "k", on at 0.5 s, off at 0.68 s, the
  // next on at 0.74 s.
  double t = o.leadIn;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_NEAR(runs[i].on, t, tolerance) << "element " << i;
    t += c.pattern[2 * i] * unit;
    EXPECT_NEAR(runs[i].off, t, tolerance) << "element " << i;
    // The last key-down has no gap after it, so t stops at the line's last key-up.
    if (2 * i + 1 < c.pattern.size()) t += c.pattern[2 * i + 1] * unit;
  }
  ASSERT_EQ(rec.lineStarts.size(), 1u);
  EXPECT_DOUBLE_EQ(rec.lineStarts[0], o.leadIn);
  EXPECT_NEAR(rec.lineEnds[0], t, 1e-9);
  // The recording ends with the line's 0.5 s pause: for "ee", t = 0.8 s, so 1.3 s gives 10400
  // samples.
  EXPECT_EQ(rec.samples.size(), static_cast<std::size_t>(std::llround((t + 0.5) * o.sampleRate)));
}

// "E#T" expects the capitals to be keyed like lower case and '#' to add no time beyond one
// character gap.
INSTANTIATE_TEST_SUITE_P(Characters, SynthTiming,
                         ::testing::Values(TimingCase{"k", {3, 1, 1, 1, 3}},                         // -.-
                                           TimingCase{"ee", {1, 3, 1}},                              // character gap
                                           TimingCase{"e t", {1, 7, 3}},                             // word gap
                                           TimingCase{"E#T", {1, 3, 3}},                             // unknown skipped
                                           TimingCase{"4.", {1, 1, 1, 1, 1, 1, 1, 1, 3,              // ....-
                                                             3, 1, 1, 3, 1, 1, 1, 3, 1, 1, 1, 3}}),  // .-.-.-
                         [](const ::testing::TestParamInfo<TimingCase>& info) {
                           // Characters that are not letters or digits become '_', and the index
                           // keeps names unique: "e t" becomes "e_t2".
                           std::string name;
                           for (char ch : std::string(info.param.text))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name + std::to_string(info.index);
                         });

// The noise is scaled so that the key-down tone power over the noise power
// in 2500 Hz is the asked SNR, whatever the sample rate.
TEST(BeaconSynth, NoiseMatchesSnrInTheReferenceBandwidth) {
  // Three rates by two SNRs, one below and one above zero dB.
  for (double fs : {8000.0, 22050.0, 48000.0}) {
    for (double snr : {-6.0, 10.0}) {
      morse::SynthOptions o;
      o.sampleRate = fs;
      o.snrDb = snr;
      // With no lines, the 4 s lead-in makes up the whole recording, so all the measured power is
      // noise.
      o.leadIn = 4.0;
      o.amplitude = 0.2;
      const morse::SynthRecording rec = morse::Synthesize({}, o);
      double power = 0;
      for (float v : rec.samples) power += double(v) * v;
      power /= static_cast<double>(rec.samples.size());
      // White noise spreads evenly up to fs / 2, so the 2500 Hz share is 2500 / 4000 = 0.625 of it
      // at 8 kHz.
      const double inBand = power * 2500.0 / (fs / 2.0);
      // A sine of amplitude A has power A² / 2: 0.02 for 0.2.
      const double measuredSnr = 10 * std::log10((o.amplitude * o.amplitude / 2) / inBand);
      EXPECT_NEAR(measuredSnr, snr, 0.1) << "fs " << fs;
    }
  }
}

TEST(BeaconSynth, SameSeedSameRecordingOtherSeedOtherNoise) {
  morse::SynthOptions o;
  o.snrDb = 0;
  o.interferer = true;
  o.fadeDepth = 0.5;
  const std::vector<morse::SynthLine> lines = {{"0 qz9kvx kvlorb4", 1.0}};
  const auto a = morse::Synthesize(lines, o);
  const auto b = morse::Synthesize(lines, o);
  EXPECT_EQ(a.samples, b.samples);
  o.seed = 2;
  const auto c = morse::Synthesize(lines, o);
  // Equal lengths show the new seed changed only the content, not the timing.
  ASSERT_EQ(a.samples.size(), c.samples.size());
  EXPECT_NE(a.samples, c.samples);
}

// Frequency of the tone around time t, from zero crossings over 0.1 s.
double FrequencyAt(const std::vector<float>& x, double fs, double t) {
  // The window spans 0.05 s on either side of t.
  const auto first = static_cast<std::size_t>((t - 0.05) * fs);
  const auto last = static_cast<std::size_t>((t + 0.05) * fs);
  double firstCross = -1, lastCross = -1;
  int crossings = 0;
  for (std::size_t n = first; n < last; ++n) {
    // Only rising crossings are counted, so each full cycle is counted once.
    if (x[n] <= 0 && x[n + 1] > 0) {
      // Linear interpolation between samples: x[n] = -0.2 and x[n+1] = 0.6 put the crossing at n +
      // 0.25.
      const double at = n + x[n] / (x[n] - x[n + 1]);
      if (firstCross < 0) firstCross = at;
      lastCross = at;
      ++crossings;
    }
  }
  // Between the first and the last crossing lie crossings - 1 whole cycles.
  return (crossings - 1) / ((lastCross - firstCross) / fs);
}

TEST(BeaconSynth, DriftIsLinearAndTurnsBackAtTheSpan) {
  morse::SynthOptions o;
  o.sampleRate = 8000;
  o.wpm = 2;  // dashes of 1.8 s
  o.snrDb = 300;
  o.leadIn = 0;
  o.toneHz = 1000;
  o.driftHzPerSec = -40;
  // A single "t" is one dash of 3 × 0.6 = 1.8 s, long enough to follow the drift.
  const auto free = morse::Synthesize({{"t", 0}}, o);
  // Unbounded drift falls linearly: 988 Hz at 0.3 s and 940 Hz at 1.5 s.
  EXPECT_NEAR(FrequencyAt(free.samples, o.sampleRate, 0.3), 1000 - 40 * 0.3, 1.0);
  EXPECT_NEAR(FrequencyAt(free.samples, o.sampleRate, 1.5), 1000 - 40 * 1.5, 1.0);
  o.driftSpanHz = 80;  // 960 .. 1040 Hz: down to 960 at 1 s, back up after
  const auto bounded = morse::Synthesize({{"t", 0}}, o);
  EXPECT_NEAR(FrequencyAt(bounded.samples, o.sampleRate, 0.5), 980, 1.0);
  // Turning at 960 Hz at 1 s, the tone climbs 40 × 0.5 = 20 Hz by 1.5 s, the same 980 Hz it had on
  // the way down.
  EXPECT_NEAR(FrequencyAt(bounded.samples, o.sampleRate, 1.5), 980, 1.0);
}

TEST(BeaconSynth, RandomBeaconLinesHaveTheBeaconShapeAndVary) {
  // A single digit, the fixed header, a digit, three values with two decimals, and eleven of 'e'
  // or 't'.
  const std::regex shape(R"(^\d qz9kvx kvlorb4 \d \d\.\d\dv \d\.\d\da -?\d+\.\d\dd [et]{11}$)");
  // RandomBeaconLine advances this state on each call, so starting again from 0 must give back the
  // first line.
  std::uint32_t state = 0;
  const std::string first = morse::RandomBeaconLine(state);
  std::string previous = first;
  for (int i = 0; i < 50; ++i) {
    const std::string line = morse::RandomBeaconLine(state);
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
    // Consecutive lines must differ.
    EXPECT_NE(line, previous);
    previous = line;
  }
  std::uint32_t again = 0;
  EXPECT_EQ(morse::RandomBeaconLine(again), first);
}

}  // namespace
