// The Morse decoder's evaluation harness: writes beacon recordings with
// fixed seeds under each condition (MorseConditions.cpp), decodes them with
// our decoder (in this process) and with the peers in MorsePeers.cpp, and
// prints per condition and SNR the character error rate, the share of lines
// copied fully right and the decode speed as a multiple of real time, ours
// beside multimon-ng's. Run by hand, in a Release build:
//
//   morse_eval [--quick] [--lines N] [--only NAME] [--no-multimon] [--show] [--snr X]
//   morse_eval --fldigi [--lines N] [--fldigi-instances N] [--only NAME]
//
// --only picks the conditions whose name contains NAME ("noise" and "speed"
// pick those two runs); --show lists the lines we got wrong on stderr (and
// with --fldigi what fldigi copied).
// --fldigi runs only the rows fldigi decodes too: it hears each recording
// in real time, so a few rows, a few fldigis side by side (5 by default),
// and no speed column for it.
//
// CER: edit distance over the reference length, the reference lines joined
// by newlines. multimon-ng and fldigi know no lines: their output is
// compared with the lines joined by spaces, runs of blanks made one space
// and each "<...>" mark (an unknown code) counted as one character; a line
// counts as right when it appears in that text. "CER, header lines" keeps
// only our output lines that carry a header word, as kvlorb4-decode and the
// window do: other text heard in the pauses (a second station) does not
// count there. Speeds are CPU time (user + system) on one core;
// multimon-ng's excludes the resampling by sox.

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
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "audiofile/AudioFileWriter.h"
#include "bench/MorseConditions.h"
#include "bench/MorseEvalSupport.h"
#include "bench/MorsePeers.h"
#include "morse/BeaconSynth.h"
#include "morse/EditDistance.h"
#include "morse/MorseDecoder.h"

namespace fs = std::filesystem;

namespace {

using morse::EditDistance;
using morse_eval::Condition;
using morse_eval::FldigiJob;
using morse_eval::FldigiPool;
using morse_eval::Join;
using morse_eval::RunProgram;
using morse_eval::Slurp;
using morse_eval::Tally;
using morse_eval::ThreadCpuSeconds;
using morse_eval::Uniform;

struct Settings {
  int linesPerPoint = 0;  // 12, or 8 with --fldigi (about 20 minutes)
  bool multimon = true;
  std::string only;
  bool quick = false;
  bool showMisses = false;
  bool oneSnr = false;  // --snr X: only that SNR
  double snr = 0;       // --show: our wrong lines on standard error
  bool fldigi = false;  // only the fldigi rows, fldigi decoding too
  int fldigiInstances = 5;
  fs::path work;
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
void PrintHeader(bool withFldigi) {
  std::printf(
      "| condition | SNR dB | CER | CER, header lines | lines right | x real time | multimon-ng CER | lines right | "
      "x real time |%s\n",
      withFldigi ? " fldigi CER | lines right |" : "");
  std::printf("|---|---|---|---|---|---|---|---|---|%s\n", withFldigi ? "---|---|" : "");
}

struct Row {
  std::string name;
  double snr = 0;
  Tally ours, mm, fldigi;
};

void PrintRow(const Row& row, bool withMultimon, bool withFldigi) {
  const Tally& ours = row.ours;
  if (ours.failed) {
    std::printf("| %s | %+.0f | ebook2cw failed |\n", row.name.c_str(), row.snr);
    return;
  }
  std::printf("| %s | %+.0f | %.2f%% | %.2f%% | %.0f%% | %.0f |", row.name.c_str(), row.snr, 100 * ours.cer(),
              100 * ours.headerLineCer(), 100 * ours.rightShare(), ours.realTime());
  if (!withMultimon || row.mm.failed)
    std::printf(" - | - | - |");
  else
    std::printf(" %.2f%% | %.0f%% | %.0f |", 100 * row.mm.cer(), 100 * row.mm.rightShare(), row.mm.realTime());
  if (withFldigi && (row.fldigi.failed || row.fldigi.lines == 0))
    std::printf(" - | - |");
  else if (withFldigi)
    std::printf(" %.2f%% | %.0f%% |", 100 * row.fldigi.cer(), 100 * row.fldigi.rightShare());
  std::printf("\n");
  std::fflush(stdout);
}

// A recording waiting for fldigi, and the row it counts in.
struct FldigiPending {
  std::size_t row;
  std::vector<std::string> reference;
};

// One row: every recording decoded by us and multimon-ng; with `fldigiJobs`
// each recording is also queued for fldigi.
Row RunPoint(const Condition& c, double snr, const Settings& s, std::vector<FldigiJob>* fldigiJobs = nullptr,
             std::vector<FldigiPending>* pending = nullptr, std::size_t rowIndex = 0) {
  Row row{c.name, snr, {}, {}, {}};
  Tally& ours = row.ours;
  Tally& mm = row.mm;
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
    Recording r = c.ebook2cwEffectiveWpm > 0 ? MakeEbook2cwRecording(perRecording, o, c.ebook2cwEffectiveWpm, seed, s)
                                             : MakeRecording(perRecording, o, seed);
    if (r.samples.empty()) {
      ours.failed = true;
      return row;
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
      const std::optional<std::string> text = morse_eval::DecodeMultimon(r.samples, r.rate, s.work, mm.cpuSeconds);
      if (text) {
        mm.audioSeconds += seconds;
        morse_eval::ScorePeerText(r.reference, *text, mm);
      } else {
        mm.failed = true;
      }
    }
    if (fldigiJobs) {
      pending->push_back({rowIndex, r.reference});
      fldigiJobs->push_back({std::move(r.samples), r.rate, o.toneHz, std::nullopt});
    }
  }
  return row;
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
    double mmCpu = 0;
    const std::optional<std::string> text = morse_eval::DecodeMultimon(r.samples, r.rate, s.work, mmCpu);
    if (text)
      std::printf("; multimon-ng %zu characters, header %s", text->size(),
                  text->find("qz9kvx kvlorb4") != text->npos ? "found" : "not found");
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

// The fldigi rows (each condition's fldigiSnrs), every recording decoded by
// all three; the table comes when fldigi has heard the last one.
void RunWithFldigi(const std::vector<Condition>& conditions, const std::function<bool(const Condition&, double)>& wanted,
                   const Settings& s) {
  std::vector<Row> rows;
  std::vector<FldigiJob> jobs;
  std::vector<FldigiPending> pending;
  for (const Condition& c : conditions)
    for (double snr : c.fldigiSnrs)
      if (wanted(c, snr)) rows.push_back(RunPoint(c, snr, s, &jobs, &pending, rows.size()));
  double seconds = 0;
  for (const FldigiJob& job : jobs) seconds += static_cast<double>(job.samples.size()) / job.rate + 3;
  const int instances = std::max(1, std::min<int>(s.fldigiInstances, static_cast<int>(jobs.size())));
  std::fprintf(stderr, "fldigi: %zu recordings, %.0f min of sound, about %.0f min with %d instances side by side\n",
               jobs.size(), seconds / 60, seconds / 60 / instances + 0.5, instances);
  FldigiPool pool(s.work, instances);
  if (!pool.error().empty()) {
    std::fprintf(stderr, "fldigi: %s\n", pool.error().c_str());
    for (Row& row : rows) row.fldigi.failed = true;
  } else {
    pool.decode(jobs);
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    Tally& tally = rows[pending[i].row].fldigi;
    if (jobs[i].text)
      morse_eval::ScorePeerText(pending[i].reference, *jobs[i].text, tally);
    else
      tally.failed = true;
    if (s.showMisses)
      std::fprintf(stderr, "%s %+.0f dB:\n  sent:   %s\n  fldigi: %s\n", rows[pending[i].row].name.c_str(),
                   rows[pending[i].row].snr, Join(pending[i].reference, ' ').c_str(),
                   jobs[i].text ? jobs[i].text->c_str() : "(failed)");
  }
  PrintHeader(true);
  for (const Row& row : rows) PrintRow(row, s.multimon, true);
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
    } else if (arg == "--fldigi") {
      s.fldigi = true;
    } else if (arg == "--fldigi-instances" && i + 1 < argc) {
      s.fldigiInstances = std::max(1, std::atoi(argv[++i]));
    } else {
      std::cerr << "usage: morse_eval [--quick] [--lines N] [--only NAME] [--no-multimon] [--show] [--snr X]\n"
                   "                  [--fldigi [--fldigi-instances N]]\n";
      return 2;
    }
  }
  if (s.linesPerPoint == 0) s.linesPerPoint = s.fldigi ? 8 : 12;
  s.work = fs::temp_directory_path() / ("morse-eval-" + std::to_string(::getpid()));
  fs::create_directories(s.work);

  const std::vector<Condition> conditions = morse_eval::Conditions();
  const auto wanted = [&](const Condition& c, double snr) {
    return (s.only.empty() || c.name.find(s.only) != std::string::npos) && (!s.oneSnr || snr == s.snr);
  };
  std::printf("%d lines per point (%d-line recordings, fixed seeds)\n", s.linesPerPoint, 4);
  if (s.fldigi) {
    RunWithFldigi(conditions, wanted, s);
    fs::remove_all(s.work);
    return 0;
  }
  PrintHeader(false);
  for (const Condition& c : conditions)
    for (double snr : c.snrs)
      if (wanted(c, snr)) PrintRow(RunPoint(c, snr, s), s.multimon, false);
  if (s.only.empty() || s.only == "noise") RunNoise(s.quick ? 2 : 10, 8000, false, s);
  if (s.only.empty() || s.only == "traffic") RunNoise(s.quick ? 2 : 10, 8000, true, s);
  if (s.only.empty() || s.only == "speed") RunProgramSpeed(s);
  fs::remove_all(s.work);
  return 0;
}
