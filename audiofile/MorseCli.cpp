#include "audiofile/MorseCli.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <ostream>

#include "audiofile/AudioFileReader.h"
#include "audiofile/RecordingTime.h"
#include "morse/MorseDecoder.h"

namespace morsecli {

const char* const kUsage =
    "Usage: kvlorb4-morse [--start TIME] [-v] [--all] [--tone HZ] FILE...\n"
    "Decode the KVL-ORB4 CW beacon from receiver audio recordings.\n"
    "\n"
    "Reads WAV (8/16/24-bit integer or float), FLAC and OGG/Vorbis files, mono\n"
    "or stereo, 8 to 48 kHz (\"-\" or no FILE reads standard input), and prints\n"
    "one line per decoded transmission: \"HH:MM \", the UTC time at which it\n"
    "began, and the text in lower case. kvlorb4-decode and the window read\n"
    "these lines.\n"
    "\n"
    "  --start TIME  the recording's start, ISO 8601, e.g. 2026-12-13T11:54:04Z\n"
    "                (without a zone: UTC); otherwise the file's modification\n"
    "                time less its duration (for standard input: now)\n"
    "  -v            each line's tone, speed and SNR estimate on standard error\n"
    "  --all         also the other stations' text, after the time as\n"
    "                \"[812 Hz] text\"\n"
    "  --tone HZ     hold the decoder on that tone (300 to 1500 Hz)\n"
    "  -h, --help    this text\n"
    "\n"
    "Exit status: 0, or 2 when a file could not be read or decoded (named on\n"
    "standard error with the reason; the other files are still decoded) or on\n"
    "a usage error.\n";

std::string ParseArguments(const std::vector<std::string>& arguments, Options& options) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "-v" || arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--all") {
      options.allStations = true;
    } else if (arg == "--tone") {
      if (i + 1 == arguments.size()) return "--tone needs a frequency";
      const std::string value = arguments[++i];
      char* end = nullptr;
      options.toneHz = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !(options.toneHz >= 300 && options.toneHz <= 1500))
        return "--tone: not a tone from 300 to 1500 Hz: " + value;
    } else if (arg == "--start" || arg.rfind("--start=", 0) == 0) {
      std::string value;
      if (arg == "--start") {
        if (i + 1 == arguments.size()) return "--start needs a time";
        value = arguments[++i];
      } else {
        value = arg.substr(8);
      }
      options.start = audio::ParseIsoTime(value);
      if (!options.start) return "--start: not an ISO 8601 time: " + value;
    } else {
      return "unknown option " + arg;
    }
  }
  if (options.files.empty()) options.files.push_back("-");
  return {};
}

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string Printable(const std::string& text) {
  std::string line;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    line += std::iscntrl(u) ? ' ' : static_cast<char>(std::tolower(u));
  }
  return line;
}

// Decodes one file into `out`. The lines wait for the end of the file only
// when the start time depends on a duration the file does not announce.
void DecodeFile(const std::string& name, const Options& options, std::ostream& out, std::ostream& err) {
  audio::AudioFileReader reader(name);
  const double rate = reader.sampleRate();
  // The recording ended when the file was last written (or now, for a pipe).
  auto endTime = [&] {
    if (name == "-") return Now();
    return audio::FileModificationTime(name).value_or(Now());
  };
  std::optional<double> start = options.start;
  if (!start && reader.durationSeconds() >= 0) start = endTime() - reader.durationSeconds();

  std::vector<morse::DecodedLine> held;
  auto emit = [&](std::vector<morse::DecodedLine> lines) {
    for (morse::DecodedLine& line : lines) {
      const std::string text = Printable(line.text);
      if (text.find_first_not_of(' ') == std::string::npos) continue;
      if (!start) {
        held.push_back(std::move(line));
        continue;
      }
      const std::string time = audio::FormatUtcHourMinute(*start + line.startSeconds);
      out << time << ' ';
      // Not the beacon's: another station's text, led by its tone.
      if (line.otherStation) out << '[' << static_cast<long>(std::lround(line.toneHz)) << " Hz] ";
      out << text << '\n' << std::flush;
      if (options.verbose) {
        char figures[96];
        std::snprintf(figures, sizeof figures, "tone %.0f Hz, %.1f WPM, SNR %.1f dB", line.toneHz, line.wpm,
                      line.snrDb);
        err << time << ' ' << figures << '\n' << std::flush;
      }
    }
  };

  morse::Decoder decoder(rate);
  decoder.setAllStations(options.allStations);
  if (options.toneHz > 0) decoder.setManualTone(options.toneHz);
  std::vector<float> block(8192);
  std::int64_t total = 0;
  auto flushHeld = [&] {
    if (!start) start = endTime() - static_cast<double>(total) / rate;
    emit(std::move(held));
  };
  try {
    while (const std::size_t got = reader.read(block.data(), block.size())) {
      total += static_cast<std::int64_t>(got);
      decoder.feed(block.data(), got);
      emit(decoder.takeLines());
    }
  } catch (const audio::AudioFileError&) {
    // What came before the fault is still worth printing.
    decoder.finish();
    emit(decoder.takeLines());
    flushHeld();
    throw;
  }
  decoder.finish();
  emit(decoder.takeLines());
  flushHeld();
}

}  // namespace

int Run(const Options& options, std::ostream& out, std::ostream& err) {
  int status = 0;
  for (const std::string& name : options.files) {
    try {
      DecodeFile(name, options, out, err);
    } catch (const std::exception& e) {
      out << std::flush;
      err << "kvlorb4-morse: cannot decode " << (name == "-" ? "standard input" : name) << ": " << e.what() << '\n' << std::flush;
      status = 2;
    }
  }
  return status;
}

}  // namespace morsecli
