// kvlorb4-decode: beacon text in, CSV out, for users who keep their logs in
// a spreadsheet. Same decoder as the window, without its 100-frame limit.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/BeaconParser.h"
#include "telemetry/Csv.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: kvlorb4-decode [FILE]...\n"
    "Decode KVL-ORB4 CW beacon lines into CSV on standard output.\n"
    "\n"
    "Reads the named files in order, or standard input when none is named\n"
    "(\"-\" names standard input). Every beacon line becomes a row: the frame\n"
    "number, its time label and the 14 parameters, with a header row first.\n"
    "Each non-blank line without beacon data is reported on standard error as\n"
    "\"line N: no beacon data: TEXT\", prefixed with the file name when several\n"
    "files are named. Exit status: 0 when every input was read, 2 when a file\n"
    "could not be read (the other files are still decoded) or on a usage error.\n";

// Reads all of `file`; false with errno set when reading fails (a folder,
// an I/O error).
bool ReadAll(std::FILE* file, std::string& text) {
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return !std::ferror(file);
}

}  // namespace

int main(int argc, char* argv[]) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> inputs;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      std::cout << kUsage;
      return 0;
    }
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
      std::cerr << "kvlorb4-decode: unknown option " << arg << "\n" << kUsage;
      return 2;
    } else {
      inputs.emplace_back(arg);
    }
  }
  if (inputs.empty()) inputs.emplace_back("-");

  const bool nameFiles = inputs.size() > 1;
  int status = 0;
  int frameNumber = 0;
  telemetry::csv::WriteHeader(std::cout);
  for (const std::string& name : inputs) {
    std::string text;
    bool ok = false;
    errno = 0;
    if (name == "-") {
      ok = ReadAll(stdin, text);
    } else if (std::FILE* file = std::fopen(name.c_str(), "rb")) {
      ok = ReadAll(file, text);
      std::fclose(file);
    }
    if (!ok) {
      std::cerr << "kvlorb4-decode: cannot read " << name << ": " << std::strerror(errno) << "\n";
      status = 2;
      continue;
    }
    const std::string prefix = nameFiles ? name + ": " : std::string();
    telemetry::DecodeText(
        text,
        [&](int, const telemetry::TelemetryFrame& frame) { telemetry::csv::WriteRow(std::cout, ++frameNumber, frame); },
        [&](int line, std::string_view lineText) {
          std::cerr << prefix << "line " << line << ": no beacon data: " << lineText << "\n";
        });
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "kvlorb4-decode: cannot write the output\n";
    return 2;
  }
  return status;
}
