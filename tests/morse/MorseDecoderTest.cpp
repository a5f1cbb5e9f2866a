/*
 * Runs morse::Decoder end to end on synthesized recordings. Parameterized suites check the error
 * rate and line count under each impairment, a manual tone held on either station in
 * mid-transmission, and how soon a line is delivered after its last key-up. Single tests check the
 * per-line reports, the status snapshot, silence and pure noise, independence from block size,
 * splitting on a repeated header, and rejected sample rates. Lines reach a test only through
 * takeLines after feed or finish, and status describes the samples fed so far.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "DecodeSupport.h"
#include "morse/BeaconSynth.h"
#include "morse/MorseDecoder.h"
#include "morse/SegmentDecoder.h"

namespace {

using decodetest::BeaconLines;
using decodetest::CharacterErrorRate;
using decodetest::Decode;

// Each condition sits several dB inside what the evaluation harness
// measures, so a regression shows and noise does not.
struct Condition {
  const char* name;
  double snrDb;
  double maxCer;
  // Runs after the SNR and the seed are set, so a condition may override them.
  void (*setUp)(morse::SynthOptions&);
};

class Conditions : public ::testing::TestWithParam<Condition> {};

TEST_P(Conditions, DecodesBeaconLinesWithinTheBound) {
  const Condition& c = GetParam();
  morse::SynthOptions options;
  options.snrDb = c.snrDb;
  // A fixed noise seed and fixed texts (BeaconLines(2, 5)) make every run of a condition
  // identical.
  options.seed = 11;
  c.setUp(options);
  const auto sent = BeaconLines(2, 5);
  const auto recording = morse::Synthesize(sent, options);
  const auto got = Decode(recording.samples, options.sampleRate);
  // A bound of 0.02 allows about one edit per 50 reference characters.
  EXPECT_LE(CharacterErrorRate(sent, got), c.maxCer) << c.name;
  // The count catches merged or split lines that a low edit distance could hide.
  EXPECT_EQ(got.size(), sent.size()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Morse, Conditions,
                         ::testing::Values(Condition{"plain", -3, 0.01, [](morse::SynthOptions&) {}},
                                           Condition{"drift", 0, 0.02,
                                                     [](morse::SynthOptions& o) {
                                                       o.toneHz = 900;
                                                       o.driftHzPerSec = -40;
                                                       // Drift of 40 Hz per second downward, bounded to an
                                                       // 800 Hz span, from 900 Hz.
                                                       o.driftSpanHz = 800;
                                                     }},
                                           Condition{"fading", 3, 0.02,
                                                     [](morse::SynthOptions& o) {
                                                       o.fadeDepth = 0.5;
                                                       o.fadePeriod = 4;
                                                     }},
                                           Condition{"weaker station", 3, 0.02,
                                                     [](morse::SynthOptions& o) {
                                                       o.interferer = true;
                                                       // A second, weaker station 130 Hz below the beacon.
                                                       o.interfererOffsetHz = -130;
                                                     }},
                                           Condition{"slow high tone", 0, 0.02,
                                                     [](morse::SynthOptions& o) {
                                                       o.wpm = 12;
                                                       o.toneHz = 1200;
                                                     }},
                                           Condition{"fast low tone", 0, 0.02,
                                                     [](morse::SynthOptions& o) {
                                                       o.wpm = 30;
                                                       o.toneHz = 420;
                                                     }},
                                           Condition{"odd rate", 0, 0.02,
                                                     [](morse::SynthOptions& o) { o.sampleRate = 11025; }},
                                           // A keyer's and transmitter's habits, measured per line.
                                           Condition{"heavy weight", 0, 0.02,
                                                     [](morse::SynthOptions& o) { o.weightDots = 0.3; }},
                                           Condition{"light weight", 0, 0.02,
                                                     [](morse::SynthOptions& o) { o.weightDots = -0.3; }},
                                           Condition{"wide spacing", 0, 0.02,
                                                     [](morse::SynthOptions& o) {
                                                       o.charGapDots = 5;
                                                       o.wordGapDots = 11;
                                                     }},
                                           Condition{"timing error", 0, 0.02,
                                                     [](morse::SynthOptions& o) { o.jitter = 0.05; }},
                                           Condition{"deep fading", 6, 0.02,
                                                     [](morse::SynthOptions& o) {
                                                       o.fadeDepth = 0.8;
                                                       o.fadePeriod = 2.5;
                                                     }},
                                           Condition{"equal station keying on", 3, 0.02,
                                                     [](morse::SynthOptions& o) {
                                                       o.toneHz = 900;
                                                       o.interferer = true;
                                                       o.interfererDb = 0;
                                                       // An equally strong station, keyed down throughout,
                                                       // 450 Hz below the beacon.
                                                       o.interfererContinuous = true;
                                                       o.interfererOffsetHz = -450;
                                                     }}),
                         [](const ::testing::TestParamInfo<Condition>& info) {
                           std::string name = info.param.name;
                           // Spaces become '_' to make valid test names.
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(MorseDecoder, ReportsWhenWhereAndHowEachLineWasHeard) {
  morse::SynthOptions options;
  options.snrDb = 10;
  options.wpm = 24;
  options.toneHz = 830;
  const auto sent = BeaconLines(2, 9);
  const auto recording = morse::Synthesize(sent, options);
  const auto got = Decode(recording.samples, options.sampleRate);
  ASSERT_EQ(got.size(), 2u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, sent[i].text);
    // Start and end must fall within 30 ms of the synthesizer's key times.
    EXPECT_NEAR(got[i].startSeconds, recording.lineStarts[i], 0.03);
    EXPECT_NEAR(got[i].endSeconds, recording.lineEnds[i], 0.03);
    EXPECT_NEAR(got[i].toneHz, 830, 3);
    EXPECT_NEAR(got[i].wpm, 24, 0.3);
    EXPECT_NEAR(got[i].snrDb, 10, 2.5);
  }
}

// Speed and SNR belong to the transmission they were measured on: unknown
// while the first is heard, the first's once it is decoded, unknown again
// while the second is heard.
TEST(MorseDecoder, SpeedAndSnrAreNeverThoseOfThePreviousTransmission) {
  morse::SynthOptions options;
  options.snrDb = 12;
  options.wpm = 24;
  auto sent = BeaconLines(2, 5);
  sent[0].pauseAfter = 5;  // the first line is out 2 s after its end at the latest
  const auto recording = morse::Synthesize(sent, options);
  // Converts a time into a count of samples at the recording's rate.
  const auto at = [&](double seconds) { return static_cast<std::size_t>(seconds * options.sampleRate); };
  // Three seconds into the five-second pause: the first line must already be out and measured.
  const double gapMiddle = recording.lineEnds[0] + 3;
  const struct {
    double seconds;
    bool measured;
  } checks[] = {
      {(recording.lineStarts[0] + recording.lineEnds[0]) / 2, false},
      {gapMiddle, true},
      {(recording.lineStarts[1] + recording.lineEnds[1]) / 2, false},
  };
  morse::Decoder decoder(options.sampleRate);
  std::size_t fed = 0;
  for (const auto& c : checks) {
    // Only the samples between the previous checkpoint and this one are fed, so the decoder sees
    // the recording once, in order.
    decoder.feed(recording.samples.data() + fed, at(c.seconds) - fed);
    fed = at(c.seconds);
    const morse::DecoderStatus s = decoder.status();
    EXPECT_EQ(s.measured, c.measured) << c.seconds;
    if (c.measured) {
      EXPECT_NEAR(s.wpm, 24, 0.5) << c.seconds;
      EXPECT_NEAR(s.snrDb, 12, 3) << c.seconds;
    } else {
      // An unmeasured status reports a speed of zero.
      EXPECT_EQ(s.wpm, 0.0) << c.seconds;
    }
  }
  decoder.feed(recording.samples.data() + fed, recording.samples.size() - fed);
  decoder.finish();
  // After finish the second line has been decoded, so its measurements stand.
  EXPECT_TRUE(decoder.status().measured);
}

TEST(MorseDecoder, SilenceAndNoiseGiveNoLine) {
  // Thirty seconds of digital silence at 8 kHz.
  const std::vector<float> silence(8000 * 30, 0.0f);
  EXPECT_TRUE(Decode(silence, 8000).empty());

  morse::SynthOptions options;
  options.sampleRate = 16000;
  options.snrDb = 0;
  // Forty seconds of noise alone at 16 kHz.
  options.leadIn = 40;
  const auto noise = morse::Synthesize({}, options);
  EXPECT_TRUE(Decode(noise.samples, options.sampleRate).empty());
}

TEST(MorseDecoder, ManualToneHoldsAWeakerStation) {
  morse::SynthOptions options;
  options.snrDb = 10;
  options.toneHz = 700;
  options.interferer = true;
  options.interfererOffsetHz = 180;
  options.interfererText = "cq de dl1abc/p k";
  const auto recording = morse::Synthesize({{"0 qz9kvx kvlorb4 1 4.01v 0.21a 12.50d eeeeeeeeeee", 6}}, options);

  const auto automatic = Decode(recording.samples, options.sampleRate);
  ASSERT_FALSE(automatic.empty());
  EXPECT_EQ(automatic.front().text, "0 qz9kvx kvlorb4 1 4.01v 0.21a 12.50d eeeeeeeeeee");

  // Held on the other station, its text (outside the beacon's alphabet)
  // comes out as sent: it repeats with short pauses, sometimes too short to
  // end a line. The beacon is still decoded beside it.
  const auto held = Decode(recording.samples, options.sampleRate, 4096, 880);
  ASSERT_FALSE(held.empty());
  int beaconLines = 0;
  for (const auto& line : held) {
    if (!line.otherStation) {
      EXPECT_EQ(line.text, "0 qz9kvx kvlorb4 1 4.01v 0.21a 12.50d eeeeeeeeeee");
      ++beaconLines;
      continue;
    }
    // rfind at position 0 tests for a prefix, since a line may run on into the next repeat.
    EXPECT_EQ(line.text.rfind("cq de dl1abc/p k", 0), 0u) << line.text;
    EXPECT_NEAR(line.toneHz, 880, 5);
  }
  EXPECT_EQ(beaconLines, 1);
  // Besides the single beacon line, at least one line from the held station must arrive.
  EXPECT_GT(held.size(), 1u);
}

// A tone held (a click on the waterfall) or let go while the beacon is
// keying: the line being received and the next one still arrive whole.
struct HoldCase {
  const char* name;
  // 712 stands for a click 12 Hz off the 700 Hz beacon; 880 is the other station.
  double holdHz;        // held halfway through the first line
  bool releaseInSecond;  // back to Auto halfway through the second
};

class HoldDuringTransmission : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HoldDuringTransmission, KeepsTheLineAndTheNext) {
  const HoldCase& c = GetParam();
  morse::SynthOptions options;
  options.snrDb = 10;
  options.toneHz = 700;
  options.interferer = true;
  options.interfererOffsetHz = 180;
  options.interfererText = "cq de dl1abc/p k";
  const auto sent = BeaconLines(2, 17);
  const auto recording = morse::Synthesize(sent, options);
  const double holdAt = (recording.lineStarts[0] + recording.lineEnds[0]) / 2;
  // Midpoint of the second line, where the tone goes back to automatic.
  const double releaseAt = (recording.lineStarts[1] + recording.lineEnds[1]) / 2;

  morse::Decoder decoder(options.sampleRate);
  std::vector<std::string> beacon;
  // 100 ms at 8 kHz, so tone changes land within one block of their time.
  const std::size_t block = 800;
  bool held = false, released = false;
  for (std::size_t i = 0; i < recording.samples.size(); i += block) {
    // t is the start of the next block, so a change is applied before the block that contains its
    // time.
    const double t = static_cast<double>(i) / options.sampleRate;
    if (!held && t >= holdAt) {
      decoder.setManualTone(c.holdHz);
      held = true;
    }
    if (c.releaseInSecond && !released && t >= releaseAt) {
      decoder.clearManualTone();
      released = true;
    }
    decoder.feed(recording.samples.data() + i, std::min(block, recording.samples.size() - i));
    for (const auto& line : decoder.takeLines())
      if (!line.otherStation) beacon.push_back(line.text);
  }
  decoder.finish();
  for (const auto& line : decoder.takeLines())
    if (!line.otherStation) beacon.push_back(line.text);
  // Only lines not flagged as the other station's count, and both must come out whole and in
  // order.
  EXPECT_EQ(beacon, std::vector<std::string>({sent[0].text, sent[1].text})) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Morse, HoldDuringTransmission,
                         ::testing::Values(HoldCase{"beacon_clicked_12_Hz_off", 712, false},
                                           HoldCase{"other_station", 880, false},
                                           HoldCase{"beacon_then_auto", 700, true},
                                           HoldCase{"other_station_then_auto", 880, true}),
                         [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.name); });

TEST(MorseDecoder, OddBlockSizesGiveTheSameLines) {
  morse::SynthOptions options;
  options.snrDb = 0;
  options.sampleRate = 22050;
  const auto sent = BeaconLines(1, 3);
  const auto recording = morse::Synthesize(sent, options);
  // One block as large as the recording gives the reference decode.
  const auto whole = Decode(recording.samples, options.sampleRate, recording.samples.size());

  // Blocks of 1, 7, 300 and 5001 samples in turn.
  morse::Decoder decoder(options.sampleRate);
  const std::size_t sizes[] = {1, 7, 300, 5001};
  std::size_t at = 0;
  // The sizes cycle 1, 7, 300, 5001 until the recording is used up.
  for (int k = 0; at < recording.samples.size(); ++k) {
    const std::size_t n = std::min(sizes[k % 4], recording.samples.size() - at);
    decoder.feed(recording.samples.data() + at, n);
    at += n;
  }
  decoder.finish();
  const auto pieces = decoder.takeLines();
  ASSERT_EQ(whole.size(), 1u);
  ASSERT_EQ(pieces.size(), whole.size());
  EXPECT_EQ(pieces[0].text, whole[0].text);
  // The start time must match exactly, not just within a tolerance.
  EXPECT_DOUBLE_EQ(pieces[0].startSeconds, whole[0].startSeconds);
}

// The time from a line's last key-up to its delivery, in samples fed. A
// burst of noise late in the pause after a line (the later seeds) held it
// back until a whole pause after the burst.
struct Delivery {
  // The noise and text seeds are chosen apart so one noise pattern can be tried against fixed
  // texts.
  double snrDb;
  double wpm;
  std::uint32_t noiseSeed;
  std::uint32_t textSeed;
};

class LineDelivery : public ::testing::TestWithParam<Delivery> {};

TEST_P(LineDelivery, ComesWithinTwoSecondsOfTheLinesEnd) {
  const Delivery& d = GetParam();
  morse::SynthOptions options;
  options.snrDb = d.snrDb;
  options.wpm = d.wpm;
  options.seed = d.noiseSeed;
  const auto sent = BeaconLines(4, d.textSeed);
  const auto recording = morse::Synthesize(sent, options);
  morse::Decoder decoder(options.sampleRate);
  std::vector<double> emitted;
  const std::size_t block = 400;  // 50 ms
  for (std::size_t i = 0; i < recording.samples.size(); i += block) {
    decoder.feed(recording.samples.data() + i, std::min(block, recording.samples.size() - i));
    for (const auto& line : decoder.takeLines()) {
      // Lines must arrive in the order they were sent; the modulo keeps the index in range if
      // extra lines appear.
      EXPECT_EQ(line.text, sent[emitted.size() % sent.size()].text);
      // Delivery is stamped at the end of the fed block, so it is measured late by at most 50 ms.
      emitted.push_back(static_cast<double>(i + block) / options.sampleRate);
    }
  }
  ASSERT_EQ(emitted.size(), sent.size());
  // Two seconds at most from the line's last key-up to its delivery.
  for (std::size_t i = 0; i < emitted.size(); ++i) EXPECT_LE(emitted[i] - recording.lineEnds[i], 2.0) << i;
}

INSTANTIATE_TEST_SUITE_P(Morse, LineDelivery,
                         ::testing::Values(Delivery{5, 12, 1, 21},  // the longest word gaps of the tested speeds
                                           Delivery{6, 20, 18, 23}, Delivery{6, 20, 37, 23},
                                           Delivery{6, 20, 39, 23}));

TEST(MorseDecoder, NewHeaderStartsANewLineWithoutAPause) {
  morse::SynthOptions options;
  options.snrDb = 10;
  // Seven dot units: 0.42 s at 20 WPM, no longer than a gap between words.
  const double wordGap = 7 * 1.2 / options.wpm;
  const std::vector<morse::SynthLine> sent = {{"3 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte", wordGap},
                                              {"4 qz9kvx kvlorb4 0 4.18v 0.12a 10.40d eeeeetettte", 3}};
  // Only the second header, with its new leading digit, separates the two lines.
  const auto got = Decode(morse::Synthesize(sent, options).samples, options.sampleRate);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, sent[0].text);
  EXPECT_EQ(got[1].text, sent[1].text);
  // The lines must not overlap in time.
  EXPECT_LT(got[0].endSeconds, got[1].startSeconds);
}

TEST(MorseDecoder, KeyingWithoutPausesLongerThanOneDecodeStillGivesEveryFrame) {
  morse::SynthOptions options;
  options.snrDb = 10;
  options.wpm = 25;
  const double wordGap = 7 * 1.2 / options.wpm;
  std::vector<morse::SynthLine> sent = BeaconLines(5, 31);
  // Every pause is just a word gap, so no pause ever ends a line.
  for (auto& line : sent) line.pauseAfter = wordGap;
  const auto recording = morse::Synthesize(sent, options);
  ASSERT_GT(recording.lineEnds.back(), 120.0);  // beyond what is decoded at once
  const auto got = Decode(recording.samples, options.sampleRate);
  std::vector<std::string> texts;
  for (const auto& line : got) texts.push_back(line.text);
  std::vector<std::string> expected;
  for (const auto& line : sent) expected.push_back(line.text);
  EXPECT_EQ(texts, expected);
}

TEST(MorseDecoder, StatusFollowsTheSignal) {
  morse::SynthOptions options;
  options.snrDb = 10;
  options.toneHz = 640;
  const auto recording = morse::Synthesize(BeaconLines(1, 4), options);
  morse::Decoder decoder(options.sampleRate);
  EXPECT_FALSE(decoder.status().locked);
  decoder.feed(recording.samples.data(), recording.samples.size());
  decoder.finish();
  ASSERT_EQ(decoder.takeLines().size(), 1u);
  const morse::DecoderStatus s = decoder.status();
  // timeSeconds is the count of samples fed divided by the rate.
  EXPECT_NEAR(s.timeSeconds, recording.samples.size() / options.sampleRate, 1e-9);
  EXPECT_TRUE(s.locked);
  EXPECT_NEAR(s.toneHz, 640, 5);
  // The synthesizer's default speed, measured from the signal.
  EXPECT_NEAR(s.wpm, 20, 0.3);
  EXPECT_GT(s.levelDb, -40);
  // The level is reported in dB below full scale.
  EXPECT_LT(s.levelDb, 0);

  // A manual tone shows in the status at once, without feeding any samples.
  decoder.setManualTone(1000);
  EXPECT_TRUE(decoder.status().manualTone);
  EXPECT_DOUBLE_EQ(decoder.status().toneHz, 1000);
  decoder.clearManualTone();
  EXPECT_FALSE(decoder.status().manualTone);
}

TEST(MorseDecoder, RejectsRatesItCannotServe) {
  // 4000 Hz and NaN are refused at construction; 8000 and 48000 Hz are accepted.
  EXPECT_THROW(morse::Decoder(4000), std::invalid_argument);
  EXPECT_THROW(morse::Decoder(std::nan("")), std::invalid_argument);
  EXPECT_NO_THROW(morse::Decoder(8000));
  EXPECT_NO_THROW(morse::Decoder(48000));
}

TEST(HeaderSplits, CutsBeforeEachRepeatedHeaderWithItsResetDigit) {
  using Cuts = std::vector<std::size_t>;
  // Each split list starts at 0, the start of the text.
  EXPECT_EQ(morse::HeaderSplits("0 qz9kvx kvlorb4 0 4.19v"), Cuts({0}));
  // The second cut, 21, falls on the digit "1" ahead of the repeated header.
  EXPECT_EQ(morse::HeaderSplits("0 qz9kvx kvlorb4 eee 1 qz9kvx kvlorb4 2"), Cuts({0, 21}));
  // 18 is the last character of the first header, the place a digit holds ahead of the header that
  // follows it.
  EXPECT_EQ(morse::HeaderSplits("de x qz9kvx kvlorb4 qz9kvx kvlorb4"), Cuts({0, 18}));
  // Text without the header is left whole.
  EXPECT_EQ(morse::HeaderSplits("cq cq de dl1abc"), Cuts({0}));
  // The end of a frame cut off before: its own piece.
  EXPECT_EQ(morse::HeaderSplits("37d eeeetttteee 1 qz9kvx kvlorb4 2"), Cuts({0, 16}));
}

}  // namespace
