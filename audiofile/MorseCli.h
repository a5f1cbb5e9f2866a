#pragma once

#include <atomic>
#include <iosfwd>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The program kvlorb4-morse without its main(): reads recordings, decodes
// the beacon and prints one "HH:MM text" line per transmission, the form
// kvlorb4-decode and the window read.
namespace morsecli {

extern const char* const kUsage;

struct Options {
  std::vector<std::string> files;  // "-" is standard input; none given means standard input
  std::optional<double> start;     // --start: the recording's start, seconds since 1970 UTC
  bool verbose = false;            // -v: tone, speed and SNR of each line on standard error
  bool forward = false;            // --forward: keep the lines in the history and forward them
  bool allStations = false;        // --all: other stations' text too, each line led by its tone
  double toneHz = 0;               // --tone HZ: the decoder held on that tone; 0: found by itself
  bool help = false;
  bool version = false;            // --version
  int rawRate = 0;                 // --raw RATE: the one input is raw 16-bit samples
  int channels = 1;                // --channels N, with --raw or --udp
  std::string udp;                 // --udp [ADDRESS:]PORT: listen there instead of reading files
  const std::atomic<bool>* stop = nullptr;  // when true: print the line in progress and end
};

// Called after each line is printed: the line as printed ("HH:MM text"),
// the UTC time it began (seconds since 1970) and the input it came from.
using LineHook = std::function<void(const std::string& line, double startSeconds, const std::string& input)>;

// Reads the command line (without the program name). Returns an error
// message for the user, or an empty string.
std::string ParseArguments(const std::vector<std::string>& arguments, Options& options);

// Decodes every file in turn (or the one raw input, or the UDP stream). A file that cannot be read or decoded is
// named on `err` with the reason; the others are still decoded. Returns
// the exit status: 0, or 2 when a file failed.
int Run(const Options& options, std::ostream& out, std::ostream& err, const LineHook& onLine = {});

}  // namespace morsecli
