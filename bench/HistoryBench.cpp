// Timing harness for the frame history, run by hand (not by the test suite):
//  (a) storing an arrival of 100 beacon lines into a history that holds up
//      to 100 000 frames, against bare SQLite inserts of the same rows;
//  (b) bytes on disk per frame;
//  (c) opening the history window on "everything" over 100 000 frames and
//      drawing it, against a bare QChartView drawing the same frames as one
//      line without reduction (built with the windows only);
//  (d) one arrival of the 16 MiB log limit (265 000 lines), decoded and
//      stored into an empty history, then the same log again (all
//      repeats), against bare SQLite inserts of the same rows;
//  (e) two processes storing a 50 000-line log each into one history at
//      once, against two processes doing bare inserts into one table.
// "--large" runs (d) and (e) only. Offscreen unless QT_QPA_PLATFORM says
// otherwise.

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Figures.h"
#include "history/HistoryStore.h"
#include "history/UtcTime.h"
#ifdef KVL_BENCH_WINDOW
#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QValueAxis>

#include "BenchSupport.h"
#include "ui/history/HistoryChart.h"
#include "ui/history/HistoryRecorder.h"
#include "ui/history/HistoryWindow.h"
#endif

namespace {

using bench::Median;
using bench::Percentile;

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
    sqlite3_busy_timeout(db, 60'000);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS frames(id INTEGER PRIMARY KEY, received INTEGER, source INTEGER, line "
                 "TEXT, label TEXT,"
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
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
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

// Wall time, and this process's CPU time: the machine is shared, so the
// CPU time shows the work where the wall time also shows the neighbours.
class Clock {
 public:
  double ms() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }
  double cpuMs() const { return 1000.0 * static_cast<double>(std::clock() - cpu_) / CLOCKS_PER_SEC; }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::clock_t cpu_ = std::clock();
};

constexpr int kLogLines = 265'000;  // the 16 MiB limit of an opened log
constexpr int kTwoLogLines = 50'000;

// A log as opened: lines with their HH:MM, taken on the day of opening.
history::Arrival OpenedLog(const std::string& text, const std::string& name) {
  return history::MakeArrival(text, name, FrameTime(kLogLines), history::TimeRule::LineTime,
                              history::Repeats::Possible);
}

// (d): milliseconds to decode and store the log into an empty history,
// then again; and bare inserts of the same rows.
void LargeArrival(const std::string& folder) {
  const std::string text = Lines(0, kLogLines);
  const std::string path = folder + "/large.sqlite3";
  history::HistoryStore store;
  if (store.open(path).state != history::StoreState::Writable) return;
  Clock first;
  const int written = store.store(OpenedLog(text, "pass.log"));
  const double firstMs = first.ms(), firstCpu = first.cpuMs();
  Clock again;
  const int repeated = store.store(OpenedLog(text, "pass.log"));
  const double againMs = again.ms(), againCpu = again.cpuMs();
  RawTable bare(folder + "/large-raw.sqlite3");
  Clock raw;
  bare.store(OpenedLog(text, "pass.log"));
  const double rawMs = raw.ms(), rawCpu = raw.cpuMs();
  std::printf("one arrival of %d lines (%.1f MiB) into an empty history, decoding included:\n", kLogLines,
              static_cast<double>(text.size()) / (1 << 20));
  std::printf("  history: %.0f ms (CPU %.0f ms), %d stored; again, all repeats: %.0f ms (CPU %.0f ms), %d stored\n",
              firstMs, firstCpu, written, againMs, againCpu, repeated);
  std::printf("  bare SQLite inserts, no indexes: %.0f ms (CPU %.0f ms); ratio %.2f (target: at most 3 s)\n", rawMs,
              rawCpu, firstMs / rawMs);
}

// Runs `work(k)` in two processes at once; the wall time of both.
double TwoAtOnce(const std::function<bool(int)>& work) {
  Clock clock;
  pid_t children[2];
  for (int k = 0; k < 2; ++k) {
    children[k] = fork();
    if (children[k] == 0) _exit(work(k) ? 0 : 1);
  }
  bool ok = true;
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return ok ? clock.ms() : -1;
}

// (e): two logs of 50 000 lines stored at once by two processes.
void TwoWriters(const std::string& folder) {
  const std::string path = folder + "/two.sqlite3";
  const std::string rawPath = folder + "/two-raw.sqlite3";
  {
    history::HistoryStore store;  // laid out before, as a running program finds it
    store.open(path);
    RawTable bare(rawPath);
  }
  const double ours = TwoAtOnce([&](int k) {
    history::HistoryStore store;
    return store.open(path).state == history::StoreState::Writable &&
           store.store(OpenedLog(Lines(k * kTwoLogLines, kTwoLogLines), "log" + std::to_string(k))) == kTwoLogLines;
  });
  const double raw = TwoAtOnce([&](int k) {
    RawTable bare(rawPath);
    bare.store(OpenedLog(Lines(k * kTwoLogLines, kTwoLogLines), "log" + std::to_string(k)));
    return true;
  });
  history::HistoryStore store;
  store.open(path);
  std::printf("two processes storing a %d-line log each at once:\n", kTwoLogLines);
  std::printf("  history: %.0f ms, %d of %d frames kept; bare SQLite: %.0f ms; ratio %.2f\n", ours, store.frameCount(),
              2 * kTwoLogLines, raw, ours / raw);
}

}  // namespace

#ifdef KVL_BENCH_WINDOW
// (c) The window, first open (cold) then warm runs.
bool WindowPart(int argc, char** argv, const std::string& path, const std::string& folder) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  bench::SilentDialogs dialogs;
  std::vector<double> windowMs, openMs, bareMs, passesMs, samplesMs;
  int drawn = 0;
  for (int run = 0; run < 6; ++run) {
    QElapsedTimer clock;
    clock.start();
    ui::HistoryRecorder recorder;
    if (!recorder.open(path, QString::fromStdString(folder)).isEmpty()) return false;
    openMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    ui::HistoryWindow window(recorder, dialogs);
    window.show();
    const QImage image = window.grab().toImage();
    windowMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    if (window.shownFrames() != kFrames) return false;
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
  return true;
}
#endif

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "history-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const std::string folder = pattern;
  const std::string path = folder + "/history.sqlite3";
  const std::string rawPath = folder + "/raw.sqlite3";
  // --large: only the large and the concurrent arrivals, (d) and (e).
  if (argc > 1 && std::string(argv[1]) == "--large") {
    LargeArrival(folder);
    TwoWriters(folder);
    std::filesystem::remove_all(folder);
    return 0;
  }

  // (a) Fill both, arrival by arrival; time the arrivals into the last
  // tenth, when the history is nearly full. Each arrival is decoded from
  // its text in the timed part, as the window does.
  std::vector<double> ours, raw, oursLive;
  {
    history::HistoryStore store;
    if (store.open(path).state != history::StoreState::Writable) return 1;
    RawTable bare(rawPath);
    for (int first = 0; first < kFrames; first += kArrival) {
      const bool timed = first >= kFrames * 9 / 10;
      const std::string text = Lines(first, kArrival);
      Clock clock;
      history::Arrival a = MakeFrames(first);
      const bool live = (first / kArrival) % 2 == 1;
      if (live) a.repeats = history::Repeats::Impossible;
      if (store.store(a) != kArrival) return 2;
      const double ms = clock.ms();
      Clock rawClock;
      bare.store(MakeFrames(first));
      const double rawMs = rawClock.ms();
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

  LargeArrival(folder);
  TwoWriters(folder);
#ifdef KVL_BENCH_WINDOW
  if (!WindowPart(argc, argv, path, folder)) return 3;
#else
  (void)argc;
  (void)argv;
#endif
  std::filesystem::remove_all(folder);
  return 0;
}
