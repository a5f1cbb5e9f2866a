// Faults found in recordings the evaluation harness makes, each kept as a
// small recording of its own.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DecodeSupport.h"
#include "morse/BeaconSynth.h"
#include "morse/EditDistance.h"

namespace {

using decodetest::BeaconLines;
using decodetest::Decode;

// A strong signal leaves no excuse: every character of a line with many
// long ones (`.` and `6` are 17 and 15 dots) comes out whole. A dot
// measured half a sample long in 30 put their last elements off the grid, and
// the decoder split them in two at a gap inside (`.` as `ak`, `6` as `ts`).
class LongCharacters : public ::testing::TestWithParam<double> {};

TEST_P(LongCharacters, StayWholeAtHighSnr) {
  morse::SynthOptions options;
  options.snrDb = 10;
  options.seed = 3;
  options.weightDots = GetParam();
  const std::vector<morse::SynthLine> sent = {{"6 qz9kvx kvlorb4 6 3.66v 0.60a -16.06d teeeteetete", 2.0},
                                              {"9 qz9kvx kvlorb4 8 4.08v 0.56a 36.69d eteeeeeeeee", 2.0}};
  const auto got = Decode(morse::Synthesize(sent, options).samples, options.sampleRate);
  ASSERT_EQ(got.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(got[i].text, sent[i].text);
}

INSTANTIATE_TEST_SUITE_P(Morse, LongCharacters, ::testing::Values(-0.3, 0.0, 0.3));

// A drifting tone lost in the noise at the bottom of the band and found
// again keeps its lines: the lost one's tracker ran on out of the band, and
// while it still counted as holding the beacon the found one's line without
// its header (lost in the noise) was taken for another station's and
// dropped.
TEST(MorseDecoder, DriftingToneFoundAgainKeepsTheBeaconsLines) {
  morse::SynthOptions options;
  options.snrDb = -8;
  options.seed = 18;
  options.toneHz = 900;
  options.driftHzPerSec = -40;
  options.driftSpanHz = 800;
  const auto sent = BeaconLines(4, 18 * 7);
  const auto got = Decode(morse::Synthesize(sent, options).samples, options.sampleRate);
  ASSERT_EQ(got.size(), sent.size());
  // The third line's end, mostly right at this SNR.
  const std::string& tail = got[2].text;
  ASSERT_LE(tail.size(), sent[2].text.size());
  EXPECT_LE(morse::EditDistance(tail, sent[2].text.substr(sent[2].text.size() - tail.size())), tail.size() / 6) << tail;
}

// A clean recording (synthesized, an SDR's squelch, a generator) has no
// noise at all: with none measured the first line was lost and the next
// came out with a wrong character.
struct Clean {
  const char* name;
  double sampleRate;
  double amplitude;
  double offset;   // DC added to every sample
  bool quantised;  // rounded to 16 bits, as from a WAV file
};

class CleanRecording : public ::testing::TestWithParam<Clean> {};

TEST_P(CleanRecording, GivesEveryLineWhole) {
  const Clean& c = GetParam();
  morse::SynthOptions options;
  options.snrDb = 300;  // no noise
  options.sampleRate = c.sampleRate;
  options.amplitude = c.amplitude;
  const auto sent = BeaconLines(2, 5);
  std::vector<float> samples = morse::Synthesize(sent, options).samples;
  for (float& x : samples) {
    x += static_cast<float>(c.offset);
    if (c.quantised) x = std::round(x * 32767.0f) / 32767.0f;
  }
  const auto got = Decode(samples, options.sampleRate);
  ASSERT_EQ(got.size(), sent.size()) << c.name;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(got[i].text, sent[i].text) << c.name;
    EXPECT_TRUE(std::isfinite(got[i].snrDb)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Morse, CleanRecording,
                         ::testing::Values(Clean{"modest level", 8000, 0.3, 0.0, false},
                                           Clean{"full scale", 8000, 0.99, 0.0, false},
                                           Clean{"weak", 8000, 0.01, 0.0, false},
                                           Clean{"16-bit", 8000, 0.3, 0.0, true},
                                           Clean{"DC offset", 8000, 0.3, 0.2, false},
                                           Clean{"48 kHz", 48000, 0.3, 0.0, false},
                                           Clean{"48 kHz 16-bit with DC", 48000, 0.3, -0.1, true}));

}  // namespace
