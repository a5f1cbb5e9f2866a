/*
 * Reads the command line into Options, then decodes one of three inputs: audio files, one raw
 * 16-bit stream, or UDP packets. Each input becomes a Source that Pump feeds through a
 * morse::Decoder in blocks. A Printer gives each finished line its UTC time and writes it to
 * `out`, with notes on `err`, and passes each beacon line to the LineHook. The time comes from a
 * known start, from the wall clock for live input, or is held until the input's length is known.
 * The stop flag in Options is checked between blocks, so a signal ends decoding after the line in
 * progress is printed.
 */
#include "audiofile/MorseCli.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <ostream>

#include "audiofile/AudioFileReader.h"
#include "audiofile/LiveInput.h"
#include "audiofile/RecordingTime.h"
#include "audiofile/UdpAudioReceiver.h"
#include "morse/CutLine.h"
#include "morse/MorseDecoder.h"

namespace morsecli {

const char* const kUsage =
    "Usage: kvlorb4-morse [--start TIME] [-v] [--all] [--tone HZ] [--forward] FILE...\n"
    "       kvlorb4-morse --raw RATE [--channels N] [-v] [--forward] FILE|-\n"
    "       kvlorb4-morse --udp [ADDRESS:]PORT [--raw RATE] [--channels N] [-v]\n"
    "                     [--forward]\n"
    "Decode the KVL-ORB4 CW beacon from receiver audio recordings or live audio.\n"
    "\n"
    "Reads WAV (8/16/24-bit integer or float), FLAC and OGG/Vorbis files, mono\n"
    "or stereo, 8 to 48 kHz (\"-\" or no FILE reads standard input; pipes and\n"
    "FIFOs are decoded as they arrive, FLAC up to 128 MiB), and prints one line\n"
    "per decoded transmission as soon as it ends: \"HH:MM \", the UTC time at\n"
    "which it began, and the text in lower case. kvlorb4-decode and the window\n"
    "read these lines.\n"
    "\n"
    "  --start TIME    the recording's start, ISO 8601, e.g. 2026-12-13T11:54:04Z\n"
    "                  (without a zone: UTC); otherwise the file's modification\n"
    "                  time less its duration (for standard input: now)\n"
    "  --raw RATE      the input is raw 16-bit signed little-endian samples at\n"
    "                  RATE Hz (8000 to 48000), e.g. from rtl_fm; times are the\n"
    "                  wall clock's\n"
    "  --channels N    raw channels, mixed (default 1)\n"
    "  --udp [ADDRESS:]PORT  listen for raw audio over UDP (default address\n"
    "                  127.0.0.1, rate 48000 unless --raw gives one); the first\n"
    "                  sender is kept, others are counted and ignored\n"
    "  -v              each line's tone, speed and SNR estimate on standard error\n"
    "                  (with --forward also each frame's forwarding outcome)\n"
    "  --forward       keep the decoded frames in the frame history and forward\n"
    "                  them to the SiDS server that conf.ini names (see README)\n"
    "  --all           also the other stations' text, after the time as\n"
    "                  \"[812 Hz] text\"\n"
    "  --tone HZ       hold the decoder on that tone (300 to 1500 Hz)\n"
    "  -h, --help      this text\n"
    "  --version       the program's version\n"
    "\n"
    "SIGINT or SIGTERM prints the line in progress, then ends. A line whose\n"
    "transmission was cut off is printed without what the cut left undecided\n"
    "and reported on standard error.\n"
    "\n"
    "Exit status: 0, or 2 when a file could not be read or decoded (named on\n"
    "standard error with the reason; the other files are still decoded) or on\n"
    "a usage error; 128 plus the signal's number when stopped by one.\n";

namespace {

// An option's value: "--name VALUE" or "--name=VALUE".
bool OptionValue(const std::vector<std::string>& arguments, std::size_t& i, const std::string& name,
                 std::string& value, std::string& error) {
  const std::string& arg = arguments[i];
  // This is a prefix test, so "--tone=700" takes "700" from the same argument.
  if (arg.rfind(name + "=", 0) == 0) {
    value = arg.substr(name.size() + 1);
    return true;
  }
  // A different option gives false, so the caller tries the next name. "--toner" is neither
  // "--tone" nor starts with "--tone=".
  if (arg != name) return false;
  // A missing value still returns true, with `error` set, so that the caller reports it instead of
  // "unknown option".
  if (i + 1 == arguments.size()) error = name + " needs a value";
  else value = arguments[++i];
  return true;
}

bool ParseInt(const std::string& text, int low, int high, int& value) {
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  // An empty text has to be rejected on its own, because strtol leaves `end` on its '\0'. A
  // trailing character such as "48k" fails at `*end`, and the range is checked on the long before
  // it is narrowed.
  if (text.empty() || *end != '\0' || number < low || number > high) return false;
  value = static_cast<int>(number);
  return true;
}

}  // namespace

std::string ParseArguments(const std::vector<std::string>& arguments, Options& options) {
  bool optionsEnded = false;
  bool channelsGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    std::string value, error;
    // "-", an empty argument and anything after "--" are taken as file names.
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      options.files.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "-v" || arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--forward") {
      options.forward = true;
    } else if (arg == "--all") {
      options.allStations = true;
    } else if (OptionValue(arguments, i, "--tone", value, error)) {
      if (!error.empty()) return "--tone needs a frequency";
      char* end = nullptr;
      options.toneHz = std::strtod(value.c_str(), &end);
      // The negated range test also rejects "nan", which strtod accepts, because every comparison
      // with NaN is false.
      if (value.empty() || *end != '\0' || !(options.toneHz >= 300 && options.toneHz <= 1500))
        return "--tone: not a tone from 300 to 1500 Hz: " + value;
    } else if (OptionValue(arguments, i, "--start", value, error)) {
      if (!error.empty()) return "--start needs a time";
      options.start = audio::ParseIsoTime(value);
      if (!options.start) return "--start: not an ISO 8601 time: " + value;
    } else if (OptionValue(arguments, i, "--raw", value, error)) {
      if (!error.empty()) return error;
      if (!ParseInt(value, 8000, 48000, options.rawRate)) return "--raw: a rate from 8000 to 48000 Hz: " + value;
    } else if (OptionValue(arguments, i, "--channels", value, error)) {
      if (!error.empty()) return error;
      if (!ParseInt(value, 1, 8, options.channels)) return "--channels: 1 to 8: " + value;
      channelsGiven = true;
    } else if (OptionValue(arguments, i, "--udp", value, error)) {
      if (!error.empty()) return error;
      audio::UdpEndpoint endpoint;
      // The endpoint is parsed here only to check it. The text is kept, and DecodeUdp parses it
      // again.
      const std::string bad = audio::ParseUdpEndpoint(value, endpoint);
      if (!bad.empty()) return "--udp: " + bad;
      options.udp = value;
    } else {
      return "unknown option " + arg;
    }
  }
  // These checks run after the loop because options may come in any order.
  if (channelsGiven && options.rawRate == 0 && options.udp.empty()) return "--channels needs --raw or --udp";
  if (!options.udp.empty() && !options.files.empty()) return "--udp reads no FILE";
  if (options.rawRate && options.files.size() > 1) return "--raw reads one FILE";
  if (options.files.empty() && options.udp.empty()) options.files.push_back("-");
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
    // Control characters such as tabs or newlines become spaces, so that each decoded line stays
    // on one output line.
    line += std::iscntrl(u) ? ' ' : static_cast<char>(std::tolower(u));
  }
  return line;
}

// A null flag never stops.
bool Stopped(const Options& options) { return options.stop && options.stop->load(); }

// Prints decoded lines as "HH:MM text", timed as the input allows: from a
// known start, live (each sample was heard as it arrived), or held until
// the input's length is known.
class Printer {
 public:
  Printer(const Options& options, std::ostream& out, std::ostream& err, const LineHook& onLine = {},
          std::string input = "-")
      : options_(options), out_(out), err_(err), onLine_(onLine), input_(std::move(input)) {}

  std::optional<double> start;  // the input's first sample, seconds since 1970 UTC
  bool live = false;

  void take(morse::Decoder& decoder) {
    // `fed` and each line's startSeconds count from the input's first sample. For live input, a
    // line that began at 100 s, when 120 s have been fed, began 20 s before now.
    const double fed = decoder.status().timeSeconds;
    for (const morse::DecodedLine& line : decoder.takeLines()) {
      // The printable text and the cut flag come from TrimCutLine, given how much audio was fed;
      // print reports the flag.
      morse::CutLine text = morse::TrimCutLine(line, fed);
      text.text = Printable(text.text);
      if (live)
        print(Now() - (fed - line.startSeconds), line, text);
      else if (start)
        print(*start + line.startSeconds, line, text);
      else
        held_.push_back({line, text});
    }
  }
  // The input's length is known now: what was held can be timed.
  void flush(double inputStart) {
    // Setting start makes later take() calls print at once instead of holding lines.
    start = inputStart;
    for (const auto& [line, text] : held_) print(*start + line.startSeconds, line, text);
    held_.clear();
  }

 private:
  void print(double time, const morse::DecodedLine& line, const morse::CutLine& text) {
    const std::string label = audio::FormatUtcHourMinute(time);
    // A line that is empty or only spaces is not written to `out` and is not forwarded. Its cut
    // note and its verbose figures still go to `err`.
    if (text.text.find_first_not_of(' ') != std::string::npos) {
      out_ << label << ' ';
      // Not the beacon's: another station's text, led by its tone.
      if (line.otherStation) out_ << '[' << static_cast<long>(std::lround(line.toneHz)) << " Hz] ";
      out_ << text.text << '\n' << std::flush;
      // Forwarding, when asked for, takes each printed beacon line.
      if (onLine_ && !line.otherStation) onLine_(label + ' ' + text.text, time, input_);
    }
    if (text.cut)
      err_ << "kvlorb4-morse: the line of " << label
           << " was cut off with its transmission; what the cut left undecided is left out\n"
           << std::flush;
    if (options_.verbose) {
      char figures[96];
      std::snprintf(figures, sizeof figures, "tone %.0f Hz, %.1f WPM, SNR %.1f dB", line.toneHz, line.wpm,
                    line.snrDb);
      err_ << label << ' ' << figures << '\n' << std::flush;
    }
  }

  const Options& options_;
  std::ostream& out_;
  std::ostream& err_;
  LineHook onLine_;
  std::string input_;
  // Lines in decoding order, waiting for flush() to give them a start time.
  std::vector<std::pair<morse::DecodedLine, morse::CutLine>> held_;
};

// Mono samples into `out`, up to its size; 0 at the end.
using Source = std::function<std::size_t(std::vector<float>& out)>;

// Feeds the decoder until the source ends or a stop is asked for; the line
// in progress is then finished. What came before a fault is printed too.
void Pump(const Source& source, double rate, Printer& printer, const Options& options) {
  morse::Decoder decoder(rate);
  decoder.setAllStations(options.allStations);
  if (options.toneHz > 0) decoder.setManualTone(options.toneHz);
  std::vector<float> block;
  try {
    while (!Stopped(options)) {
      // Each source reads up to block.size() samples, so the size is set back to 4096 before each
      // call.
      block.resize(4096);
      const std::size_t got = source(block);
      // 0 is the end of the input; the raw and UDP sources also return it once a stop is asked
      // for.
      if (got == 0) break;
      decoder.feed(block.data(), got);
      printer.take(decoder);
    }
  } catch (const std::exception&) {
    // The decoder is still finished, so that lines decoded before the exception are printed before
    // it is rethrown.
    decoder.finish();
    printer.take(decoder);
    // A stop cuts the stream short on purpose: that is not a fault.
    if (!Stopped(options)) throw;
    return;
  }
  decoder.finish();
  printer.take(decoder);
}

void DecodeFile(const std::string& name, const Options& options, std::ostream& out, std::ostream& err,
                const LineHook& onLine) {
  audio::AudioFileReader reader(name, options.stop);
  const double rate = reader.sampleRate();
  // This is taken before decoding, so that a stream's length is counted back from when it was
  // opened.
  const double opened = Now();
  // The recording ended when the file was last written (or now, for
  // standard input).
  auto endTime = [&] {
    if (name == "-") return Now();
    return audio::FileModificationTime(name).value_or(Now());
  };
  Printer printer(options, out, err, onLine, name);
  printer.start = options.start;
  // A stream without a length is taken as live; one with a length as
  // having ended when it was opened.
  if (!printer.start && reader.isStream()) {
    // For example, a stream opened at T with a 60-second duration gets start T−60. A negative
    // duration means the length is unknown.
    if (reader.durationSeconds() >= 0)
      printer.start = opened - reader.durationSeconds();
    else
      printer.live = true;
  }
  if (!printer.start && !printer.live && reader.durationSeconds() >= 0)
    printer.start = endTime() - reader.durationSeconds();
  std::int64_t total = 0;
  auto flushHeld = [&] {
    // Used only when no start was found and the input is not live. `total` samples at `rate` are
    // counted back from the end time; for example, 1,440,000 samples at 48000 Hz start 30 s before
    // it.
    if (!printer.start && !printer.live) printer.flush(endTime() - static_cast<double>(total) / rate);
  };
  try {
    Pump(
        [&](std::vector<float>& block) {
          const std::size_t got = reader.read(block.data(), block.size());
          total += static_cast<std::int64_t>(got);
          return got;
        },
        rate, printer, options);
  } catch (...) {
    // Held lines are printed even after a fault, timed by the samples read so far.
    flushHeld();
    throw;
  }
  flushHeld();
}

void DecodeRaw(const std::string& name, const Options& options, std::ostream& out, std::ostream& err,
               const LineHook& onLine) {
  RawInput input(name, options.channels, options.stop);
  Printer printer(options, out, err, onLine, name);
  printer.start = options.start;
  // Without --start, the raw input is timed by the wall clock as each sample arrives.
  printer.live = !options.start;
  Pump([&](std::vector<float>& block) { return input.read(block.data(), block.size()); }, options.rawRate, printer,
       options);
}

// How long without packets before the user is told.
constexpr double kSilenceReport = 10.0;

void DecodeUdp(const Options& options, std::ostream& out, std::ostream& err, const LineHook& onLine) {
  audio::UdpEndpoint endpoint;
  // The result is not checked, because ParseArguments already accepted this same text.
  audio::ParseUdpEndpoint(options.udp, endpoint);
  audio::UdpAudioFormat format;
  // A rawRate of 0 keeps the format's own default rate.
  if (options.rawRate) format.sampleRate = options.rawRate;
  format.channels = options.channels;
  audio::UdpAudioReceiver receiver(endpoint, format);
  err << "kvlorb4-morse: listening on " << endpoint.address << " port " << receiver.port() << '\n' << std::flush;
  Printer printer(options, out, err, onLine, "udp:" + options.udp);
  printer.live = true;
  long long ignoredReported = 0;
  bool silent = false;
  std::vector<float> pending;
  Pump(
      [&](std::vector<float>& block) -> std::size_t {
        // Waits in 200 ms steps, so that the stop flag and the silence checks run even when no
        // packets come. `pending` keeps the part of a packet that did not fit in a block for the
        // next calls.
        while (pending.empty() && !Stopped(options)) {
          receiver.receive(pending, 200);
          // This is reported once. The message needs ignoredReported to be 0, and the next line
          // sets it to the count of packets ignored.
          if (receiver.ignoredPackets() > 0 && ignoredReported == 0)
            err << "kvlorb4-morse: ignoring packets from " << receiver.ignoredSender() << "; listening to "
                << receiver.sender() << '\n'
                << std::flush;
          ignoredReported = receiver.ignoredPackets();
          const double quiet = receiver.secondsWithoutAudio();
          if (!silent && quiet >= kSilenceReport)
            err << "kvlorb4-morse: no audio for " << static_cast<int>(kSilenceReport) << " s\n" << std::flush;
          if (silent && quiet < kSilenceReport) err << "kvlorb4-morse: audio again\n" << std::flush;
          // `silent` records that "no audio" was reported, so each message is written only when
          // the state changes. Quiet time going from 9.8 s to 10.2 s reports once, and a later
          // packet brings "audio again".
          silent = quiet >= kSilenceReport;
        }
        // n is 0 only when a stop left nothing pending, which ends Pump.
        const std::size_t n = std::min(block.size(), pending.size());
        std::copy(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n), block.begin());
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
      },
      format.sampleRate, printer, options);
}

}  // namespace

int Run(const Options& options, std::ostream& out, std::ostream& err, const LineHook& onLine) {
  // With --udp, no files are read, and any exception becomes status 2.
  if (!options.udp.empty()) {
    try {
      DecodeUdp(options, out, err, onLine);
      return 0;
    } catch (const std::exception& e) {
      err << "kvlorb4-morse: " << e.what() << '\n' << std::flush;
      return 2;
    }
  }
  int status = 0;
  for (const std::string& name : options.files) {
    // A stop between files skips those still to come.
    if (Stopped(options)) break;
    try {
      if (options.rawRate)
        DecodeRaw(name, options, out, err, onLine);
      else
        DecodeFile(name, options, out, err, onLine);
    } catch (const std::exception& e) {
      // Flushes the lines already printed, so that they come before the error message.
      out << std::flush;
      // A failure after a stop is not reported as one, and the status is left as it was.
      if (Stopped(options)) break;
      err << "kvlorb4-morse: cannot decode " << (name == "-" ? "standard input" : name) << ": " << e.what() << '\n'
          << std::flush;
      // The status stays 2, while later files are still decoded.
      status = 2;
    }
  }
  return status;
}

}  // namespace morsecli
