/*
 * Shared harness helpers: scoring a peer's free text against the reference lines, CPU timing of
 * this thread or of a child program, file reading, text joining and normalising, a seeded uniform
 * generator, and ebook2cw recordings with added noise. Ebook2cwRecording keys each line through
 * KeyLine, which runs ebook2cw via RunProgram and caches its output in the work directory. It then
 * scales each line with KeyDownPower so the key-down level matches the requested amplitude.
 * AddNoise is applied afterwards, all at 8000 Hz.
 */
#include "bench/MorseEvalSupport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "audiofile/AudioFileReader.h"
#include "morse/EditDistance.h"

namespace fs = std::filesystem;

namespace morse_eval {

// The reference is joined by single spaces; a line counts as right when it appears anywhere in the
// text as a substring, even if its neighbours are garbled.
void ScorePeerText(const std::vector<std::string>& reference, const std::string& text, Tally& tally) {
  const std::string spaced = Join(reference, ' ');
  tally.errors += morse::EditDistance(spaced, text);
  tally.referenceLength += spaced.size();
  for (const std::string& line : reference) {
    ++tally.lines;
    if (text.find(line) != std::string::npos) ++tally.linesRight;
  }
}

// Counts only the calling thread, so child processes and other threads add nothing.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs args[0] from PATH with stdout sent to outPath and stderr discarded; a non-empty home
// becomes the child's HOME and working directory. Returns user plus system CPU seconds, or -1 when
// fork or wait fails, the child cannot start (exit 127) or it exits nonzero.
double RunProgram(const std::vector<std::string>& args, const fs::path& outPath, const fs::path& home) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    FILE* out = std::fopen(outPath.c_str(), "wb");
    FILE* devnull = std::fopen("/dev/null", "wb");
    if (!out || !devnull) _exit(127);
    dup2(fileno(out), 1);
    dup2(fileno(devnull), 2);
    if (!home.empty()) {
      setenv("HOME", home.c_str(), 1);
      if (chdir(home.c_str()) != 0) _exit(127);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Join(const std::vector<std::string>& lines, char separator) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += separator;
    text += lines[i];
  }
  return text;
}

// Lower-cases, turns each <...> mark into one '#', collapses whitespace runs to one space and
// drops leading and trailing blanks: "CQ  <AS> DE\n" gives "cq # de". A '<' with no closing '>'
// swallows the rest.
std::string NormaliseMultimon(const std::string& raw) {
  std::string text;
  bool inMark = false;
  for (char c : raw) {
    if (inMark) {
      if (c == '>') inMark = false;
      continue;
    }
    if (c == '<') {
      inMark = true;
      text += '#';
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (!text.empty() && text.back() != ' ') text += ' ';
    } else {
      text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

double Uniform(std::uint32_t& state, double low, double high) {
  // One linear congruential step; the top 24 bits over 2^24 give a fraction in [0, 1), scaled to
  // run from low towards high.
  state = state * 1664525u + 1013904223u;
  return low + (high - low) * ((state >> 8) / 16777216.0);
}

namespace {

// One line keyed by ebook2cw, trimmed to its key-down span, as read back.
std::vector<float> KeyLine(const std::string& text, double wpm, double effectiveWpm, double toneHz,
                           const fs::path& work) {
  char name[64];
  std::snprintf(name, sizeof name, "e2c-%zx-%.0f-%.0f-%.0f", std::hash<std::string>{}(text), wpm, effectiveWpm,
                toneHz);
  const fs::path dir = work / "ebook2cw";
  fs::create_directories(dir);
  // Output is looked for under the name plus 0000.ogg; if it already exists, an earlier run with
  // the same text, speeds and tone is reused.
  const fs::path ogg = dir / (std::string(name) + "0000.ogg");
  if (!fs::exists(ogg)) {
    const fs::path in = dir / (std::string(name) + ".txt");
    std::ofstream(in) << text << "\n";
    std::vector<std::string> args = {"ebook2cw", "-w", std::to_string(static_cast<int>(wpm)), "-f",
                                     std::to_string(static_cast<int>(toneHz)), "-s", "8000", "-O", "-o", name};
    // Farnsworth spacing is requested only when the effective speed is below the character speed.
    if (effectiveWpm < wpm) {
      args.push_back("-e");
      args.push_back(std::to_string(static_cast<int>(effectiveWpm)));
    }
    args.push_back(in.string());
    if (RunProgram(args, dir / "ebook2cw.log", dir) < 0 || !fs::exists(ogg)) return {};
  }
  std::vector<float> samples;
  try {
    audio::AudioFileReader reader(ogg.string());
    if (reader.sampleRate() != 8000) return {};
    std::vector<float> block(4096);
    for (std::size_t got; (got = reader.read(block.data(), block.size())) > 0;)
      samples.insert(samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
  } catch (const audio::AudioFileError&) {
    return {};
  }
  // The encoder's silence before and after the keying is left out, so the
  // pauses between lines are the harness's.
  float peak = 0.0f;
  for (float x : samples) peak = std::max(peak, std::fabs(x));
  // Samples above a tenth of the peak count as keyed; an empty or all-silent read leaves first at
  // end and last at begin, so it returns empty.
  const auto loud = [&](float x) { return std::fabs(x) > 0.1f * peak; };
  const auto first = std::find_if(samples.begin(), samples.end(), loud);
  const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
  if (first >= last) return {};
  return std::vector<float>(first, last);
}

// Key-down power: the mean over the 5 ms blocks at least half as strong as
// the strongest.
double KeyDownPower(const std::vector<float>& x) {
  // 40 samples are 5 ms at 8000 Hz; a trailing partial block is ignored.
  const std::size_t block = 40;
  std::vector<double> powers;
  for (std::size_t i = 0; i + block <= x.size(); i += block) {
    double sum = 0.0;
    for (std::size_t k = 0; k < block; ++k) sum += static_cast<double>(x[i + k]) * x[i + k];
    powers.push_back(sum / block);
  }
  if (powers.empty()) return 0.0;
  const double top = *std::max_element(powers.begin(), powers.end());
  double sum = 0.0;
  int count = 0;
  for (double p : powers)
    if (p >= 0.5 * top) {
      sum += p;
      ++count;
    }
  return sum / count;
}

}  // namespace

std::vector<float> Ebook2cwRecording(const std::vector<std::string>& lines, const std::vector<double>& pauses,
                                     double leadIn, double wpm, double effectiveWpm, double toneHz, double amplitude,
                                     const fs::path& work) {
  const double rate = 8000;
  std::vector<float> out(static_cast<std::size_t>(leadIn * rate), 0.0f);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::vector<float> keyed = KeyLine(lines[i], wpm, effectiveWpm, toneHz, work);
    // A line that fails to key or has no power makes the whole recording come back empty.
    if (keyed.empty()) return {};
    const double power = KeyDownPower(keyed);
    if (!(power > 0.0)) return {};
    // A sine with peak A has mean power A*A/2, so this brings the key-down peak to amplitude:
    // power 0.125 and amplitude 0.05 give gain 0.1.
    const auto gain = static_cast<float>(amplitude / std::sqrt(2.0 * power));
    for (float x : keyed) out.push_back(gain * x);
    out.resize(out.size() + static_cast<std::size_t>(pauses[i] * rate), 0.0f);
  }
  return out;
}

void AddNoise(std::vector<float>& samples, double rate, double amplitude, double snrDb, std::uint32_t seed) {
  // Sets the noise so that tone power amplitude²/2 over the noise in a 2500 Hz band equals snrDb,
  // with white noise spread over rate/2: 8000 Hz, amplitude 0.05 and 0 dB give sigma ≈ 0.045.
  const double sigma =
      std::sqrt(amplitude * amplitude / 2.0 / std::pow(10.0, snrDb / 10.0) * (rate / 2.0) / 2500.0);
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0.0, sigma);
  for (float& x : samples) x = static_cast<float>(x + gauss(rng));
}

}  // namespace morse_eval
