// The copy of the transmission being heard, under the waterfall: the text
// so far from each report, the finished line in its place, what a narrow
// strip keeps of a long text.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>

#include "morse/BeaconSynth.h"
#include "morse/EditDistance.h"
#include "ui/audio/AudioPanel.h"
#include "ui/audio/DecoderWorker.h"
#include "ui/audio/LiveCopy.h"

namespace {

ui::LiveCopy* CopyOf(const ui::AudioPanel& panel) { return panel.findChild<ui::LiveCopy*>("liveCopy"); }

// Reports one after another, as the worker sends them.
TEST(LiveCopy, ShowsTheTextSoFarThenTheFinishedLineUntilTheNextTransmission) {
  ui::AudioPanel panel;
  panel.resize(900, 200);
  panel.show();
  ui::LiveCopy* copy = CopyOf(panel);
  ASSERT_NE(copy, nullptr);
  const struct {
    const char* sofar;
    QStringList finished;
    const char* shown;
    bool tentative;
  } steps[] = {
      {"", {}, "", false},  // nothing heard yet
      {"3 qz9", {}, "3 qz9", true},
      {"3 qz9kvx kvl", {}, "3 qz9kvx kvl", true},
      // The line decided: it replaces the copy, corrected, and stays.
      {"", {"11:54 3 qz9kvx kvlorb4 1 4.12v"}, "11:54 3 qz9kvx kvlorb4 1 4.12v", false},
      {"", {}, "11:54 3 qz9kvx kvlorb4 1 4.12v", false},
      // The next transmission begins.
      {"e", {}, "e", true},
      // It ended without a line: nothing is left of it.
      {"", {}, "", false},
      // A report that finished a line and heard the next begin: the newest.
      {"4", {"11:55 3 qz9kvx kvlorb4 1 4.11v"}, "4", true},
      {"", {"11:56 4 qz9kvx", "11:56 5 qz9kvx"}, "11:56 5 qz9kvx", false},
  };
  for (const auto& s : steps) {
    ui::DecoderReport report;
    report.partialText = s.sofar;
    report.lines = s.finished;
    panel.showReport(report);
    EXPECT_EQ(copy->copy(), s.shown) << s.sofar;
    EXPECT_EQ(copy->text(), s.shown) << s.sofar;  // wide enough: not elided
    EXPECT_EQ(copy->toolTip(), s.shown) << s.sofar;
    EXPECT_EQ(copy->tentative(), s.tentative) << s.sofar;
  }
  panel.begin(false);
  EXPECT_EQ(copy->text(), "");
}

TEST(LiveCopy, ALongTextKeepsItsNewestCharactersInMonospace) {
  ui::AudioPanel panel;
  panel.resize(600, 200);
  panel.show();
  ui::LiveCopy* copy = CopyOf(panel);
  EXPECT_TRUE(QFontInfo(copy->font()).fixedPitch());
  QString text;
  for (int i = 0; i < 20; ++i) text += QString("%1 qz9kvx kvlorb4 ").arg(i);
  text += "end";
  ui::DecoderReport report;
  report.partialText = text;
  panel.showReport(report);
  const QString shown = copy->text();
  EXPECT_LT(shown.size(), text.size());
  EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("kvlorb4 end")) << shown.toStdString();
  EXPECT_EQ(copy->toolTip(), text);
  // Narrower: still the end.
  panel.resize(300, 200);
  EXPECT_LT(copy->text().size(), shown.size());
  EXPECT_TRUE(copy->text().endsWith("end"));
}

// The worker's reports into the panel, a synthesized pass fed as a sound
// card delivers it: the copy grows with the first transmission, is its line
// once decided, and that stays until the second begins.
TEST(LiveCopy, FollowsAPassFromTheWorker) {
  std::uint32_t seed = 23;
  const std::vector<morse::SynthLine> lines{{morse::RandomBeaconLine(seed), 5}, {morse::RandomBeaconLine(seed), 2}};
  morse::SynthOptions options;
  options.sampleRate = 8000;
  options.snrDb = 6;
  const morse::SynthRecording r = morse::Synthesize(lines, options);

  ui::AudioPanel panel;
  ui::DecoderWorker worker;
  QObject::connect(&worker, &ui::DecoderWorker::report, &panel, &ui::AudioPanel::showReport);
  struct Seen {
    double seconds;
    QString copy;
    bool tentative;
    bool lineOut;  // the first line has come out
  };
  std::vector<Seen> seen;
  bool lineOut = false;
  QObject::connect(&worker, &ui::DecoderWorker::report, &panel, [&](const ui::DecoderReport& report) {
    lineOut = lineOut || !report.lines.isEmpty();
    seen.push_back({report.status.timeSeconds, CopyOf(panel)->copy(), CopyOf(panel)->tentative(), lineOut});
  });
  worker.start(options.sampleRate);
  constexpr qsizetype kBlock = 800;  // 0.1 s
  const auto total = static_cast<qsizetype>(r.samples.size());
  for (qsizetype at = 0; at < total; at += kBlock) {
    const qsizetype end = std::min(total, at + kBlock);
    // Heard from midnight on: the line is led by "00:00".
    worker.feed(QVector<float>(r.samples.begin() + at, r.samples.begin() + end), end * 1000 / 8000);
  }

  const std::string first = lines[0].text;
  std::size_t growing = 0, shortest = first.size(), longest = 0, decided = 0;
  for (const Seen& s : seen) {
    const std::string copy = s.copy.toStdString();
    if (s.seconds > r.lineStarts[0] + 1 && s.seconds < r.lineEnds[0]) {
      // Under way: the start of the line, give or take the last characters.
      EXPECT_TRUE(s.tentative) << s.seconds;
      EXPECT_LE(morse::EditDistance(copy, first.substr(0, copy.size())), 2u) << s.seconds << " " << copy;
      ++growing;
      shortest = std::min(shortest, copy.size());
      longest = std::max(longest, copy.size());
    } else if (s.lineOut && s.seconds < r.lineStarts[1]) {
      EXPECT_FALSE(s.tentative) << s.seconds;
      EXPECT_EQ(copy, "00:00 " + first) << s.seconds;
      ++decided;
    }
  }
  EXPECT_GE(growing, 10u);
  EXPECT_LT(shortest, 10u);
  EXPECT_GT(longest, first.size() - 4);
  EXPECT_GE(decided, 20u);  // of the 5 s pause, all but the time the line took
}

}  // namespace
