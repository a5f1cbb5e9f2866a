#pragma once

// What the Morse evaluation harness needs beside the decoders: running the
// peer programs, text normalisation, and recordings keyed by a generator
// this project did not write (Debian's ebook2cw).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace morse_eval {

// One row's figures for one decoder.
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

// Counts a peer's text for one recording, a decoder that knows no lines:
// against the reference lines joined by spaces; a line is right when it
// appears in the text.
void ScorePeerText(const std::vector<std::string>& reference, const std::string& text, Tally& tally);

double ThreadCpuSeconds();

// Runs a program (no shell) with its standard output into `outPath` and
// HOME set to `home` when given; returns its CPU seconds, or -1 when it
// failed.
double RunProgram(const std::vector<std::string>& args, const std::filesystem::path& outPath,
                  const std::filesystem::path& home = {});

std::string Slurp(const std::filesystem::path& path);
std::string Join(const std::vector<std::string>& lines, char separator);

// multimon-ng's output as one line of lower-case text: blanks made one
// space, each "<...>" mark one unknown character.
std::string NormaliseMultimon(const std::string& raw);

double Uniform(std::uint32_t& state, double low, double high);

// Each line keyed by ebook2cw at `wpm` (and the wider spacing of
// `effectiveWpm` when lower: Farnsworth) on `toneHz`, 8000 Hz, the lines
// apart by the given pauses (seconds) after `leadIn` seconds. Noise-free,
// key-down amplitude `amplitude`. Empty when ebook2cw failed. Each line's
// keying is kept in `work` and reused.
std::vector<float> Ebook2cwRecording(const std::vector<std::string>& lines, const std::vector<double>& pauses,
                                     double leadIn, double wpm, double effectiveWpm, double toneHz, double amplitude,
                                     const std::filesystem::path& work);

// White Gaussian noise added at the harness's SNR: key-down tone power
// (amplitude^2 / 2) over the noise power in 2500 Hz.
void AddNoise(std::vector<float>& samples, double rate, double amplitude, double snrDb, std::uint32_t seed);

}  // namespace morse_eval
