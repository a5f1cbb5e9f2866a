/*
 * Runs the two peer decoders and reads back their text. For multimon-ng the samples go to a float
 * WAV, sox turns that into headerless 16-bit 22050 Hz samples, and multimon-ng reads those. For
 * fldigi, FldigiPool's constructor starts a private PulseAudio, then Xvfb, then for each instance
 * a null sink, a settings folder, a loopback port and an fldigi process, and waits until each
 * instance answers over XML-RPC. decode then hands jobs to one thread per instance; each thread
 * tunes its fldigi, plays a recording into its sink and asks for the received text. Instance k is
 * tied to sink "fldigik", ports_[k] and its own files.
 */
#include "bench/MorsePeers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

#include "audiofile/AudioFileWriter.h"
#include "bench/MorseEvalSupport.h"

namespace fs = std::filesystem;

namespace morse_eval {

std::optional<std::string> DecodeMultimon(const std::vector<float>& samples, double rate, const fs::path& work,
                                          double& cpuSeconds) {
  // The names inside `work` are fixed, so calls that run at the same time need separate folders.
  const fs::path wav = work / "in.wav";
  const fs::path raw = work / "in.raw";
  const fs::path out = work / "out.txt";
  audio::WriteAudioFile(wav.string(), samples, static_cast<int>(rate), audio::AudioFormat::WavFloat);
  // sox writes the raw file itself, and only its standard output lands in `out`; its CPU seconds
  // are never added to cpuSeconds.
  if (RunProgram({"sox", "-V1", wav.string(), "-t", "raw", "-r", "22050", "-e", "signed-integer", "-b", "16", "-c", "1",
                  raw.string()},
                 out) < 0)
    return std::nullopt;
  const double cpu = RunProgram({"multimon-ng", "-q", "-t", "raw", "-a", "MORSE_CW", raw.string()}, out);
  if (cpu < 0) return std::nullopt;
  // Adds rather than sets, so the caller starts the sum at zero and can total many recordings.
  cpuSeconds += cpu;
  return NormaliseMultimon(Slurp(out));
}

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Starts a program in its own session with its output into `log`; `keepFd`
// stays open in it. Returns its pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, const Env& env, const fs::path& log, int keepFd = -1) {
  // Built before fork: the child's copy of memory holds the same strings, so these pointers stay
  // valid up to execvp.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  // The parent returns here with the child's pid, or -1 when fork failed; only the child goes on.
  if (pid != 0) return pid;
  // A new session detaches the child from the harness's controlling terminal, so a Ctrl-C there
  // does not reach it.
  setsid();
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int in = open("/dev/null", O_RDONLY);
  // The parent has already been given a pid, so a failure here shows up only as a program that
  // never answers.
  if (out < 0 || in < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  // Clears close-on-exec on keepFd so that descriptor survives execvp; Xvfb writes its display
  // number into it.
  if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
  // Set in the child after fork, so the harness's own environment is untouched.
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
  execvp(argv[0], argv.data());
  _exit(127);
}

void Stop(pid_t pid) {
  // kill with -1 would signal every process, so a pid from a failed spawn, or one already cleared
  // to -1, is skipped.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Up to 50 polls 100 ms apart, about 5 s, for a clean exit; waitpid also reaps the child. After
  // that comes SIGKILL and a blocking wait.
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A loopback TCP port nobody listens on just now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = -1;
  // The address has port 0 from its zero start, so bind lets the kernel choose a free port, which
  // getsockname reads back. The socket is closed before returning, so the port is only known to be
  // free at this moment, not when fldigi binds it.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// Each helper builds one XML-RPC <param>; the value is written as is, so a string must hold no XML
// markup characters.
std::string IntParam(int v) { return "<param><value><i4>" + std::to_string(v) + "</i4></value></param>"; }
std::string BoolParam(bool v) { return std::string("<param><value><boolean>") + (v ? "1" : "0") + "</boolean></value></param>"; }
std::string StringParam(const std::string& v) { return "<param><value><string>" + v + "</string></value></param>"; }

// One XML-RPC call to 127.0.0.1:port: the text inside the answer's first
// <value>, its type tag included; nothing on a fault or no answer.
std::optional<std::string> Call(int port, const std::string& method, const std::string& params = {}) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  // 10 s limits on sending and receiving, so a stuck fldigi makes the call fail instead of
  // blocking its worker thread.
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return std::nullopt;
  }
  const std::string body = "<?xml version=\"1.0\"?><methodCall><methodName>" + method + "</methodName><params>" +
                           params + "</params></methodCall>";
  // Connection: close makes fldigi close the socket after its answer, which ends the receive loop
  // even when no end tag arrives.
  const std::string request = "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  // With MSG_NOSIGNAL a closed peer gives an error return instead of SIGPIPE; a short send counts
  // as failure, skips receiving and yields nothing.
  bool sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  std::string answer;
  char buffer[4096];
  for (ssize_t got; sent && (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(got));
    if (answer.find("</methodResponse>") != std::string::npos) break;
  }
  close(fd);
  if (answer.find("<fault>") != std::string::npos) return std::nullopt;
  const auto begin = answer.find("<value>");
  const auto end = answer.find("</value>", begin);
  if (begin == std::string::npos || end == std::string::npos) return std::nullopt;
  // 7 is the length of "<value>": an answer holding <value><i4>42</i4></value> gives
  // "<i4>42</i4>".
  return answer.substr(begin + 7, end - begin - 7);
}

// Strips one outer type tag, so "<i4>42</i4>" gives "42"; text with no leading '<', which XML-RPC
// reads as a string, comes back unchanged.
std::string Inner(const std::string& value) {
  const auto open = value.find('>');
  const auto close = value.rfind("</");
  if (value.empty() || value[0] != '<' || open == std::string::npos || close == std::string::npos) return value;
  return value.substr(open + 1, close - open - 1);
}

std::string Base64Decode(const std::string& in) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : in) {
    const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = std::strchr(table, c);
    // strchr also matches the table's terminating '\0', hence the c == 0 test; characters outside
    // the table, such as '=' padding or line breaks, are skipped.
    if (c == 0 || !at) continue;
    bits = (bits << 6) | static_cast<unsigned>(at - table);
    // Each character adds six bits, and a byte is emitted whenever eight are gathered. For "TWFu":
    // 19 and 22 give 12 bits, so 0x4D 'M' with 4 left; 5 gives 0x61 'a' with 2 left; 46 gives 0x6E
    // 'n'.
    if ((count += 6) >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

// Waits until something writes a line to `fd` (Xvfb's display number).
std::string ReadLine(int fd, int seconds) {
  std::string line;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Non-blocking, so the deadline can be checked between single-byte reads; with no data yet the
  // loop sleeps 50 ms.
  fcntl(fd, F_SETFL, O_NONBLOCK);
  while (std::chrono::steady_clock::now() < until) {
    char c;
    const ssize_t got = read(fd, &c, 1);
    if (got == 1) {
      if (c == '\n') return line;
      line += c;
    } else if (got == 0) {
      // End of file means every write end is closed; a line without its newline is dropped and the
      // result is empty.
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  return {};
}

}  // namespace

FldigiPool::FldigiPool(const fs::path& work, int instances) : work_(work / "fldigi") {
  fs::create_directories(work_);
  const fs::path pulse = work_ / "pulse";
  // On failure pulseStarted_ stays false, so stop skips the script's stop step.
  if (RunProgram({KVL_PULSE_SCRIPT, "start", pulse.string()}, work_ / "pulse-start.log") < 0) {
    error_ = "the private PulseAudio did not start (" + (work_ / "pulse-start.log").string() + ")";
    return;
  }
  pulseStarted_ = true;
  // paplay and pactl below, and fldigi, reach that server only.
  const std::string server = "unix:" + (pulse / "native").string();
  // Set in the harness process itself, so it holds for every program the harness starts from here
  // on, also after stop.
  setenv("PULSE_SERVER", server.c_str(), 1);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    error_ = "no pipe for Xvfb";
    return;
  }
  // Xvfb picks a free display itself and writes its number when it is up.
  xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                {}, work_ / "xvfb.log", pipeFds[1]);
  // The parent's copy of the write end must be closed so that ReadLine sees end of file when Xvfb
  // exits, instead of waiting the full 20 s.
  close(pipeFds[1]);
  const std::string display = ReadLine(pipeFds[0], 20);
  close(pipeFds[0]);
  // Xvfb may still be running here; xvfb_ holds its pid, so the destructor's stop ends it.
  if (display.empty()) {
    error_ = "Xvfb did not start (" + (work_ / "xvfb.log").string() + ")";
    return;
  }

  for (int k = 0; k < instances; ++k) {
    const std::string sink = "fldigi" + std::to_string(k);
    // Its monitor is this fldigi's PULSE_SOURCE, and decodeOne plays into it by the same name.
    if (RunProgram({"pactl", "load-module", "module-null-sink", "sink_name=" + sink}, work_ / "pactl.log") < 0) {
      error_ = "pactl could not add the null sink " + sink;
      return;
    }
    // Settings that skip the first start's set-up wizard (which keeps the
    // XML-RPC port shut until someone finishes it): any settings file does;
    // this one listens through PulseAudio and quits without asking.
    const fs::path config = work_ / ("config" + std::to_string(k));
    fs::create_directories(config);
    std::ofstream(config / "fldigi_def.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FLDIGI_DEFS>\n"
                                                "<AUDIOIO>2</AUDIOIO>\n<CONFIRMEXIT>0</CONFIRMEXIT>\n"
                                                "<SAVECONFIG>0</SAVECONFIG>\n<CHECK_FOR_UPDATES>0</CHECK_FOR_UPDATES>\n"
                                                "</FLDIGI_DEFS>\n";
    const int port = FreePort();
    // Pushed in step with fldigis_, so index k names one instance's port, sink and files.
    ports_.push_back(port);
    // HOME points at the settings folder too, so the user's own home is not read or written.
    fldigis_.push_back(Spawn({"fldigi", "--home-dir", config.string() + "/", "--config-dir", config.string() + "/",
                              "--xmlrpc-server-address", "127.0.0.1", "--xmlrpc-server-port", std::to_string(port)},
                             {{"DISPLAY", ":" + display}, {"HOME", config.string()}, {"PULSE_SOURCE", sink + ".monitor"}},
                             work_ / ("fldigi" + std::to_string(k) + ".log")));
  }
  for (int k = 0; k < instances; ++k) {
    bool up = false;
    // Up to 300 tries 100 ms apart, about 30 s per instance; all instances were started above, so
    // their start-up times overlap.
    for (int i = 0; i < 300 && !up; ++i) {
      up = Call(ports_[k], "fldigi.version").has_value();
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // CW; squelch off and AFC on, as one copies a weak drifting signal.
    if (!up || !Call(ports_[k], "modem.set_by_name", StringParam("CW")) ||
        !Call(ports_[k], "main.set_squelch", BoolParam(false)) || !Call(ports_[k], "main.set_afc", BoolParam(true))) {
      error_ = "fldigi " + std::to_string(k) + " does not answer on 127.0.0.1:" + std::to_string(ports_[k]) + " (" +
               (work_ / ("fldigi" + std::to_string(k) + ".log")).string() + ")";
      // Earlier instances are left running for the destructor to stop; callers check error()
      // before decode.
      return;
    }
  }
}

FldigiPool::~FldigiPool() { stop(); }

void FldigiPool::stop() {
  // Clients stop first, then Xvfb, then PulseAudio; the cleared fields make a second call do
  // nothing.
  for (pid_t pid : fldigis_) Stop(pid);
  fldigis_.clear();
  Stop(xvfb_);
  xvfb_ = -1;
  if (pulseStarted_) RunProgram({KVL_PULSE_SCRIPT, "stop", (work_ / "pulse").string()}, work_ / "pulse-stop.log");
  pulseStarted_ = false;
}

std::optional<std::string> FldigiPool::decodeOne(int k, const FldigiJob& job) {
  // One file per instance, so workers playing at the same time do not overwrite each other's
  // recording.
  const fs::path wav = work_ / ("play" + std::to_string(k) + ".wav");
  audio::WriteAudioFile(wav.string(), job.samples, static_cast<int>(job.rate), audio::AudioFormat::WavFloat);
  const int port = ports_[k];
  // The carrier is the tone rounded to whole Hz (700.4 gives 700); the receive buffer is cleared
  // so that the text read later comes from this recording alone.
  if (!Call(port, "modem.set_carrier", IntParam(static_cast<int>(std::lround(job.toneHz)))) ||
      !Call(port, "text.clear_rx"))
    return std::nullopt;
  // paplay plays in real time, so this step takes about as long as the recording.
  if (RunProgram({"paplay", "--device=fldigi" + std::to_string(k), wav.string()}, work_ / ("paplay" + std::to_string(k) + ".log")) < 0)
    return std::nullopt;
  // What fldigi still holds in its filters comes out shortly after.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::optional<std::string> length = Call(port, "text.get_rx_length");
  if (!length) return std::nullopt;
  const std::optional<std::string> text =
      Call(port, "text.get_rx", IntParam(0) + IntParam(std::atoi(Inner(*length).c_str())));
  if (!text) return std::nullopt;
  // rfind at 0 is a starts-with test: a <base64> value is decoded first, and fldigi's text is then
  // normalised the same way as multimon-ng's.
  return NormaliseMultimon(text->rfind("<base64>", 0) == 0 ? Base64Decode(Inner(*text)) : Inner(*text));
}

void FldigiPool::decode(std::vector<FldigiJob>& jobs) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> done{0};
  std::mutex report;
  std::vector<std::thread> workers;
  for (int k = 0; k < static_cast<int>(ports_.size()); ++k)
    workers.emplace_back([&, k] {
      for (std::size_t i; (i = next++) < jobs.size();) {
        jobs[i].text = decodeOne(k, jobs[i]);
        // The mutex only keeps the progress count and its line together; the job results need no
        // lock.
        const std::lock_guard<std::mutex> lock(report);
        std::fprintf(stderr, "fldigi: %d of %zu recordings played%s\n", ++done, jobs.size(),
                     jobs[i].text ? "" : " (one failed)");
      }
    });
  for (std::thread& t : workers) t.join();
}

}  // namespace morse_eval
