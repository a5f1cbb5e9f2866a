/*
 * Exercises FrameTable as a fixed run of slots numbered 1 to kSlotCount (100 here). at() refuses
 * numbers outside that range, and append reports false once every slot is used. clear resets only
 * the frame count, and removeFirst shifts newer frames down so they start again at slot 1.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "telemetry/FrameTable.h"

using telemetry::FrameTable;
using telemetry::TelemetryFrame;

TEST(FrameTable, StartsWithZeroedSlotsAndNoFrames) {
  const FrameTable table;
  EXPECT_EQ(table.FrameCount(), 0);
  for (int n : {1, 50, 100}) {
    // Slots can be read before any frame is appended, and each holds zeroed values and an empty
    // time label.
    const TelemetryFrame& frame = table.at(n);
    for (const auto& v : frame.Value) EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(frame.TimeLabel.empty());
  }
}

TEST(FrameTable, ClearResetsTheCountButKeepsTheSlots) {
  FrameTable table;
  TelemetryFrame frame;
  frame.Value[2] = 4.19;
  frame.TimeLabel = "12:34";
  ASSERT_TRUE(table.append(frame));
  table.clear();
  EXPECT_EQ(table.FrameCount(), 0);
  // The old frame's data can still be read in slot 1 after clear, because only the count went back
  // to zero.
  EXPECT_EQ(table.at(1).Value[2], 4.19);
  EXPECT_EQ(table.at(1).TimeLabel, "12:34");
}

TEST(FrameTable, RefusesSlotsOutsideOneToHundred) {
  FrameTable table;
  // Zero is refused too, because slots are numbered from 1.
  for (int n : {-1, 0, 101, 32767}) EXPECT_THROW(table.at(n), std::out_of_range) << n;

  TelemetryFrame frame;
  for (int k = 1; k <= telemetry::kSlotCount; ++k) {
    frame.Value[0] = k;
    ASSERT_TRUE(table.append(frame));
  }
  frame.Value[0] = 101;
  EXPECT_FALSE(table.append(frame));
  EXPECT_EQ(table.FrameCount(), 100);
  EXPECT_EQ(table.at(100).Value[0], 100.0);
}

TEST(FrameTable, RemoveFirstMovesTheNewerFramesDown) {
  FrameTable table;
  TelemetryFrame frame;
  for (int k = 1; k <= telemetry::kSlotCount; ++k) {
    frame.Value[0] = k;
    frame.TimeLabel = std::to_string(k);
    ASSERT_TRUE(table.append(frame));
  }
  // Dropping 3 of 100 frames moves frame 4 into slot 1 and frame 100 into slot 97, which frees
  // three slots at the end.
  table.removeFirst(3);
  EXPECT_EQ(table.FrameCount(), 97);
  EXPECT_EQ(table.at(1).Value[0], 4.0);
  EXPECT_EQ(table.at(1).TimeLabel, "4");
  EXPECT_EQ(table.at(97).Value[0], 100.0);
  frame.Value[0] = 101;
  EXPECT_TRUE(table.append(frame));  // room again at the end
  EXPECT_EQ(table.at(98).Value[0], 101.0);

  table.removeFirst(0);
  EXPECT_EQ(table.FrameCount(), 98);
  EXPECT_EQ(table.at(1).TimeLabel, "4");
  // A count larger than the number of stored frames empties the table instead of throwing.
  table.removeFirst(1000);
  EXPECT_EQ(table.FrameCount(), 0);
}
