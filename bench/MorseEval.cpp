// The Morse decoder's evaluation harness: writes beacon recordings with
// fixed seeds under each condition, decodes them with our decoder (in this
// process) and with multimon-ng's MORSE_CW decoder (fed 22050 Hz 16-bit raw
// samples made by sox), and prints per condition and SNR the character error
// rate, the share of lines copied fully right and the decode speed as a
// multiple of real time, ours beside multimon-ng's. Run by hand, in a
// Release build:
//
//   morse_eval [--quick] [--lines N] [--only NAME] [--no-multimon] [--show] [--snr X]
//
// --only picks the conditions whose name contains NAME ("noise" and "speed"
// pick those two runs); --show lists the lines we got wrong on stderr.
//
// CER: edit distance over the reference length, the reference lines joined
// by newlines. multimon-ng knows no lines: its output is compared with the
// lines joined by spaces, its runs of blanks made one space and each of its
// "<...>" marks (an unknown code) counted as one character; a line counts as
// right when it appears in that text. "CER, header lines" keeps only our
// output lines that carry a header word, as kvlorb4-decode and the window
// do: other text heard in the pauses (a second station) does not count
// there. Speeds are CPU time (user + system)
// on one core; multimon-ng's excludes the resampling by sox.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "audiofile/AudioFileWriter.h"
#include "bench/MorseEvalSupport.h"
#include "morse/BeaconSynth.h"
#include "morse/EditDistance.h"
#include "morse/MorseDecoder.h"

namespace fs = std::filesystem;

namespace {

using morse::EditDistance;
using morse_eval::Join;
using morse_eval::RunProgram;
using morse_eval::Slurp;
using morse_eval::ThreadCpuSeconds;
using morse_eval::Uniform;

struct Settings {
  int linesPerPoint = 12;
  bool multimon = true;
  std::string only;
  bool quick = false;
  bool showMisses = false;
  bool oneSnr = false;  // --snr X: only that SNR
  double snr = 0;       // --show: our wrong lines on standard error
  fs::path work;
};

struct Tally {
  std::size_t errors = 0;
  std::size_t headerLineErrors = 0;  // only the output lines that carry a header word, as kvlorb4-decode keeps them
  std::size_t referenceLength = 0;
  int lines = 0;
  int linesRight = 0;
  double audioSeconds = 0;
  double cpuSeconds = 0;
  bool failed = false;

  double cer() const { return referenceLength ? static_cast<double>(errors) / referenceLength : 0; }
  double headerLineCer() const { return referenceLength ? static_cast<double>(headerLineErrors) / referenceLength : 0; }
  double rightShare() const { return lines ? static_cast<double>(linesRight) / lines : 0; }
  double realTime() const { return cpuSeconds > 0 ? audioSeconds / cpuSeconds : 0; }
};

struct Recording {
  std::vector<std::string> reference;
  std::vector<float> samples;
  double rate = 8000;
};

// One seeded recording: `count` random beacon lines, pauses of 2 to 4 s.
Recording MakeRecording(int count, morse::SynthOptions options, std::uint32_t seed) {
  Recording r;
  std::uint32_t state = seed * 2654435761u + 17;
  std::vector<morse::SynthLine> lines;
  for (int i = 0; i < count; ++i) {
    morse::SynthLine line;
    line.text = morse::RandomBeaconLine(state);
    line.pauseAfter = 2.0 + 2.0 * ((state >> 8) % 1000) / 1000.0;
    r.reference.push_back(line.text);
    lines.push_back(line);
  }
  options.seed = seed;
  r.samples = morse::Synthesize(lines, options).samples;
  r.rate = options.sampleRate;
  return r;
}

std::vector<std::string> DecodeOurs(const Recording& r, double& cpuSeconds) {
  const double begin = ThreadCpuSeconds();
  morse::Decoder decoder(r.rate);
  std::vector<std::string> got;
  const std::size_t block = 4096;
  for (std::size_t i = 0; i < r.samples.size(); i += block) {
    decoder.feed(r.samples.data() + i, std::min(block, r.samples.size() - i));
    for (const morse::DecodedLine& line : decoder.takeLines()) got.push_back(line.text);
  }
  decoder.finish();
  for (const morse::DecodedLine& line : decoder.takeLines()) got.push_back(line.text);
  cpuSeconds += ThreadCpuSeconds() - begin;
  return got;
}

// multimon-ng's text for a recording, or empty with `ok` false.
std::string DecodeMultimon(const Recording& r, const Settings& s, double& cpuSeconds, bool& ok) {
  const fs::path wav = s.work / "in.wav";
  const fs::path raw = s.work / "in.raw";
  const fs::path out = s.work / "out.txt";
  audio::WriteAudioFile(wav.string(), r.samples, static_cast<int>(r.rate), audio::AudioFormat::WavFloat);
  if (RunProgram({"sox", "-V1", wav.string(), "-t", "raw", "-r", "22050", "-e", "signed-integer", "-b", "16", "-c", "1",
                  raw.string()},
                 out) < 0) {
    ok = false;
    return {};
  }
  const double cpu = RunProgram({"multimon-ng", "-q", "-t", "raw", "-a", "MORSE_CW", raw.string()}, out);
  if (cpu < 0) {
    ok = false;
    return {};
  }
  cpuSeconds += cpu;
  return morse_eval::NormaliseMultimon(Slurp(out));
}

struct Condition {
  std::string name;
  std::vector<double> snrs;
  // Sets the options of recording `index` of a point.
  std::function<void(morse::SynthOptions&, std::uint32_t& state)> setup;
  // > 0: keyed by ebook2cw at 20 WPM with this effective speed (Farnsworth
  // when lower) instead of our synthesizer; the options give tone and noise.
  double ebook2cwEffectiveWpm = 0;
};

// The same lines as MakeRecording, keyed by ebook2cw; empty when it failed.
Recording MakeEbook2cwRecording(int count, const morse::SynthOptions& o, double effectiveWpm, std::uint32_t seed,
                                const Settings& s) {
  Recording r;
  std::uint32_t state = seed * 2654435761u + 17;
  std::vector<double> pauses;
  for (int i = 0; i < count; ++i) {
    r.reference.push_back(morse::RandomBeaconLine(state));
    pauses.push_back(2.0 + 2.0 * ((state >> 8) % 1000) / 1000.0);
  }
  r.rate = 8000;
  r.samples = morse_eval::Ebook2cwRecording(r.reference, pauses, o.leadIn, o.wpm, effectiveWpm, o.toneHz,
                                            o.amplitude, s.work);
  if (!r.samples.empty()) morse_eval::AddNoise(r.samples, r.rate, o.amplitude, o.snrDb, seed);
  return r;
}

// A Markdown table, ready for the README.
void PrintHeader() {
  std::printf(
      "| condition | SNR dB | CER | CER, header lines | lines right | x real time | multimon-ng CER | lines right | "
      "x real time |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
}

void PrintRow(const std::string& name, double snr, const Tally& ours, const Tally& mm, bool withMultimon) {
  std::printf("| %s | %+.0f | %.2f%% | %.2f%% | %.0f%% | %.0f |", name.c_str(), snr, 100 * ours.cer(),
              100 * ours.headerLineCer(), 100 * ours.rightShare(), ours.realTime());
  if (!withMultimon || mm.failed)
    std::printf(" - | - | - |\n");
  else
    std::printf(" %.2f%% | %.0f%% | %.0f |\n", 100 * mm.cer(), 100 * mm.rightShare(), mm.realTime());
  std::fflush(stdout);
}

void RunPoint(const Condition& c, double snr, const Settings& s) {
  Tally ours, mm;
  const int perRecording = 4;
  const int recordings = std::max(1, s.linesPerPoint / perRecording);
  std::uint32_t state = static_cast<std::uint32_t>(std::hash<std::string>{}(c.name)) ^
                        static_cast<std::uint32_t>(std::lround((snr + 100) * 10));
  for (int k = 0; k < recordings; ++k) {
    morse::SynthOptions o;
    o.snrDb = snr;
    o.amplitude = 0.05;  // leaves room for the noise in 16-bit samples
    o.leadIn = Uniform(state, 1.0, 3.0);
    c.setup(o, state);
    const std::uint32_t seed = 1000 + static_cast<std::uint32_t>(k) + state % 1000;
    const Recording r = c.ebook2cwEffectiveWpm > 0
                            ? MakeEbook2cwRecording(perRecording, o, c.ebook2cwEffectiveWpm, seed, s)
                            : MakeRecording(perRecording, o, seed);
    if (r.samples.empty()) {
      std::printf("| %s | %+.0f | ebook2cw failed |\n", c.name.c_str(), snr);
      return;
    }
    const double seconds = static_cast<double>(r.samples.size()) / r.rate;

    const std::vector<std::string> got = DecodeOurs(r, ours.cpuSeconds);
    ours.audioSeconds += seconds;
    const std::string reference = Join(r.reference, '\n');
    ours.errors += EditDistance(reference, Join(got, '\n'));
    std::vector<std::string> withHeader;
    for (const std::string& line : got)
      if (line.find("qz9kvx") != line.npos || line.find("kvlorb4") != line.npos) withHeader.push_back(line);
    ours.headerLineErrors += EditDistance(reference, Join(withHeader, '\n'));
    ours.referenceLength += reference.size();
    std::vector<std::string> left = got;
    for (const std::string& line : r.reference) {
      ++ours.lines;
      const auto hit = std::find(left.begin(), left.end(), line);
      if (hit != left.end()) {
        ++ours.linesRight;
        left.erase(hit);
      } else if (s.showMisses) {
        std::fprintf(stderr, "%s %+.0f dB, recording %d: missed: %s\n", c.name.c_str(), snr, k, line.c_str());
      }
    }
    if (s.showMisses)
      for (const std::string& line : left)
        std::fprintf(stderr, "%s %+.0f dB, recording %d:    got: %s\n", c.name.c_str(), snr, k, line.c_str());

    if (s.multimon && !mm.failed) {
      bool ok = true;
      const std::string text = DecodeMultimon(r, s, mm.cpuSeconds, ok);
      if (!ok) {
        mm.failed = true;
        continue;
      }
      mm.audioSeconds += seconds;
      const std::string spaced = Join(r.reference, ' ');
      mm.errors += EditDistance(spaced, text);
      mm.referenceLength += spaced.size();
      for (const std::string& line : r.reference) {
        ++mm.lines;
        if (text.find(line) != std::string::npos) ++mm.linesRight;
      }
    }
  }
  PrintRow(c.name, snr, ours, mm, s.multimon);
}

// Pure noise, or other stations' traffic with no beacon: how many lines
// come out, and how many carry the header.
void RunNoise(double minutes, double rate, bool traffic, const Settings& s) {
  morse::SynthOptions o;
  o.sampleRate = rate;
  o.snrDb = 0;  // sets the noise level only: the beacon keys nothing
  o.amplitude = 0.05;
  o.leadIn = minutes * 60;
  o.seed = 4242;
  if (traffic) {
    // Another station's ordinary traffic, 3 dB over the level the beacon
    // would have, keying on.
    o.interferer = true;
    o.interfererDb = 3;
    o.interfererContinuous = true;
    o.interfererOffsetHz = 150;
    o.interfererText = "cq cq de dl1abc dl1abc pse k r r tnx fer call ur rst 579 579 name hans qth kiel hw? bk";
  }
  Recording r;
  r.samples = morse::Synthesize({}, o).samples;
  r.rate = rate;
  double cpu = 0;
  const std::vector<std::string> got = DecodeOurs(r, cpu);
  const auto headers =
      std::count_if(got.begin(), got.end(), [](const std::string& l) { return l.find("qz9kvx kvlorb4") != l.npos; });
  std::printf("%s, %.0f min at %.0f Hz: ours %zu lines, %ld with the header, %.0f x RT",
              traffic ? "other station's traffic, 0 dB" : "pure noise", minutes, rate, got.size(),
              static_cast<long>(headers), minutes * 60 / cpu);
  if (s.multimon) {
    bool ok = true;
    double mmCpu = 0;
    const std::string text = DecodeMultimon(r, s, mmCpu, ok);
    if (ok)
      std::printf("; multimon-ng %zu characters, header %s", text.size(),
                  text.find("qz9kvx kvlorb4") != text.npos ? "found" : "not found");
  }
  std::printf("\n");
  std::fflush(stdout);
}

// kvlorb4-morse on a 48 kHz 16-bit WAV, beside the in-process decoder on
// the same samples.
void RunProgramSpeed(const Settings& s) {
  morse::SynthOptions o;
  o.sampleRate = 48000;
  o.snrDb = 0;
  o.amplitude = 0.05;
  const Recording r = MakeRecording(s.quick ? 4 : 10, o, 777);
  const fs::path wav = s.work / "speed48k.wav";
  audio::WriteAudioFile(wav.string(), r.samples, 48000, audio::AudioFormat::Wav16);
  const double seconds = static_cast<double>(r.samples.size()) / r.rate;
  double inProcess = 0;
  DecodeOurs(r, inProcess);
  const fs::path out = s.work / "speed48k.txt";
  const double cpu = RunProgram({KVL_MORSE_BIN, "--start", "2026-01-01T00:00:00Z", wav.string()}, out);
  std::vector<std::string> lines;
  std::istringstream text(Slurp(out));
  for (std::string line; std::getline(text, line);) lines.push_back(line.size() > 6 ? line.substr(6) : line);
  const std::string reference = Join(r.reference, '\n');
  const double cer = static_cast<double>(EditDistance(reference, Join(lines, '\n'))) / reference.size();
  std::printf(
      "kvlorb4-morse, %.0f s WAV 16-bit at 48 kHz, 0 dB: %.0f x RT (decoder in-process %.0f x RT), CER %.2f%%\n",
      seconds, cpu > 0 ? seconds / cpu : 0.0, seconds / inProcess, 100 * cer);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  Settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      s.quick = true;
      s.linesPerPoint = 4;
    } else if (arg == "--lines" && i + 1 < argc) {
      s.linesPerPoint = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--only" && i + 1 < argc) {
      s.only = argv[++i];
    } else if (arg == "--snr" && i + 1 < argc) {
      s.oneSnr = true;
      s.snr = std::atof(argv[++i]);
    } else if (arg == "--show") {
      s.showMisses = true;
    } else if (arg == "--no-multimon") {
      s.multimon = false;
    } else {
      std::cerr << "usage: morse_eval [--quick] [--lines N] [--only NAME] [--no-multimon] [--show] [--snr X]\n";
      return 2;
    }
  }
  s.work = fs::temp_directory_path() / ("morse-eval-" + std::to_string(::getpid()));
  fs::create_directories(s.work);

  const std::vector<Condition> conditions = {
      {"plain 20 WPM",
       {-12, -11, -10, -9, -8, -7, -6, -5, -4, -2, 0, 5, 10},
       [](morse::SynthOptions&, std::uint32_t&) {}},
      {"drift 40 Hz/s",
       {-8, -7, -6, -5, -4, -3, -2, 0, 10},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.toneHz = 900;
         o.driftHzPerSec = Uniform(st, 0, 1) < 0.5 ? -40 : 40;
         o.driftSpanHz = 800;
       }},
      {"fading 50% 3-8 s",
       {-8, -6, -4, -2, 0, 2, 10},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.fadeDepth = 0.5;
         o.fadePeriod = Uniform(st, 3, 8);
       }},
      {"weaker station 120-200 Hz",
       {-8, -6, -4, -2, 0, 2, 10},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.toneHz = 800;
         o.interferer = true;
         o.interfererOffsetHz = (Uniform(st, 0, 1) < 0.5 ? -1 : 1) * Uniform(st, 120, 200);
       }},
      {"12-30 WPM 400-1200 Hz 8-48k",
       {-9, -8, -7, -6, -5, -3, 0, 10},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         static const double rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
         o.wpm = Uniform(st, 12, 30);
         o.toneHz = Uniform(st, 400, 1200);
         o.sampleRate = rates[static_cast<int>(Uniform(st, 0, 7)) % 7];
       }},
      {"heavy weight +0.3 dot",
       {-6, -3, 0, 3, 10},
       [](morse::SynthOptions& o, std::uint32_t&) { o.weightDots = 0.3; }},
      {"light weight -0.3 dot",
       {-6, -3, 0, 3, 10},
       [](morse::SynthOptions& o, std::uint32_t&) { o.weightDots = -0.3; }},
      {"Farnsworth gaps 5/11",
       {-6, -3, 0, 3, 10},
       [](morse::SynthOptions& o, std::uint32_t&) {
         o.charGapDots = 5;
         o.wordGapDots = 11;
       }},
      {"jitter 5%",
       {-6, -3, 0, 3, 10},
       [](morse::SynthOptions& o, std::uint32_t&) { o.jitter = 0.05; }},
      {"fading 80% 2-5 s",
       {0, 3, 6, 10},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.fadeDepth = 0.8;
         o.fadePeriod = Uniform(st, 2, 5);
       }},
      {"fading 90% 2-5 s",
       {3, 6, 10},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.fadeDepth = 0.9;
         o.fadePeriod = Uniform(st, 2, 5);
       }},
      {"equal station 300-600 Hz",
       {0, 3, 6, 10},
       [](morse::SynthOptions& o, std::uint32_t& st) {
         o.toneHz = 900;
         o.interferer = true;
         o.interfererDb = 0;
         o.interfererContinuous = true;
         o.interfererOffsetHz = (Uniform(st, 0, 1) < 0.5 ? -1 : 1) * Uniform(st, 300, 600);
       }},
      {"ebook2cw 20 WPM", {-6, -3, 0, 10}, [](morse::SynthOptions&, std::uint32_t&) {}, 20},
      {"ebook2cw Farnsworth 20/12", {-6, -3, 0, 10}, [](morse::SynthOptions&, std::uint32_t&) {}, 12},
  };

  std::printf("%d lines per point (%d-line recordings, fixed seeds)\n", s.linesPerPoint, 4);
  PrintHeader();
  for (const Condition& c : conditions) {
    if (!s.only.empty() && c.name.find(s.only) == std::string::npos) continue;
    for (double snr : c.snrs)
      if (!s.oneSnr || snr == s.snr) RunPoint(c, snr, s);
  }
  if (s.only.empty() || s.only == "noise") RunNoise(s.quick ? 2 : 10, 8000, false, s);
  if (s.only.empty() || s.only == "traffic") RunNoise(s.quick ? 2 : 10, 8000, true, s);
  if (s.only.empty() || s.only == "speed") RunProgramSpeed(s);
  fs::remove_all(s.work);
  return 0;
}
