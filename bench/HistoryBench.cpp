// Timing harness for the frame history, run by hand (not by the test suite):
//  (a) storing an arrival of 100 beacon lines into a history that holds up
//      to 100 000 frames, against bare SQLite inserts of the same rows;
//  (b) bytes on disk per frame;
//  (c) opening the history window on "everything" over 100 000 frames and
//      drawing it, against a bare QChartView drawing the same frames as one
//      line without reduction.
// Offscreen unless QT_QPA_PLATFORM says otherwise.

#include <sqlite3.h>

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QValueAxis>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "history/HistoryStore.h"
#include "ui/history/HistoryChart.h"
#include "ui/history/HistoryRecorder.h"
#include "ui/history/HistoryWindow.h"

namespace {

using bench::Median;
using bench::Percentile;
using bench::SilentDialogs;

using history::Millis;

constexpr int kFrames = 100'000;
constexpr int kArrival = 100;
constexpr int kPassFrames = 30;                   // a pass of 10 minutes, a frame every 20 s
constexpr Millis kFrameStep = 20 * 1000;          //
constexpr Millis kPassStep = 6 * history::kHour;  // four passes a day

Millis FrameTime(int n) {
  return history::UtcMidnight(2025, 1, 1) + (n / kPassFrames) * kPassStep + (n % kPassFrames) * kFrameStep;
}

// Beacon lines with values that drift, as a real log's do.
std::string Lines(int first, int count) {
  std::string text;
  char line[128];
  for (int n = first; n < first + count; ++n) {
    const Millis t = FrameTime(n);
    const int minute = static_cast<int>(t / history::kMinute % 1440);
    std::snprintf(line, sizeof line, "%02d:%02d 0 qz9kvx kvlorb4 %d %.2fv 0.%02da %.2fd %s\n", minute / 60, minute % 60,
                  n % 3, 3.6 + (n % 59) / 100.0, 10 + n % 37, 5.0 + (n % 83) / 7.0,
                  n % 5 ? "eeeeetettte" : "etettetettt");
    text += line;
  }
  return text;
}

history::Arrival MakeFrames(int first) {
  history::Arrival a = history::MakeArrival(Lines(first, kArrival), "sound card", 0, history::TimeRule::ArrivalTime,
                                            history::Repeats::Possible);
  for (int i = 0; i < kArrival; ++i) a.frames[static_cast<std::size_t>(i)].received = FrameTime(first + i);
  return a;
}

// The baseline: the same rows, one prepared INSERT each, in one transaction,
// into a table of the same columns without indexes or repeat checks.
struct RawTable {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  explicit RawTable(const std::string& path) {
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE frames(id INTEGER PRIMARY KEY, received INTEGER, source INTEGER, line TEXT, label TEXT,"
                 "v0 REAL,v1 REAL,v2 REAL,v3 REAL,v4 REAL,v5 REAL,v6 REAL,v7 REAL,v8 REAL,v9 REAL,v10 REAL,v11 REAL,"
                 "v12 REAL,v13 REAL)",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO frames VALUES(NULL,?1,1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17)",
                       -1, &insert, nullptr);
  }
  ~RawTable() {
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  void store(const history::Arrival& a) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const history::StoredFrame& f : a.frames) {
      sqlite3_bind_int64(insert, 1, f.received);
      sqlite3_bind_text(insert, 2, f.line.data(), static_cast<int>(f.line.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, f.frame.TimeLabel.data(), static_cast<int>(f.frame.TimeLabel.size()), SQLITE_STATIC);
      for (int i = 0; i < 14; ++i) {
        const auto& v = f.frame.Value[static_cast<std::size_t>(i)];
        if (v)
          sqlite3_bind_double(insert, 4 + i, *v);
        else
          sqlite3_bind_null(insert, 4 + i);
      }
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const std::string path = dir.filePath("history.sqlite3").toStdString();
  const std::string rawPath = dir.filePath("raw.sqlite3").toStdString();

  // (a) Fill both, arrival by arrival; time the arrivals into the last
  // tenth, when the history is nearly full. Each arrival is decoded from
  // its text in the timed part, as the window does.
  std::vector<double> ours, raw, oursLive;
  {
    history::HistoryStore store;
    if (store.open(path).state != history::StoreState::Writable) return 1;
    RawTable bare(rawPath);
    QElapsedTimer clock;
    for (int first = 0; first < kFrames; first += kArrival) {
      const bool timed = first >= kFrames * 9 / 10;
      const std::string text = Lines(first, kArrival);
      clock.start();
      history::Arrival a = MakeFrames(first);
      const bool live = (first / kArrival) % 2 == 1;
      if (live) a.repeats = history::Repeats::Impossible;
      if (store.store(a) != kArrival) return 2;
      const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      clock.start();
      bare.store(MakeFrames(first));
      const double rawMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      if (timed) {
        (live ? oursLive : ours).push_back(ms);
        raw.push_back(rawMs);
      }
    }
  }
  std::printf("store an arrival of %d lines at 90k..100k frames (%zu arrivals each):\n", kArrival, ours.size());
  std::printf("  history, repeats checked (paste/open): median %.2f ms, p95 %.2f ms\n", Median(ours),
              Percentile(ours, 0.95));
  std::printf("  history, new lines (live):             median %.2f ms, p95 %.2f ms\n", Median(oursLive),
              Percentile(oursLive, 0.95));
  std::printf("  bare SQLite inserts, no indexes:      median %.2f ms, p95 %.2f ms\n", Median(raw),
              Percentile(raw, 0.95));
  std::printf("  ratio (repeats checked / bare): %.2f\n", Median(ours) / Median(raw));

  // (b) Bytes per frame, once closed (the journal folded in).
  const auto bytes = std::filesystem::file_size(path);
  const auto rawBytes = std::filesystem::file_size(rawPath);
  std::printf("disk: %.0f bytes/frame (bare table without indexes: %.0f)\n", static_cast<double>(bytes) / kFrames,
              static_cast<double>(rawBytes) / kFrames);

  // (c) The window, first open (cold) then warm runs.
  SilentDialogs dialogs;
  std::vector<double> windowMs, openMs, bareMs, passesMs, samplesMs;
  int drawn = 0;
  for (int run = 0; run < 6; ++run) {
    QElapsedTimer clock;
    clock.start();
    ui::HistoryRecorder recorder;
    if (!recorder.open(QString::fromStdString(path).toStdString(), dir.path()).isEmpty()) return 3;
    openMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    ui::HistoryWindow window(recorder, dialogs);
    window.show();
    const QImage image = window.grab().toImage();
    windowMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    if (window.shownFrames() != kFrames) return 4;
    drawn = window.chart()->pointCount();

    // The baseline: the same 100 000 frames of the same two parameters as
    // lines in a bare chart view of the same size, no reduction.
    history::HistoryStore store;
    store.open(path);
    clock.start();
    const auto passes = store.passes();
    passesMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    clock.start();
    const auto samples = store.samples({0, FrameTime(kFrames)}, {2, 4});
    samplesMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    clock.start();
    QChartView view;
    auto* chart = new QChart;
    for (const auto& parameter : samples) {
      auto* series = new QLineSeries;
      QList<QPointF> points;
      points.reserve(static_cast<qsizetype>(parameter.size()));
      for (const history::Sample& s : parameter) points.append({static_cast<double>(s.t), s.value.value_or(0)});
      series->replace(points);
      chart->addSeries(series);
    }
    chart->createDefaultAxes();
    view.setChart(chart);
    view.resize(window.chart()->size());
    view.show();
    const QImage bare = view.grab().toImage();
    bareMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  std::printf("history window on everything (%d frames, %d points drawn), open + read + draw:\n", kFrames, drawn);
  std::printf("  first %.0f ms (of which opening the file %.0f ms); later runs median %.0f ms\n", windowMs[0],
              openMs[0], Median(std::vector<double>(windowMs.begin() + 1, windowMs.end())));
  std::printf("  bare QChartView with the %d x 2 points unreduced: first %.0f ms, later median %.0f ms\n", kFrames,
              bareMs[0], Median(std::vector<double>(bareMs.begin() + 1, bareMs.end())));
  std::printf("  of which reading the passes %.0f ms and two parameters' samples %.0f ms (medians)\n", Median(passesMs),
              Median(samplesMs));
  return 0;
}
