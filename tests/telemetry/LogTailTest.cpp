/*
 * Checks KeepNewestBeaconLines, which trims a log to its newest N beacon lines and drops every
 * line before the first kept one. It reports how many beacon lines went. When a kept frame would
 * lose its time, it keeps the label of a dropped line.
 */
#include <gtest/gtest.h>

#include <string>

#include "telemetry/BeaconParser.h"
#include "telemetry/LogTail.h"

using telemetry::KeepNewestBeaconLines;

namespace {
std::string Beacon(const char* volts) {
  return std::string("0 qz9kvx kvlorb4 0 ") + volts + "v 0.13a 10.37d eeeeetettte";
}
}  // namespace

TEST(KeepNewestBeaconLines, LeavesATextWithinTheLimitAsItIs) {
  const std::string text = Beacon("4.1") + "\nnoise\n" + Beacon("4.2") + "\n";
  const auto kept = KeepNewestBeaconLines(text, 2);
  EXPECT_EQ(kept.text, text);
  EXPECT_EQ(kept.removedBeaconLines, 0);
}

TEST(KeepNewestBeaconLines, RemovesTheOldestBeaconLinesAndWhatCameBefore) {
  const std::string text =
      "cq cq\n" + Beacon("4.1") + "\r\n" + Beacon("4.2") + "\nnoise\n\n" + Beacon("4.3") + "\n" + Beacon("4.4");
  const auto kept = KeepNewestBeaconLines(text, 2);
  EXPECT_EQ(kept.removedBeaconLines, 2);
  EXPECT_EQ(kept.text, "noise\n\n" + Beacon("4.3") + "\n" + Beacon("4.4"));

  EXPECT_EQ(KeepNewestBeaconLines(text, 0).text, "");  // every beacon line goes
  telemetry::FrameTable table;
  telemetry::ParseText(kept.text, table, {});
  ASSERT_EQ(table.FrameCount(), 2);
  // Parsing the trimmed text yields exactly the two kept frames, the first with 4.3 in Value[2].
  EXPECT_EQ(table.at(1).Value[2], 4.3);
}

TEST(KeepNewestBeaconLines, KeptFramesKeepTheTimeOfARemovedLine) {
  const std::string text = "12:34 " + Beacon("4.1") + "\n" + Beacon("4.2") + "\n" + Beacon("4.3") + "\n";
  const auto kept = KeepNewestBeaconLines(text, 2);
  // The dropped line's "12:34" survives as a line of its own, so both kept frames parse with that
  // label.
  EXPECT_EQ(kept.text, "12:34\n" + Beacon("4.2") + "\n" + Beacon("4.3") + "\n");
  telemetry::FrameTable table;
  telemetry::ParseText(kept.text, table, {});
  EXPECT_EQ(table.at(1).TimeLabel, "12:34");
  EXPECT_EQ(table.at(2).TimeLabel, "12:34");

  // A kept line that sets its own time needs nothing carried over.
  const std::string timed = "12:34 " + Beacon("4.1") + "\n12:35 static\n" + Beacon("4.2") + "\n";
  // "12:35 static" already sets the time for the kept 4.2 line, so no older label is carried over
  // and the 12:34 line goes entirely.
  EXPECT_EQ(KeepNewestBeaconLines(timed, 1).text, "12:35 static\n" + Beacon("4.2") + "\n");
}
