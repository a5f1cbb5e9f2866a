// Timing harness, run by hand: the processor time of listening at 48 kHz
// (input, decoder and waterfall rows, the whole process), in rounds that
// alternate with a baseline in the same run.
//
// Monitor: listening to a sound server's monitor while a beacon pass plays
// into its sink, against `parec` taking the same monitor's audio in blocks
// of the same length to /dev/null. The sound server's own time in each is
// given too, and the decoder worker's alone on the same audio fed in memory
// (as window_bench (e) measures it).
//
//   bash tests/audio/pulse-server.sh start /tmp/kvl-bench
//   PULSE_SERVER=unix:/tmp/kvl-bench/native build/bench/listen_bench [SECONDS] [ROUNDS]
//
// UDP: listening to a beacon pass a sender process sends over loopback at
// real time, 48 kHz mono in 10 ms packets, as gqrx does; against `socat`
// receiving the same stream to /dev/null (the cost of the packets alone)
// and kvlorb4-morse --udp decoding it (the same decoder without the window).
//
//   build/bench/listen_bench udp [SECONDS] [ROUNDS]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "audiofile/AudioFileWriter.h"
#include "morse/BeaconSynth.h"
#include "ui/audio/DecoderWorker.h"
#include "ui/audio/Listener.h"
#include "ui/audio/PulseCapture.h"
#include "ui/audio/UdpInput.h"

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

// Four beacon lines at 48 kHz, looped by the players.
std::vector<float> Pass() {
  std::uint32_t seed = 3;
  std::vector<morse::SynthLine> lines;
  for (int i = 0; i < 4; ++i) lines.push_back({morse::RandomBeaconLine(seed), 4});
  morse::SynthOptions options;
  options.sampleRate = 48000;
  options.snrDb = 10;
  return morse::Synthesize(lines, options).samples;
}

// The decoder worker alone, in the 100 ms blocks the inputs deliver: its
// share of a core.
double WorkerAlone(const std::vector<float>& audio) {
  ui::DecoderWorker alone;
  alone.start(48000);
  constexpr std::size_t kBlock = 4800;
  const double start = ThreadSeconds();
  for (std::size_t at = 0; at + kBlock <= audio.size(); at += kBlock)
    alone.feed(QVector<float>(audio.begin() + static_cast<qsizetype>(at),
                              audio.begin() + static_cast<qsizetype>(at + kBlock)),
               0);
  return (ThreadSeconds() - start) / (static_cast<double>(audio.size()) / 48000);
}

// Starts `listener` on `input`, counting the lines it hears in `heard`.
bool Listen(ui::Listener& listener, std::unique_ptr<ui::AudioInput> input, int& heard) {
  QObject::connect(&listener, &ui::Listener::line, [&heard] { ++heard; });
  QString error;
  if (listener.start(std::move(input), &error)) return true;
  std::fprintf(stderr, "cannot listen: %s\n", qPrintable(error));
  return false;
}

// Starts `program` with its output to /dev/null.
pid_t StartChild(const std::vector<std::string>& program) {
  std::vector<char*> argv;
  for (const std::string& a : program) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// Ends `child`: its processor time over `seconds`, as a share of a core.
double EndChild(pid_t child, double seconds) {
  kill(child, SIGTERM);
  int status = 0;
  rusage u{};
  wait4(child, &status, 0, &u);
  return CpuSeconds(u) / seconds;
}

// Sends `audio`, looped, to the loopback `port` at real time in 10 ms
// packets of 16-bit samples, from a process of its own (whose time counts
// for no side) until it is killed.
pid_t StartSender(const std::vector<float>& audio, int port) {
  constexpr std::size_t kPacket = 480;
  // Made before the fork: the child only sends.
  std::vector<char> bytes;
  for (std::size_t i = 0; i < audio.size(); ++i) {
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(audio[i], -1.0f, 1.0f) * 32767.0f));
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  const pid_t child = fork();
  if (child != 0) return child;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const std::size_t packetBytes = 2 * kPacket;
  for (std::size_t at = 0;; at = (at + packetBytes) % (bytes.size() - bytes.size() % packetBytes)) {
    sendto(fd, bytes.data() + at, packetBytes, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    next.tv_nsec += 10'000'000;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}

int MonitorBench(int seconds, int rounds) {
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
  const QString wav = dir.filePath("pass.wav");
  const std::vector<float> audio = Pass();
  audio::WriteAudioFile(wav.toStdString(), audio, 48000, audio::AudioFormat::Wav16);
  QProcess player;
  player.start("sh", {"-c", QString("while paplay --device=%1 %2; do :; done").arg(kSink, wav)});
  player.waitForStarted();

  std::vector<double> listen, listenServer, parec, parecServer, worker;
  int heard = 0;
  for (int round = 0; round < rounds; ++round) {
    worker.push_back(WorkerAlone(audio));
    {
      ui::Listener listener;
      if (!Listen(listener, std::make_unique<ui::PulseCapture>(monitor), heard)) return 1;
      const double self = SelfSeconds();
      const double server = ServerSeconds();
      QTest::qWait(seconds * 1000);
      listen.push_back((SelfSeconds() - self) / seconds);
      listenServer.push_back((ServerSeconds() - server) / seconds);
    }
    {
      const double server = ServerSeconds();
      const pid_t child = StartChild({"parec", "--device=" + monitor.toStdString(), "--format=float32le",
                                      "--rate=48000", "--channels=1", "--raw", "--latency-msec=100"});
      QTest::qWait(seconds * 1000);
      parec.push_back(EndChild(child, seconds));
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

int UdpBench(int seconds, int rounds) {
  constexpr int kPort = 47355;
  const std::string port = std::to_string(kPort);
  const std::vector<float> audio = Pass();
  std::vector<double> listen, socat, morse, worker;
  int heard = 0;
  for (int round = 0; round < rounds; ++round) {
    worker.push_back(WorkerAlone(audio));
    {
      ui::Listener listener;
      if (!Listen(listener, std::make_unique<ui::UdpInput>(ui::UdpSettings{"", kPort, 48000, 1}), heard)) return 1;
      const pid_t sender = StartSender(audio, kPort);
      const double self = SelfSeconds();
      QTest::qWait(seconds * 1000);
      listen.push_back((SelfSeconds() - self) / seconds);
      EndChild(sender, seconds);
    }
    for (auto [share, program] :
         {std::pair{&socat, std::vector<std::string>{"socat", "-u", "UDP-RECV:" + port + ",bind=127.0.0.1", "/dev/null"}},
          std::pair{&morse, std::vector<std::string>{KVL_MORSE_BIN, "--udp", port}}}) {
      // The baseline binds first; its start counts, its wait for the port does not.
      const pid_t child = StartChild(program);
      QTest::qWait(300);
      const pid_t sender = StartSender(audio, kPort);
      QTest::qWait(seconds * 1000);
      share->push_back(EndChild(child, seconds));
      EndChild(sender, seconds);
    }
  }
  std::printf(
      "listening to UDP at 48 kHz mono (10 ms packets at real time), %d rounds of %d s, medians, share of one core:\n"
      "  listening (receiver, decoder, waterfall rows)  %.2f %%\n"
      "  baseline socat to /dev/null                    %.2f %%\n"
      "  kvlorb4-morse --udp                            %.2f %%\n"
      "  the decoder worker alone, audio in memory      %.2f %%\n"
      "  listening / socat %.1f; listening / kvlorb4-morse %.1f; listening / worker %.1f; lines heard %d\n",
      rounds, seconds, 100 * Median(listen), 100 * Median(socat), 100 * Median(morse), 100 * Median(worker),
      Median(listen) / std::max(1e-9, Median(socat)), Median(listen) / std::max(1e-9, Median(morse)),
      Median(listen) / std::max(1e-9, Median(worker)), heard);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const bool udp = argc > 1 && std::string(argv[1]) == "udp";
  const int first = udp ? 2 : 1;
  const int seconds = argc > first ? std::atoi(argv[first]) : 20;
  const int rounds = argc > first + 1 ? std::atoi(argv[first + 1]) : 3;
  return udp ? UdpBench(seconds, rounds) : MonitorBench(seconds, rounds);
}
