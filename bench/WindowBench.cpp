// Timing harness for the main window, run by hand (not by the test suite):
//  (a) start of the program to its first shown window, against a bare Qt
//      window holding an empty QChartView, each in fresh processes;
//  (b) setting a 100-line paste into the input box to the end of the
//      refresh: counter, value boxes and chart series;
//  (c) a paste as the user makes it, to the chart drawn, against a bare
//      QPlainTextEdit;
//  (d) with --follow, following a log a writer process appends to;
//  (e) the processor time of live decoding at 48 kHz (decoder and
//      waterfall rows, as the listening window's worker runs them) per
//      second of audio, against one pass over the same audio for its level;
//  (f) one decoded line arriving while listening, with 100 frames shown, to
//      the end of the refresh, against the 100-line paste of (b).
// Offscreen unless QT_QPA_PLATFORM says otherwise.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "BenchSupport.h"
#include "morse/BeaconSynth.h"
#include "morse/MorseDecoder.h"
#include "morse/WaterfallRows.h"
#include "ui/chart/ChartControl.h"
#include "ui/shared/Controls.h"
#include "ui/audio/DecoderWorker.h"
#include "ui/main/MainWindow.h"
#include "ui/input/LiveInput.h"
#include "ui/shared/ProgramState.h"
#include "ui/shared/ProgramIcon.h"

namespace {

using bench::Median;
using bench::Percentile;
using bench::SilentDialogs;

// Ends the process as soon as the window has been exposed and painted.
class ExitOnExpose : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
      QTimer::singleShot(0, [] { _exit(0); });
    return false;
  }
};

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;
};

// Runs the event loop until the widget has painted (an update request may
// wait for the platform's next frame: that idle wait is no CPU time).
void WaitForPaint(const PaintCounter& paints, int before) {
  QElapsedTimer waited;
  waited.start();
  while (paints.count == before && waited.elapsed() < 1000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  if (paints.count == before) std::fprintf(stderr, "no paint within a second\n");
}

// Runs the event loop for a while: later layout passes and repaints of a
// change count to its CPU time too.
void RunIdle() {
  QEventLoop loop;
  QTimer::singleShot(40, &loop, &QEventLoop::quit);
  loop.exec();
}

int RunChild(const char* what, int argc, char** argv) {
  QApplication app(argc, argv);
  ExitOnExpose exitOnExpose;
  if (std::strcmp(what, "form") == 0) {
    // As the program's main does.
    QApplication::setWindowIcon(ui::programIcon());
    static ui::ProgramState module;
    static SilentDialogs dialogs;
    auto* form = new ui::MainWindow(module, dialogs);
    form->winId();
    form->windowHandle()->installEventFilter(&exitOnExpose);
    form->show();
  } else {
    auto* view = new QChartView;
    view->resize(665, 545);
    view->winId();
    view->windowHandle()->installEventFilter(&exitOnExpose);
    view->show();
  }
  return QApplication::exec();
}

// User and system time of the whole process, all threads, in ms.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct StartTime {
  double wallMs;
  double cpuMs;  // user and system time of the child: steadier on a shared machine
};

StartTime TimeChild(const char* self, const char* what) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl(self, self, "--child", what, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "child %s failed\n", what);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return {std::chrono::duration<double, std::milli>(end - start).count(), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

QString Paste(int variant) {
  QString text;
  for (int k = 0; k < 100; ++k)
    text += QString("%1:%2 0 qz9kvx kvlorb4 %3 %4v 0.%5a %6d eeeeetettte\n")
                .arg(10 + k / 60)
                .arg(k % 60, 2, 10, QChar('0'))
                .arg(k % 3)
                .arg(4.2 - k * 0.003 - variant * 0.01, 0, 'f', 3)
                .arg(10 + k % 20)
                .arg(10 + (k % 7) * 0.5);
  return text;
}

// Processor time of this thread, in seconds: steadier than the wall clock
// on a shared machine.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Feeds `audio` in the 10 ms blocks a sound card delivers; processor time
// per second of audio, as a share of one core.
template <typename Feed>
double CoreShare(const std::vector<float>& audio, double rate, Feed&& feed) {
  constexpr std::size_t kBlock = 480;
  const double start = ThreadSeconds();
  for (std::size_t at = 0; at < audio.size(); at += kBlock)
    feed(audio.data() + at, std::min(kBlock, audio.size() - at));
  return (ThreadSeconds() - start) / (static_cast<double>(audio.size()) / rate);
}

void LiveDecodingCost() {
  constexpr double kRate = 48000;
  std::uint32_t seed = 9;
  std::vector<morse::SynthLine> lines;
  for (int i = 0; i < 4; ++i) lines.push_back({morse::RandomBeaconLine(seed), 4});
  morse::SynthOptions options;
  options.sampleRate = kRate;
  options.snrDb = 10;
  options.driftHzPerSec = 1;
  const std::vector<float> audio = morse::Synthesize(lines, options).samples;

  constexpr int kRuns = 5;
  std::vector<double> level, decoder, rows, worker;
  volatile double sink = 0;
  for (int run = 0; run < kRuns; ++run) {
    level.push_back(CoreShare(audio, kRate, [&](const float* x, std::size_t n) {
      double sum = 0;
      for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
      sink = sink + std::sqrt(sum / static_cast<double>(n));
    }));
    morse::Decoder alone(kRate);
    decoder.push_back(CoreShare(audio, kRate, [&](const float* x, std::size_t n) {
      alone.feed(x, n);
      sink = sink + static_cast<double>(alone.takeLines().size());
    }));
    morse::WaterfallRows waterfall(kRate);
    std::vector<std::vector<float>> out;
    rows.push_back(CoreShare(audio, kRate, [&](const float* x, std::size_t n) {
      out.clear();
      waterfall.feed(x, n, out);
    }));
    ui::DecoderWorker live;
    live.start(kRate);
    worker.push_back(
        CoreShare(audio, kRate, [&](const float* x, std::size_t n) { live.feed(QVector<float>(x, x + n), 0); }));
  }
  std::printf(
      "(e) live decoding at 48 kHz, %.0f s of beacon audio in 10 ms blocks, share of one core, median of %d:\n"
      "    listening worker (decoder, waterfall rows, reports) %.2f %%: decoder %.2f %%, waterfall rows %.2f %%\n"
      "    baseline, one pass for the input level %.4f %%; worker / baseline %.0f\n",
      static_cast<double>(audio.size()) / kRate, kRuns, 100 * Median(worker), 100 * Median(decoder), 100 * Median(rows),
      100 * Median(level), Median(worker) / Median(level));
}

double CpuMsOf(const rusage& u) {
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

double ResidentMiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

// A writer process: appends `rate` lines a second to `path` for `seconds`,
// beacon lines or (with `noise`) lines without beacon data.
pid_t StartWriter(const QByteArray& path, int rate, int seconds, bool noise) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const long step = 1000000000L / rate;
  for (long k = 0; k < static_cast<long>(rate) * seconds; ++k) {
    char line[128];
    const int n =
        noise ? std::snprintf(line, sizeof line, "qrm qrm static %ld\n", k)
              : std::snprintf(line, sizeof line, "12:%02ld 0 qz9kvx kvlorb4 0 4.%02ldv 0.13a 10.37d eeeeetettte\n",
                              k / 60 % 60, k % 100);
    if (::write(fd, line, static_cast<std::size_t>(n)) != n) _exit(1);
    next.tv_nsec += step;
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
  _exit(0);
}

void RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// (d) Following a log a writer appends to: CPU of the window against
// `tail -F` on the same file, and, over a long run, whether the CPU per line
// and the memory stay flat.
int BenchFollow(int argc, char** argv) {
  const int rate = std::atoi(argv[2]);
  const int seconds = std::atoi(argv[3]);
  const bool noise = argc > 4 && std::strcmp(argv[4], "noise") == 0;
  if (rate < 1 || seconds < 3) return 2;
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath("decoder.log");
  QFile(path).open(QIODevice::WriteOnly);
  ui::ProgramState module;
  SilentDialogs dialogs;
  dialogs.fileToOpen = path;
  ui::MainWindow window(module, dialogs);
  window.show();
  RunFor(300);
  window.findChild<QAction*>("followAction")->trigger();

  const pid_t tail = fork();
  if (tail == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execlp("tail", "tail", "-F", path.toLocal8Bit().constData(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const pid_t writer = StartWriter(path.toLocal8Bit(), rate, seconds, noise);
  // Thirds of the run: the cost per line at the start and at the end.
  std::vector<double> cpu;
  std::vector<double> memory;
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  cpu.push_back(CpuMsOf(self));
  memory.push_back(ResidentMiB());
  for (int third = 0; third < 3; ++third) {
    RunFor(seconds * 1000 / 3);
    getrusage(RUSAGE_SELF, &self);
    cpu.push_back(CpuMsOf(self));
    memory.push_back(ResidentMiB());
  }
  RunFor(1000);  // the last lines arrive
  int status = 0;
  waitpid(writer, &status, 0);
  kill(tail, SIGTERM);
  rusage tailUsage{};
  wait4(tail, &status, 0, &tailUsage);

  const double windowCpu = cpu.back() - cpu.front();
  const double tailCpu = CpuMsOf(tailUsage);
  const double perThird = static_cast<double>(rate) * seconds / 3;
  std::printf(
      "(d) following %s lines at %d a second for %d s: window %.2f%% of a core, tail -F %.3f%% of a core, ratio %.0f\n"
      "    CPU per line: %.3f ms in the first third, %.3f ms in the last; resident memory %.1f MiB at start, "
      "%.1f MiB at the end; counter %s\n",
      noise ? "noise" : "beacon", rate, seconds, windowCpu / (seconds * 10.0), tailCpu / (seconds * 10.0),
      tailCpu > 0 ? windowCpu / tailCpu : 0.0, (cpu[1] - cpu[0]) / perThird, (cpu[3] - cpu[2]) / perThird,
      memory.front(), memory.back(), qPrintable(window.findChild<QLineEdit*>("frameCounter")->text()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2], argc, argv);
  if (argc >= 4 && std::strcmp(argv[1], "--follow") == 0) return BenchFollow(argc, argv);

  const bool startsToo = argc == 1;
  if (startsToo) {
    constexpr int kStarts = 41;
    std::vector<double> formWall, bareWall, formCpu, bareCpu;
    TimeChild(argv[0], "form");  // warm the file cache
    TimeChild(argv[0], "bare");
    for (int i = 0; i < kStarts; ++i) {
      const StartTime form = TimeChild(argv[0], "form");
      const StartTime bare = TimeChild(argv[0], "bare");
      formWall.push_back(form.wallMs);
      formCpu.push_back(form.cpuMs);
      bareWall.push_back(bare.wallMs);
      bareCpu.push_back(bare.cpuMs);
    }
    std::printf(
        "(a) start to first shown window, median of %d starts:\n"
        "    wall: program %.1f ms, bare QChartView window %.1f ms, ratio %.2f\n"
        "    cpu:  program %.1f ms, bare QChartView window %.1f ms, ratio %.2f\n",
        kStarts, Median(formWall), Median(bareWall), Median(formWall) / Median(bareWall), Median(formCpu),
        Median(bareCpu), Median(formCpu) / Median(bareCpu));
  }

  QApplication app(argc, argv);
  ui::ProgramState module;
  SilentDialogs dialogs;
  ui::MainWindow window(module, dialogs);
  window.show();
  QCoreApplication::processEvents();
  auto* input = window.findChild<ui::MultiLineTextBox*>("inputBox");
  auto* chart = window.findChild<ui::ChartControl*>("chart");
  const QString pastes[2] = {Paste(0), Paste(1)};
  if (argc == 3 && std::strcmp(argv[1], "--odd") == 0) {
    // Large and odd input: the time until the window has taken the text,
    // decoded it and painted.
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QString text = QString::fromUtf8(file.readAll());
    PaintCounter paints;
    chart->viewport()->installEventFilter(&paints);
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = ProcessCpuMs();
    input->setText(text);
    WaitForPaint(paints, paints.count);
    std::printf("%s: %lld chars, window responds after %.0f ms (cpu %.0f ms)\n", argv[2],
                static_cast<long long>(text.size()), static_cast<double>(timer.nsecsElapsed()) / 1e6,
                ProcessCpuMs() - cpu0);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--shot") == 0) {
    // A picture of the window after a paste, to look at.
    input->setText(pastes[0]);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QCoreApplication::processEvents();
    return window.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
  }

  constexpr int kRuns = 200;
  std::vector<double> refresh, withPaint;
  for (int i = 0; i < kRuns; ++i) {
    QElapsedTimer timer;
    timer.start();
    input->setText(pastes[i % 2]);
    chart->segmentCount();  // the chart draws its new series
    refresh.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    window.repaint();
    withPaint.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    QCoreApplication::processEvents();
  }
  std::printf(
      "(b) 100-line paste to end of refresh, %d runs: median %.2f ms, p95 %.2f ms; "
      "with a full repaint of the window: median %.2f ms, p95 %.2f ms\n",
      kRuns, Median(refresh), Percentile(refresh, 0.95), Median(withPaint), Percentile(withPaint, 0.95));

  // (c) A paste as the user makes it, to the end of the next pass of the
  // event loop, the chart drawn; against the same paste into a bare
  // QPlainTextEdit of the same size.
  PaintCounter chartPaints;
  chart->viewport()->installEventFilter(&chartPaints);
  QPlainTextEdit bare;
  bare.setGeometry(input->geometry());
  bare.show();
  PaintCounter barePaints;
  bare.viewport()->installEventFilter(&barePaints);
  QCoreApplication::processEvents();
  std::vector<double> program, baseline, programCpu, baselineCpu;
  // Each side alone, so neither pays for the other's painting.
  for (int i = 0; i < kRuns; ++i) {
    const int before = chartPaints.count;
    QElapsedTimer timer;
    const double cpu0 = ProcessCpuMs();
    timer.start();
    input->selectAll();
    input->insertPlainText(pastes[i % 2]);
    WaitForPaint(chartPaints, before);
    program.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    RunIdle();
    programCpu.push_back(ProcessCpuMs() - cpu0);
  }
  QCoreApplication::processEvents();
  for (int i = 0; i < kRuns; ++i) {
    const int before = barePaints.count;
    QElapsedTimer timer;
    const double cpu0 = ProcessCpuMs();
    timer.start();
    bare.selectAll();
    bare.insertPlainText(pastes[i % 2]);
    WaitForPaint(barePaints, before);
    baseline.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    RunIdle();
    baselineCpu.push_back(ProcessCpuMs() - cpu0);
  }
  std::printf(
      "(c) 100-line paste to the end of the next event-loop pass, chart drawn, %d runs: program median %.2f ms "
      "(p95 %.2f), bare QPlainTextEdit median %.2f ms (p95 %.2f), ratio %.1f\n",
      kRuns, Median(program), Percentile(program, 0.95), Median(baseline), Percentile(baseline, 0.95),
      Median(program) / Median(baseline));
  std::printf(
      "    cpu of the process for the paste until idle again: program median %.2f ms, bare QPlainTextEdit median "
      "%.2f ms, ratio %.1f\n",
      Median(programCpu), Median(baselineCpu), Median(programCpu) / Median(baselineCpu));

  LiveDecodingCost();

  // (f) Lines as the listening window gets them: through the live input,
  // one at a time, with the newest 100 frames kept.
  auto* live = window.findChild<ui::LiveInput*>();
  live->restart(pastes[0]);
  QCoreApplication::processEvents();
  std::vector<double> arrival, arrivalPaint;
  for (int i = 0; i < kRuns; ++i) {
    const QString line = QString("12:%1 0 qz9kvx kvlorb4 0 %2v 0.13a 10.37d eeeeetettte\n")
                             .arg(i % 60, 2, 10, QChar('0'))
                             .arg(3.9 + (i % 30) * 0.01, 0, 'f', 2);
    QElapsedTimer timer;
    timer.start();
    live->append(line);
    live->flush();  // at once, as the first line after a quiet spell is taken
    chart->segmentCount();
    arrival.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    window.repaint();
    arrivalPaint.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    QCoreApplication::processEvents();
  }
  std::printf(
      "(f) one decoded line arriving with 100 frames shown, %d runs: median %.2f ms, p95 %.2f ms; "
      "with a full repaint: median %.2f ms, p95 %.2f ms; against the paste of (b): %.2f\n",
      kRuns, Median(arrival), Percentile(arrival, 0.95), Median(arrivalPaint), Percentile(arrivalPaint, 0.95),
      Median(arrival) / Median(refresh));
  return 0;
}
