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

namespace fs = std::filesystem;

namespace {

const std::string kHeader =
    "Frame,Time,Reset Notice,Satellite Mode,Battery Volt [V],Battery Curr [mA],Battery Temp [C],"
    "Voice IC,Magn Torquer,IR RX Module,CAM DDS SDC,Temp Sensor,Magn Gyro Sens,Real Time Clock,"
    "EEPROM SunSensor,Ant Deploy Mech\r\n";

const std::string kPassRows =
    "1,12:34,NO,RUN,4.19,130,10.37,NO,NO,NO,NO,YES,NO,YES,YES,NO\r\n"
    "2,12:34,NO,PWR SAVE,4.15,200,11,NO,NO,NO,NO,YES,NO,YES,YES,NO\r\n"
    "3,12:40,YES,CUSTOM,4.05,200,9.5,YES,YES,YES,YES,YES,YES,YES,YES,NO\r\n";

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

Outcome Decode(const std::string& args, const std::string& stdinPath = "/dev/null") {
  const fs::path dir = fs::temp_directory_path() / ("kvlorb4-decode-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string command = "'" KVL_DECODE_BIN "' " + args + " <'" + stdinPath + "' >'" + (dir / "out").string() +
                              "' 2>'" + (dir / "err").string() + "'";
  const int raw = std::system(command.c_str());
  Outcome run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = Slurp(dir / "out");
  run.err = Slurp(dir / "err");
  fs::remove_all(dir);
  return run;
}

}  // namespace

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
  EXPECT_EQ(run.out, kHeader + kPassRows + "4,,NO,STOP MODE,3.98,-50,-2.5,NO,NO,NO,NO,YES,NO,YES,YES,NO\r\n");
  EXPECT_EQ(run.err, Fixture("pass.txt") + ": line 3: no beacon data: 12:40 no signal\n" + second +
                         ": line 1: no beacon data: CQ CQ DE QB5RT\n");
}

TEST(DecodeCli, AnUnreadableFileFailsButTheOthersAreStillDecoded) {
  const Outcome missing = Decode("/nonexistent/log.txt '" + Fixture("pass.txt") + "'");
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, kHeader + kPassRows);
  EXPECT_NE(missing.err.find("kvlorb4-decode: cannot read /nonexistent/log.txt: No such file or directory\n"),
            std::string::npos)
      << missing.err;

  const Outcome folder = Decode("'" KVL_FIXTURES "'");
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.out, kHeader);
  EXPECT_NE(folder.err.find("cannot read"), std::string::npos);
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
