// kvlorb4-decode: beacon text in, CSV out, for users who keep their logs in
// a spreadsheet. Same decoder as the window, without its 100-frame limit.
//
// It streams: each input is read in pieces and decoded line by line, so its
// memory stays the same whatever the size of the log. Rows and reports are
// gathered in buffers and written whole, after each piece read (so a
// decoder piping its lines in sees them promptly) or when a buffer fills.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/BeaconParser.h"
#include "telemetry/Csv.h"
#include "telemetry/LineSplitter.h"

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
    "files are named. An input with a NUL byte in its first 64 KiB is not text:\n"
    "it is reported once and skipped. Exit status: 0 when every input was read,\n"
    "2 when a file could not be read or was not text (the other files are still\n"
    "decoded) or on a usage error. Rows are written as each line completes, so\n"
    "a live pipe (kvlorb4-morse --raw 48000 - | kvlorb4-decode) shows them.\n"
    "\n"
    "  -h, --help  this text\n"
    "  --version   the program's version\n";

constexpr std::size_t kReadSize = 1 << 20;
constexpr std::size_t kWriteAt = 1 << 16;

// Text for one file descriptor, written in whole pieces.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) { text.reserve(2 * kWriteAt); }

  std::string text;

  void writeIfFull() {
    if (text.size() >= kWriteAt) write();
  }
  void write() {
    std::size_t done = 0;
    while (done < text.size() && !failed_) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n >= 0)
        done += static_cast<std::size_t>(n);
      else if (errno != EINTR)
        failed_ = true;
    }
    text.clear();
  }
  bool failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

// A NUL byte this early marks a binary file (a recording, an image), which
// would otherwise fill standard error with "no beacon data" reports.
constexpr std::size_t kTextCheck = 64 * 1024;

enum class Outcome { Read, Unreadable, NotText };

// Decodes one input into `out` (rows) and `err` (reports). Unreadable, with
// errno set, when it cannot be read to its end (a folder, an I/O error);
// NotText when a NUL byte comes within its first kTextCheck bytes (a file
// is checked before any of its rows; a pipe piece by piece, as it comes).
Outcome DecodeInput(int fd, std::string_view prefix, std::vector<char>& piece, int& frameNumber, Output& out,
                    Output& err) {
  telemetry::LineSplitter lines;
  telemetry::BeaconLineDecoder decoder;
  telemetry::TelemetryFrame frame;
  const auto onLine = [&](std::int64_t number, std::string_view line) {
    if (telemetry::IsBlankLine(line)) return;
    if (decoder.decode(line, frame)) {
      telemetry::csv::AppendRow(out.text, ++frameNumber, frame);
      out.writeIfFull();
      return;
    }
    std::string& report = err.text;
    report += prefix;
    report += "line ";
    char digits[24];
    report.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    report += ": no beacon data: ";
    report += line;
    report += '\n';
    err.writeIfFull();
  };
  std::size_t checked = 0;
  for (;;) {
    const ssize_t got = ::read(fd, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Outcome::Unreadable;
    if (got == 0) break;
    if (checked < kTextCheck) {
      const std::size_t look = std::min(kTextCheck - checked, static_cast<std::size_t>(got));
      if (std::memchr(piece.data(), '\0', look)) return Outcome::NotText;
      checked += look;
    }
    lines.feed(std::string_view(piece.data(), static_cast<std::size_t>(got)), onLine);
    out.write();
    err.write();
  }
  lines.finish(onLine);
  return Outcome::Read;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> inputs;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      std::cout << kUsage;
      return 0;
    }
    if (!optionsEnded && arg == "--version") {
      std::cout << "kvlorb4-decode " KVL_VERSION "\n";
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
  Output out(STDOUT_FILENO);
  Output err(STDERR_FILENO);
  std::vector<char> piece(kReadSize);
  std::ostringstream header;
  telemetry::csv::WriteHeader(header);
  out.text += header.str();
  for (const std::string& name : inputs) {
    const bool standardInput = name == "-";
    errno = 0;
    const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string prefix = nameFiles ? name + ": " : std::string();
    const Outcome outcome = fd >= 0 ? DecodeInput(fd, prefix, piece, frameNumber, out, err) : Outcome::Unreadable;
    const int error = errno;
    if (fd >= 0 && !standardInput) ::close(fd);
    if (outcome != Outcome::Read) {
      out.write();
      const std::string why =
          outcome == Outcome::NotText ? "not text (a NUL byte in its first 64 KiB)" : std::strerror(error);
      err.text += "kvlorb4-decode: cannot read " + name + ": " + why + "\n";
      err.write();
      status = 2;
    }
  }
  out.write();
  err.write();
  if (out.failed()) {
    std::cerr << "kvlorb4-decode: cannot write the output\n";
    return 2;
  }
  return status;
}
