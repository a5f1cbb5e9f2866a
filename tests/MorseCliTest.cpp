// Runs kvlorb4-morse on recordings generated here (the beacon synthesizer
// written through libsndfile) and checks its lines, its time labels, its
// reports and how it exits; and kvlorb4-morse | kvlorb4-decode end to end.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audiofile/AudioFileWriter.h"
#include "audiofile/MorseCli.h"
#include "audiofile/RecordingTime.h"
#include "morse/BeaconSynth.h"
#include "morse/EditDistance.h"

namespace fs = std::filesystem;

namespace {

using morse::EditDistance;

// 2026-12-13 11:54:45 UTC: the first line begins in this minute, the
// second one in the next, each well clear of the minute's edges.
constexpr double kStart = 1797162885;
// The same instant as kStart, in the ISO 8601 form that --start takes.
const char* const kStartText = "2026-12-13T11:54:45Z";

// A per-process directory, removed with all its contents when the object is destroyed; dir /
// "name" gives a path string inside it.
class TempDir {
 public:
  TempDir() : path_(fs::temp_directory_path() / ("kvlorb4-morse-test-" + std::to_string(::getpid()))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::string Slurp(const std::string& path) {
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

// Runs `program` with `args` (each quoted), standard input from `stdinPath`.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args, const TempDir& dir,
                   const std::string& stdinPath = "/dev/null") {
  // Each argument is wrapped in single quotes, so spaces in paths survive. Standard output and
  // error go to fixed files in dir, which every run overwrites.
  std::string command = "'" + program + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " <'" + stdinPath + "' >'" + dir / "stdout" + "' 2>'" + dir / "stderr" + "'";
  const int raw = std::system(command.c_str());
  Outcome run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = Slurp(dir / "stdout");
  run.err = Slurp(dir / "stderr");
  return run;
}

Outcome Morse(const std::vector<std::string>& args, const TempDir& dir, const std::string& stdinPath = "/dev/null") {
  return RunProgram(KVL_MORSE_BIN, args, dir, stdinPath);
}

struct Generated {
  std::vector<std::string> lines;   // what was keyed
  std::vector<std::string> labels;  // "HH:MM" of each line's start with the recording starting at kStart
  double seconds = 0;
};

// Writes a recording of `count` random beacon lines.
Generated Write(const std::string& path, audio::AudioFormat format, int rate, int channels, double snrDb, int count,
                std::uint32_t seed, double wpm = 25) {
  // state advances through every RandomBeaconLine call, so a given seed always yields the same
  // lines; the same seed is also passed to the synthesizer.
  Generated g;
  std::uint32_t state = seed;
  std::vector<morse::SynthLine> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back({morse::RandomBeaconLine(state), 3.0});
    g.lines.push_back(lines.back().text);
  }
  morse::SynthOptions o;
  o.sampleRate = rate;
  o.wpm = wpm;
  o.snrDb = snrDb;
  o.seed = seed;
  o.amplitude = 0.1;
  const morse::SynthRecording rec = morse::Synthesize(lines, o);
  // Labels come from each line's start offset in the recording added to kStart, formatted as
  // HH:MM.
  for (double s : rec.lineStarts) g.labels.push_back(audio::FormatUtcHourMinute(kStart + s));
  // Length in seconds from the sample count: 240000 samples at 8000 Hz give 30 s.
  g.seconds = static_cast<double>(rec.samples.size()) / rate;
  audio::WriteAudioFile(path, rec.samples, rate, format, channels);
  return g;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each newline, and a final newline yields no empty last line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Character error rate of printed "HH:MM text" lines against the keyed
// lines; also checks each line's time label.
double Cer(const std::vector<std::string>& printed, const Generated& g) {
  // The first six characters, "HH:MM ", are cut off before comparing, and a printed line of six
  // characters or fewer is compared whole. Printed lines beyond the keyed ones get no label check
  // but still count in the distance.
  std::string got, want;
  for (std::size_t i = 0; i < printed.size(); ++i) {
    if (i) got += '\n';
    got += printed[i].size() > 6 ? printed[i].substr(6) : printed[i];
    if (i < g.labels.size()) {
      EXPECT_EQ(printed[i].substr(0, 6), g.labels[i] + " ") << printed[i];
    }
  }
  for (std::size_t i = 0; i < g.lines.size(); ++i) want += (i ? "\n" : "") + g.lines[i];
  // Edit distance over the keyed text's length: one wrong character in a 50-character line gives
  // 0.02. The keyed text must not be empty.
  return static_cast<double>(EditDistance(want, got)) / static_cast<double>(want.size());
}

struct FormatCase {
  const char* file;
  audio::AudioFormat format;
  int rate;
  int channels;
};

// Runs the test below once for each FormatCase listed in INSTANTIATE_TEST_SUITE_P.
class MorseCliFormats : public ::testing::TestWithParam<FormatCase> {};

// Every format and rate decodes at +6 dB, where the harness measures no
// errors at all (2% allows one wrong character in the line).
TEST_P(MorseCliFormats, DecodesTheBeaconWithTimeLabels) {
  const FormatCase& c = GetParam();
  TempDir dir;
  const std::string path = dir / c.file;
  // One line at +6 dB with seed 11; any output on standard error fails the test.
  const Generated g = Write(path, c.format, c.rate, c.channels, 6.0, 1, 11);
  const Outcome run = Morse({"--start", kStartText, path}, dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> printed = Lines(run.out);
  // ASSERT stops the test here, so Cer is not computed against the wrong number of lines.
  ASSERT_EQ(printed.size(), 1u) << run.out;
  EXPECT_LE(Cer(printed, g), 0.02) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Recordings, MorseCliFormats,
                         ::testing::Values(FormatCase{"wav16.wav", audio::AudioFormat::Wav16, 8000, 1},
                                           FormatCase{"wav24-stereo.wav", audio::AudioFormat::Wav24, 11025, 2},
                                           FormatCase{"float.wav", audio::AudioFormat::WavFloat, 48000, 1},
                                           FormatCase{"wav8.wav", audio::AudioFormat::Wav8, 8000, 1},
                                           FormatCase{"pass.flac", audio::AudioFormat::Flac, 22050, 2},
                                           FormatCase{"pass.ogg", audio::AudioFormat::OggVorbis, 16000, 1}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                           // Test names take only letters and digits: "wav24-stereo.wav" at 11025
                           // Hz becomes "wav24stereowav11025".
                           std::string name;
                           for (char ch : std::string(info.param.file) + std::to_string(info.param.rate))
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

// Without --start the recording ended at the file's modification time;
// "-" reads standard input; -v adds the measured figures per line.
TEST(MorseCli, TimesFromTheFileAndStandardInputAndFigures) {
  TempDir dir;
  const std::string path = dir / "pass.wav";
  const Generated g = Write(path, audio::AudioFormat::Wav16, 8000, 1, 10.0, 2, 5);
  // The instant the recording ends if it started at kStart, as a system_clock time point.
  const auto end =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(kStart + g.seconds)));
  // The file clock and system_clock may have different epochs, so the wanted offset from now is
  // added to the file clock's now. The start then lies one recording length before the
  // modification time, which makes the labels match g.labels.
  fs::last_write_time(path, fs::file_time_type::clock::now() + (end - std::chrono::system_clock::now()));

  const Outcome fromFile = Morse({"-v", path}, dir);
  EXPECT_EQ(fromFile.status, 0);
  const std::vector<std::string> printed = Lines(fromFile.out);
  ASSERT_EQ(printed.size(), 2u) << fromFile.out;
  // At 10 dB both lines must come out exactly, with their labels.
  EXPECT_EQ(Cer(printed, g), 0.0);
  const std::vector<std::string> figures = Lines(fromFile.err);
  ASSERT_EQ(figures.size(), 2u) << fromFile.err;
  for (std::size_t i = 0; i < figures.size(); ++i) {
    double tone = 0, wpm = 0, snr = 0;
    // Each figures line starts with the label and a space, and offset 6 skips both.
    ASSERT_EQ(std::sscanf(figures[i].c_str() + 6, "tone %lf Hz, %lf WPM, SNR %lf dB", &tone, &wpm, &snr), 3)
        << figures[i];
    EXPECT_EQ(figures[i].substr(0, 5), g.labels[i]);
    // The measured tone, speed and SNR must be near 700 Hz, the 25 WPM keyed, and the 10 dB asked
    // for.
    EXPECT_NEAR(tone, 700, 15);
    EXPECT_NEAR(wpm, 25, 2);
    EXPECT_NEAR(snr, 10, 4);
  }

  // Standard input has no modification time, so the start is given explicitly; the output must
  // match the run from the file.
  const Outcome piped = Morse({"--start", kStartText, "-"}, dir, path);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, fromFile.out);
}

// Files that cannot be used are named with the reason; the others are
// still decoded, and the exit status tells.
TEST(MorseCli, BadFilesAreNamedAndTheOthersDecoded) {
  TempDir dir;
  const std::string good = dir / "good.wav";
  const Generated g = Write(good, audio::AudioFormat::Wav16, 8000, 1, 10.0, 1, 3);
  const std::string text = dir / "notes.wav";
  // Beacon text stored under an audio file's name.
  std::ofstream(text) << "12:34 0 qz9kvx kvlorb4 0 4.19v 0.13a 10.37d eeeeetettte\n";
  const std::string cut = dir / "cut.wav";
  // Two lines are written, so cutting the file to three quarters keeps the first one whole.
  const Generated whole = Write(cut, audio::AudioFormat::Wav16, 8000, 1, 10.0, 2, 4);
  // Keep the first line and half of the second.
  fs::resize_file(cut, fs::file_size(cut) * 3 / 4);
  const std::string missing = dir / "missing.flac";

  // The unusable files come before the good one, so decoding must go on past each failure while
  // the exit status becomes 2.
  const Outcome run = Morse({"--start", kStartText, missing, text, cut, good}, dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("kvlorb4-morse: cannot decode " + missing + ": No such file or directory\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("kvlorb4-morse: cannot decode " + text + ": not an audio file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("kvlorb4-morse: cannot decode " + cut + ": truncated"), std::string::npos) << run.err;
  const std::vector<std::string> printed = Lines(run.out);
  // Requires at least the two complete lines; whatever the cut half line yields is not checked.
  ASSERT_GE(printed.size(), 2u) << run.out;
  // The truncated file's complete first line, then the good file's line.
  EXPECT_EQ(printed.front(), whole.labels[0] + " " + whole.lines[0]);
  EXPECT_EQ(printed.back(), g.labels[0] + " " + g.lines[0]);
}

// A FIFO and a process substitution are opened once and read as they come:
// the writer is not cut off, and FLAC does not lose sync.
TEST(MorseCli, ReadsAFifoAndAProcessSubstitution) {
  TempDir dir;
  const std::string pass = dir / "pass.flac";
  const Generated g = Write(pass, audio::AudioFormat::Flac, 16000, 1, 10.0, 1, 8);
  const std::string fifo = dir / "fifo";
  // ASSERT, because without the FIFO the first command cannot run.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string expected = g.labels[0] + " " + g.lines[0] + "\n";
  // timeout bounds the run, so a program that blocks on the pipe fails the test instead of hanging
  // it.
  const std::string morse = std::string("timeout 60 '") + KVL_MORSE_BIN + "' --start " + kStartText + " ";
  // First a background writer feeds the FIFO while the program reads it; then a bash process
  // substitution hands the program a pipe path. bash -c is needed because /bin/sh runs the script.
  for (const std::string& command :
       {"cat '" + pass + "' > '" + fifo + "' & " + morse + "'" + fifo + "'; wait",
        "bash -c \"" + morse + "<(cat '" + pass + "')\""}) {
    std::ofstream(dir / "run.sh") << command << "\n";
    const Outcome run = RunProgram("/bin/sh", {dir / "run.sh"}, dir);
    EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
    EXPECT_EQ(run.out, expected) << command;
  }
}

// Silence and noise bring no beacon lines.
TEST(MorseCli, SilenceAndNoisePrintNoBeaconLines) {
  TempDir dir;
  const std::string silence = dir / "silence.wav";
  // 30 s of exact silence at 8000 Hz.
  audio::WriteAudioFile(silence, std::vector<float>(8000 * 30, 0.0f), 8000, audio::AudioFormat::Wav16);
  const std::string noise = dir / "noise.flac";
  morse::SynthOptions o;
  o.sampleRate = 11025;
  o.snrDb = 0;
  o.amplitude = 0.1;
  o.leadIn = 90;
  // Synthesize is given no lines, so the recording holds noise only.
  audio::WriteAudioFile(noise, morse::Synthesize({}, o).samples, 11025, audio::AudioFormat::Flac);

  const Outcome quiet = Morse({"--start", kStartText, silence}, dir);
  EXPECT_EQ(quiet.status, 0);
  // Silence must print nothing at all.
  EXPECT_EQ(quiet.out, "");
  const Outcome noisy = Morse({"--start", kStartText, noise}, dir);
  EXPECT_EQ(noisy.status, 0);
  // Noise may print stray characters, but the beacon's identifying words must not appear.
  EXPECT_EQ(noisy.out.find("qz9kvx"), std::string::npos) << noisy.out;
  EXPECT_EQ(noisy.out.find("kvlorb4"), std::string::npos) << noisy.out;
}

// The whole way from the receiver's audio to the frames: at 0 dB the
// frames are those of the keyed lines.
TEST(MorseCli, PipedIntoKvlorb4DecodeGivesTheFramesAtZeroDb) {
  TempDir dir;
  const std::string pass = dir / "pass.ogg";
  // Two lines at 0 dB with seed 21, keyed at 20 WPM.
  const Generated g = Write(pass, audio::AudioFormat::OggVorbis, 11025, 1, 0.0, 2, 21, 20);
  const Outcome morse = Morse({"--start", kStartText, pass}, dir);
  EXPECT_EQ(morse.status, 0) << morse.err;
  std::ofstream(dir / "decoded.txt") << morse.out;
  std::string expected;
  // The text a perfect decode would print: each keyed line after its label.
  for (std::size_t i = 0; i < g.lines.size(); ++i) expected += g.labels[i] + " " + g.lines[i] + "\n";
  std::ofstream(dir / "expected.txt") << expected;

  // Both texts go through kvlorb4-decode, so the check compares frames, not characters.
  const Outcome frames = RunProgram(KVL_DECODE_BIN, {}, dir, dir / "decoded.txt");
  const Outcome wanted = RunProgram(KVL_DECODE_BIN, {}, dir, dir / "expected.txt");
  EXPECT_EQ(frames.status, 0);
  EXPECT_EQ(frames.err, "");
  EXPECT_EQ(Lines(wanted.out).size(), 3u);  // the header row and two frames
  EXPECT_EQ(frames.out, wanted.out);
}

// Another station keying all the time, as strong as the beacon and 400 Hz
// above it: the beacon's lines as always; its text only with --all (or when
// held with --tone), led by its tone.
TEST(MorseCli, OtherStationsTextWithAllOrHeldTone) {
  TempDir dir;
  const std::string path = dir / "two.wav";
  std::uint32_t state = 41;
  const std::string beacon = morse::RandomBeaconLine(state);
  morse::SynthOptions o;
  o.snrDb = 10;
  o.amplitude = 0.1;
  o.toneHz = 700;
  o.interferer = true;
  o.interfererDb = 0;
  o.interfererContinuous = true;
  o.interfererOffsetHz = 400;
  o.interfererText = "cq cq de dl1abc k";
  audio::WriteAudioFile(path, morse::Synthesize({{beacon, 4.0}}, o).samples, 8000, audio::AudioFormat::Wav16);

  struct Case {
    std::vector<std::string> options;
    bool otherText;
  };
  // Without options only the beacon line is expected; --all, or --tone 1100 holding the other
  // station's tone, must add that station's text.
  for (const Case& c : {Case{{}, false}, Case{{"--all"}, true}, Case{{"--tone", "1100"}, true}}) {
    std::vector<std::string> args = c.options;
    // The options come before --start and the path.
    args.insert(args.end(), {"--start", kStartText, path});
    const Outcome run = Morse(args, dir);
    EXPECT_EQ(run.status, 0) << run.err;
    int beaconLines = 0, otherLines = 0;
    for (const std::string& line : Lines(run.out)) {
      // Every line must be longer than its six-character label before it is split.
      ASSERT_GT(line.size(), 6u);
      // The beacon line must match the keyed text exactly after its label.
      if (line.substr(6) == beacon) {
        ++beaconLines;
      } else {
        // Any other line must start with the 10-character tag of the other station's tone, 700 +
        // 400 Hz.
        EXPECT_EQ(line.substr(6, 10), "[1100 Hz] ") << line;
        EXPECT_NE(line.find("dl1abc"), std::string::npos) << line;
        ++otherLines;
      }
    }
    EXPECT_EQ(beaconLines, 1) << run.out;
    EXPECT_EQ(otherLines > 0, c.otherText) << run.out;
  }
  // 200 Hz lies outside the accepted tones, so it is a usage error with status 2.
  const Outcome bad = Morse({"--tone", "200", path}, dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--tone: not a tone from 300 to 1500 Hz: 200"), std::string::npos) << bad.err;
}

TEST(MorseCliArguments, ReadsOptionsAndFiles) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
    std::vector<std::string> files;
    bool verbose;
    double start;  // 0: none
  };
  // start 0 means no --start. An explicit +01:00 offset must give the same instant as Z, no
  // arguments mean standard input ("-"), and "--" ends the options, so a "-v" after it is a file.
  const Case cases[] = {
      {{"a.wav", "b.flac"}, "", {"a.wav", "b.flac"}, false, 0},
      {{}, "", {"-"}, false, 0},
      {{"-v", "--start", "2026-12-13T11:54:45Z", "-"}, "", {"-"}, true, kStart},
      {{"--start=2026-12-13T12:54:45+01:00", "x.ogg"}, "", {"x.ogg"}, false, kStart},
      {{"--", "-v"}, "", {"-v"}, false, 0},
      {{"--start", "yesterday", "a.wav"}, "--start: not an ISO 8601 time: yesterday", {}, false, 0},
      {{"a.wav", "--start"}, "--start needs a time", {}, false, 0},
      {{"-x"}, "unknown option -x", {}, false, 0},
  };
  for (const Case& c : cases) {
    morsecli::Options options;
    // ParseArguments returns an empty string on success and the message otherwise; the options are
    // checked only on success.
    const std::string error = morsecli::ParseArguments(c.args, options);
    EXPECT_EQ(error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(options.files, c.files);
    EXPECT_EQ(options.verbose, c.verbose);
    EXPECT_EQ(options.start.has_value(), c.start != 0);
    if (options.start) {
      EXPECT_DOUBLE_EQ(*options.start, c.start);
    }
  }
}

// The live inputs' options and the combinations that make no sense.
TEST(MorseCliArguments, ReadsTheLiveInputs) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
    int rawRate;
    int channels;
    std::string udp;
  };
  // rawRate 0 and channels 1 are what a case without --raw or --channels leaves. --udp takes a
  // bare port or an address with one, in brackets for IPv6.
  const Case cases[] = {
      {{"--raw", "48000", "-"}, "", 48000, 1, ""},
      {{"--raw=8000", "--channels", "2"}, "", 8000, 2, ""},
      {{"--udp", "7355"}, "", 0, 1, "7355"},
      {{"--udp", "[::1]:7355", "--raw", "24000", "--channels=2"}, "", 24000, 2, "[::1]:7355"},
      {{"--raw", "96000", "-"}, "--raw: a rate from 8000 to 48000 Hz: 96000", 0, 0, ""},
      {{"--raw", "48000", "a.raw", "b.raw"}, "--raw reads one FILE", 0, 0, ""},
      {{"--channels", "2", "a.wav"}, "--channels needs --raw or --udp", 0, 0, ""},
      {{"--raw", "8000", "--channels", "0"}, "--channels: 1 to 8: 0", 0, 0, ""},
      {{"--udp", "localhost:99999"}, "--udp: not a UDP port: 99999", 0, 0, ""},
      {{"--udp", ":7355"}, "--udp: no address before the port: :7355", 0, 0, ""},
      {{"--udp", "7355", "a.wav"}, "--udp reads no FILE", 0, 0, ""},
      {{"--udp"}, "--udp needs a value", 0, 0, ""},
  };
  for (const Case& c : cases) {
    morsecli::Options options;
    // c.args[0] in the failure message tells which case failed.
    EXPECT_EQ(morsecli::ParseArguments(c.args, options), c.error) << c.args[0];
    if (!c.error.empty()) continue;
    EXPECT_EQ(options.rawRate, c.rawRate);
    EXPECT_EQ(options.channels, c.channels);
    EXPECT_EQ(options.udp, c.udp);
    // With --udp there are no files, and without it there is at least one.
    EXPECT_EQ(options.files.empty(), !c.udp.empty());
  }
}

}  // namespace
