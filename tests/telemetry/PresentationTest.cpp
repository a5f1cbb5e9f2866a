/*
 * Tests the helpers that turn a FrameTable into display text. These cover the parameter captions
 * and units, each frame's texts for its 14 parameters, and ValueText's wording of a single value.
 * ChartSeriesOf builds a captioned series of labelled points for one parameter. Tables come either
 * from ParseText on beacon lines or from frames appended by hand.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

#include "telemetry/BeaconParser.h"
#include "telemetry/Presentation.h"

using telemetry::FrameTable;

namespace {
// Parses the text into a fresh table, passing an empty third argument, and returns the table by
// value.
FrameTable TableOf(const std::string& text) {
  FrameTable table;
  telemetry::ParseText(text, table, {});
  return table;
}
}  // namespace

TEST(ParameterCaptions, GivesEveryCaptionAndOnlyThreeUnits) {
  const auto captions = telemetry::ParameterCaptions();
  EXPECT_EQ(captions[0].option, "Reset Notice");
  EXPECT_EQ(captions[13].option, "Ant Deploy Mech");
  for (int i = 0; i < telemetry::kParameterCount; ++i) {
    // Only parameters 2, 3 and 4 carry units (V, mA and C); every other unit must be empty.
    const char* unit = i == 2 ? "V" : i == 3 ? "mA" : i == 4 ? "C" : "";
    EXPECT_EQ(captions[static_cast<std::size_t>(i)].unit, unit) << i;
  }
}

TEST(FrameTexts, SpellsOutTheReferenceFrame) {
  const FrameTable table = TableOf(std::string(telemetry::ReferenceLine));
  // Mode 0 reads RUN, the current appears in mA as 130, and flags read NO or YES.
  const std::array<std::string, 14> expected{"NO", "RUN", "4.19", "130", "10.37", "NO",  "NO",
                                             "NO", "NO",  "YES",  "NO",  "YES",   "YES", "NO"};
  EXPECT_EQ(telemetry::FrameTexts(table, 1), expected);
}

TEST(FrameTexts, RefusesSlotsOutsideTheTable) {
  const FrameTable table;
  // Slots 0 and 101 lie outside 1 to 100 and throw, as FrameTable::at does.
  EXPECT_THROW(telemetry::FrameTexts(table, 0), std::out_of_range);
  EXPECT_THROW(telemetry::FrameTexts(table, 101), std::out_of_range);
}

struct ValueCase {
  int index;
  std::optional<double> value;
  const char* text;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.index << ":" << c.text; }

class ValueTextTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueTextTest, PutsTheValueIntoWords) {
  EXPECT_EQ(telemetry::ValueText(GetParam().index, GetParam().value), GetParam().text);
}

// Parameters 0 and 13 read 0 and 1 as NO and YES. Parameter 1 maps mode codes to names: 0 RUN, 1
// PWR SAVE, 2 CUSTOM, 9 STOP MODE, 10 ATT CTRL MODE. Any other value is written as a number, such
// as 2 for a flag or 5 and 1.5 for a mode. An absent value gives empty text.
INSTANTIATE_TEST_SUITE_P(Kinds, ValueTextTest,
                         testing::Values(ValueCase{0, 0.0, "NO"}, ValueCase{0, 1.0, "YES"}, ValueCase{0, 2.0, "2"},
                                         ValueCase{13, 1.0, "YES"}, ValueCase{5, 0.5, "0.5"}, ValueCase{1, 0.0, "RUN"},
                                         ValueCase{1, 1.0, "PWR SAVE"}, ValueCase{1, 2.0, "CUSTOM"},
                                         ValueCase{1, 5.0, "5"}, ValueCase{1, 9.0, "STOP MODE"},
                                         ValueCase{1, 10.0, "ATT CTRL MODE"}, ValueCase{1, 1.5, "1.5"},
                                         ValueCase{2, 1.0, "1"}, ValueCase{3, -0.5, "-0.5"},
                                         ValueCase{4, std::nullopt, ""}, ValueCase{1, std::nullopt, ""}));

TEST(ChartSeriesOf, LabelsPointsWithTheirTimeOrTheirNumber) {
  FrameTable table;
  const std::array<std::pair<const char*, double>, 3> frames{{{"12:34", 4.19}, {"", 4.05}, {"12:36", 3.98}}};
  for (const auto& [label, volts] : frames) {
    telemetry::TelemetryFrame frame;
    frame.TimeLabel = label;
    frame.Value[2] = volts;
    ASSERT_TRUE(table.append(frame));
  }
  const telemetry::ChartSeries chart = telemetry::ChartSeriesOf(table, 2);
  EXPECT_EQ(chart.caption, "Battery Volt [V]");
  ASSERT_EQ(chart.points.size(), 3u);
  EXPECT_EQ(chart.points[0].label, "12:34");
  // The second frame has no time label, so its point is labelled with its slot number, 2.
  EXPECT_EQ(chart.points[1].label, "2");
  EXPECT_EQ(chart.points[2].label, "12:36");
  EXPECT_EQ(chart.points[0].numberText, "4.19");
  EXPECT_EQ(chart.points[1].numberText, "4.05");
  EXPECT_EQ(chart.points[2].numberText, "3.98");
}

TEST(ChartSeriesOf, CaptionsCarryTheUnitWhenThereIsOne) {
  const FrameTable table;
  EXPECT_EQ(telemetry::ChartSeriesOf(table, 3).caption, "Battery Curr [mA]");
  EXPECT_EQ(telemetry::ChartSeriesOf(table, 4).caption, "Battery Temp [C]");
  EXPECT_EQ(telemetry::ChartSeriesOf(table, 1).caption, "Satellite Mode");
  // ChartCaption trims the caption and adds the unit in brackets. A blank caption with no unit
  // gives empty text.
  EXPECT_EQ(telemetry::ChartCaption("Battery Volt   ", "V"), "Battery Volt [V]");
  EXPECT_EQ(telemetry::ChartCaption("   ", ""), "");
}

TEST(ChartSeriesOf, HasNoPointsWithoutFramesAndAGapForAnAbsentValue) {
  FrameTable table = TableOf(std::string(telemetry::ReferenceLine));
  // After clear the table has no frames, so the series is empty even though slot 1 still holds
  // data.
  table.clear();
  EXPECT_TRUE(telemetry::ChartSeriesOf(table, 2).points.empty());

  table = TableOf("0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte\n0 qz9kvx kvlorb4 0 4.05v\n");
  const auto temps = telemetry::ChartSeriesOf(table, 4).points;
  ASSERT_EQ(temps.size(), 2u);
  EXPECT_EQ(temps[0].numberText, "10.37");
  // The second line has no temperature, so its point stays in the series with empty text. This
  // leaves a gap instead of dropping the point.
  EXPECT_EQ(temps[1].numberText, "");
  // Index 14 lies past the last parameter, 13, and throws.
  EXPECT_THROW(telemetry::ChartSeriesOf(table, 14), std::out_of_range);
}
