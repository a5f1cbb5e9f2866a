/*
 * ParseText splits text into lines at \r\n, \n or \r, decodes each line holding the call-sign pair
 * into a TelemetryFrame in a FrameTable rebuilt on each call, and reports each other non-blank
 * line with its one-based number through a callback. A decoded line is cut two characters before
 * the call sign and split on each space, so values come from fixed token positions. A line whose
 * third character is a colon sets a time text of up to five characters that is carried to the
 * frames of later lines. DecodeText instead hands every beacon line and its number to a callback.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "telemetry/BeaconParser.h"

using telemetry::FrameTable;
using telemetry::TelemetryFrame;

namespace {

using Values = std::array<std::optional<double>, telemetry::kParameterCount>;
// Written into a Values list where a parameter should have no value.
constexpr std::nullopt_t kAbsent = std::nullopt;

const std::string kReference(telemetry::ReferenceLine);
// Values 0 and 1 are the digits before and after the call signs, 3 is the current scaled by 1000
// (0.13 gives 130), and 5 to 12 come from status characters 1 to 8 and 13 from character 10,
// counted from 0: e gives 0, t gives 1.
const Values kReferenceValues{0, 0, 4.19, 130, 10.37, 0, 0, 0, 0, 1, 0, 1, 1, 0};

struct Report {
  int line;
  std::string text;
  bool operator==(const Report& o) const { return line == o.line && text == o.text; }
};

struct Parsed {
  FrameTable table;
  std::vector<Report> reports;
  telemetry::ParseSummary summary;
};

// Collects each report as an owned string along with the frames and the summary.
Parsed Parse(const std::string& text) {
  Parsed p;
  p.summary = telemetry::ParseText(text, p.table, [&p](int line, std::string_view t) {
    p.reports.push_back({line, std::string(t)});
  });
  return p;
}

}  // namespace

struct LineCase {
  const char* name;
  std::string line;
  Values values;
  std::string timeLabel;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class DecodeLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(DecodeLineTest, GivesTheFrameOfTheLine) {
  const LineCase& c = GetParam();
  const Parsed p = Parse(c.line);
  ASSERT_EQ(p.table.FrameCount(), 1);
  EXPECT_TRUE(p.reports.empty());
  // Frames are numbered from 1.
  const TelemetryFrame& f = p.table.at(1);
  for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(f.Value[i], c.values[i]) << "Value(" << i << ")";
  EXPECT_EQ(f.TimeLabel, c.timeLabel);
}

// The expected values below follow from the fixed token positions: a digit, the text before a
// number or its absence each change what lands where.
INSTANTIATE_TEST_SUITE_P(
    Lines, DecodeLineTest,
    testing::Values(
        LineCase{"Reference", kReference, kReferenceValues, ""},
        LineCase{"TimeAtStart", "12:34 " + kReference, kReferenceValues, "12:34"},
        LineCase{"UpperCase", "0 QZ9KVX KVLORB4 0 4.19V 0.13A 10.37D EEEEETETTTE", kReferenceValues, ""},
        LineCase{"NoiseBeforeResetDigit",
                 "de xyz 1 qz9kvx kvlorb4 2 4.05v 0.20a 9.5d tttttttttte",
                 {1, 2, 4.05, 200, 9.5, 1, 1, 1, 1, 1, 1, 1, 1, 0},
                 ""},
        // Used whole, so every token moves down by two and token 7 is missing.
        LineCase{"StartsWithHeader",
                 "qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte",
                 {0, 4.19, 0.13, 10370, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                 ""},
        LineCase{"ShortStatusToken",
                 "0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eee",
                 {0, 0, 4.19, 130, 10.37, 0, 0, 1, 1, 1, 1, 1, 1, 1},
                 ""},
        // The cut starts at the two spaces: token 0 is empty, the rest move up.
        LineCase{"TwoSpacesBeforeCallSign",
                 "0  qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte",
                 {0, 0, 0, 4190, 0.13, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                 ""},
        LineCase{
            "FiveTokens", "0 qz9kvx kvlorb4 0 4.19v", {0, 0, 4.19, kAbsent, kAbsent, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        LineCase{
            "HeaderOnly", "1 qz9kvx kvlorb4", {1, kAbsent, kAbsent, kAbsent, kAbsent, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        LineCase{"ExtraTokensIgnored", kReference + " 99 xyz", kReferenceValues, ""},
        LineCase{"ResetNoticeTwoAndModeFive",
                 "2 qz9kvx kvlorb4 5 4.19v 0.13a 10.37d eeeeetettte",
                 {2, 5, 4.19, 130, 10.37, 0, 0, 0, 0, 1, 0, 1, 1, 0},
                 ""},
        LineCase{"VoltageTooLarge",
                 "0 qz9kvx kvlorb4 0 1e999v 0.13a 10.37d eeeeetettte",
                 {0, 0, kAbsent, 130, 10.37, 0, 0, 0, 0, 1, 0, 1, 1, 0},
                 ""},
        LineCase{"CurrentTooLargeOnceScaled",
                 "0 qz9kvx kvlorb4 0 4.19v 1e306a 10.37d eeeeetettte",
                 {0, 0, 4.19, kAbsent, 10.37, 0, 0, 0, 0, 1, 0, 1, 1, 0},
                 ""},
        LineCase{"ExponentWithD",
                 "0 qz9kvx kvlorb4 0 4.19v 0.13a 1d1d eeeeetettte",
                 {0, 0, 4.19, 130, 10, 0, 0, 0, 0, 1, 0, 1, 1, 0},
                 ""},
        // Positions count characters: "1é:34" has its ":" third, and the
        // status letters after a two-byte "é" are read by character.
        LineCase{"TimeWithTwoByteCharacter", "1\xc3\x89:34 " + kReference, kReferenceValues, "1\xc3\xa9:34"},
        LineCase{"StatusWithTwoByteCharacter",
                 "0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d \xc3\xa9teeeeeeee",
                 {0, 0, 4.19, 130, 10.37, 1, 0, 0, 0, 0, 0, 0, 0, 1},
                 ""},
        LineCase{"TwoCharactersBeforeHeaderAreCharacters",
                 "9\xc3\xa9 qz9kvx kvlorb4 3 4.19v 0.13a 10.37d eeeeetettte",
                 {0, 3, 4.19, 130, 10.37, 0, 0, 0, 0, 1, 0, 1, 1, 0},
                 ""},
        // Each byte of a broken sequence is one character.
        LineCase{"InvalidBytesCountAsCharacters", "\xff\xfe:34 " + kReference, kReferenceValues,
                 "\xef\xbf\xbd\xef\xbf\xbd:34"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(DecodeLine, LinesWithoutTheHeaderGiveNoFrame) {
  telemetry::BeaconLineDecoder decoder;
  TelemetryFrame frame;
  for (const char* line : {"", "1:", "no signal", "qz9kvx  kvlorb4", "qz9kvxkvlorb4", "kvlorb4 qz9kvx"})
    EXPECT_FALSE(decoder.decode(line, frame)) << line;
  // None of these lines has a colon third, so the time text stays empty.
  EXPECT_EQ(decoder.timeText(), "");
}

TEST(DecodeLine, TimeTextIsTheFirstFiveCharactersOfAnyLine) {
  telemetry::BeaconLineDecoder decoder;
  TelemetryFrame frame;
  EXPECT_FALSE(decoder.decode("12:40 no signal", frame));
  EXPECT_EQ(decoder.timeText(), "12:40");
  EXPECT_FALSE(decoder.decode("ab:", frame));
  // A line shorter than five characters gives all it has.
  EXPECT_EQ(decoder.timeText(), "ab:");
  EXPECT_TRUE(decoder.decode(kReference, frame));
  // The reference line has no time of its own and takes the last one set.
  EXPECT_EQ(frame.TimeLabel, "ab:");
}

TEST(ParseText, ReportsEveryNonBlankLineWithoutTheHeaderInOrder) {
  const Parsed p = Parse("hello\r\n12:40 no signal\n" + kReference + "\n\n   \n\t\nDE QB5RT");
  EXPECT_EQ(p.table.FrameCount(), 1);
  EXPECT_EQ(p.table.at(1).TimeLabel, "12:40");
  const std::vector<Report> expected{{1, "hello"}, {2, "12:40 no signal"}, {7, "DE QB5RT"}};
  EXPECT_EQ(p.reports, expected);
  EXPECT_EQ(p.summary.linesWithoutBeacon, 3);
  EXPECT_EQ(p.summary.droppedBeaconLines, 0);
}

TEST(ParseText, EveryKindOfLineEndEndsALine) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    const Parsed p = Parse("12:34 " + kReference + end + kReference + end + "12:36 " + kReference + end);
    // CRLF ends one line, not two, and a final line end adds no frame.
    EXPECT_EQ(p.table.FrameCount(), 3) << "line end " << int(end[0]);
    EXPECT_TRUE(p.reports.empty());
    EXPECT_EQ(p.table.at(2).TimeLabel, "12:34");
    EXPECT_EQ(p.table.at(3).TimeLabel, "12:36");
  }
  const Parsed mixed = Parse(kReference + "\r\n" + kReference + "\r" + kReference + "\n" + kReference);
  EXPECT_EQ(mixed.table.FrameCount(), 4);
  EXPECT_TRUE(mixed.reports.empty());
}

TEST(ParseText, EmptyTextGivesNothing) {
  const Parsed p = Parse("");
  EXPECT_EQ(p.table.FrameCount(), 0);
  EXPECT_TRUE(p.reports.empty());
}

TEST(ParseText, EachParseRebuildsTheTable) {
  FrameTable table;
  const std::string text = kReference + "\r\n" + kReference;
  telemetry::ParseText(text, table, {});
  telemetry::ParseText(text, table, {});
  // A second parse of the same text replaces the table instead of adding to it.
  EXPECT_EQ(table.FrameCount(), 2);
  telemetry::ParseText(kReference, table, {});
  EXPECT_EQ(table.FrameCount(), 1);
}

TEST(ParseText, AMissingTokenNeverShowsAValueOfAnEarlierFrame) {
  FrameTable table;
  telemetry::ParseText(kReference, table, {});
  ASSERT_EQ(table.at(1).Value[3], 130.0);
  // Tokens 5 and 6 are missing here, so values 3 and 4 must come out absent.
  telemetry::ParseText("0 qz9kvx kvlorb4 1 4.05v", table, {});
  EXPECT_EQ(table.at(1).Value[1], 1.0);
  EXPECT_EQ(table.at(1).Value[3], std::nullopt);
  EXPECT_EQ(table.at(1).Value[4], std::nullopt);
}

TEST(ParseText, KeepsTheFirstHundredFramesAndCountsTheRest) {
  std::string text;
  for (int k = 1; k <= 105; ++k) {
    char time[8];
    // k / 60 and k % 60 give times in order: k = 100 is 01:40, the last frame kept.
    std::snprintf(time, sizeof time, "%02d:%02d", k / 60, k % 60);
    text += std::string(time) + " " + kReference + "\n";
  }
  text += "23:59 static\n" + kReference + "\n";
  const Parsed p = Parse(text);
  EXPECT_EQ(p.table.FrameCount(), 100);
  EXPECT_EQ(p.table.at(1).TimeLabel, "00:01");
  EXPECT_EQ(p.table.at(100).TimeLabel, "01:40");
  EXPECT_EQ(p.summary.droppedBeaconLines, 6);
  // The rest of the text is still read.
  const std::vector<Report> expected{{106, "23:59 static"}};
  EXPECT_EQ(p.reports, expected);
}

TEST(DecodeText, DecodesEveryBeaconLineWithItsLineNumber) {
  std::string text;
  for (int k = 0; k < 150; ++k) text += kReference + "\n";
  text += "noise";
  std::vector<int> lines;
  // DecodeText is not limited to a hundred: all 150 lines reach the callback, numbered from 1.
  const auto summary = telemetry::DecodeText(text, [&](int line, const TelemetryFrame&) { lines.push_back(line); }, {});
  EXPECT_EQ(summary.beaconLines, 150);
  EXPECT_EQ(summary.linesWithoutBeacon, 1);
  ASSERT_EQ(lines.size(), 150u);
  EXPECT_EQ(lines.front(), 1);
  EXPECT_EQ(lines.back(), 150);
}
