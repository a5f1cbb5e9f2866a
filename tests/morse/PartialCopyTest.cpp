// The decoder's copy of the transmission in progress, as a live display
// reads it: fed in tenths of a second, read after each.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "morse/BeaconSynth.h"
#include "morse/EditDistance.h"
#include "morse/MorseCode.h"
#include "morse/MorseDecoder.h"

namespace {

// What of `text` the synthesizer has begun keying `seconds` after its first
// key-down.
std::string SentBy(const std::string& text, const morse::SynthOptions& o, double seconds) {
  const double dot = 1.2 / o.wpm;
  double t = 0.0;
  std::string sent;
  for (char c : text) {
    if (c == ' ') {
      t += (o.wordGapDots - o.charGapDots) * dot;
      sent += c;
      continue;
    }
    if (t > seconds) break;
    sent += c;
    t += morse::PatternDots(morse::MorseTable()[static_cast<std::size_t>(morse::MorseIndex(c))].pattern) * dot;
    t += o.charGapDots * dot;
  }
  while (!sent.empty() && sent.back() == ' ') sent.pop_back();
  return sent;
}

// The fewest edits from `copy` to what was sent by some moment in the
// second before `seconds`: the copy lags a little, and its last character
// may be read from the first elements of the one being keyed.
std::size_t DistanceToSent(const std::string& copy, const std::string& text, const morse::SynthOptions& o,
                           double seconds) {
  std::size_t best = copy.size() + text.size();
  for (double back = 0.0; back <= 1.0; back += 0.05)
    best = std::min(best, morse::EditDistance(copy, SentBy(text, o, seconds - back)));
  return best;
}

struct Condition {
  const char* name;
  double snrDb;
  void (*setUp)(morse::SynthOptions&);
  double silentUntil = 0.0;  // digital silence until this long before the first line; 0: none
};

class PartialCopy : public ::testing::TestWithParam<Condition> {};

TEST_P(PartialCopy, GrowsWithTheTransmissionAndClearsWhenItsLineIsOut) {
  const Condition& c = GetParam();
  morse::SynthOptions options;
  options.snrDb = c.snrDb;
  options.leadIn = 2.0;
  options.seed = 5;
  c.setUp(options);
  std::uint32_t seed = 17;
  const std::vector<morse::SynthLine> sent = {{morse::RandomBeaconLine(seed), 4.0},
                                              {morse::RandomBeaconLine(seed), 4.0}};
  auto recording = morse::Synthesize(sent, options);
  if (c.silentUntil > 0.0)
    std::fill_n(recording.samples.begin(),
                static_cast<std::size_t>((recording.lineStarts[0] - c.silentUntil) * options.sampleRate), 0.0f);

  morse::Decoder decoder(options.sampleRate);
  const auto block = static_cast<std::size_t>(options.sampleRate / 10);
  std::vector<std::string> lines;
  std::size_t line = 0;     // the transmission being sent or last sent
  std::size_t longest = 0;  // of the copies of the current one
  bool lineSeen = false;    // its line is out
  std::size_t worst = 0;
  std::string worstAt;
  for (std::size_t i = 0; i < recording.samples.size(); i += block) {
    decoder.feed(recording.samples.data() + i, std::min(block, recording.samples.size() - i));
    for (const auto& l : decoder.takeLines()) {
      lines.push_back(l.text);
      lineSeen = true;
    }
    const double t = static_cast<double>(i + block) / options.sampleRate;
    if (line + 1 < sent.size() && t > recording.lineStarts[line + 1]) {
      ++line;
      longest = 0;
      lineSeen = false;
    }
    const std::string& copy = decoder.partialText();
    const double start = recording.lineStarts[line];
    SCOPED_TRACE(testing::Message() << "at " << t << " s: \"" << copy << "\"");
    if (t < start) {
      EXPECT_EQ(copy, "");
    } else if (t < recording.lineEnds[line]) {
      // Under way: what was sent so far, give or take a few characters,
      // and never much shorter than it was.
      const std::size_t distance = DistanceToSent(copy, sent[line].text, options, t - start);
      if (distance > worst) {
        worst = distance;
        worstAt = std::to_string(t) + " s: \"" + copy + "\"";
      }
      EXPECT_GE(copy.size() + 2, longest);
      longest = std::max(longest, copy.size());
      // Past its first words the copy knows the speed, within a tenth.
      if (t - start > 3.0) {
        EXPECT_NEAR(decoder.partialWpm(), options.wpm, 0.1 * options.wpm);
      }
    } else if (lineSeen) {
      EXPECT_EQ(copy, "");
    }
  }
  // The character being keyed may be read as another whose first elements
  // it shares (and a part that is no character left out): two edits.
  EXPECT_LE(worst, 2u) << "at " << worstAt;
  // The whole text was copied before the end, and the lines were decided.
  EXPECT_GE(longest + 3, sent.back().text.size());
  ASSERT_EQ(lines.size(), sent.size());
  for (std::size_t k = 0; k < sent.size(); ++k) EXPECT_EQ(lines[k], sent[k].text);
}

INSTANTIATE_TEST_SUITE_P(Morse, PartialCopy,
                         ::testing::Values(Condition{"clear", 15, [](morse::SynthOptions&) {}},
                                           // Digital silence until just before the first line, as from a
                                           // sound card before the receiver plays: no noise to go by at first.
                                           Condition{"silent start", 10, [](morse::SynthOptions&) {}, 0.1},
                                           // Silence, then the receiver's noise a second before the line.
                                           Condition{"silence then noise", 6, [](morse::SynthOptions&) {}, 1.0},
                                           Condition{"noisy", 0, [](morse::SynthOptions&) {}},
                                           Condition{"weak", -3, [](morse::SynthOptions&) {}},
                                           Condition{"fast", 10, [](morse::SynthOptions& o) { o.wpm = 30; }},
                                           Condition{"slow", 10, [](morse::SynthOptions& o) { o.wpm = 12; }},
                                           Condition{"heavy", 3, [](morse::SynthOptions& o) { o.weightDots = 0.3; }},
                                           Condition{"light", 3, [](morse::SynthOptions& o) { o.weightDots = -0.3; }},
                                           Condition{"wide", 3,
                                                     [](morse::SynthOptions& o) {
                                                       o.charGapDots = 5;
                                                       o.wordGapDots = 11;
                                                     }},
                                           Condition{"jitter", 3, [](morse::SynthOptions& o) { o.jitter = 0.05; }},
                                           Condition{"drift", 3,
                                                     [](morse::SynthOptions& o) {
                                                       o.toneHz = 900;
                                                       o.driftHzPerSec = -40;
                                                       o.driftSpanHz = 800;
                                                     }},
                                           Condition{"fading", 3,
                                                     [](morse::SynthOptions& o) {
                                                       o.fadeDepth = 0.5;
                                                       o.fadePeriod = 4;
                                                     }},
                                           Condition{"48 kHz", 3,
                                                     [](morse::SynthOptions& o) { o.sampleRate = 48000; }}),
                         [](const ::testing::TestParamInfo<Condition>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
