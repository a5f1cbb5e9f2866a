#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "telemetry/BeaconParser.h"
#include "telemetry/LiveLines.h"

using telemetry::LiveLines;
using telemetry::TelemetryFrame;

namespace {

std::string Beacon(const std::string& volts) { return "0 qz9kvx kvlorb4 0 " + volts + "v 0.13a 10.37d eeeeetettte"; }

// The text a box holds after it made a change's edits and appended its lines.
void Apply(std::vector<std::string>& lines, const LiveLines::Change& change) {
  for (const LiveLines::Edit& edit : change.edits) {
    ASSERT_GE(edit.line, 0);
    ASSERT_LT(edit.line, static_cast<int>(lines.size()));
    if (edit.kind == LiveLines::Edit::Kind::Remove)
      lines.erase(lines.begin() + edit.line);
    else
      lines[static_cast<std::size_t>(edit.line)] = edit.text;
  }
  telemetry::ForEachLine(change.appended, [&](int, std::string_view line) { lines.emplace_back(line); });
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

std::vector<TelemetryFrame> AllFrames(const std::string& text) {
  std::vector<TelemetryFrame> frames;
  telemetry::DecodeText(text, [&](int, const TelemetryFrame& f) { frames.push_back(f); }, {});
  return frames;
}

void ExpectSameFrames(const std::vector<TelemetryFrame>& a, const std::vector<TelemetryFrame>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Value, b[i].Value) << "frame " << i;
    EXPECT_EQ(a[i].TimeLabel, b[i].TimeLabel) << "frame " << i;
  }
}

}  // namespace

TEST(LiveLines, KeepsTheNewestBeaconLinesAndTheNewestOtherLines) {
  LiveLines live(2, 2);
  const auto first = live.append("cq cq\n" + Beacon("4.1") + "\r\n" + Beacon("4.2") + "\nnoise\n\n");
  // "cq cq" is the oldest of three lines without beacon data (the blank one counts).
  EXPECT_EQ(first.appended, Beacon("4.1") + "\n" + Beacon("4.2") + "\nnoise\n\n");
  EXPECT_TRUE(first.edits.empty());
  EXPECT_EQ(first.beaconLines, 2);
  EXPECT_EQ(first.linesWithoutBeacon, 2);  // blank lines are not counted
  EXPECT_EQ(first.newFrames.size(), 2u);

  // Noise between the kept beacon lines goes too, not only the head.
  const auto second = live.append(Beacon("4.3") + "\nqrm\n");
  EXPECT_EQ(second.removedFrames, 1);
  EXPECT_EQ(second.removedBeaconLines, 1);
  ASSERT_EQ(second.edits.size(), 2u);
  EXPECT_EQ(second.edits[0].kind, LiveLines::Edit::Kind::Remove);
  EXPECT_EQ(second.edits[0].line, 0);  // the oldest beacon line
  EXPECT_EQ(second.edits[1].line, 1);  // "noise", now after the 4.2 line
  EXPECT_EQ(live.text(), Beacon("4.2") + "\n\n" + Beacon("4.3") + "\nqrm\n");
  ASSERT_EQ(second.newFrames.size(), 1u);
  EXPECT_EQ(second.newFrames[0].Value[2], 4.3);
}

TEST(LiveLines, KeptFramesKeepTheTimeOfARemovedLine) {
  LiveLines live(2, 2);
  live.append("12:34 " + Beacon("4.1") + "\n" + Beacon("4.2") + "\n");
  const auto change = live.append(Beacon("4.3") + "\n");
  ASSERT_EQ(change.edits.size(), 1u);
  EXPECT_EQ(change.edits[0].kind, LiveLines::Edit::Kind::Replace);
  EXPECT_EQ(change.edits[0].text, "12:34");
  EXPECT_EQ(live.text(), "12:34\n" + Beacon("4.2") + "\n" + Beacon("4.3") + "\n");
  EXPECT_EQ(change.newFrames.at(0).TimeLabel, "12:34");

  // Once no kept line needs it, the time goes as well.
  live.append("12:40 " + Beacon("4.4") + "\n" + Beacon("4.5") + "\n");
  EXPECT_EQ(live.text(), "12:40 " + Beacon("4.4") + "\n" + Beacon("4.5") + "\n");

  // A time given by a noise line that ages out stays for the lines to come.
  LiveLines noisy(2, 1);
  noisy.append("12:50 static\n");
  noisy.append("qrm\n");
  EXPECT_EQ(noisy.text(), "12:50\nqrm\n");
  noisy.append(Beacon("4.6") + "\n");
  ASSERT_EQ(noisy.frames().size(), 1u);
  EXPECT_EQ(noisy.frames()[0].TimeLabel, "12:50");
}

// Whatever arrives, in whatever pieces: the text a box builds from the
// changes is the model's text, it parses to the newest frames of everything
// received (labels included), and it stays within its bounds.
TEST(LiveLines, StaysBoundedAndParsesToTheNewestFramesOfAllItReceived) {
  struct Case {
    int keepBeacons;
    int keepOthers;
    unsigned seed;
  };
  for (const Case c : {Case{3, 2, 1}, Case{1, 5, 2}, Case{100, 100, 3}, Case{0, 0, 4}}) {
    std::mt19937 random(c.seed);
    LiveLines live(c.keepBeacons, c.keepOthers);
    std::vector<std::string> box;
    std::vector<TelemetryFrame> table;
    std::string received;
    int noise = 0;
    int removedBeacons = 0;
    for (int round = 0; round < 200; ++round) {
      std::string piece;
      const int count = static_cast<int>(random() % 6) + (round % 50 == 0 ? 150 : 0);
      for (int k = 0; k < count; ++k) {
        const std::string time = "1" + std::to_string(random() % 10) + ":" + std::to_string(10 + random() % 50) + " ";
        switch (random() % 7) {
          case 0:
            piece += time + Beacon(std::to_string(round)) + "\n";
            break;
          case 1:
          case 2:
            piece += Beacon(std::to_string(round) + "." + std::to_string(k)) + "\n";
            break;
          case 3:
            piece += time + "static\n";
            ++noise;
            break;
          case 4:
            piece += "qrm qrm\r\n";
            ++noise;
            break;
          case 5:
            piece += "\n";
            break;
          default:
            piece += "  \t\n";
            break;
        }
      }
      received += piece;
      const LiveLines::Change change = live.append(piece);
      Apply(box, change);
      ASSERT_EQ(Join(box), live.text()) << "seed " << c.seed << " round " << round;

      EXPECT_GE(change.removedBeaconLines, change.removedFrames);
      removedBeacons += change.removedBeaconLines;
      table.erase(table.begin(), table.begin() + change.removedFrames);
      table.insert(table.end(), change.newFrames.begin(), change.newFrames.end());
      const auto all = AllFrames(received);
      const std::size_t kept = std::min<std::size_t>(all.size(), static_cast<std::size_t>(c.keepBeacons));
      const std::vector<TelemetryFrame> newest(all.end() - static_cast<std::ptrdiff_t>(kept), all.end());
      ExpectSameFrames(table, newest);
      ExpectSameFrames(AllFrames(live.text()), newest);
      ExpectSameFrames(live.frames(), newest);
      EXPECT_EQ(removedBeacons + static_cast<int>(kept), static_cast<int>(all.size()));
      EXPECT_LE(live.lineCount(), 2 * c.keepBeacons + c.keepOthers + 1);
      if (HasFailure()) return;
    }
    EXPECT_GT(noise, 0);
  }
}
