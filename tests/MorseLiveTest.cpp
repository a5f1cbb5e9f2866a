// kvlorb4-morse on live inputs, run as a process: raw samples through a
// pipe fed bit by bit, SIGTERM in the middle of a line, and a real UDP
// sender on loopback with a second sender that must be ignored.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "audiofile/RecordingTime.h"
#include "morse/BeaconSynth.h"
#include "morse/CutPass.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double WallNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string Pcm16(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  std::string bytes;
  for (std::size_t i = from; i < to && i < samples.size(); ++i) {
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>((v >> 8) & 0xFF);
  }
  return bytes;
}

// kvlorb4-morse (or another program) with its standard input and output on
// pipes.
class MorseProcess {
 public:
  explicit MorseProcess(const std::vector<std::string>& args, const std::string& program = KVL_MORSE_BIN) {
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~MorseProcess() {
    closeInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  void write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
  }
  void closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  bool inputOpen() const { return in_ >= 0; }
  // Waits until the program has taken everything written to its input.
  bool waitUntilInputRead() {
    const auto until = Clock::now() + std::chrono::seconds(20);
    int queued = 1;
    while (::ioctl(in_, FIONREAD, &queued) == 0 && queued > 0 && Clock::now() < until) pump(20);
    return queued == 0;
  }

  // Waits, up to `bound`, until standard output holds `lines` whole lines.
  // The bound only keeps a broken program from hanging the test.
  std::vector<std::string> waitForLines(std::size_t lines, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto until = Clock::now() + bound;
    while (split(out).size() < lines && Clock::now() < until) pump(100);
    return split(out);
  }
  // Waits for standard error to contain `text`.
  bool waitForError(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto until = Clock::now() + bound;
    while (err.find(text) == std::string::npos && Clock::now() < until) pump(100);
    return err.find(text) != std::string::npos;
  }
  int stop(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    // Reads what it still writes while it ends.
    while (::waitpid(pid_, &status, WNOHANG) == 0) pump(50);
    pump(0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out;
  std::string err;

 private:
  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(text.substr(at, end - at));
    return lines;
  }
  void pump(int timeoutMs) {
    pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(p, 2, timeoutMs) <= 0) return;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
      if (n > 0) (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

struct Pass {
  std::vector<std::string> lines;
  morse::SynthRecording recording;
  double rate = 8000;
};

Pass MakePass(int count, std::uint32_t seed, double rate = 8000) {
  Pass pass;
  pass.rate = rate;
  std::vector<morse::SynthLine> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back({morse::RandomBeaconLine(seed), 3.0});
    pass.lines.push_back(lines.back().text);
  }
  morse::SynthOptions o;
  o.sampleRate = rate;
  o.wpm = 25;
  o.snrDb = 10;
  o.amplitude = 0.2;
  pass.recording = morse::Synthesize(lines, o);
  return pass;
}

std::string Text(const std::string& printed) { return printed.size() > 6 ? printed.substr(6) : printed; }

// Raw samples through a pipe, fed a tenth of a second at a time: each line
// comes out once the input reaches 2 s past its transmission's end, while
// the input is still open, led by the wall clock's minute of its start.
TEST(MorseLive, RawPipeGivesEachLineWithinTwoSecondsOfItsEnd) {
  const Pass pass = MakePass(2, 7);
  MorseProcess morse({"--raw", "8000", "-"});
  const std::vector<float>& x = pass.recording.samples;
  std::size_t fed = 0;
  const std::size_t step = 800;
  for (std::size_t i = 0; i < pass.lines.size(); ++i) {
    const auto due = static_cast<std::size_t>((pass.recording.lineEnds[i] + 2.0) * pass.rate);
    for (; fed < due; fed += step) morse.write(Pcm16(x, fed, std::min(due, fed + step)));
    fed = due;
    const std::vector<std::string> printed = morse.waitForLines(i + 1);
    ASSERT_EQ(printed.size(), i + 1) << "line " << i << " not out 2 s after its end; " << morse.err;
    EXPECT_EQ(Text(printed[i]), pass.lines[i]);
    const double start = WallNow() - (static_cast<double>(fed) / pass.rate - pass.recording.lineStarts[i]);
    const std::string label = printed[i].substr(0, 5);
    EXPECT_TRUE(label == audio::FormatUtcHourMinute(start - 3) || label == audio::FormatUtcHourMinute(start + 3))
        << printed[i];
  }
  EXPECT_TRUE(morse.inputOpen());
  morse.closeInput();
  EXPECT_EQ(morse.stop(0), 0);
  EXPECT_EQ(morse.err, "");
}

// kvlorb4-morse --raw piped into kvlorb4-decode: the frame's row comes out
// while the audio is still coming.
TEST(MorseLive, PipedIntoKvlorb4DecodeTheRowsComeLive) {
  const Pass pass = MakePass(2, 11);
  MorseProcess pipeline({"-c", "'" KVL_MORSE_BIN "' --raw 8000 - | '" KVL_DECODE_BIN "'"}, "/bin/sh");
  const auto due = static_cast<std::size_t>((pass.recording.lineEnds[0] + 2.0) * pass.rate);
  for (std::size_t fed = 0; fed < due; fed += 800)
    pipeline.write(Pcm16(pass.recording.samples, fed, std::min(due, fed + 800)));
  const std::vector<std::string> rows = pipeline.waitForLines(2);
  ASSERT_EQ(rows.size(), 2u) << pipeline.err;
  EXPECT_EQ(rows[0].rfind("Frame,Time,", 0), 0u);
  EXPECT_EQ(rows[1].rfind("1,", 0), 0u) << rows[1];
  EXPECT_TRUE(pipeline.inputOpen());
  pipeline.closeInput();
  EXPECT_EQ(pipeline.stop(0), 0);
}

// SIGTERM two dots after "4.1" of "4.14v": the line in progress is printed
// without its cut value, the cut is reported, and the exit tells the signal.
TEST(MorseLive, SigtermPrintsTheLineInProgressWithoutItsCutToken) {
  const std::vector<float> cut = cuttest::CutInsideTheVoltage();
  MorseProcess morse({"--raw", "8000", "-"});
  morse.write(Pcm16(cut, 0, cut.size()));
  ASSERT_TRUE(morse.waitUntilInputRead());
  EXPECT_EQ(morse.stop(SIGTERM), 128 + SIGTERM);
  ASSERT_EQ(morse.out.size() > 6 ? morse.out.substr(6) : morse.out, "4 qz9kvx kvlorb4 9\n") << morse.err;
  EXPECT_NE(morse.err.find("was cut off"), std::string::npos) << morse.err;
}

int UdpSocket() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_GE(fd, 0);
  return fd;
}

// A real sender on loopback sends a synthesized pass as packets; a second
// sender's loud tone comes in between and must not be mixed in.
TEST(MorseLive, UdpFramesArriveAndASecondSenderIsIgnored) {
  const Pass pass = MakePass(2, 9);
  MorseProcess morse({"--udp", "127.0.0.1:0", "--raw", "8000"});
  // Its first line on standard error names the port the system chose.
  ASSERT_TRUE(morse.waitForError("\n")) << morse.err;
  const int port = std::stoi(morse.err.substr(morse.err.find("port ") + 5));
  ASSERT_GT(port, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int first = UdpSocket();
  const int second = UdpSocket();
  std::vector<float> loud(256);
  for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = 0.9f * std::sin(2 * M_PI * 1000 * i / 8000.0);
  const std::string intruder = Pcm16(loud, 0, loud.size());
  const std::vector<float>& x = pass.recording.samples;
  int packets = 0;
  for (std::size_t at = 0; at < x.size(); at += 256, ++packets) {
    const std::string bytes = Pcm16(x, at, at + 256);
    ::sendto(first, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (packets % 2)
      ::sendto(second, intruder.data(), intruder.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // About five times real time, as a sender ahead of a slow receiver: a
    // build with sanitizers decodes slowly, and what the socket's buffer
    // cannot hold meanwhile is lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
  }
  const std::vector<std::string> printed = morse.waitForLines(pass.lines.size());
  ::close(first);
  ::close(second);
  EXPECT_EQ(morse.stop(SIGINT), 128 + SIGINT);
  ASSERT_EQ(printed.size(), pass.lines.size()) << morse.out << morse.err;
  for (std::size_t i = 0; i < printed.size(); ++i) EXPECT_EQ(Text(printed[i]), pass.lines[i]);
  EXPECT_NE(morse.err.find("ignoring packets from 127.0.0.1:"), std::string::npos) << morse.err;
}

}  // namespace
