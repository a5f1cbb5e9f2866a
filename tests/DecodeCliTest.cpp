// Runs the kvlorb4-decode program on fixture files and checks what it
// writes and how it exits.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "telemetry/BeaconParser.h"
#include "telemetry/Csv.h"

namespace fs = std::filesystem;

namespace {

// The CSV header the program writes first, with CR LF line ends like every row.
const std::string kHeader =
    "Frame,Time,Reset Notice,Satellite Mode,Battery Volt [V],Battery Curr [mA],Battery Temp [C],"
    "Voice IC,Magn Torquer,IR RX Module,CAM DDS SDC,Temp Sensor,Magn Gyro Sens,Real Time Clock,"
    "EEPROM SunSensor,Ant Deploy Mech\r\n";

const std::string kPassRows =
    "1,12:34,NO,RUN,4.19,130,10.37,NO,NO,NO,NO,YES,NO,YES,YES,NO\r\n"
    "2,12:34,NO,PWR SAVE,4.15,200,11,NO,NO,NO,NO,YES,NO,YES,YES,NO\r\n"
    "3,12:40,YES,CUSTOM,4.05,200,9.5,YES,YES,YES,YES,YES,YES,YES,YES,NO\r\n";

// KVL_FIXTURES is a macro naming the fixture directory.
std::string Fixture(const char* name) { return std::string(KVL_FIXTURES) + "/" + name; }

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The args are pasted into the shell command as they are, so callers quote each path themselves.
// Standard input defaults to /dev/null, so a run without file arguments reads empty input.
Outcome Decode(const std::string& args, const std::string& stdinPath = "/dev/null") {
  // The process id keeps concurrent test processes from sharing one directory, which is removed
  // again before returning.
  const fs::path dir = fs::temp_directory_path() / ("kvlorb4-decode-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string command = "'" KVL_DECODE_BIN "' " + args + " <'" + stdinPath + "' >'" + (dir / "out").string() +
                              "' 2>'" + (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  Outcome run;
  // std::system returns a wait status: a normal exit gives its code, and death by a signal gives
  // -1.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = Slurp(dir / "out");
  run.err = Slurp(dir / "err");
  fs::remove_all(dir);
  return run;
}

}  // namespace

// With a single file the report carries no file name, unlike the two-file case.
TEST(DecodeCli, WritesCsvAndReportsLinesWithoutBeaconData) {
  const Outcome run = Decode("'" + Fixture("pass.txt") + "'");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kHeader + kPassRows);
  EXPECT_EQ(run.err, "line 3: no beacon data: 12:40 no signal\n");
}

TEST(DecodeCli, ReadsStandardInputWhenNoFileIsNamed) {
  const Outcome run = Decode("", Fixture("pass.txt"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kHeader + kPassRows);
}

TEST(DecodeCli, NumbersFramesAcrossFilesAndNamesTheFileOfEachReport) {
  const std::string second = Fixture("second-pass-crlf.txt");
  const Outcome run = Decode("'" + Fixture("pass.txt") + "' '" + second + "'");
  EXPECT_EQ(run.status, 0);
  // Frame numbers run on across files, so the second file's only frame is 4; its time column is
  // empty.
  EXPECT_EQ(run.out, kHeader + kPassRows + "4,,NO,STOP MODE,3.98,-50,-2.5,NO,NO,NO,NO,YES,NO,YES,YES,NO\r\n");
  EXPECT_EQ(run.err, Fixture("pass.txt") + ": line 3: no beacon data: 12:40 no signal\n" + second +
                         ": line 1: no beacon data: CQ CQ DE QB5RT\n");
}

TEST(DecodeCli, AnUnreadableFileFailsButTheOthersAreStillDecoded) {
  // The unreadable file comes first and the exit status is 2, yet pass.txt's rows still appear.
  // find is used because the error stream also holds pass.txt's report.
  const Outcome missing = Decode("/nonexistent/log.txt '" + Fixture("pass.txt") + "'");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, kHeader + kPassRows);
  EXPECT_NE(missing.err.find("kvlorb4-decode: cannot read /nonexistent/log.txt: No such file or directory\n"),
            std::string::npos)
      << missing.err;

  // A directory named as a file cannot be read either, which leaves only the header.
  const Outcome folder = Decode("'" KVL_FIXTURES "'");
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.out, kHeader);
  EXPECT_NE(folder.err.find("cannot read"), std::string::npos);
}

// A binary file (a recording named by mistake) is reported once, not line by
// line, and skipped; its NUL may come anywhere in the first 64 KiB, after
// text that looks like beacon lines. Past 64 KiB the input counts as text.
TEST(DecodeCli, ABinaryFileIsReportedOnceAndSkipped) {
  const fs::path dir = fs::temp_directory_path() / ("kvlorb4-binary-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string beacon = "12:34 0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte\n";
  // text marks the one case whose NUL lies past the first 64 KiB, so its beacon line must decode
  // as frame 1.
  const struct {
    const char* name;
    std::string bytes;
    bool text;
  } cases[] = {
      {"riff.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + "junk\nmore\n", false},
      {"late-nul.bin", beacon + std::string(65535 - beacon.size(), 'x') + std::string(1, '\0'), false},
      {"after-64k.txt", beacon + std::string(65536 - beacon.size(), 'x') + std::string(1, '\0') + "\n", true},
  };
  // The first case has NULs right after its first bytes. The second puts its NUL at offset 65535,
  // the last byte of the first 64 KiB. The third puts it at 65536, just past that limit.
  for (const auto& c : cases) {
    const fs::path path = dir / c.name;
    { std::ofstream(path, std::ios::binary) << c.bytes; }
    // Naming pass.txt after the binary file checks that the skip does not stop the files that
    // follow it.
    const Outcome run = Decode("'" + path.string() + "' '" + Fixture("pass.txt") + "'");
    if (c.text) {
      EXPECT_EQ(run.status, 0) << c.name;
      // The first row must start right after the header, so it comes from the beacon line of the
      // file with the late NUL.
      EXPECT_EQ(run.out.find("1,12:34,NO,RUN,4.19"), kHeader.size()) << c.name;
      continue;
    }
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.out, kHeader + kPassRows) << c.name;
    EXPECT_EQ(run.err, "kvlorb4-decode: cannot read " + path.string() +
                           ": not text (a NUL byte in its first 64 KiB)\n" + Fixture("pass.txt") +
                           ": line 3: no beacon data: 12:40 no signal\n")
        << c.name;
  }
  fs::remove_all(dir);
}

TEST(DecodeCli, HelpAndUsageErrors) {
  const Outcome help = Decode("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: kvlorb4-decode [FILE]..."), std::string::npos);
  EXPECT_NE(help.out.find("standard input"), std::string::npos);

  const Outcome bad = Decode("--frobnicate");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
  EXPECT_NE(bad.err.find("unknown option --frobnicate"), std::string::npos);
}

namespace {

// What the program writes for `text`, by the plain route: the whole text
// decoded at once, rows and reports formatted one by one.
std::pair<std::string, std::string> DecodedWhole(const std::string& text) {
  std::ostringstream out;
  std::ostringstream err;
  telemetry::csv::WriteHeader(out);
  // Counts only decoded frames, numbering from 1, as the program does for a single input.
  int frame = 0;
  telemetry::DecodeText(
      text, [&](int, const telemetry::TelemetryFrame& f) { telemetry::csv::WriteRow(out, ++frame, f); },
      [&](int line, std::string_view t) { err << "line " << line << ": no beacon data: " << t << "\n"; });
  return {out.str(), err.str()};
}

}  // namespace

// A log of some megabytes, read in pieces (from a file, and through a pipe
// in smaller ones), with a CR LF split exactly where the first piece ends and
// a line longer than a piece: the output is byte for byte the same.
TEST(DecodeCli, AStreamedLogGivesTheSameBytesAsTheWholeText) {
  std::string text;
  // Builds varied beacon lines up to 200 bytes short of 1 MiB. Every third line carries a time,
  // and every seventh is preceded by a non-beacon line with quotes and CR LF.
  for (int k = 0; text.size() < (1u << 20) - 200; ++k) {
    text += k % 7 == 0 ? "qrm, \"static\"\r\n" : "";
    text += (k % 3 == 0 ? "12:" + std::to_string(10 + k % 50) + " " : std::string()) + "0 QZ9KVX kvlorb4 " +
            std::to_string(k % 11) + " " + std::to_string(3.5 + k % 97 * 0.01) + "v 0." + std::to_string(k % 150) +
            "a " + std::to_string(-20 + k % 60) + ".5d e" + std::string(static_cast<std::size_t>(k % 12), 'e') + "t\n";
  }
  // Pads to 1 MiB − 1 bytes, so the CR sits on the last byte of a 1 MiB piece and its LF on the
  // first byte of the next.
  text.append((1u << 20) - 1 - text.size(), 'x');
  text += "\r\n";  // its CR ends the first piece of a file read
  // Then come a 3 MiB line longer than any piece, blank and whitespace-only lines, a lone CR, a
  // non-ASCII byte pair, an overflowing 1e999, -0, an underflowing 1d-400, and a last line without
  // a newline.
  text += std::string(3u << 20, 'y') + "\n\n  \t\r12:59 \xc3\x84 0 qz9kvx kvlorb4 0 1e999v -0a 1d-400d\rlast";
  const fs::path file = fs::temp_directory_path() / ("kvlorb4-stream-" + std::to_string(::getpid()) + ".txt");
  { std::ofstream(file, std::ios::binary) << text; }
  const auto [rows, reports] = DecodedWhole(text);
  ASSERT_GT(rows.size(), 1000u);

  const Outcome fromFile = Decode("'" + file.string() + "'");
  EXPECT_EQ(fromFile.status, 0);
  // EXPECT_TRUE on == keeps a failure from printing megabytes of text.
  EXPECT_TRUE(fromFile.out == rows) << "the CSV differs";
  EXPECT_TRUE(fromFile.err == reports) << "the reports differ";

  const fs::path out = file.string() + ".out";
  const std::string piped = "cat '" + file.string() + "' | '" KVL_DECODE_BIN "' > '" + out.string() + "' 2>/dev/null";
  // The pipeline's status is that of its last command, the decode program.
  EXPECT_EQ(std::system(piped.c_str()), 0);
  EXPECT_TRUE(Slurp(out) == rows) << "the CSV read through a pipe differs";
  fs::remove(out);
  fs::remove(file);
}
