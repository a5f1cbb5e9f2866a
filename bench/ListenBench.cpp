// Timing harness, run by hand: the processor time of listening to a sound
// server's monitor at 48 kHz (capture, decoder and waterfall rows, the whole
// process) while a beacon pass plays into its sink, against `parec` taking
// the same monitor's audio in blocks of the same length to /dev/null, in the
// same run. Both alternate in rounds; the sound server's own time in each is
// given too, and the decoder worker's alone on the same audio fed in memory
// (as window_bench (e) measures it).
//
//   bash tests/audio/pulse-server.sh start /tmp/kvl-bench
//   PULSE_SERVER=unix:/tmp/kvl-bench/native build-release/bench/listen_bench [SECONDS] [ROUNDS]

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "audiofile/AudioFileWriter.h"
#include "morse/BeaconSynth.h"
#include "ui/audio/DecoderWorker.h"
#include "ui/audio/Listener.h"

namespace {

constexpr char kSink[] = "kvl_bench";

bool Pactl(const QStringList& arguments, QString* output = nullptr) {
  QProcess p;
  p.start("pactl", arguments);
  if (!p.waitForFinished(10000) || p.exitCode() != 0) return false;
  if (output != nullptr) *output = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  return true;
}

double CpuSeconds(const rusage& u) {
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

double SelfSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return CpuSeconds(u);
}

// The sound server's processor time so far, from the script's pid file.
double ServerSeconds() {
  const QString server = qEnvironmentVariable("PULSE_SERVER");
  const QString dir = server.mid(5).section('/', 0, -2);
  QFile pidFile(dir + "/pid");
  if (!pidFile.open(QIODevice::ReadOnly)) return 0;
  QFile stat("/proc/" + QString::fromUtf8(pidFile.readAll()).trimmed() + "/stat");
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
  // utime and stime are fields 14 and 15 of the whole line, 12 and 13 here.
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
    std::fprintf(stderr, "PULSE_SERVER names the private sound server (see the top of this file)\n");
    return 2;
  }
  QString module;
  if (!Pactl({"load-module", "module-null-sink", QString("sink_name=") + kSink, "rate=48000"}, &module)) {
    std::fprintf(stderr, "cannot make the null sink\n");
    return 1;
  }
  const QString monitor = QString(kSink) + ".monitor";

  // A pass long enough for every round, looped by the player.
  QTemporaryDir dir;
  std::uint32_t seed = 3;
  std::vector<morse::SynthLine> lines;
  for (int i = 0; i < 4; ++i) lines.push_back({morse::RandomBeaconLine(seed), 4});
  morse::SynthOptions options;
  options.sampleRate = 48000;
  options.snrDb = 10;
  const QString wav = dir.filePath("pass.wav");
  const std::vector<float> audio = morse::Synthesize(lines, options).samples;
  audio::WriteAudioFile(wav.toStdString(), audio, 48000, audio::AudioFormat::Wav16);
  QProcess player;
  player.start("sh", {"-c", QString("while paplay --device=%1 %2; do :; done").arg(kSink, wav)});
  player.waitForStarted();

  std::vector<double> listen, listenServer, parec, parecServer, worker;
  int heard = 0;
  for (int round = 0; round < rounds; ++round) {
    {
      // The decoder worker alone, in the 100 ms blocks the capture delivers.
      ui::DecoderWorker alone;
      alone.start(48000);
      constexpr std::size_t kBlock = 4800;
      const double start = ThreadSeconds();
      for (std::size_t at = 0; at + kBlock <= audio.size(); at += kBlock)
        alone.feed(QVector<float>(audio.begin() + static_cast<qsizetype>(at),
                                  audio.begin() + static_cast<qsizetype>(at + kBlock)),
                   0);
      worker.push_back((ThreadSeconds() - start) / (static_cast<double>(audio.size()) / 48000));
    }
    {
      ui::Listener listener;
      QObject::connect(&listener, &ui::Listener::line, [&heard] { ++heard; });
      QString error;
      if (!listener.start(monitor.toUtf8(), &error)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(error));
        return 1;
      }
      const double self = SelfSeconds();
      const double server = ServerSeconds();
      QTest::qWait(seconds * 1000);
      listen.push_back((SelfSeconds() - self) / seconds);
      listenServer.push_back((ServerSeconds() - server) / seconds);
    }
    {
      const double server = ServerSeconds();
      const pid_t child = fork();
      if (child == 0) {
        const QByteArray device = "--device=" + monitor.toUtf8();
        freopen("/dev/null", "w", stdout);
        execlp("parec", "parec", device.constData(), "--format=float32le", "--rate=48000", "--channels=1", "--raw",
               "--latency-msec=100", static_cast<char*>(nullptr));
        _exit(127);
      }
      QTest::qWait(seconds * 1000);
      kill(child, SIGTERM);
      int status = 0;
      rusage u{};
      wait4(child, &status, 0, &u);
      parec.push_back(CpuSeconds(u) / seconds);
      parecServer.push_back((ServerSeconds() - server) / seconds);
    }
  }
  player.kill();
  player.waitForFinished();
  Pactl({"unload-module", module});

  std::printf(
      "listening to a monitor at 48 kHz, %d rounds of %d s, medians, share of one core:\n"
      "  listening (capture, decoder, waterfall rows)  %.2f %%   sound server meanwhile %.2f %%\n"
      "  baseline parec to /dev/null                   %.2f %%   sound server meanwhile %.2f %%\n"
      "  the decoder worker alone, audio in memory     %.2f %%\n"
      "  listening / parec %.1f; listening / worker %.1f; lines heard %d\n",
      rounds, seconds, 100 * Median(listen), 100 * Median(listenServer), 100 * Median(parec), 100 * Median(parecServer),
      100 * Median(worker), Median(listen) / std::max(1e-9, Median(parec)),
      Median(listen) / std::max(1e-9, Median(worker)), heard);
  return 0;
}
