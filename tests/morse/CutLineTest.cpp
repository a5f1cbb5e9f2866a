// A transmission cut part-way gives no value from its cut token: the
// trimming on its own, and the decoder's flag on a recording that stops in
// the middle of a line, read by the beacon parser.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morse/BeaconSynth.h"
#include "CutPass.h"
#include "morse/CutLine.h"
#include "morse/MorseDecoder.h"
#include "telemetry/BeaconParser.h"

namespace {

constexpr const char* kWhole = cuttest::kWholeLine;

struct TrimCase {
  const char* name;
  const char* text;
  bool cut;
  double pause;  // seconds of input after the line's last key-up; 20 WPM: a word gap is 0.42 s
  const char* want;
  bool wantCut;
};

class TrimCutLines : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimCutLines, LeavesOutWhatTheCutMayHaveShortened) {
  const TrimCase& c = GetParam();
  morse::DecodedLine line;
  line.text = c.text;
  line.cut = c.cut;
  line.wpm = 20;
  line.endSeconds = 30;
  const morse::CutLine got = morse::TrimCutLine(line, 30 + c.pause);
  EXPECT_EQ(got.text, c.want);
  EXPECT_EQ(got.cut, c.wantCut);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TrimCutLines,
    ::testing::Values(TrimCase{"NotCut", "4 qz9kvx kvlorb4 9 4.e", false, 0.1, "4 qz9kvx kvlorb4 9 4.e", false},
                      TrimCase{"InAValue", "4 qz9kvx kvlorb4 9 4.e", true, 0.1, "4 qz9kvx kvlorb4 9", true},
                      TrimCase{"InTheFlags", "4 qz9kvx kvlorb4 9 4.14v 0.13a 10.37d eeeee", true, 0.3,
                               "4 qz9kvx kvlorb4 9 4.14v 0.13a 10.37d", true},
                      TrimCase{"AfterAWordGap", "4 qz9kvx kvlorb4 9 4.14v", true, 0.5, "4 qz9kvx kvlorb4 9 4.14v",
                               true},
                      TrimCase{"WholeLineThenStopped", kWhole, true, 0.8, kWhole, false},
                      TrimCase{"InTheHeader", "4 qz9k", true, 0.0, "4", true},
                      TrimCase{"OneToken", "4", true, 0.0, "", true}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

// A recording that stops two dots after "4.1" of "4.14v": the decoder marks
// the line, the trimmed line keeps the beacon form, and the parser finds
// the battery voltage absent rather than 4.1 V.
TEST(CutLine, ARecordingStoppedInsideAValueGivesThatValueAbsent) {
  const std::vector<float> cut = cuttest::CutInsideTheVoltage();
  morse::Decoder decoder(8000);
  decoder.feed(cut.data(), cut.size());
  EXPECT_TRUE(decoder.takeLines().empty());
  decoder.finish();
  const std::vector<morse::DecodedLine> lines = decoder.takeLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].cut);
  EXPECT_EQ(lines[0].text, "4 qz9kvx kvlorb4 9 4.1");
  const morse::CutLine trimmed = morse::TrimCutLine(lines[0], decoder.status().timeSeconds);
  EXPECT_TRUE(trimmed.cut);
  EXPECT_EQ(trimmed.text, "4 qz9kvx kvlorb4 9");

  telemetry::BeaconLineDecoder parser;
  telemetry::TelemetryFrame frame;
  ASSERT_TRUE(parser.decode(trimmed.text, frame));
  EXPECT_TRUE(frame.Value[1].has_value());
  EXPECT_FALSE(frame.Value[2].has_value());
}

// A line followed by its pause is not marked, whether the input goes on or
// stops.
TEST(CutLine, ALineThatEndedIsNotMarked) {
  morse::SynthOptions o;
  o.wpm = 20;
  o.snrDb = 20;
  const morse::SynthRecording rec = morse::Synthesize({{kWhole, 3.0}}, o);
  morse::Decoder decoder(o.sampleRate);
  decoder.feed(rec.samples.data(), rec.samples.size());
  decoder.finish();
  const std::vector<morse::DecodedLine> lines = decoder.takeLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(lines[0].cut);
  EXPECT_EQ(lines[0].text, kWhole);
}

}  // namespace
