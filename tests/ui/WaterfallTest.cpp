// The waterfall strip on its own: where a click lands in Hz, what the
// marker shows, and the rows it scrolls.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "morse/BeaconSynth.h"
#include "morse/WaterfallRows.h"
#include "ui/audio/AudioPanel.h"
#include "ui/audio/DecoderWorker.h"
#include "ui/audio/Waterfall.h"

namespace {

TEST(Waterfall, AClickAsksForTheToneUnderThePointer) {
  ui::Waterfall w;
  w.resize(600, 100);
  QSignalSpy chosen(&w, &ui::Waterfall::toneChosen);
  // 600 pixels for 1200 Hz: 2 Hz a pixel from 300 Hz at the left edge.
  const struct {
    int x;
    double hz;
  } cases[] = {{0, 301}, {200, 701}, {299, 899}, {599, 1499}};
  for (const auto& c : cases) {
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(c.x, 50));
    ASSERT_EQ(chosen.size(), 1) << c.x;
    EXPECT_NEAR(chosen.takeFirst().at(0).toDouble(), c.hz, 1.0) << c.x;
  }
  QTest::mouseClick(&w, Qt::RightButton, {}, QPoint(10, 50));
  EXPECT_TRUE(chosen.isEmpty());
}

TEST(Waterfall, TheMarkerShowsTheTrackedOrHeldTone) {
  ui::Waterfall w;
  EXPECT_EQ(w.markerHz(), 0.0);
  morse::DecoderStatus s;
  s.locked = true;
  s.toneHz = 812.5;
  w.setStatus(s);
  EXPECT_EQ(w.markerHz(), 812.5);
  EXPECT_TRUE(w.markerLocked());
  EXPECT_FALSE(w.markerHeld());
  s.manualTone = true;
  s.toneHz = 1000;
  w.setStatus(s);
  EXPECT_EQ(w.markerHz(), 1000.0);
  EXPECT_TRUE(w.markerHeld());
  w.clear();
  EXPECT_EQ(w.markerHz(), 0.0);
  EXPECT_FALSE(w.markerHeld());
}

TEST(Waterfall, PositionsAndTonesMapBothWays) {
  ui::Waterfall w;
  w.resize(480, 100);
  for (double hz : {300.0, 555.0, 700.0, 1234.0, 1499.0}) EXPECT_NEAR(w.hzAt(w.xOf(hz)), hz, 2.5) << hz;
}

// The panel fed by the listening worker, on one thread here, with a tone
// drifting 4 Hz a second: the marker, read from the widget after each
// report, sits on the tone while the lines are keyed.
TEST(Waterfall, TheMarkerFollowsADriftingTone) {
  std::uint32_t seed = 5;
  const std::vector<morse::SynthLine> lines{{morse::RandomBeaconLine(seed), 1}, {morse::RandomBeaconLine(seed), 1}};
  morse::SynthOptions options;
  options.sampleRate = 8000;
  options.toneHz = 600;
  options.driftHzPerSec = 4;
  options.snrDb = 12;
  const morse::SynthRecording r = morse::Synthesize(lines, options);

  ui::AudioPanel panel;
  ui::DecoderWorker worker;
  QObject::connect(&worker, &ui::DecoderWorker::report, &panel, &ui::AudioPanel::showReport);
  struct Seen {
    double seconds;
    double markerHz;
  };
  std::vector<Seen> seen;
  QObject::connect(&worker, &ui::DecoderWorker::report, &panel, [&](const ui::DecoderReport& report) {
    seen.push_back({report.status.timeSeconds, panel.waterfall()->markerHz()});
  });
  worker.start(options.sampleRate);
  constexpr qsizetype kBlock = 80;  // 10 ms, as a sound card delivers
  const auto total = static_cast<qsizetype>(r.samples.size());
  for (qsizetype at = 0; at < total; at += kBlock)
    worker.feed(QVector<float>(r.samples.begin() + at, r.samples.begin() + std::min(total, at + kBlock)), 0);

  int during = 0;
  int onTone = 0;
  for (const Seen& s : seen) {
    if (s.seconds < r.lineStarts.front() + 3 || s.seconds > r.lineEnds.back()) continue;
    ++during;
    if (std::abs(s.markerHz - (options.toneHz + options.driftHzPerSec * s.seconds)) < 15) ++onTone;
  }
  // A report every tenth of a second of audio.
  EXPECT_GE(during, static_cast<int>((r.lineEnds.back() - r.lineStarts.front() - 3) * 9));
  EXPECT_GE(onTone, during * 9 / 10) << onTone << " of " << during;
  // The tone moves much further than the bound over the lines.
  EXPECT_GT(options.driftHzPerSec * (r.lineEnds.back() - r.lineStarts.front()), 100);
}

// Two stations keying at once: each gets a mark, the beacon's in its colour.
TEST(Waterfall, MarksEverySignalBeingDecodedAndTheBeaconsInItsColour) {
  std::uint32_t seed = 9;
  // Pauses long enough for each line to be decided while the other station keys on.
  const std::vector<morse::SynthLine> lines{{morse::RandomBeaconLine(seed), 3}, {morse::RandomBeaconLine(seed), 3},
                                            {morse::RandomBeaconLine(seed), 3}};
  morse::SynthOptions options;
  options.sampleRate = 8000;
  options.toneHz = 700;
  options.snrDb = 15;
  options.interferer = true;
  options.interfererOffsetHz = 400;
  options.interfererDb = 0;
  options.interfererContinuous = true;
  const morse::SynthRecording r = morse::Synthesize(lines, options);

  ui::AudioPanel panel;
  panel.resize(600, 200);
  ui::DecoderWorker worker;
  QObject::connect(&worker, &ui::DecoderWorker::report, &panel, &ui::AudioPanel::showReport);
  bool bothSeen = false;
  QObject::connect(&worker, &ui::DecoderWorker::report, &panel, [&](const ui::DecoderReport&) {
    const auto& marks = panel.waterfall()->signalMarks();
    bool beacon = false, other = false;
    for (const morse::DecodedSignal& m : marks) {
      beacon = beacon || (m.beacon && std::abs(m.toneHz - 700) < 20);
      other = other || (!m.beacon && std::abs(m.toneHz - 1100) < 20);
    }
    bothSeen = bothSeen || (beacon && other);
  });
  worker.start(options.sampleRate);
  constexpr qsizetype kBlock = 800;
  const auto total = static_cast<qsizetype>(r.samples.size());
  for (qsizetype at = 0; at < total && !bothSeen; at += kBlock)
    worker.feed(QVector<float>(r.samples.begin() + at, r.samples.begin() + std::min(total, at + kBlock)), 0);
  ASSERT_TRUE(bothSeen) << [&] {
    std::string seen;
    for (const morse::DecodedSignal& m : panel.waterfall()->signalMarks())
      seen += std::to_string(m.toneHz) + (m.beacon ? " beacon; " : "; ");
    return seen;
  }();

  ui::Waterfall* waterfall = panel.waterfall();
  const QImage shot = waterfall->grab().toImage();
  EXPECT_EQ(shot.pixelColor(waterfall->xOf(700), 13), ui::Waterfall::beaconMarkColour());
  EXPECT_EQ(shot.pixelColor(waterfall->xOf(1100), 13), QColor(255, 255, 255));
}

// A tone shows as the brightest column of the rows, at its frequency.
TEST(WaterfallRows, ATonePeaksInItsColumnOnceARowIsDone) {
  for (double rate : {8000.0, 16000.0, 44100.0, 48000.0}) {
    for (double hz : {400.0, 700.0, 1234.0}) {
      morse::WaterfallRows rows(rate);
      std::vector<float> tone(static_cast<std::size_t>(rate * 0.35));
      for (std::size_t n = 0; n < tone.size(); ++n)
        tone[n] = static_cast<float>(0.3 * std::sin(2 * M_PI * hz * static_cast<double>(n) / rate));
      std::vector<std::vector<float>> out;
      // In odd pieces: rows do not depend on how the audio is cut.
      for (std::size_t at = 0; at < tone.size(); at += 777)
        rows.feed(tone.data() + at, std::min<std::size_t>(777, tone.size() - at), out);
      ASSERT_EQ(out.size(), 3u) << rate;
      const std::vector<float>& last = out.back();
      ASSERT_EQ(last.size(), static_cast<std::size_t>(morse::WaterfallRows::kColumns));
      const auto peak = std::max_element(last.begin(), last.end()) - last.begin();
      EXPECT_NEAR(morse::WaterfallRows::columnHz(static_cast<int>(peak)), hz, 10.0) << rate << " " << hz;
      // About full scale less 10 dB for an amplitude of 0.3; the far band is
      // far below.
      EXPECT_NEAR(last[static_cast<std::size_t>(peak)], -10.5, 2.0) << rate << " " << hz;
      EXPECT_LT(last[static_cast<std::size_t>((peak + 120) % morse::WaterfallRows::kColumns)], -60.0f);
    }
  }
}

// Speed and SNR show only when measured on the transmission they belong
// to, whatever the previous report said; while one is heard, its speed so
// far from its own elements, marked as such.
TEST(AudioPanel, SpeedAndSnrShowOnlyMeasuredValues) {
  ui::AudioPanel panel;
  const auto text = [&](const char* name) { return panel.findChild<QLabel*>(name)->text(); };
  const struct {
    bool measured;
    bool locked;
    const char* copy;
    double copyWpm;
    const char* speed;
    const char* snr;
  } cases[] = {
      {true, false, "", 0, "Speed: 21 WPM", "SNR: 7 dB"},
      {false, true, "q", 0, "Speed: -", "SNR: -"},  // a new transmission, not measured yet
      {false, true, "qz9", 19.6, "Speed: ~20 WPM", "SNR: -"},
      {true, true, "", 19.6, "Speed: 21 WPM", "SNR: 7 dB"},  // decided: the line's own figures
      {false, true, "", 19.6, "Speed: -", "SNR: -"},  // a copy's speed without its copy is stale
      {false, false, "", 0, "Speed: -", "SNR: -"},
  };
  for (const auto& c : cases) {
    ui::DecoderReport report;
    report.status.measured = c.measured;
    report.status.locked = c.locked;
    report.status.toneHz = c.locked ? 700 : 0;
    report.status.wpm = c.measured ? 20.6 : 0;
    report.status.snrDb = c.measured ? 7.2 : 0;
    report.partialText = c.copy;
    report.partialWpm = c.copyWpm;
    panel.showReport(report);
    EXPECT_EQ(text("AudioSpeed"), c.speed) << c.measured << c.locked << c.copy;
    EXPECT_EQ(text("AudioSnr"), c.snr) << c.measured << c.locked << c.copy;
  }
}

}  // namespace
